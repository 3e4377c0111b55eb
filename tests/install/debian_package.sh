#!/usr/bin/env bash
# The Debian package as cpack -G DEB makes it in the build folder: its name,
# its control fields (the libraries found by dpkg-shlibdeps and the packages
# named by hand) and its files, which it lists.
# Arguments: the build folder, the version.
set -euo pipefail
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps --with-tests)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb=$work/vorlune_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
pass "cpack -G DEB makes $(basename "$deb")"

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorlune ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] \
  || fail "package, version or architecture"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")  # one package name a line
for p in fonts-ipafont-gothic qt6-translations-l10n qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6core6 libpng16-16 libc6 libstdc++6; do
  grep -Fxq "$p" <<<"$names" || fail "Depends lacks $p: $depends"
done
[ "$(field Recommends)" = ffmpeg ] || fail "Recommends: $(field Recommends)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Section)" ] && [ -n "$(field Description)" ] \
  || fail "Maintainer, Section or Description is missing"
pass "Depends names the libraries dpkg-shlibdeps found and the font, Qt's translations and the X plugin"

# The Maintainer field is the build's setting, and by default it names the
# project: nothing of the machine or of the account that built the package.
maintainer=$(field Maintainer)
setting=$(sed -n 's/^VORLUNE_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$maintainer" = "$setting" ] || fail "Maintainer is \"$maintainer\", the build's setting \"$setting\""
for own in "$(hostname)" "$(git config user.email 2>/dev/null || true)" "$(git config user.name 2>/dev/null || true)" "$(id -un)"; do
  [ -n "$own" ] && [ "$own" != root ] || continue
  if grep -Fqi -- "$own" <<<"$maintainer"; then fail "Maintainer \"$maintainer\" names this machine or account ($own)"; fi
done
pass "the Maintainer field is the build's setting and names no machine: $maintainer"

dpkg-deb -c "$deb" | tee "$work/contents"
# kept in the build folder: ./test shows it, as ctest shows only a failing test's output
cp "$work/contents" "$build/packaging/package-files.txt"
id=io.github.vorlune.Vorlune
for f in usr/bin/vorlune usr/bin/vorlune-render usr/share/vorlune/vorlune.hlp \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/16x16/apps/$id.png usr/share/icons/hicolor/256x256/apps/$id.png \
         usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/man/man1/vorlune.1.gz usr/share/man/man1/vorlune-render.1.gz; do
  grep -q " \./$f\$" "$work/contents" || fail "the package lacks /$f"
done
# the programs go in stripped; nothing else of the build goes in
mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
for p in vorlune vorlune-render; do
  file "$work/x/usr/bin/$p" | grep -q ', stripped' || fail "/usr/bin/$p is not stripped"
done
[ "$(cd "$work/x" && find . -type f | grep -vc '^\./usr/share/')" = 2 ] || fail "files besides the two programs outside /usr/share"
pass "the package holds the programs (stripped), the help file, the entries, the icons and the man pages"

echo "$passed passed, 0 failed"
