#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer build
# of the threaded parts, a short fuzzing run, and the Windows cross build
# tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/install-deps.sh --windows

jobs=$(nproc)
fuzz_seconds=${QUARNEL_FUZZ_SECONDS:-20}

configure() {  # configure DIR [cmake args...]
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
}
compile() {  # compile DIR [cmake --build args...]: quiet unless it fails
  local dir=$1; shift
  if ! cmake --build "$root/$dir" -j "$jobs" "$@" >"$root/$dir/build.log" 2>&1; then
    tail -n 60 "$root/$dir/build.log"
    echo "build in $dir failed"
    exit 1
  fi
}
build() {  # build DIR [cmake args...]
  local dir=$1; shift
  configure "$dir" "$@"
  compile "$dir"
}

echo "== plain build"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs" | tee build/ctest.log

# Root passes every permission check, so the tests of unreadable or
# read-only files skip themselves; run those again as an unprivileged user.
if [ "$(id -u)" -eq 0 ]; then
  echo "== permission tests as an unprivileged user"
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\) (Skipped)$/\1/p' build/ctest.log | paste -sd: -)
  if [ -n "$skipped" ]; then
    # A copy the user can reach whatever the clone's folder allows.
    unprivileged=$(mktemp -d)
    chmod 755 "$unprivileged"
    cp build/tests/test_* "$unprivileged/" 2>/dev/null || true
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
    for binary in "$unprivileged"/test_*; do
      [ -x "$binary" ] && [ -f "$binary" ] || continue
      if ! (cd "$unprivileged" && "${as_nobody[@]}" env TMPDIR=/tmp "$binary" --gtest_filter="$skipped" \
              --gtest_brief=1 >"$binary.log" 2>&1); then
        tail -n 40 "$binary.log"
        rm -rf "$unprivileged"
        echo "$(basename "$binary") failed as an unprivileged user"
        exit 1
      fi
    done
    rm -rf "$unprivileged"
    echo "ran again as nobody: ${skipped//:/ }"
  fi
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-asan

echo "== ThreadSanitizer (threaded parts)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=thread
threaded_targets=()
for t in test_engine test_app; do
  if ninja -C build-tsan -t targets all | grep -q "^$t:"; then threaded_targets+=("$t"); fi
done
compile build-tsan --target "${threaded_targets[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threaded

echo "== fuzzing (${fuzz_seconds}s per target)"
configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUARNEL_FUZZ=ON -DQUARNEL_GUI=OFF
compile build-fuzz --target quarnel_fuzzers
for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  # A crash's input lands beside the log, not in the clone's root.
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="build-fuzz/$name-" "$corpus" "tests/fuzz/seeds" >"build-fuzz/$name.log" 2>&1 \
    || { tail -n 40 "build-fuzz/$name.log"; echo "$name found a crash (input: build-fuzz/$name-crash-*)"; exit 1; }
  # The coverage libFuzzer reached: a fall shows the instrumentation is lost.
  coverage=$(grep -o 'cov: [0-9]*' "build-fuzz/$name.log" | tail -n 1)
  echo "$name: no crash in ${fuzz_seconds}s, ${coverage:-cov: unknown}"
done
# QUARNEL_WINDOWS_STAGE=0 leaves the Windows stage out (a machine without Wine).
if [ "${QUARNEL_WINDOWS_STAGE:-1}" = 1 ]; then
  echo "== Windows (MinGW-w64 cross build, run under Wine)"
  windows_start=$(date +%s)
  mkdir -p build-windows
  JOBS=$jobs ./scripts/build-windows.sh >build-windows/build.log 2>&1 \
    || { tail -n 60 build-windows/build.log; echo "Windows build failed"; exit 1; }
  for exe in build-windows/app/quarnel.exe build-windows/cli/quarnel-cli.exe; do
    [ -f "$exe" ] || continue
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
    echo "$exe needs: $dlls"
    for dll in $dlls; do
      case "${dll,,}" in
        kernel32.dll|user32.dll|gdi32.dll|shell32.dll|ole32.dll|comdlg32.dll|advapi32.dll|bcrypt.dll|msvcrt.dll|\
        d3d11.dll|dxgi.dll|d3dcompiler_47.dll|dwmapi.dll|imm32.dll|shcore.dll|ws2_32.dll) ;;
        *) echo "$exe needs $dll, which Windows does not ship"; exit 1 ;;
      esac
    done
  done
  wine_prefix=$(mktemp -d)
  (
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all
    trap 'wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
    for t in build-windows/tests/test_*.exe; do
      # Wine's debugger can end a faulting program with status 0: the summary line decides.
      { wine "$t" --gtest_brief=1 >"$t.log" 2>&1 && grep -q '^\[  PASSED  \]' "$t.log" && ! grep -q '^\[  FAILED  \]' "$t.log"; } \
        || { tail -n 40 "$t.log"; echo "$t failed under Wine"; exit 1; }
      echo "$t: $(grep -E '^\[  PASSED  \]' "$t.log")"
    done
    bash tests/cli/windows_cli_json_test.sh build/cli/quarnel-cli build-windows/cli/quarnel-cli.exe "$root"
    status=0
    bash tests/ui/window_wine_test.sh build-windows/app/quarnel.exe "$root/tests/data" "$root/build-windows" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || { echo "the window test under Wine failed"; exit 1; }
  )
  echo "Windows stage: $(( $(date +%s) - windows_start ))s"
else
  echo "== Windows stage left out (QUARNEL_WINDOWS_STAGE=0)"
fi

echo "all test stages passed"
