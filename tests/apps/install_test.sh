#!/usr/bin/env bash
# cmake --install into a scratch prefix given as a relative path, as the README runs it; the
# installed programs then run from another folder, find their content beside themselves, keep
# working when the prefix is moved, and never fall back to the build tree's content.
set -euo pipefail
BUILD="$1" WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK/elsewhere"
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$WORK"
cmake --install "$BUILD" --prefix inst >install.log || fail "cmake --install: $(tail -5 install.log)"
for f in bin/skarvel bin/skarvel-sim share/skarvel/content/GameSettings.json share/skarvel/content/scenes/forest01.json \
         share/applications/skarvel.desktop share/icons/hicolor/scalable/apps/skarvel.svg \
         share/icons/hicolor/48x48/apps/skarvel.png share/icons/hicolor/256x256/apps/skarvel.png; do
  [ -s "inst/$f" ] || fail "not installed: $f"
done
[ ! -e inst/share/skarvel/content/art ] || fail "the art's SVG sources were installed"

cd "$WORK/elsewhere"
folders=(--data-dir data --cache-dir cache --config-dir config)
ride=$("$WORK/inst/bin/skarvel-sim" ride --level forest01 --pilot auto "${folders[@]}") || fail "installed ride: $ride"
case "$ride" in *'"reason":"finish"'*) ;; *) fail "installed ride did not finish: $ride" ;; esac

# Port 1 is closed: the game plays offline.
"$WORK/inst/bin/skarvel" --level forest01 --frames 60 --shot x.png --set server.endpoint=http://127.0.0.1:1/api/simple \
  "${folders[@]}" >game.log 2>&1 || fail "installed game: $(tail -5 game.log)"
[ "$(head -c 8 x.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no picture from the installed game"

# Moved elsewhere, the prefix still works; and it reads its own content, not the build tree's.
mv "$WORK/inst" "$WORK/moved"
"$WORK/moved/bin/skarvel-sim" levels "${folders[@]}" | grep -q forest01 || fail "moved prefix lists no levels"
rm "$WORK/moved/share/skarvel/content/scenes/forest01.json"
if "$WORK/moved/bin/skarvel-sim" ride --level forest01 "${folders[@]}" >gone.log 2>&1; then
  fail "a ride of a level removed from the installed content still ran (read from elsewhere)"
fi
echo "installed, ran from another folder, moved, and kept to its own content"
