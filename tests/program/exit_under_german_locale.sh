#!/usr/bin/env bash
# The built program under a German locale (decimal comma), as a user with
# LANG=de_DE.UTF-8 runs it on a real X server: it reads a map file, the user
# chooses ファイル → 終了 and confirms, and the map file it writes back must be
# the same bytes (its coordinates must not turn into "-2,2").
# Arguments: the program, the folder of the compiled test locale, the map file.
set -euo pipefail
exe=$1 locpath=$2 golden=$3
. "$(dirname "$0")/x_session.sh"

export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LOCPATH=$locpath
# the locale must really give a decimal comma, or this test proves nothing
[ "$(/usr/bin/printf '%.1f' 1.5)" = "1,5" ] || { echo "FAIL: the test locale gives no decimal comma"; exit 1; }
start_x

mkdir "$work/program"
cp "$golden" "$work/program/Vrl.map"
folder=$(cd "$work/program" && pwd -P)
start_program "$exe" "$folder"
wait_main

# ファイル (&F) → 終了 (&X), then "Exit (&X)" in the confirmation
confirm_shown() { [ -n "$(window Confirm)" ]; }
keys_until 2 confirm_shown alt+f x || { echo "FAIL: the exit confirmation did not appear"; exit 1; }
confirm=$(window Confirm)
for _ in $(seq 10); do
  focus "$confirm"
  xdotool key --clearmodifiers alt+x
  wait_end "$app_pid" 3 && break
done
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the program did not end"; exit 1; fi

# The file holds its own path in the header line; everything else is unchanged.
expected=$(sed "s|\[C:\\\\Maps\\\\Vrl.map\]|[$folder/Vrl.map]|" "$golden")
if [ "$expected" != "$(cat "$folder/Vrl.map")" ]; then
  echo "FAIL: Vrl.map changed:"
  diff <(echo "$expected") "$folder/Vrl.map" | head -n 20
  exit 1
fi
echo "1 passed, 0 failed"
