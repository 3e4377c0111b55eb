#!/usr/bin/env bash
# The built program on a real X server, treated as a user's desktop treats
# it: killed right after a zoom-in, started a second time in the same
# folder, ended by SIGTERM, SIGHUP and SIGINT, also with a box or dialog
# open. Every map made is in the map file, a stale cache file is never shown
# for a new map, and the second start ends without touching the first one's
# files.
# Argument: the program.
set -euo pipefail
exe=$1
. "$(dirname "$0")/x_session.sh"
start_x

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

zoom_dialog() { [ -n "$(window 'Zoom In')" ]; }
# ズーム → ズーム枠の新規作成, ズーム → ズームイン, OK in the zoom-in dialog
zoom_in() {
  keys_until 2 zoom_dialog alt+z n alt+z i || fail "the zoom-in dialog did not appear"
  xdotool key Return
  wait_for 5 eval '! zoom_dialog' || fail "the zoom-in dialog did not close"
}
maps_in() { grep -c $'^GotoChild\r$' "$1/Vrl.map" 2>/dev/null || true; }

# 1. Zoom in, then SIGKILL: the new map is in the map file.
a=$work/a
start_program "$exe" "$a"
wait_main
zoom_in
wait_for 10 eval '[ "$(maps_in "$a")" = 1 ]' || fail "Vrl.map does not hold the new map before the kill"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
[ "$(maps_in "$a")" = 1 ] && grep -q $'^Map2\r$' "$a/Vrl.map" || fail "the map made before SIGKILL is lost"
ls -a "$a" | grep -q '\.tmp' && fail "a temporary file was left: $(ls -a "$a")"
pass "a map made just before SIGKILL is in Vrl.map"

# 2. A stale Map2.bmp (here: the entire map's picture) lies in a new folder.
b=$work/b
mkdir -p "$b"
cp "$a/Map1.bmp" "$b/Map2.bmp"
start_program "$exe" "$b"
first=$app_pid
wait_main
zoom_in
# the new map is computed and its own file replaces the stale one
wait_for 20 eval '[ -f "$b/Map2.bmp" ] && ! cmp -s "$b/Map2.bmp" "$a/Map1.bmp"' \
  || fail "the stale Map2.bmp was shown for the new map 2"
pass "a stale cache file is not shown for a new map"

# 3. A second start in the same folder says so and ends; nothing changes.
folder_state() { (cd "$b" && ls -lA --time-style=+%s.%N . && md5sum -- * 2>/dev/null); }
settled() { local now; now=$(folder_state); [ "$now" = "${last_state:-}" ]; local r=$?; last_state=$now; return $r; }
wait_for 10 settled || fail "the first program's folder does not settle"
before=$(folder_state)
"$b/vorlune" >"$work/second.log" 2>&1 &
second=$!
app_pids+=("$second")
wait_for 20 eval '[ -n "$(window エラー)" ]' || fail "the second start showed no message"
box=$(window エラー)
focus "$box"
xdotool key Return
wait_end "$second" 10 || fail "the second start did not end"
[ "$ended" = 1 ] || fail "the second start ended with status $ended"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
after=$(folder_state)
[ "$before" = "$after" ] || fail "the second start touched the folder: $(diff <(echo "$before") <(echo "$after"))"
pass "a second start in the same folder ends and leaves the files alone"

# 4. SIGTERM, as at log-out: settings and map file written, ended at once.
rm -f "$b/vorlune.ini" "$b/Vrl.map"
kill -TERM "$first"
wait_end "$first" 5 || fail "SIGTERM did not end the program within 5 seconds"
[ "$ended" = 0 ] || fail "SIGTERM: exit status $ended"
grep -q '^\[MainForm\]' "$b/vorlune.ini" || fail "SIGTERM: no settings written"
[ "$(maps_in "$b")" = 1 ] || fail "SIGTERM: the map file lost the map"
pass "SIGTERM writes the settings and the map file"

# 5. SIGHUP (its terminal closed) and SIGINT (Ctrl+C) do the same.
for sig in HUP INT; do
  c=$work/$sig
  mkdir -p "$c"
  printf '[MainForm]\r\nImageFile=0\r\n' >"$c/vorlune.ini"  # Map1.bmp only at the exit
  start_program "$exe" "$c"
  wait_main
  kill -"$sig" "$app_pid"
  wait_end "$app_pid" 5 || fail "SIG$sig did not end the program within 5 seconds"
  [ "$ended" = 0 ] || fail "SIG$sig: exit status $ended"
  grep -q '^Left=' "$c/vorlune.ini" && grep -q $'^Entire Map\r$' "$c/Vrl.map" && [ -f "$c/Map1.bmp" ] \
    || fail "SIG$sig: the files of a confirmed exit are missing: $(ls "$c")"
  pass "SIG$sig writes what a confirmed exit writes"
done

# 6. SIGTERM while a box or dialog is open: the box's event loop returns into
# the program, which ends with what a confirmed exit writes and nothing after.
shows() { [ -n "$(window "$1")" ]; }
confirm_dialog() { shows Confirm; }
for box in refused confirm zoom; do
  d=$work/box-$box
  mkdir -p "$d"
  case $box in
    refused) head -c 1000 "$a/Map1.bmp" >"$d/Map1.bmp" ;;  # a cache file cut short
  esac
  start_program "$exe" "$d"
  case $box in
    refused) title=エラー ;;
    confirm)
      title=Confirm
      wait_main
      keys_until 2 confirm_dialog alt+f x || fail "$box: the exit confirmation did not appear" ;;
    zoom)
      title="Zoom In"
      wait_main
      wait_for 20 eval '[ -f "$d/Map1.bmp" ]' || fail "$box: the entire map was not finished"
      keys_until 2 zoom_dialog alt+z n alt+z i || fail "$box: the zoom-in dialog did not appear" ;;
  esac
  wait_for 20 shows "$title" || fail "$box: the box did not appear"
  kill -TERM "$app_pid"
  wait_end "$app_pid" 5 || fail "$box: SIGTERM did not end the program within 5 seconds"
  [ "$ended" = 0 ] || fail "$box: SIGTERM with the box open: exit status $ended"
  grep -q '^Left=' "$d/vorlune.ini" && grep -q $'^Entire Map\r$' "$d/Vrl.map" \
    || fail "$box: the files of a confirmed exit are missing: $(ls "$d")"
  case $box in
    refused) [ "$(stat -c %s "$d/Map1.bmp")" = 1000 ] || fail "$box: the existing Map1.bmp was rewritten" ;;
    *) cmp -s "$d/Map1.bmp" "$a/Map1.bmp" || fail "$box: Map1.bmp is not the finished entire map" ;;
  esac
  pass "SIGTERM with the box \"$title\" open ends the program as a confirmed exit"
done

echo "$passed passed, 0 failed"
