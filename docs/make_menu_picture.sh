#!/usr/bin/env bash
# Makes docs/menu-entry.png, the README's picture of the desktop menu entry:
# an installation into a temporary folder, shown by a real application menu
# (jgmenu, which reads the desktop entries as desktop menus do) under Xvfb
# and openbox, in Japanese, with the Graphics category opened.
# Needs: apt-get install xvfb xdotool openbox imagemagick jgmenu lxmenu-data
# Argument: the build folder (after a full build).
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$(dirname "$0")")/menu-entry.png
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

DESTDIR=$work/dest cmake --install "$build" --prefix /usr >/dev/null
# only this installation's entries, and the menu's category names
mkdir -p "$work/home/.config/jgmenu" "$work/menu-data"
ln -s /usr/share/desktop-directories "$work/menu-data/desktop-directories"
cat >"$work/home/.config/jgmenu/jgmenurc" <<'RC'
csv_cmd = lx
position_mode = pointer
icon_size = 32
font = IPAGothic 12
menu_width = 200
item_height = 40
RC

Xvfb -displayfd 3 -screen 0 640x200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
HOME=$work/home openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
xdotool mousemove 16 16
HOME=$work/home LANG=ja_JP.UTF-8 XDG_MENU_PREFIX=lxde- \
  XDG_DATA_DIRS="$work/dest/usr/share:$work/menu-data" jgmenu >/dev/null 2>&1 &
pids+=($!)
sleep 2
xdotool mousemove 100 45   # グラフィックス
sleep 1.5
xdotool mousemove 330 45   # the entry
sleep 1
import -window root -crop 540x112+0+0 +repage "$out"
echo "$out"
