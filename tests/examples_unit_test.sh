#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The examples test holds a program to its own unit: in a copy of the tree whose list adds a
# program that counts whole milliseconds (a shell script, with a page whose timing example says
# so), the examples test passes, in bash on this machine. Every program of the list counts
# seconds, so the test's run on the tree itself would pass with the unit taken as seconds.
# Usage: examples_unit_test.sh SOURCE_DIR PROGRAM...
#   PROGRAM: each program of src/programs
set -euo pipefail
source_dir=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tests" "$tmp/src" "$tmp/man" "$tmp/bin"
cp "$source_dir"/tests/{examples_test.sh,installed.sh,readers.sh,stand_in.sh} "$tmp/tests/"
cp "$source_dir/README.md" "$tmp/"
cp "$source_dir"/man/*.1 "$tmp/man/"
{
	cat "$source_dir/src/programs"
	echo 'utc_millis millis.cpp -?(0|[1-9][0-9]*) milliseconds'
} >"$tmp/src/programs"
cat >"$tmp/man/utc_millis.1" <<'EOF'
.Sh EXAMPLES
.Bd -literal -offset indent
start=$(utc_millis)
make
end=$(utc_millis)
echo "make took $((end - start)) milliseconds"
.Ed
EOF
cat >"$tmp/bin/utc_millis" <<'EOF'
#!/bin/sh
echo $(($(date +%s%N) / 1000000))
EOF
chmod +x "$tmp/bin/utc_millis"
bash "$tmp/tests/examples_test.sh" "$tmp" / "$(command -v bash)" "$@" "$tmp/bin/utc_millis"
