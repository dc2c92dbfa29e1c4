#!/usr/bin/env bash
# The real window on its own Xvfb server: the program without a display fails
# with one line; with one, a path typed into the path field is processed (the
# history file records it), a screenshot is kept, and a file dropped through a
# real XDND drag is processed too; screenshots show a job's progress bar,
# units in the result headers, the 44-channel curve legend over time, its
# rise view, a followed file growing on the curve page, the light theme and
# the import wizard.
# Usage: window_xvfb_test.sh QUARNEL XDND_DROP DATA_DIR OUT_DIR
# Exit status 77 means skipped: Xvfb cannot start here.
set -u
quarnel=$1
xdnd_drop=$2
data=$3
out=$4

fail() {
  echo "FAIL: $*"
  [ -f "$out/quarnel_xvfb.log" ] && tail -n 20 "$out/quarnel_xvfb.log"
  # What the window showed when it failed.
  [ -n "${DISPLAY:-}" ] && import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_failed.png" 2>/dev/null \
    && echo "screenshot: $out/quarnel_xvfb_failed.png"
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
history="$XDG_CONFIG_HOME/quarnel/history.tsv"

# Without a display: one clear line on stderr and a failure status.
if env -u DISPLAY -u WAYLAND_DISPLAY "$quarnel" >"$work/out" 2>"$work/err"; then
  fail "started without a display"
fi
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$work/err")"
echo "no display: $(cat "$work/err")"

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it)"; exit 77; }
for tool in xdotool xclip import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

# Xvfb picks a free display number itself and reports it; wait until it answers.
. "$(dirname "$0")/start_xvfb.sh"
start_xvfb "$work" || exit $?

# The window writes where each labelled item was drawn: widgets are found by label.
rects="$work/item_rects.txt"
QUARNEL_ITEM_RECTS="$rects" "$quarnel" >"$out/quarnel_xvfb.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --name '^Quarnel  v42$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "quarnel ended at start"
  sleep 0.05
done
[ -n "$window" ] || fail "no window titled 'Quarnel  v42'"
sleep 1
xdotool getwindowgeometry "$window" | grep -q "Geometry: 1280x720" \
  || fail "window size: $(xdotool getwindowgeometry "$window")"
if command -v xprop >/dev/null; then
  xprop -id "$window" _NET_WM_ICON | grep -q "Icon (64 x 64)" || fail "the window has no application icon"
fi

# A click as a person makes it: the pointer rests on the spot for a frame
# first, and the button is held long enough for a slow frame to see it.
click_at() {  # click_at X Y: held long enough for a slow frame to see it
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}

# The rectangle "X Y W H" of the item with the full ImGui label LABEL in the
# last frame; waits up to 5 s for it to be drawn.
rect_of() {  # rect_of LABEL
  local rect
  for _ in $(seq 50); do
    rect=$(awk -F '\t' -v label="$1" '$2 == label { print $1; exit }' "$rects" 2>/dev/null)
    [ -n "$rect" ] && { echo "$rect"; return 0; }
    sleep 0.1
  done
  return 1
}
click_on() {  # click_on LABEL: the centre of the item
  local rect
  rect=$(rect_of "$1") || fail "no item labelled '$1' on screen"
  set -- $rect
  click_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
}

# A job's warnings may bring the log forward a frame after the click on a tab:
# the tab is clicked until ITEM of its page stays on screen.
show_page() {  # show_page TAB ITEM
  for _ in 1 2 3; do
    click_on "$1"
    rect_of "$2" >/dev/null && sleep 0.5 && rect_of "$2" >/dev/null && return 0
  done
  fail "the page $1 did not stay with $2 on it"
}

# Lit pixels in a rectangle of a screenshot: how much text is drawn there.
ink() {  # ink PNG WIDTHxHEIGHT+X+Y
  convert "$1" -crop "$2" -colorspace Gray -threshold 50% -format "%[fx:round(mean*w*h)]" info:
}

wait_for_history() {  # wait_for_history PATH [TENTHS_OF_A_SECOND]
  for _ in $(seq "${2:-150}"); do
    grep -qF "$1" "$history" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Type the sample's path into the path field and tap Enter: xdotool presses and
# releases within one frame, which the window must still see as a press.
sample="$data/sample_daq970a.csv"
click_on "##FilePath"
sleep 0.3
xdotool type --delay 5 "$sample"
xdotool key Return
wait_for_history "$sample" || fail "the typed file did not reach the history"
echo "typed path processed: $sample"
# The sample's jump warnings brought the log forward; show the result table.
sleep 0.3
show_page 主界面 "##FilePath"
sleep 0.5
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb.png" || fail "no screenshot"
echo "screenshot: $out/quarnel_xvfb.png"

# "复制表头" puts the channel names on the clipboard, which the window serves.
click_on 复制表头
sleep 0.3
clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
case "$clip" in
  "101 (C)"*) echo "clipboard holds the channel names" ;;
  *) fail "clipboard after 复制表头: '$clip'" ;;
