#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two copies of the source tree, made a few seconds apart and built in folders of different
# names, give byte-identical programs (mode "programs") or Debian packages (mode "package"),
# with nothing set by the caller.
# Usage: reproducible_test.sh programs|package SOURCE_DIR [TOOLCHAIN_FILE]
set -euo pipefail
mode=$1
source_dir=$2
toolchain=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH

configure=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
[ -z "$toolchain" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
dirs=(first "second copy, deeper/down")
for dir in "${dirs[@]}"; do
	mkdir -p "$tmp/$dir/src"
	# Every file but the build folders, with new modification times.
	tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$tmp/$dir/src" -xmf -
	cmake -S "$tmp/$dir/src" -B "$tmp/$dir/build" "${configure[@]}" >/dev/null
	cmake --build "$tmp/$dir/build" >/dev/null
	if [ "$mode" = package ]; then
		(cd "$tmp/$dir/build" && cpack -G DEB -B "$tmp/$dir/out" >/dev/null)
	fi
	sleep 2
done
first=$tmp/${dirs[0]}
second=$tmp/${dirs[1]}
case $mode in
programs)
	for program in utc_seconds utc_parts; do
		cmp "$first/build/$program" "$second/build/$program"
	done
	;;
package)
	debs=("$first"/out/*.deb)
	[ "${#debs[@]}" = 1 ] || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
	cmp "${debs[0]}" "$second/out/$(basename "${debs[0]}")"
	;;
*)
	echo "unknown mode $mode" >&2
	exit 2
	;;
esac
echo "reproducible $mode: ok"
