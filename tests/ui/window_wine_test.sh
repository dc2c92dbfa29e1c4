#!/usr/bin/env bash
# The Windows program under Wine on its own Xvfb server: a path typed into the
# path field is processed, the result table is drawn with Chinese text from a
# font file at one of the Windows candidate paths, and the history and
# settings land in the roaming application data folder of the Wine prefix.
# Usage: window_wine_test.sh QUARNEL_EXE DATA_DIR OUT_DIR
# Needs WINEPREFIX set to a prefix of the caller's (WINEDEBUG=-all is advised).
# Exit status 77 means skipped: Xvfb cannot start here.
set -u
quarnel=$1
data=$2
out=$3
: "${WINEPREFIX:?WINEPREFIX must name a prefix of the caller}"

fail() { echo "FAIL: $*"; [ -f "$out/quarnel_wine.log" ] && tail -n 20 "$out/quarnel_wine.log"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it)"; exit 77; }
for tool in wine xdotool import convert fc-list; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

# A Chinese font where Windows keeps Microsoft YaHei, the first candidate.
cjk_font=$(fc-list :lang=zh file | sed 's/: *$//' | grep -E '\.tt[cf]$' | sort | head -n 1)
[ -n "$cjk_font" ] || fail "no Chinese font installed (scripts/install-deps.sh installs one)"
wine cmd /c exit >/dev/null 2>&1  # creates the prefix when it is new
fonts_dir="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts_dir"
cp "$cjk_font" "$fonts_dir/msyh.ttc"

# The roaming application data folder of the prefix's user.
roaming=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)
[ -n "$roaming" ] || fail "no roaming application data folder in the prefix"
history="$roaming/quarnel/history.tsv"
settings="$roaming/quarnel/ui_settings.cfg"
# A first start: no history or settings from an earlier run in this prefix.
rm -rf "$roaming/quarnel"

. "$(dirname "$0")/start_xvfb.sh"
start_xvfb "$work" || exit $?

# A server left by earlier runs without a display would refuse windows (error 1400).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wine "$quarnel" >"$out/quarnel_wine.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Quarnel  v42$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "quarnel.exe ended at start"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Quarnel  v42'"
sleep 2
echo "window: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"

click_at() {  # click_at X Y: the pointer rests on the spot for a frame first
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
}
shot() {  # shot PNG: the window's first 1280x720 pixels
  import -window "$window" -crop 1280x720+0+0 "$1" || fail "no screenshot"
}
ink() {  # ink PNG WIDTHxHEIGHT+X+Y: lit pixels, how much is drawn there
  convert "$1" -crop "$2" -colorspace Gray -threshold 50% -format "%[fx:round(mean*w*h)]" info:
}

shot "$out/quarnel_wine_empty.png"
table_empty=$(ink "$out/quarnel_wine_empty.png" 680x90+12+100)

sample="Z:$(printf '%s' "$data/sample_daq970a.csv" | tr '/' '\\')"
click_at 300 47
sleep 0.5
xdotool type --delay 20 "$sample"
xdotool key Return
for _ in $(seq 300); do
  grep -qF "$sample" "$history" 2>/dev/null && break
  sleep 0.1
done
grep -qF "$sample" "$history" 2>/dev/null || fail "the typed file did not reach $history"
echo "typed path processed, in the history: $sample"
# The sample's jump warnings brought the log forward; show the result table.
sleep 0.5
click_at 30 18
sleep 1
shot "$out/quarnel_wine.png"
echo "screenshot: $out/quarnel_wine.png"
table=$(ink "$out/quarnel_wine.png" 680x90+12+100)
[ "$table" -gt $((table_empty + 500)) ] || fail "no result table drawn: $table lit pixels, $table_empty before"
# The table's header "通道" against "101 (C)" of its first row (both at the
# left edge, wherever the window's width puts the other columns): the two
# ideographs drawn from the font file hold more lit pixels than the seven
# narrow characters; fallback marks would hold far fewer.
# No verdict line stands above the table without a profile or a criterion,
# so the header is the first line under the path field.
header=$(ink "$out/quarnel_wine.png" 30x16+12+64)
channel=$(ink "$out/quarnel_wine.png" 80x18+12+84)
[ "$header" -gt "$channel" ] || fail "Chinese text not drawn: 通道 has $header lit pixels, 101 (C) $channel"
echo "result table drawn: $table lit pixels ($table_empty before); 通道 $header against 101 (C) $channel"
# A choice on the settings page (热平衡判据 "温升速率") is saved at once.
click_at 241 18
sleep 0.5
click_at 93 453
for _ in $(seq 100); do [ -s "$settings" ] && break; sleep 0.1; done
[ -s "$settings" ] || { shot "$out/quarnel_wine_settings.png"; fail "no settings file at $settings"; }
echo "settings file written: $settings"
kill -0 "$app_pid" 2>/dev/null || fail "quarnel.exe ended"
echo "PASS"
