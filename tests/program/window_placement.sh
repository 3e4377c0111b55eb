#!/usr/bin/env bash
# The built program under a window manager (openbox), as on a user's
# desktop: started in a new folder, the frames of the main window, the map
# window, the 3D view and the palette editor, title bars included, lie on
# the screen; a window moved by the user comes back at
# the next start exactly where it was left, and so do the windows' places
# in the settings file (no drift by the frame's size from one run to the
# next).
# Argument: the program.
set -euo pipefail
exe=$1
. "$(dirname "$0")/x_session.sh"
for tool in openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps --with-tests)"; exit 77; }
done
start_x
openbox --sm-disable >/dev/null 2>&1 &
app_pids+=("$!")  # ended with the session
disown "$!"       # without a word from the shell
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_running || { echo "FAIL: openbox did not start"; exit 1; }

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

# The frame's top-left corner of a window, "X Y", from the client area's
# place on the screen and the frame's extents the window manager gives it.
extents_known() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
frame_of() {
  wait_for 5 extents_known "$1" || fail "the window manager gave no frame"
  local x y left top
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  read -r left _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  echo "$((x - left)) $((y - top))"
}
# Left and Top of a section of the settings file (in code page 932: -a)
placed() { grep -a -A12 "^\[$2\]" "$1/vorlune.ini" | grep -a -E '^(Left|Top)=' | head -n2 | tr -d '\r' | tr '\n' ' '; }

confirm_shown() { [ -n "$(window Confirm)" ]; }
exit_program() {
  keys_until 2 confirm_shown alt+f x || fail "the exit confirmation did not appear"
  local confirm
  confirm=$(window Confirm)
  for _ in $(seq 10); do
    focus "$confirm"
    xdotool key --clearmodifiers alt+x
    wait_end "$app_pid" 3 && return 0
  done
  fail "the program did not end"
}

# 1. A new folder: the settings' 0, 0 puts the frame at the screen's corner.
dir=$work/program
start_program "$exe" "$dir"
wait_main
read -r fx fy < <(frame_of "$main")
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] || fail "the frame begins at $fx, $fy: the title bar is off the screen"
[ "$fx" -le 1 ] && [ "$fy" -le 1 ] || fail "the frame begins at $fx, $fy, not at the screen's corner"
pass "at 0, 0 the main window's title bar is on the screen"

# The other windows at their 0, 0: the map window and the 3D view restored
# from their start-up minimized state, the palette editor as it opens.
# (openbox draws a restore as a move from the task bar's place: the frame
# is looked at until it has come to rest)
frame_at_corner() {
  local x y
  read -r x y < <(frame_of "$1")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$x" -le 1 ] && [ "$y" -le 1 ]
}
at_corner() { wait_for 3 frame_at_corner "$1" || fail "$2: the frame begins at $(frame_of "$1")"; }
for name in "Map Window" "3D View"; do
  w=$(xdotool search --name "^$name\$" | head -n1)
  [ -n "$w" ] || fail "no window $name"
  xdotool windowactivate "$w" 2>/dev/null || true
  wait_for 5 eval '[ -n "$(window "$name")" ]' || fail "$name was not restored"
  at_corner "$w" "$name"
  xdotool windowminimize "$w"
  wait_for 5 eval '[ -z "$(window "$name")" ]' || fail "$name was not minimized"
done
# open_palette: 編集 → 色パレットの変更; $palette is its window.
# close_palette: its Cancel.
palette_shown() { [ -n "$(window 'Palette Editor')" ]; }
palette_gone() { [ -z "$(window 'Palette Editor')" ]; }
open_palette() {
  keys_until 2 palette_shown alt+e p || fail "the palette editor did not open"
  palette=$(window 'Palette Editor')
}
close_palette() {
  focus "$palette"
  xdotool key --clearmodifiers alt+c
  wait_for 5 palette_gone || fail "the palette editor stayed"
}
open_palette
at_corner "$palette" "the palette editor"
xdotool windowmove "$palette" 300 200  # kept as it closes
palette_moved() { [ "$(frame_of "$palette")" = "300 200" ]; }
wait_for 5 palette_moved || fail "moved to 300, 200 the palette editor's frame is at $(frame_of "$palette")"
close_palette
pass "the map window, the 3D view and the palette editor at 0, 0 have their title bars on the screen"

# 2. The user moves the window; the exit writes where its frame is.
xdotool windowmove "$main" 137 91
moved() { [ "$(frame_of "$main")" != "$fx $fy" ]; }
wait_for 5 moved || fail "the window manager did not move the window"
read -r mx my < <(frame_of "$main")
exit_program
[ "$(placed "$dir" MainForm)" = "Left=$mx Top=$my " ] ||
  fail "the settings hold $(placed "$dir" MainForm) for a frame at $mx, $my"
pass "the exit writes the frame's place, $mx, $my"

# 3. The next start puts it and the palette editor back there, and its exit
#    writes the same places for every window.
before=$(for s in MainForm Tree View3D EditPalette; do placed "$dir" "$s"; done)
start_program "$exe" "$dir"
wait_main
read -r nx ny < <(frame_of "$main")
[ "$nx $ny" = "$mx $my" ] || fail "the frame came back at $nx, $ny, not at $mx, $my"
open_palette
[ "$(frame_of "$palette")" = "300 200" ] || fail "the palette editor came back at $(frame_of "$palette"), not at 300 200"
close_palette
exit_program
after=$(for s in MainForm Tree View3D EditPalette; do placed "$dir" "$s"; done)
[ "$after" = "$before" ] || fail "the places drifted from [$before] to [$after]"
pass "the next start brings the frames back to $mx, $my and the palette editor's to 300, 200, and the places stay"

echo "$passed passed, 0 failed"
