#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configure refuses an architecture whose facts name no control-flow marks when the compiler
# protects control flow there: a copy of the source whose ARCH facts have UTC_ARCH_MARKS emptied
# stops at configure, saying so, where the linkage tests would otherwise check no mark at all.
# Usage: unnamed_marks_test.sh SOURCE_DIR ARCH [CMAKE_ARG...]
set -euo pipefail
source_dir=$1
arch=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$tmp/src" -xf -
facts=$tmp/src/cmake/arch/$arch.cmake
sed -i 's/^set(UTC_ARCH_MARKS .*)$/set(UTC_ARCH_MARKS)/' "$facts"
grep -qx 'set(UTC_ARCH_MARKS)' "$facts" || { echo "$arch's facts name no UTC_ARCH_MARKS" >&2; exit 1; }
status=0
out=$(cmake -S "$tmp/src" -B "$tmp/build" -DBUILD_TESTING=OFF -DUTC_ARCH="$arch" "${@:3}" 2>&1) ||
	status=$?
message="UTC_ARCH_MARKS must name the marks that it gives"
# CMake wraps and indents the message's lines.
flat=$(tr -s '[:space:]' ' ' <<<"$out")
if [ "$status" = 0 ] || [[ $flat != *"$message"* ]]; then
	printf '%s\n' "$out" >&2
	echo "configure with no marks named for $arch: status $status, not a refusal saying '$message'" >&2
	exit 1
fi
echo "unnamed marks: refused"
