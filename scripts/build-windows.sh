#!/usr/bin/env bash
# Cross-builds the Windows programs from Debian into build-windows/:
# app/quarnel.exe, cli/quarnel-cli.exe, the test programs and quarnel-win64.zip.
# Statically linked: the programs need only DLLs that Windows itself ships.
# Needs scripts/install-deps.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
mkdir -p "$deps/include"

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=${JOBS:-2}

# GoogleTest from Debian's sources, built once with the cross compiler.
if [ ! -f "$deps/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/googletest" -j"$jobs" >/dev/null
  cmake --install "$out/googletest" >/dev/null
fi
# Header-only libraries of the build machine, without the rest of /usr/include.
ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"
ln -sfn /usr/include/fast_float "$deps/include/fast_float"

cmake -S "$root" -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQUARNEL_WINDOWS_PREFIX="$deps" -DGTest_ROOT="$deps" -DQUARNEL_HEADER_DIR="$deps/include" \
  -DQUARNEL_GUI=ON "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$jobs" --target quarnel quarnel-cli test_results test_app_logic test_engine test_storage

# The zip: the programs and a short README.
stage=$out/zip/Quarnel
rm -rf "$out/zip" "$out/quarnel-win64.zip"
mkdir -p "$stage"
for exe in app/quarnel.exe cli/quarnel-cli.exe; do
  [ -f "$out/$exe" ] && cp "$out/$exe" "$stage/"
done
cp "$root/scripts/windows-readme.txt" "$stage/README.txt"
(cd "$out/zip" && zip -qr "$out/quarnel-win64.zip" Quarnel)
echo "built: $(cd "$out" && ls app/quarnel.exe cli/quarnel-cli.exe quarnel-win64.zip 2>/dev/null | tr '\n' ' ')"
