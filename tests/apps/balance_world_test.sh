#!/usr/bin/env bash
# The balance check on one world with one seed, as CI runs it: every level and vehicle rides, the
# table and the JSON cover them all, and the verdict on the rules is printed (exit 0 when they
# hold, 1 with the offending cells when not; anything else is a failure of the sweep itself).
set -uo pipefail
SIM="$1" WORK="$2" WORLD="$3"
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }
levels=$(printf "${WORLD}0%d," 1 2 3 4 5)
"$SIM" balance --levels "${levels%,}" --vehicles all --seeds 1 --jobs 2 --out "$WORK/world.json" \
  --data-dir "$WORK/data" --cache-dir "$WORK/cache" --config-dir "$WORK/config" >"$WORK/table.txt" 2>"$WORK/err.txt"
rc=$?
cat "$WORK/table.txt"
[ $rc -eq 0 ] || [ $rc -eq 1 ] || fail "the sweep failed (exit $rc): $(tail -5 "$WORK/err.txt")"
for n in 1 2 3 4 5; do grep -q "^${WORLD}0$n " "$WORK/table.txt" || fail "no row for ${WORLD}0$n"; done
[ "$(grep -c '"lowestFinishingUpgrade"' "$WORK/world.json")" -ge 30 ] || fail "the JSON does not cover every level and vehicle"
grep -Eq '^balance rules (kept|broken)' "$WORK/table.txt" || fail "no verdict on the rules"
echo "balance world test passed"
