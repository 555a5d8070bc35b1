#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/installed.sh, the shell's one reader of src/programs, on lists of our own: it refuses a
# line of other fields or of an unknown unit; program_line matches a whole line alone; and
# line_seconds makes a line's whole seconds in the program's own unit, rounded toward zero.
# Each list is read by a copy of the reader in a tree of its own, where it finds it as
# src/programs.
# Usage: program_list_test.sh
set -euo pipefail
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tests" "$tmp/src"
cp "$here/installed.sh" "$here/readers.sh" "$tmp/tests/"
failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# Lists that the reader refuses, each with what it says. The comment and the good line around
# the bad one show that the bad line itself is refused.
good='good good.cpp -?[0-9]+ seconds'
refused=(
	"five fields|x x.cpp -?[0-9]+ seconds more|'x x.cpp -?[0-9]+ seconds more' is not NAME SOURCE LINE UNIT"
	"three fields|x x.cpp -?[0-9]+|'x x.cpp -?[0-9]+  ' is not NAME SOURCE LINE UNIT"
	"two fields|x x.cpp|'x x.cpp   ' is not NAME SOURCE LINE UNIT"
	"unknown unit|x x.cpp -?[0-9]+ minutes|x counts 'minutes', no unit of the list's"
	"unit of another case|x x.cpp -?[0-9]+ Seconds|x counts 'Seconds', no unit of the list's"
	"no program|# a comment alone|src/programs names no program"
)
for row in "${refused[@]}"; do
	IFS='|' read -r kind entry message <<<"$row"
	if [[ $entry == '#'* ]]; then lines=("$entry"); else lines=("# the programs" "$good" "$entry"); fi
	printf '%s\n' "${lines[@]}" >"$tmp/src/programs"
	status=0
	err=$( (. "$tmp/tests/installed.sh") 2>&1 >/dev/null) || status=$?
	[ "$status" != 0 ] || fail "$kind: '$entry' accepted"
	[[ $err == *"$message"* ]] || fail "$kind: said '$err', not '$message'"
done

# A list that it takes: every unit, with the fields apart by spaces or tabs.
printf '%s\n' "# the programs" "" \
	'secs	secs.cpp	-?(0|[1-9][0-9]*)\.[0-9]{6}	seconds' \
	'millis millis.cpp -?(0|[1-9][0-9]*) milliseconds' \
	'micros micros.cpp -?(0|[1-9][0-9]*) microseconds' \
	'nanos  nanos.cpp  -?(0|[1-9][0-9]*) nanoseconds' >"$tmp/src/programs"
. "$tmp/tests/installed.sh"
[ "$program_names" = $'secs\nmillis\nmicros\nnanos' ] ||
	fail "read the programs '${program_names//$'\n'/ }'"

# program_line NAME LINE MATCHES: whether LINE is a line of program NAME's.
lines=(
	"secs 1700000000.123456 yes"
	"secs -0.500000 yes"
	"secs x1700000000.123456 no"
	"secs 1700000000.123456x no"
	"secs 1700000000.1234567 no"
	"millis 1700000000123 yes"
	"millis 1700000000123.4 no"
	"millis -1700000000123- no"
)
for row in "${lines[@]}"; do
	read -r name line matches <<<"$row"
	regex=$(program_line "$name")
	if [[ $line =~ $regex ]]; then found=yes; else found=no; fi
	[ "$found" = "$matches" ] || fail "program_line $name: $regex matches '$line': $found"
done
if program_line nobody 2>/dev/null; then fail "program_line names a program that the list does not"; fi

# line_seconds NAME LINE SECONDS: toward zero, as its number before the point made seconds.
seconds=(
	"secs 1700000000.123456 1700000000"
	"secs 0.999999 0"
	"secs -1.500000 -1"
	"secs -0.500000 0"
	"millis 1700000000123 1700000000"
	"millis -1500 -1"
	"millis -999 0"
	"micros 1700000000999999 1700000000"
	"nanos 1700000000999999999 1700000000"
	"nanos 080000000000 80"
)
for row in "${seconds[@]}"; do
	read -r name line expected <<<"$row"
	got=$(line_seconds "$name" "$line") || { fail "line_seconds $name $line failed"; continue; }
	[ "$got" = "$expected" ] || fail "line_seconds $name $line: $got, not $expected"
done
for line in x1 .5 -; do
	if line_seconds secs "$line" 2>/dev/null; then fail "line_seconds read '$line' as a number"; fi
done

[ "$failures" = 0 ] || { echo "program list: $failures failures" >&2; exit 1; }
echo "program list: ok"
