#!/usr/bin/env bash
# The built program under a German locale (decimal comma), as a user with
# LANG=de_DE.UTF-8 runs it on a real X server: it reads a map file, the user
# chooses ファイル → 終了 and confirms, and the map file it writes back must be
# the same bytes (its coordinates must not turn into "-2,2").
# Arguments: the program, the folder of the compiled test locale, the map file.
set -euo pipefail
exe=$1 locpath=$2 golden=$3

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps --with-tests)"; exit 77; }
done

dir=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LOCPATH=$locpath
# the locale must really give a decimal comma, or this test proves nothing
[ "$(/usr/bin/printf '%.1f' 1.5)" = "1,5" ] || { echo "FAIL: the test locale gives no decimal comma"; exit 1; }

# a display of our own: Xvfb picks a free number and tells it
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$dir/display")"
unset QT_QPA_PLATFORM

mkdir "$dir/program"
cp "$exe" "$dir/program/vorlune"
cp "$golden" "$dir/program/Vrl.map"
folder=$(cd "$dir/program" && pwd -P)
"$dir/program/vorlune" >"$dir/log" 2>&1 &
app_pid=$!

window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true; }
main=""
for _ in $(seq 300); do main=$(window Vorlune); [ -n "$main" ] && break; sleep 0.1; done
[ -n "$main" ] || { echo "FAIL: no main window"; cat "$dir/log"; exit 1; }
sleep 4  # past the splash

# ファイル (&F) → 終了 (&X); there is no window manager, so a lost key is retried
confirm=""
for _ in $(seq 10); do
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key x
  for _ in $(seq 20); do confirm=$(window Confirm); [ -n "$confirm" ] && break 2; sleep 0.1; done
  xdotool key Escape
done
[ -n "$confirm" ] || { echo "FAIL: the exit confirmation did not appear"; exit 1; }
for _ in $(seq 10); do
  xdotool windowfocus --sync "$confirm" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers alt+x  # "Exit (&X)"
  for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || break 2; sleep 0.1; done
done
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the program did not end"; exit 1; fi
wait "$app_pid" || true
app_pid=""

# The file holds its own path in the header line; everything else is unchanged.
expected=$(sed "s|\[C:\\\\Maps\\\\Vrl.map\]|[$folder/Vrl.map]|" "$golden")
if [ "$expected" != "$(cat "$folder/Vrl.map")" ]; then
  echo "FAIL: Vrl.map changed:"
  diff <(echo "$expected") "$folder/Vrl.map" | head -n 20
  exit 1
fi
echo "1 passed, 0 failed"
