#!/usr/bin/env bash
# scripts/play on an existing build folder: the targets it builds must include what the game
# loads (level scenes, art and sounds, as a clean build folder would need them), the local server must
# answer the game's start request, and the game must open the first level.
set -euo pipefail
ROOT="$1" BUILD="$2" WORK="$3"
rm -rf "$WORK"
mkdir -p "$WORK/bin" "$WORK/home"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Record the targets scripts/build is asked for, then build them for real.
REAL_CMAKE="$(command -v cmake)"
cat >"$WORK/bin/cmake" <<WRAP
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$WORK/cmake-calls"
exec "$REAL_CMAKE" "\$@"
WRAP
chmod +x "$WORK/bin/cmake"

# A port that looks free can still be taken by another test's server before ours binds it: then
# scripts/play runs again on another port.
for attempt in 1 2 3; do
  port=""
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { port=$p; break; }
  done
  [ -n "$port" ] || fail "no free port"
  rm -rf "$WORK/home" && mkdir -p "$WORK/home"
  env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME HOME="$WORK/home" PATH="$WORK/bin:$PATH" \
    SKARVEL_BUILD_DIR="$BUILD" SKARVEL_SERVER_PORT="$port" \
    timeout 150 "$ROOT/scripts/play" --frames 90 --shot "$WORK/play.png" >"$WORK/out.txt" 2>&1 \
    || { cat "$WORK/out.txt" >&2; fail "scripts/play exited with $?"; }
  grep -qs 'Address already in use' "$WORK/home/.local/share/skarvel/server.log" || break
  echo "port $port was taken meanwhile; again" >&2
done

targets=$(grep -- '--build' "$WORK/cmake-calls" | grep -o -- '--target [^ ]*' | awk '{print $2}' | tr '\n' ' ')
[ -n "$targets" ] || fail "scripts/play built no named targets: $(cat "$WORK/cmake-calls")"
# Everything those targets need from scratch, as commands: the level tool and the art must be in.
commands=$(ninja -C "$BUILD" -t commands $targets)
grep -q 'skarvel-level .*forest01.json' <<<"$commands" || fail "building '$targets' builds no level scenes"
if command -v rsvg-convert >/dev/null; then
  grep -q 'rsvg-convert' <<<"$commands" || fail "building '$targets' draws no art"
fi
grep -q 'skarvel-sound build' <<<"$commands" || fail "building '$targets' renders no sounds"

log="$WORK/home/.local/share/skarvel/skarvel.log"
[ -f "$log" ] || fail "no game log in the player's data folder"
grep -q 'Ride: forest01' "$log" || { cat "$log" >&2; fail "the game did not start in the first level"; }
grep -q 'Server /start: 200' "$log" || { cat "$log" >&2; fail "the local server did not answer /start"; }
[ -f "$WORK/home/.local/share/skarvel/server.db" ] || fail "the server's database is not in the player's data folder"
[ ! -e "$WORK/home/.local/share/skarvel/server/config.json" ] || fail "scripts/play still writes a levels config"
[ -s "$WORK/play.png" ] || fail "no picture of the game"
echo "ok: targets '$targets', port $port"
