#!/usr/bin/env bash
# The built program in a desktop session (Xvfb and a session manager of the
# tests' own). The session manager's save writes the program's files and
# asks nothing; after a checkpoint, and after a log-out the user cancelled,
# the next close asks the exit question as ever. Only the session's end
# closes the program without the question, with what a confirmed exit writes,
# also while a box is open.
# Arguments: the program, the session manager.
set -euo pipefail
exe=$1
manager=$2
. "$(dirname "$0")/x_session.sh"
start_x

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

mkfifo "$work/orders"
"$manager" "$work/address" "$work/orders" >"$work/manager.log" 2>&1 &
app_pids+=("$!")
wait_for 10 eval '[ -s "$work/address" ]' || fail "the session manager did not start"
SESSION_MANAGER=$(cat "$work/address")
export SESSION_MANAGER

a=$work/a
start_program "$exe" "$a"
wait_main
wait_for 10 eval 'grep -q "^registered$" "$work/manager.log"' || fail "the program did not join the session"
wait_for 20 eval '[ -f "$a/Map1.bmp" ]' || fail "the entire map was not finished"

confirm_dialog() { [ -n "$(window Confirm)" ]; }
saves() { grep -c '^saved$' "$work/manager.log" || true; }
for order in checkpoint cancelled; do
  case $order in checkpoint) what="a checkpoint" ;; cancelled) what="a cancelled log-out" ;; esac
  rm -f "$a/Vrl.map"
  before=$(saves)
  echo "$order" >"$work/orders"
  wait_for 10 eval '[ "$(saves)" -gt "$before" ]' || fail "$order: the program did not save"
  [ -f "$a/Vrl.map" ] || fail "$order: the map file was not written"
  keys_until 6 confirm_dialog alt+f x || fail "$order: a close afterwards did not ask"
  xdotool key Return  # Cancel is the default button
  wait_for 5 eval '! confirm_dialog' || fail "$order: the question stayed"
  kill -0 "$app_pid" 2>/dev/null || fail "$order: the program ended"
  pass "after $what the program goes on and a close asks"
done

rm -f "$a/Vrl.map" "$a/vorlune.ini"
echo shutdown >"$work/orders"
wait_end "$app_pid" 10 || fail "the session's end did not end the program"
[ "$ended" = 0 ] || fail "the session's end: exit status $ended"
grep -q '^die$' "$work/manager.log" || fail "the session manager did not end the session"
grep -q $'^Entire Map\r$' "$a/Vrl.map" && grep -q '^Left=' "$a/vorlune.ini" \
  || fail "the session's end: the files of a confirmed exit are missing: $(ls "$a")"
pass "the session's end closes the program without the question"

# The session ends while a box is open (a cache file cut short, refused at
# start): the box's event loop returns into the program, which ends.
b=$work/b
mkdir -p "$b"
head -c 1000 "$a/Map1.bmp" >"$b/Map1.bmp"
registered=$(grep -c '^registered$' "$work/manager.log")
start_program "$exe" "$b"
wait_for 20 eval '[ -n "$(window エラー)" ]' || fail "the refused cache file showed no box"
wait_for 10 eval '[ "$(grep -c "^registered$" "$work/manager.log")" -gt "$registered" ]' \
  || fail "the second program did not join the session"
echo shutdown >"$work/orders"
wait_end "$app_pid" 10 || fail "the session's end with a box open did not end the program"
[ "$ended" = 0 ] || fail "the session's end with a box open: exit status $ended"
grep -q $'^Entire Map\r$' "$b/Vrl.map" || fail "the session's end with a box open: no map file"
pass "the session's end with a box open ends the program"

echo "$passed passed, 0 failed"
