#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two copies of the source tree, with different modification times and in folders of different
# names, give byte-identical programs and, when the packaging tools are there, byte-identical
# Debian packages, with nothing set by the caller.
# Usage: reproducible_test.sh SOURCE_DIR PACKAGE(ON|OFF) [CMAKE_ARG...]
set -euo pipefail
source_dir=$1
package=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH

dirs=(first "second copy, deeper/down")
dates=("2001-02-03 04:05:06" "2030-06-07 08:09:10")
for i in 0 1; do
	dir="$tmp/${dirs[$i]}"
	mkdir -p "$dir/src"
	# Every file but the build folders.
	tar -C "$source_dir" --exclude=./build --exclude=./dist -cf - . | tar -C "$dir/src" -xf -
	find "$dir/src" -exec touch -h -d "${dates[$i]}" {} +
	cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${@:3}" >/dev/null
	cmake --build "$dir/build" >/dev/null
	if [ "$package" = ON ]; then
		(cd "$dir/build" && cpack -G DEB -B "$dir/out" >/dev/null)
	fi
done
first=$tmp/${dirs[0]}
second=$tmp/${dirs[1]}
for program in utc_seconds utc_parts; do
	cmp "$first/build/$program" "$second/build/$program"
done
if [ "$package" = ON ]; then
	debs=("$first"/out/*.deb)
	[ "${#debs[@]}" = 1 ] || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
	cmp "${debs[0]}" "$second/out/$(basename "${debs[0]}")"
	echo "reproducible: ok (programs and $(basename "${debs[0]}"))"
else
	echo "reproducible: ok (programs; packages not built: no dpkg-dev)"
fi
