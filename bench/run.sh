#!/usr/bin/env bash
# One run of every figure, with a warm page cache, each command RUNS times
# (the best run counts):
#  1. on the SIZE export: quarnel-cli (values analysed while parsing), the
#     values-kept path (bench_process, a whole process, and in-process; and
#     a second load of the same file into the first's value lists), the
#     test-report workbook (report_bench, and quarnel-cli --report), the
#     pandas peer, openssl dgst -sha256 and wc -l, with wall times, CPU
#     seconds, peak RSS and ratios;
#  2. a batch of BATCH files of about 500 KB: quarnel-cli --recursive on
#     their folder against a pandas loop over the same files;
#  3. the 8 GiB export through quarnel-cli under a 1 GiB memory limit
#     (systemd-run, else a memory cgroup made by hand below our own), with
#     the same JSON as without the limit; the 8 GiB file is deleted after.
#
# usage: bench/run.sh [SIZE] [RUNS]    SIZE: 1g (default), 100m, ... RUNS: 2
# QUARNEL_BENCH_BATCH=N (2000; 0 skips), QUARNEL_BENCH_HUGE=0 skips part 3.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1g}
runs=${2:-2}
build=${QUARNEL_BENCH_BUILD:-build-bench}

./scripts/install-deps.sh --bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target quarnel-cli bench_process report_bench generate_export >/dev/null
cli="$build/cli/quarnel-cli"

mkdir -p bench/data
file=bench/data/daq970a_${size}.csv
# An export older than its generator was written by an older one: write it again
# (through a link it only warns, the file belongs to another checkout).
if [ -f "$file" ] && [ "$file" -ot bench/generate_export.cpp ]; then
  if [ -L "$file" ]; then
    echo "warning: $file is older than bench/generate_export.cpp; remove it to have it written again" >&2
  else
    rm -f "$file"
  fi
fi
if [ ! -f "$file" ]; then
  "$build/bench/generate_export" "$size" "$file"
fi
bytes=$(stat -L -c %s "$file")
cat "$file" >/dev/null  # warm the page cache

timing=$(mktemp)
report=$(mktemp -d)
trap 'rm -f "$timing"; rm -rf "$report"' EXIT

# measure NAME COMMAND...: best wall time in seconds and the peak RSS (KiB) of that run.
declare -A seconds rss cpu
measure() {
  local name=$1
  shift
  local best="" best_rss="" best_cpu="" used
  for _ in $(seq "$runs"); do
    # Exit status 3 is a verdict of fail from --limits: a result, not an error.
    /usr/bin/time -v -o "$timing" "$@" >/dev/null || [ $? -eq 3 ]
    local wall kib
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$timing")
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$timing")
    used=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { print s }' "$timing")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      best_rss=$kib
      best_cpu=$used
    fi
  done
  seconds[$name]=$best
  rss[$name]=$best_rss
  cpu[$name]=$best_cpu
}

echo "file: $file ($bytes bytes), best of $runs runs, $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB memory"
echo "load: $(uptime)"
engine_report=$("$build/bench/bench_process" "$file" "$runs")
echo "$engine_report" | sed 's/^/  bench_process: /'
engine=$(echo "$engine_report" | awk '/^process_seconds/ { print $2 }')
# The first load and a second one into the first result's lists, as the window loads its next file.
again_report=$("$build/bench/bench_process" "$file" "$runs" again)
echo "$again_report" | sed 's/^/  bench_process again: /'
first_load=$(echo "$again_report" | awk '/^first_load_seconds/ { print $2, $4 }')
second_load=$(echo "$again_report" | awk '/^second_load_seconds/ { print $2, $4 }')
# The same without huge pages, where every fresh 4 KiB page costs a fault (as on
# systems that give a program none, and on the machines where first writes are slow).
small_report=$("$build/bench/bench_process" "$file" "$runs" again-small-pages)
echo "$small_report" | sed 's/^/  bench_process again-small-pages: /'
first_small=$(echo "$small_report" | awk '/^first_load_seconds/ { print $2, $4 }')
second_small=$(echo "$small_report" | awk '/^second_load_seconds/ { print $2, $4 }')
# The test report of the same result, in-process, beside the analysis.
"$build/bench/report_bench" "$file" "$runs" | sed 's/^/  report_bench: /'

