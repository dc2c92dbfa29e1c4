#!/usr/bin/env bash
# The Windows CLI under Wine gives the same JSON as the Linux CLI for every
# layout and encoding, also for a file in a folder with a Chinese name.
# Usage: windows_cli_json_test.sh LINUX_CLI WINDOWS_CLI SOURCE_DIR
# Needs WINEPREFIX set to a prefix of the caller's (WINEDEBUG=-all is advised).
set -u
linux_cli=$1
windows_cli=$2
src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

fixtures="$work/数据 文件"
mkdir -p "$fixtures"
for f in "$src"/tests/fuzz/seeds/*.csv "$src"/tests/fuzz/seeds/*.tsv "$src"/tests/data/*.csv; do
  name=$(basename "$f")
  cp "$f" "$fixtures/$name"
  # The same text in the other encodings the reader knows.
  iconv -f UTF-8 -t GBK "$f" >"$fixtures/gbk_$name" || fail "iconv GBK $name"
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$f"; } >"$fixtures/utf16le_$name"
  { printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$f"; } >"$fixtures/utf16be_$name"
done
# A GBK file whose bytes hold an invalid pair and the euro sign of code page 936.
printf 'Sweep #,Time,\xb2\xe2\xca\xd4 (C),\x80 (C)\n1,2026/3/1 09:00:00:000,25.1,\xff26.0\n2,2026/3/1 09:00:10:000,25.2,26.1\n' \
  >"$fixtures/gbk_invalid.csv"

count=0
for f in "$fixtures"/*; do
  name=$(basename "$f")
  for options in "--format json --quiet" "--format json --quiet --columns --unit kelvin --read multi"; do
    # shellcheck disable=SC2086
    "$linux_cli" $options "$f" >"$work/linux.json" 2>/dev/null
    linux_status=$?
    # shellcheck disable=SC2086
    wine "$windows_cli" $options "Z:$f" >"$work/windows.raw" 2>/dev/null
    windows_status=$?
    [ "$linux_status" -eq "$windows_status" ] || fail "$name ($options): exit $windows_status on Windows, $linux_status on Linux"
    # Paths are the one expected difference: Z:\dir\file against /dir/file.
    tr -d '\r' <"$work/windows.raw" | sed -e 's#Z:\\\\#/#g' -e 's#\\\\#/#g' -e 's#Z:/#/#g' >"$work/windows.json"
    cmp -s "$work/linux.json" "$work/windows.json" \
      || { diff "$work/linux.json" "$work/windows.json" | head -c 2000; fail "$name ($options): the JSON differs"; }
    count=$((count + 1))
  done
done
echo "PASS: $count runs give the same JSON on Windows and Linux"
