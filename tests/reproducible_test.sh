#!/usr/bin/env bash
# The same sources built in two different folders give byte-identical programs.
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for dir in first "second folder, deeper/down"; do
	cmake -S "$source_dir" -B "$tmp/$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	cmake --build "$tmp/$dir" --target utc_seconds utc_parts >/dev/null
done
for program in utc_seconds utc_parts; do
	cmp "$tmp/first/$program" "$tmp/second folder, deeper/down/$program"
done
echo "reproducible: ok"
