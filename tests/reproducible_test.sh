#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two copies of the source tree, with different modification times, built in folders of
# different names, the second under umask 077 and in another time zone and locale, give
# byte-identical programs in every build type of the plain CMake build, with nothing set by the
# caller. The Debian package's build is reprotest's, in CI, under all of its variations; it
# varies neither the sources' modification times nor the build type, which this test does.
# Usage: reproducible_test.sh SOURCE_DIR [CMAKE_ARG...]
set -euo pipefail
source_dir=$1
cmake_args=("${@:2}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset SOURCE_DATE_EPOCH

# The programs that its src/programs names.
programs=$(. "$source_dir/tests/installed.sh" && echo "$program_names")

# Other source folders, other build folders; every build type.
dirs=(first "second copy, deeper/down")
builds=(one "two, elsewhere/deeper")
dates=("2001-02-03 04:05:06" "2030-06-07 08:09:10")
types=(Release RelWithDebInfo Debug)
built_copy() { # i: copy i of the source, built
	local i=$1 dir type build
	dir="$tmp/${dirs[$i]}"
	mkdir -p "$dir/src"
	# Every file but the build folders and git's.
	tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$dir/src" -xf -
	find "$dir/src" -exec touch -h -d "${dates[$i]}" {} +
	for type in "${types[@]}"; do
		build="$dir/$type/${builds[$i]}"
		cmake -S "$dir/src" -B "$build" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF "${cmake_args[@]}" >/dev/null
		cmake --build "$build" >/dev/null
	done
}
built_copy 0
# The second under other conditions too: its umask, time zone and locale (the first's is the
# caller's, C.UTF-8 in CI and the roots).
locale=C
[ "${LC_ALL:-}" != C ] || locale=C.UTF-8
(
	umask 077
	TZ=NST+3:30 LC_ALL=$locale built_copy 1
)
first=$tmp/${dirs[0]}
second=$tmp/${dirs[1]}
for type in "${types[@]}"; do
	for program in $programs; do
		cmp "$first/$type/${builds[0]}/$program" "$second/$type/${builds[1]}/$program"
	done
done
echo "reproducible: ok (${types[*]} programs)"