measure cli "$cli" --format json --quiet "$file"
measure kept "$build/bench/bench_process" "$file" 1
# The same values-kept run plus time axis, stable times and judging: what the verdict adds.
measure kept_verdict "$build/bench/bench_process" "$file" 1 verdict
measure cli_report "$cli" --format json --quiet --report "$report/report.xlsx" "$file"
measure verdict "$cli" --format json --quiet --stability rate --limits bench/limits_bench.json "$file"
measure pandas /usr/bin/python3 bench/pandas_peer.py "$file"
measure sha256 openssl dgst -sha256 "$file"
measure wc wc -l "$file"

printf '\n%-40s %9s %9s %12s\n' "command" "seconds" "CPU s" "peak RSS MiB"
printf '%-40s %9.3f %9s %12s\n' "DataProcessor::process (Auto)" "$engine" "-" "-"
declare -A label=([cli]="quarnel-cli (analysis while parsing)" [kept]="values kept (bench_process)"
                  [kept_verdict]="values kept + verdict (bench_process)"
                  [cli_report]="quarnel-cli --report" [verdict]="quarnel-cli --stability --limits"
                  [pandas]="pandas peer" [sha256]="openssl dgst -sha256" [wc]="wc -l")
for name in cli kept kept_verdict cli_report verdict pandas sha256 wc; do
  printf '%-40s %9.3f %9.2f %12d\n' "${label[$name]}" "${seconds[$name]}" "${cpu[$name]}" "$((rss[$name] / 1024))"
done

awk -v cli="${seconds[cli]}" -v kept="${seconds[kept]}" -v pandas="${seconds[pandas]}" -v sha="${seconds[sha256]}" \
    -v clirss="${rss[cli]}" -v keptrss="${rss[kept]}" -v bytes="$bytes" -v report="${seconds[cli_report]}" \
    -v engine="$engine" -v wc="${seconds[wc]}" -v first="$first_load" -v second="$second_load" \
    -v firstsmall="$first_small" -v secondsmall="$second_small" \
    -v verdict="${seconds[verdict]}" -v verdictkib="${rss[verdict]}" \
    -v keptverdict="${seconds[kept_verdict]}" -v keptverdictkib="${rss[kept_verdict]}" -v rows="$(($(wc -l <"$file") - 1))" 'BEGIN {
  printf "\npandas / cli             %7.2f   (target at least 8)\n", pandas / cli
  printf "cli / sha256             %7.2f   (target at most 3, stretch 2)\n", cli / sha
  printf "cli peak RSS / size      %7.3f   (target at most 0.1)\n", clirss * 1024 / bytes
  printf "kept / cli               %7.2f   (target at most 1.5)\n", kept / cli
  printf "kept peak RSS / size     %7.3f   (target at most 1.1)\n", keptrss * 1024 / bytes
  split(first, f, " ")
  split(second, s, " ")
  printf "first / second load      %7.2f   (wall, same size into the first result'"'"'s lists; CPU %.2f; target at least 1.5)\n", \
         f[1] / s[1], f[2] / s[2]
  split(firstsmall, fs, " ")
  split(secondsmall, ss, " ")
  printf "first / second, 4 KiB    %7.2f   (the same without huge pages; CPU %.2f)\n", fs[1] / ss[1], fs[2] / ss[2]
  printf "huge pages: first load   %7.2f   (times faster than without them)\n", fs[1] / f[1]
  printf "cli seconds per GB       %7.2f\n", cli / (bytes / 1e9)
  printf "engine / sha256          %7.2f\n", engine / sha
  printf "cli / wc -l              %7.2f\n", cli / wc
  # The report needs the values, so it compares with the values-kept path.
  printf "report - kept            %7.2f s (target at most 2)\n", report - kept
  # The verdict needs the values, so it compares with the values-kept path.
  printf "verdict / kept           %7.2f   (target at most 1.10)\n", verdict / kept
  printf "kept+verdict / kept      %7.2f   (the same program with and without the verdict; target at most 1.10)\n", keptverdict / kept
  printf "kept+verdict RSS - kept  %7.1f MiB\n", (keptverdictkib - keptrss) / 1024
  printf "verdict RSS - kept RSS   %7.1f MiB (target at most one double per row: %.1f MiB)\n", \
         (verdictkib - keptrss) / 1024, rows * 8 / 1048576
}'

