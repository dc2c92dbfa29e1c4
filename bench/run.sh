#!/usr/bin/env bash
# Times, on one generated export and with a warm page cache: the engine inside
# bench_process, quarnel-cli as a whole process (with its peak memory), the
# pandas peer, and the baselines openssl dgst -sha256 and wc -l; then prints
# the ratios. Each command runs RUNS times and the best run counts.
#
# usage: bench/run.sh [SIZE] [RUNS]    SIZE: 1g (default), 100m, ... RUNS: 2
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1g}
runs=${2:-2}
build=${QUARNEL_BENCH_BUILD:-build-bench}

./scripts/install-deps.sh --bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target quarnel-cli bench_process generate_export >/dev/null

mkdir -p bench/data
file=bench/data/daq970a_${size}.csv
if [ ! -f "$file" ]; then
  "$build/bench/generate_export" "$size" "$file"
fi
bytes=$(stat -L -c %s "$file")
cat "$file" >/dev/null  # warm the page cache

timing=$(mktemp)
trap 'rm -f "$timing"' EXIT

# measure NAME COMMAND...: best wall time in seconds and the peak RSS (KiB) of that run.
declare -A seconds rss
measure() {
  local name=$1
  shift
  local best="" best_rss=""
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o "$timing" "$@" >/dev/null
    local wall kib
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$timing")
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$timing")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      best_rss=$kib
    fi
  done
  seconds[$name]=$best
  rss[$name]=$best_rss
}

echo "file: $file ($bytes bytes), best of $runs runs"
engine_report=$("$build/bench/bench_process" "$file" "$runs")
echo "$engine_report" | sed 's/^/  bench_process: /'
engine=$(echo "$engine_report" | awk '/^process_seconds/ { print $2 }')

measure cli "$build/cli/quarnel-cli" --format json --quiet "$file"
measure verdict "$build/cli/quarnel-cli" --format json --quiet --stability rate --limits bench/limits_bench.json "$file"
measure pandas /usr/bin/python3 bench/pandas_peer.py "$file"
measure sha256 openssl dgst -sha256 "$file"
measure wc wc -l "$file"

printf '\n%-34s %9s %12s\n' "command" "seconds" "peak RSS MiB"
printf '%-34s %9.3f %12s\n' "DataProcessor::process (Auto)" "$engine" "-"
for name in cli verdict pandas sha256 wc; do
  printf '%-34s %9.3f %12d\n' "$name" "${seconds[$name]}" "$((rss[$name] / 1024))"
done

awk -v cli="${seconds[cli]}" -v pandas="${seconds[pandas]}" -v sha="${seconds[sha256]}" \
    -v wc="${seconds[wc]}" -v engine="$engine" -v rsskib="${rss[cli]}" -v bytes="$bytes" \
    -v verdict="${seconds[verdict]}" -v verdictkib="${rss[verdict]}" -v rows="$(($(wc -l <"$file") - 1))" 'BEGIN {
  printf "\npandas / cli           %6.2f   (target at least 5)\n", pandas / cli
  printf "cli / sha256           %6.2f   (target at most 3.5)\n", cli / sha
  printf "cli peak RSS / size    %6.2f   (target at most 2.2)\n", rsskib * 1024 / bytes
  printf "engine / sha256        %6.2f\n", engine / sha
  printf "cli / wc -l            %6.2f\n", cli / wc
  printf "verdict / cli          %6.2f   (target at most 1.10)\n", verdict / cli
  printf "verdict RSS - cli RSS  %6.1f MiB (target at most one double per row: %.1f MiB)\n", \
         (verdictkib - rsskib) / 1024, rows * 8 / 1048576
}'