esac

# A real drop, with a name that needs escaping in the URI list; its third
# channel has a title in rare ideographs, which no UI text holds.
dropped="$work/拖放 样品.csv"
sed '1s/103 (C)/鎏龘 (C)/' "$sample" >"$dropped"
"$xdnd_drop" "$window" 400 300 "$dropped" || fail "the drag and drop handshake failed"
wait_for_history "$dropped" || fail "the dropped file did not reach the history"
echo "dropped file processed: $dropped"
sleep 0.3
show_page 主界面 "##FilePath"
sleep 0.5
shot="$out/quarnel_xvfb_drop.png"
import -window root -crop 1280x720+0+0 "$shot" || fail "no screenshot"
# The channel column of the first and third rows, a header's height each below
# the header: two dense ideographs hold more lit pixels than "101"; missing
# glyphs would be drawn as small marks.
header=$(rect_of 通道) || fail "no channel column header"
set -- $header
plain=$(ink "$shot" "$3x$4+$1+$(($2 + $4))")
rare=$(ink "$shot" "$3x$4+$1+$(($2 + 3 * $4))")
[ "$rare" -gt $((plain * 3 / 2)) ] || fail "the title 鎏龘 is not drawn: $rare lit pixels against $plain for '101 (C)'"
echo "rare ideographs drawn: $rare lit pixels against $plain"

# An export of 40 temperature and 4 voltage channels, ROWS rows, in FILE;
# with STEP, scans STEP seconds apart (else all stamped alike).
gen_export() {  # gen_export ROWS FILE [STEP]
  awk -v rows="$1" -v step="${3:-0}" 'BEGIN {
    printf "Sweep #,Time"; for (c = 1; c <= 40; c++) printf ",%d (C)", 100 + c
    for (c = 1; c <= 4; c++) printf ",%d (VDC)", 200 + c; printf "\n"
    for (r = 1; r <= rows; r++) {
      t = 9 * 3600 + (r - 1) * step
      printf "%d,2026/3/1 %d:%02d:%02d:000", r, int(t / 3600), int(t / 60) % 60, t % 60
      for (c = 1; c <= 40; c++) printf ",%.3f", 25 + c * 0.8 + 6 * sin(r / 40 + c)
      for (c = 1; c <= 4; c++) printf ",%.6f", 0.001 * c + 0.0002 * sin(r / 30 + c)
      printf "\n"
    } }' >"$2"
}
type_path() {  # type_path PATH: into the main page's path field, then Enter
  show_page 主界面 "##FilePath"
  click_on "##FilePath"
  xdotool keydown ctrl+a
  sleep 0.3
  xdotool keyup ctrl+a
  sleep 0.3
  xdotool type --delay 2 "$1"
  xdotool key Return
}

# A large file: the main page shows the job's progress bar while it runs.
# Its rows repeat one block, which is quicker to write than to compute.
large="$work/large_44ch.csv"
gen_export 4000 "$work/block.csv"
{ head -n 1 "$work/block.csv"; for _ in $(seq 60); do tail -n +2 "$work/block.csv"; done; } >"$large"
type_path "$large"
# Shot once the cancel button beside the bar has been drawn (or the job is over).
for _ in $(seq 40); do
  grep -q "$(printf '\t')取消处理$" "$rects" 2>/dev/null && break
  grep -qF "$large" "$history" 2>/dev/null && break
  sleep 0.1
done
sleep 0.2
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_progress.png" || fail "no screenshot"
echo "screenshot: $out/quarnel_xvfb_progress.png ($(du -h "$large" | cut -f1) file)"
wait_for_history "$large" 600 || fail "the large file did not reach the history"