batch_count=${QUARNEL_BENCH_BATCH:-2000}
if [ "$batch_count" -gt 0 ]; then
  batch=bench/data/batch_$batch_count
  if [ ! -d "$batch" ]; then
    "$build/bench/generate_export" 500k bench/data/one_500k.csv >/dev/null
    mkdir -p "$batch.tmp"
    for i in $(seq -w 1 "$batch_count"); do cp bench/data/one_500k.csv "$batch.tmp/export_$i.csv"; done
    mv "$batch.tmp" "$batch"
    rm -f bench/data/one_500k.csv
  fi
  cat "$batch"/*.csv >/dev/null
  batch_bytes=$(du -sb "$batch" | cut -f1)
  measure batch_cli "$cli" --format json --quiet --recursive "$batch"
  measure batch_pandas /usr/bin/python3 bench/pandas_peer.py "$batch"/*.csv
  echo
  echo "batch: $batch_count files, $batch_bytes bytes"
  printf '%-40s %9s %9s %12s\n' "command" "seconds" "CPU s" "peak RSS MiB"
  printf '%-40s %9.3f %9.2f %12d\n' "quarnel-cli --recursive" "${seconds[batch_cli]}" "${cpu[batch_cli]}" "$((rss[batch_cli] / 1024))"
  printf '%-40s %9.3f %9.2f %12d\n' "pandas loop" "${seconds[batch_pandas]}" "${cpu[batch_pandas]}" "$((rss[batch_pandas] / 1024))"
  awk -v c="${seconds[batch_cli]}" -v p="${seconds[batch_pandas]}" \
    'BEGIN { printf "pandas loop / cli        %7.2f   (target at least 20)\n", p / c }'
fi

# limited COMMAND...: runs COMMAND with at most 1 GiB of memory, or says why it cannot.
limited() {
  if systemd-run --scope --quiet -p MemoryMax=1G true 2>/dev/null; then
    systemd-run --scope --quiet -p MemoryMax=1G "$@"
    return
  fi
  # A memory cgroup of our own, below the one this shell runs in.
  local v1 own group
  v1=/sys/fs/cgroup/memory
  own=$(awk -F: '$2 == "memory" { print $3 }' /proc/self/cgroup)
  group="$v1$own/quarnel_bench_$$"
  if [ -n "$own" ] && mkdir "$group" 2>/dev/null; then
    echo $((1 << 30)) >"$group/memory.limit_in_bytes"
    local status=0
    bash -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' _ "$group" "$@" || status=$?
    echo "  cgroup peak usage (page cache included): $(( $(cat "$group/memory.max_usage_in_bytes") >> 20 )) MiB," \
         "limit hits: $(cat "$group/memory.failcnt")" >&2
    rmdir "$group" 2>/dev/null || true
    return $status
  fi
  echo "  no way to limit memory here (no systemd, no writable memory cgroup): unlimited run" >&2
  "$@"
}

if [ "${QUARNEL_BENCH_HUGE:-1}" != 0 ]; then
  huge=bench/data/daq970a_8g.csv
  avail=$(df --output=avail -B1 bench/data | tail -1)
  if [ ! -f "$huge" ] && [ "$avail" -lt $((10 << 30)) ]; then
    echo "8 GiB part skipped: less than 10 GiB free on the disk"
  else
    [ -f "$huge" ] || "$build/bench/generate_export" 8g "$huge" >/dev/null
    huge_bytes=$(stat -L -c %s "$huge")
    echo
    echo "8 GiB export: $huge ($huge_bytes bytes), under a 1 GiB memory limit"
    limited /usr/bin/time -v -o "$timing" "$cli" --format json --quiet "$huge" >bench/data/limited.json
    awk -F': ' '/Elapsed \(wall clock\)/ { print "  wall " $2 } /Maximum resident set size/ { printf "  peak RSS %d MiB\n", $2 / 1024 }' "$timing"
    /usr/bin/time -v -o "$timing" "$cli" --format json --quiet "$huge" >bench/data/unlimited.json
    awk -F': ' '/Elapsed \(wall clock\)/ { print "  without the limit: wall " $2 } /Maximum resident set size/ { printf "  without the limit: peak RSS %d MiB\n", $2 / 1024 }' "$timing"
    if cmp -s bench/data/limited.json bench/data/unlimited.json; then
      echo "  same JSON with and without the limit"
    else
      echo "  JSON DIFFERS with the limit"
    fi
    rm -f "$huge" bench/data/limited.json bench/data/unlimited.json
  fi
fi
