#!/usr/bin/env bash
# An installation into a temporary DESTDIR, laid out as the package lays it
# out: every file is there, the desktop entry and the AppStream entry pass
# their validators, and the installed program, started with a fresh HOME,
# keeps the user's files in ~/.local/share/vorlune (also when run as root, who
# may write its folder), reads its help texts from share/vorlune, locks that
# folder, shows Qt's own dialogs in Japanese, and tells when it cannot make
# the data folder.
# Argument: the build folder.
set -euo pipefail
build=$1
. "$(dirname "$0")/../program/x_session.sh"
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps --with-tests)"; exit 77; }
done

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; cat "$log"; }; done; exit 1; }

# 1. The installation's files.
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" || fail "cmake --install failed"
id=io.github.vorlune.Vorlune
expected=(
  bin/vorlune bin/vorlune-render
  share/vorlune/vorlune.hlp
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/vorlune.1.gz share/man/man1/vorlune-render.1.gz
)
sizes=(16 22 24 32 48 64 128 256)
for n in "${sizes[@]}"; do expected+=("share/icons/hicolor/${n}x$n/apps/$id.png"); done
actual=$(cd "$dest/usr" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] \
  || fail "the installed files differ: $(diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual"))"
for n in "${sizes[@]}"; do
  file "$dest/usr/share/icons/hicolor/${n}x$n/apps/$id.png" | grep -q "PNG image data, $n x $n, 8-bit/color RGBA" \
    || fail "the ${n}x$n icon is not a PNG of that size"
done
grep -q '<svg' "$dest/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"
for page in vorlune vorlune-render; do
  zcat "$dest/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH "\?'"$page"'"\? "\?1"\?' || fail "man page $page(1) has no title"
  zcat "$dest/usr/share/man/man1/$page.1.gz" | grep -q 'local/share/vorlune' || fail "man page $page(1) does not say where the files are"
done
pass "the installation holds the programs, the help file, the entries, the icons and the man pages"

desktop-file-validate "$dest/usr/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 \
  || fail "desktop-file-validate: $(cat "$work/desktop.log")"
appstreamcli validate --no-net "$dest/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/appstream.log")"
# the metainfo's launchable and icon are found in the tree
appstreamcli validate-tree --no-net "$dest/usr" >"$work/appstream-tree.log" 2>&1 \
  || fail "appstreamcli validate-tree: $(cat "$work/appstream-tree.log")"
pass "desktop-file-validate and appstreamcli validate pass"

start_x
exe=$dest/usr/bin/vorlune
help_file=$dest/usr/share/vorlune/vorlune.hlp

# start_installed HOME [VAR=VALUE...]: the installed program as the desktop
# starts it, with that HOME and no XDG_DATA_HOME unless given
start_installed() {
  local home=$1; shift
  env -u XDG_DATA_HOME HOME="$home" "$@" --default-signal=INT "$exe" >>"$work/program.log" 2>&1 &
  app_pid=$!
  app_pids+=("$app_pid")
}

# 2. A fresh HOME: the files of a confirmed exit in the data folder, none
#    beside the program. The help texts come from share/vorlune: the file's
#    access time moves when the introduction reads it (relatime updates an
#    access time older than the last change).
home=$work/home
mkdir -p "$home"
touch -a -d '2001-01-01' "$help_file"
start_installed "$home"
first=$app_pid
wait_main
data=$home/.local/share/vorlune
wait_for 10 test -d "$data" || fail "the data folder was not made"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder's mode is $(stat -c %a "$data"), not 700"
intro_shown() { [ -n "$(window Introduction)" ]; }
keys_until 2 intro_shown alt+h i || fail "ヘルプ → はじめに showed no introduction"
if ! findmnt -n -o OPTIONS -T "$help_file" | grep -qw noatime; then
  [ "$(stat -c %X "$help_file")" -gt "$(date -d 2001-01-02 +%s)" ] || fail "the installed help file was not read"
fi
pass "the installed program makes ~/.local/share/vorlune (0700) and reads share/vorlune/vorlune.hlp"

# Qt's own dialogs speak Japanese: the font dialog's title is Qt's translation.
font_title=フォントの選択
font_dialog_shown() { [ -n "$(window "$font_title")" ]; }
font_dialog_gone() { [ -z "$(window "$font_title")" ]; }
keys_until 2 font_dialog_shown alt+o f || fail "オプション → フォント選択 showed no font dialog titled $font_title"
focus "$(window "$font_title")"
xdotool key Escape
wait_for 5 font_dialog_gone || fail "Escape left the font dialog open"
pass "Qt's font dialog is in Japanese"

# 3. A second start uses the same folder and ends with the message.
start_installed "$home"
second=$app_pid
wait_for 20 eval '[ -n "$(window エラー)" ]' || fail "a second start showed no message"
focus "$(window エラー)"
xdotool key Return
wait_end "$second" 10 || fail "the second start did not end"
[ "$ended" = 1 ] || fail "the second start ended with status $ended"
pass "the data folder is locked: a second start ends with its message"

kill -TERM "$first"
wait_end "$first" 10 || fail "SIGTERM did not end the program"
[ "$ended" = 0 ] || fail "SIGTERM: exit status $ended"
for f in Vrl.map Map1.bmp vorlune.ini; do [ -f "$data/$f" ] || fail "$f is missing from $data: $(ls -A "$data")"; done
grep -q '^\[MainForm\]' "$data/vorlune.ini" || fail "vorlune.ini holds no settings"
[ "$(ls -A "$dest/usr/bin")" = "$(printf 'vorlune\nvorlune-render')" ] || fail "files beside the program: $(ls -A "$dest/usr/bin")"
[ "$(ls -A "$dest/usr/share/vorlune")" = vorlune.hlp ] || fail "files beside the help file: $(ls -A "$dest/usr/share/vorlune")"
pass "after SIGTERM Vrl.map, Map1.bmp and vorlune.ini are in ~/.local/share/vorlune, nothing beside the program"

# 4. XDG_DATA_HOME names the data folder's parent.
xdg=$work/xdg-data
start_installed "$home" XDG_DATA_HOME="$xdg"
wait_main
kill -TERM "$app_pid"
wait_end "$app_pid" 10 || fail "SIGTERM did not end the program"
[ -f "$xdg/vorlune/Vrl.map" ] && [ -f "$xdg/vorlune/vorlune.ini" ] || fail "nothing in \$XDG_DATA_HOME/vorlune: $(ls -AR "$xdg" 2>&1)"
pass "with XDG_DATA_HOME the files are in \$XDG_DATA_HOME/vorlune"

# 5. A data folder that cannot be made (a file where the home folder should
#    be; root cannot make a folder there either): the error box, exit 1.
echo "not a folder" >"$work/home-file"
start_installed "$work/home-file"
wait_for 20 eval '[ -n "$(window エラー)" ]' || fail "no message when the data folder cannot be made"
[ -z "$(window Vorlune)" ] || fail "the main window opened without a data folder"
focus "$(window エラー)"
xdotool key Return
wait_end "$app_pid" 10 || fail "the program did not end after the message"
[ "$ended" = 1 ] || fail "exit status $ended when the data folder cannot be made"
pass "a data folder that cannot be made: the message, exit status 1"

echo "$passed passed, 0 failed"