# 44 channels: units in the result headers, then every channel in the curve legend.
channels="$work/channels_44.csv"
gen_export 400 "$channels" 30
type_path "$channels"
wait_for_history "$channels" || fail "the 44-channel file did not reach the history"
sleep 0.5
show_page 主界面 "##FilePath"
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_units.png" || fail "no screenshot"
show_page 曲线 开始绘制
click_on 开始绘制
sleep 0.5
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_legend.png" || fail "no screenshot"
echo "screenshots: $out/quarnel_xvfb_units.png $out/quarnel_xvfb_legend.png"
# Scans 30 s apart: the curves run over the time, and the rise view is offered.
click_on "温升 (K)"
sleep 0.5
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_rise.png" || fail "no screenshot"
echo "screenshot: $out/quarnel_xvfb_rise.png"

# "跟随文件": rows the logger appends reach the curve page's label ("共 r 行")
# within a few seconds, and the toggle is remembered.
show_page 主界面 "##FilePath"
click_on 跟随文件
sleep 0.5
grep -q '^followFile=1$' "$XDG_CONFIG_HOME/quarnel/ui_settings.cfg" || fail "the follow toggle was not remembered"
show_page 曲线 下一页
next=$(rect_of 下一页) || fail "no 下一页 button"
set -- $next
label="600x$4+$(($1 + $3 + 4))+$2"
page_label() {  # page_label NAME: the signature of the page label's pixels
  import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_$1.png" || fail "no screenshot"
  convert "$out/quarnel_xvfb_$1.png" -crop "$label" -format '%#' info:
}
sleep 2
still=$(page_label follow_before)
sleep 2
[ "$(page_label follow_still)" = "$still" ] || fail "the page label changed while the file did not"
gen_export 460 "$work/grown.csv" 30
tail -n 60 "$work/grown.csv" >>"$channels"
grown=""
for _ in $(seq 20); do
  sleep 0.5
  grown=$(page_label follow_grown)
  [ "$grown" != "$still" ] && break
done
[ "$grown" != "$still" ] || fail "the appended rows did not reach the curve page"
echo "followed file grew on screen: $out/quarnel_xvfb_follow_grown.png"

# The light theme, chosen on the settings page, is remembered in the settings file.
show_page 设置 浅色模式
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_settings.png" || fail "no screenshot"
click_on 浅色模式
grep -q '^theme=1$' "$XDG_CONFIG_HOME/quarnel/ui_settings.cfg" || fail "the light theme was not remembered"
# Values above 50 highlighted: the bound is remembered as well.
show_page 主界面 "##FilePath"
click_on "##hlHigh"
xdotool type --delay 20 "50"
xdotool key Return
sleep 1
grep -q '^highlightHigh=50$' "$XDG_CONFIG_HOME/quarnel/ui_settings.cfg" || fail "the highlight bound was not remembered"
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_light.png" || fail "no screenshot"
echo "screenshot: $out/quarnel_xvfb_light.png"
# The import wizard: a '|'-separated dump under a preamble is refused; the
# wizard opens on it, a click picks the row of titles, the profile is saved
# and the file then loads by it.
refused="$work/bench_dump.txt"
{
  echo "Bench recorder BR-2 dump"
  echo "channel list follows"
  echo "Stamp|Oven|Door|Ambient"
  for r in $(seq 0 29); do echo "$r|$((250 + r)).5|24.$((r % 10))|23.0"; done
} >"$refused"
type_path "$refused"
show_page 主界面 "导入向导…"
click_on "导入向导…"
rect_of "##WizardLine3" >/dev/null || fail "the wizard did not open with the file's lines"
click_on "##WizardLine3"
sleep 0.5
import -window root -crop 1280x720+0+0 "$out/quarnel_xvfb_wizard.png" || fail "no screenshot"
echo "screenshot: $out/quarnel_xvfb_wizard.png"
click_on "保存为格式…"
click_on "保存"
profile="$XDG_CONFIG_HOME/quarnel/formats/Bench recorder BR-.json"
for _ in $(seq 50); do [ -f "$profile" ] && break; sleep 0.1; done
[ -f "$profile" ] || fail "no profile saved: $(ls "$XDG_CONFIG_HOME/quarnel/formats" 2>&1)"
grep -q '"titleRow": 3' "$profile" || fail "the clicked row of titles is not in the profile: $(cat "$profile")"
wait_for_history "$refused" || fail "the file did not load with the saved profile"
show_page 主界面 "##FilePath"
click_on 复制表头
sleep 0.3
clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
case "$clip" in
  *Oven*Door*Ambient*) echo "the refused file loads by the saved profile" ;;
  *) fail "clipboard after loading with the saved profile: '$clip'" ;;
esac

kill -0 "$app_pid" 2>/dev/null || fail "quarnel ended"
echo "PASS"
