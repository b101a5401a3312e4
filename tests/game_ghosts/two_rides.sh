#!/usr/bin/env bash
# Two rides on one data and cache folder: the first stores its ghost, the second races it, and
# the stored ghost dumps as a rusty ride.
set -euo pipefail
dir="$1" sim="$2" tool="$3"
rm -rf "$dir"
folders=(--data-dir "$dir/data" --cache-dir "$dir/cache" --config-dir "$dir/config")
first=$("$sim" ride --level forest01 --pilot auto "${folders[@]}" 2>/dev/null)
second=$("$sim" ride --level forest01 --pilot auto "${folders[@]}" 2>/dev/null)
echo "$first"
echo "$second"
grep -q '"ghostRaced":false' <<<"$first"
grep -q '"ghost":"' <<<"$first"
grep -q '"ghostRaced":true' <<<"$second"
"$tool" ghost dump "$dir/cache/ghosts/forest01.ghost" | grep -q '^{"vehicle":"rusty","origin":\['
echo "two rides: ok"
