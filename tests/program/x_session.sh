# Shared by the tests that drive the built program on a real X server
# (Xvfb) with keys, as a user would. Source it; it sets an EXIT trap that
# ends what it started and removes its folder ($work).

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps --with-tests)"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pids=()
x_session_cleanup() {
  for pid in "${app_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap x_session_cleanup EXIT

# A display of our own: Xvfb picks a free number and tells it.
start_x() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset QT_QPA_PLATFORM
}

# start_program EXE FOLDER: copies the program into FOLDER and starts it
# there; its pid is $app_pid, its output FOLDER.log.
start_program() {
  mkdir -p "$2"
  cp "$1" "$2/vorlune"
  # a shell without job control starts background programs with SIGINT
  # ignored, and the program keeps what it was started to ignore: a user's
  # terminal gives it Ctrl+C, and so does this
  env --default-signal=INT "$2/vorlune" >"$2.log" 2>&1 &
  app_pid=$!
  app_pids+=("$app_pid")
}

window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true; }

# wait_for SECONDS CMD...: polls CMD every 0.1 s; false when time runs out.
wait_for() {
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The main window of the program just started, once the splash has gone.
# Sets $main.
splash_gone() { [ -z "$(window 'Loading ...')" ]; }
wait_main() {
  main=""
  for _ in $(seq 300); do main=$(window Vorlune); [ -n "$main" ] && break; sleep 0.1; done
  [ -n "$main" ] || { echo "FAIL: no main window"; exit 1; }
  wait_for 20 splash_gone || { echo "FAIL: the splash stayed"; exit 1; }
}

# focus WINDOW: gives it the keyboard and waits until X says it has it.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  wait_for 3 has_focus "$1"
}

# A drop-down menu is an unnamed window of the program: one more of those
# on the screen than before the key says the menu is open.
unnamed_windows() { xdotool search --onlyvisible --pid "$app_pid" --name '^$' 2>/dev/null | wc -l; }
menu_opened() { [ "$(unnamed_windows)" -gt "$1" ]; }

# keys_until SECONDS CONDITION KEY...: sends the keys to the main window
# until CONDITION holds. A key that opens a menu ("alt+...") waits for the
# menu; a lost key is sent again from the start.
keys_until() {
  local seconds=$1 condition=$2; shift 2
  for _ in $(seq 10); do
    focus "$main"
    for key in "$@"; do
      local shown
      shown=$(unnamed_windows)
      xdotool key --clearmodifiers "$key"
      case $key in alt+*) wait_for 2 menu_opened "$shown" ;; esac
    done
    wait_for "$seconds" $condition && return 0
    xdotool key Escape
  done
  return 1
}

# Waits until a program started here has ended (a zombie counts as ended:
# it has exited and waits to be reaped); its exit status is then $ended.
# False when it did not end within SECONDS.
ended_or_zombie() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
wait_end() {
  local pid=$1 seconds=$2
  wait_for "$seconds" ended_or_zombie "$pid" || return 1
  ended=0
  wait "$pid" || ended=$?
}
