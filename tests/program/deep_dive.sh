#!/usr/bin/env bash
# The built program on a real X server, driven down past the 80-bit wall
# with its own commands and gestures: a zoom box of the tree entered from
# the entire map, then the resize box shrunk by the wheel and dive after
# dive by double-clicks and Enter, below a span of 1e-30. Every zoom makes a
# map whose readouts differ from its parent's; after an end and a new start
# the map file, its exact record and the tree are unchanged, each map's
# cache file is the renderer's computation of it, and a poster of each deep
# map at 384 has the colours of its cache file.
# Arguments: the program, the renderer, the example map file, the tool that
# compares a PNG with an 8-bit BMP.
set -euo pipefail
exe=$1 render=$2 example=$3 png_equals_bmp=$4
. "$(dirname "$0")/x_session.sh"
start_x

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

a=$work/a
mkdir -p "$a"
cp "$example" "$a/Vrl.map"
# a place at i (its orbit ends in a cycle, so it shows branches at every
# scale with few iterations), 1e-14 wide: still an ordinary map
"$render" --add-map 1 --center 0 1 --span 1e-14 --limit 200 "$a/Vrl.map" >"$work/add.log" \
  || fail "--add-map: $(cat "$work/add.log")"
printf '[MainForm]\r\nImageFile=1\r\n' >"$a/vorlune.ini"
first=$(grep -c $'^GotoChild\r$' "$a/Vrl.map")
maps_in() { grep -c $'^GotoChild\r$' "$a/Vrl.map" 2>/dev/null || true; }
list() { "$render" --list "$a/Vrl.map"; }

start_program "$exe" "$a"
wait_main
wait_for 20 eval '[ -f "$a/Map1.bmp" ]' || fail "the entire map was not computed"

# Where the current map lies on the screen: the client area (615 x 474)
# sits under the menu bar, the map at 219, 79 in it.
eval "$(xdotool getwindowgeometry --shell "$main")"
map_x=$((X + 219)) map_y=$((Y + HEIGHT - 474 + 79))
at_map() { xdotool mousemove $((map_x + $1)) $((map_y + $2)); sleep 0.1; }

# ズーム → ズーム枠の表示; the map at i is a marker at 281.6, 38.4 on the
# entire map (-2.2 - 1.2i, 3 wide); a click selects it, ズーム → ズームイン
# enters it.
shows() { [ -n "$(window "$1")" ]; }
zoom_dialog() { shows 'Zoom In'; }
entered() { [ -f "$a/Map3.bmp" ]; }
entered_it=""
for _ in 1 2 3; do
  focus "$main"
  keys_until 1 true alt+z v
  at_map 281 38
  xdotool click 1
  sleep 0.3
  keys_until 1 true alt+z i
  wait_for 10 entered && { entered_it=1; break; }
  xdotool key Escape
done
[ -n "$entered_it" ] || fail "the zoom box of the map at i could not be entered"
pass "the zoom box of a map 1e-14 wide is entered from the entire map"

# ズーム → ズーム枠の新規作成, and the wheel turned forward over the box
# shrinks it to its smallest, 24 x 20: each dive then divides the span by 16.
new_box() { keys_until 1 true alt+z n; }
new_box
at_map 192 160
for _ in $(seq 24); do xdotool click 4; done
before=$(list)
n=3 dives=0
while :; do
  next=$((n + 1))
  made=""
  for _ in $(seq 5); do
    at_map 192 160
    xdotool click --repeat 2 --delay 80 1
    if wait_for 3 zoom_dialog; then
      focus "$(window 'Zoom In')" || true
      xdotool key Return
      wait_for 5 eval '! zoom_dialog' || fail "dive to map $next: the zoom-in dialog did not close"
      made=1
      break
    fi
  done
  [ -n "$made" ] || fail "dive to map $next: a double-click opened no zoom-in dialog"
  wait_for 30 eval '[ -f "$a/Map$next.bmp" ]' || fail "dive to map $next: its cache file was not written"
  [ "$(maps_in)" = $((first + next - 3)) ] || fail "dive to map $next: the map file holds $(maps_in) children"
  now=$(list)
  line=$(grep -E "^ *$next  " <<<"$now") || fail "dive to map $next: --list has no line for it"
  parent=$(grep -E "^ *$n  " <<<"$now")
  [ "${line#* Map$next }" != "${parent#* Map$n }" ] || fail "dive to map $next: its readouts are its parent's: $line"
  [ "$(diff <(echo "$before") <(echo "$now") | grep -c '^[<>]')" = 1 ] \
    || fail "dive to map $next: more than the new line changed in --list"
  before=$now
  n=$next dives=$((dives + 1))
  span=$(sed -E 's/.*Span +([^ ]+) .*/\1/' <<<"$line")
  # below 1e-30: an exponent of -0031 or less
  exponent=${span##*E}
  [ $((10#${exponent#-})) -gt 30 ] && [ "${exponent:0:1}" = - ] && break
  [ "$dives" -lt 20 ] || fail "twenty dives did not reach 1e-30: $line"
done
deep=$(grep -c 'deep (' <<<"$before")
[ "$deep" -ge 12 ] || fail "only $deep deep maps: $before"
pass "$dives dives by double-click and Enter, each line of --list its own, down to $span ($deep deep maps)"

# An end by SIGTERM, a new start in the same folder, another end: the files
# and the tree are as they were, byte for byte.
kill -TERM "$app_pid"
wait_end "$app_pid" 10 || fail "SIGTERM did not end the program"
[ "$ended" = 0 ] || fail "SIGTERM: exit status $ended"
mkdir -p "$work/kept"
cp "$a/Vrl.map" "$a/Vrl.map.exact" "$work/kept/"
list >"$work/kept/list"
start_program "$exe" "$a"
wait_main
sleep 1
kill -TERM "$app_pid"
wait_end "$app_pid" 10 || fail "the second SIGTERM did not end the program"
[ "$ended" = 0 ] || fail "the second SIGTERM: exit status $ended"
cmp "$a/Vrl.map" "$work/kept/Vrl.map" || fail "a restart changed Vrl.map"
cmp "$a/Vrl.map.exact" "$work/kept/Vrl.map.exact" || fail "a restart changed Vrl.map.exact"
list | cmp - "$work/kept/list" || fail "a restart changed the tree"
pass "after a restart Vrl.map, Vrl.map.exact and every map's line are unchanged"

# Each cache file is the map computed afresh by the renderer.
r=$work/renderer
mkdir -p "$r"
cp "$a/Vrl.map" "$a/Vrl.map.exact" "$r/"
"$render" --force "$r/Vrl.map" >"$work/render.log" 2>&1 || fail "the renderer: $(cat "$work/render.log")"
for i in 1 $(seq 3 "$n"); do
  cmp "$a/Map$i.bmp" "$r/Map$i.bmp" || fail "Map$i.bmp is not the renderer's computation of map $i"
done
pass "the cache files of maps 1 and 3 to $n are the renderer's computations"

# A poster at 384 of each deep map has the colours of its cache file.
for i in $(seq 4 "$n"); do
  "$render" --poster "$i" --width 384 "$a/Vrl.map" "$work/p$i.png" >"$work/poster.log" 2>&1 \
    || fail "poster of map $i: $(cat "$work/poster.log")"
  "$png_equals_bmp" "$work/p$i.png" "$a/Map$i.bmp" || fail "the poster of map $i differs from Map$i.bmp"
done
pass "posters of maps 4 to $n at 384 have their cache files' colours"

echo "$passed passed, 0 failed"
