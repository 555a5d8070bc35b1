#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# .ci/jobs.sh decides every CI job's verdict. Its jobs run fixture commands that print what
# CTest prints, with pipefail as in .ci/run and without it as in the Debian roots; its README
# functions read fixture READMEs.
# Usage: ci_jobs_test.sh SOURCE_DIR
set -euo pipefail
jobs=$(cd "$1" && pwd)/.ci/jobs.sh
[ -f "$jobs" ] || { echo "no .ci/jobs.sh in $1" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() { # case, expected, actual
	[ "$2" = "$3" ] && return
	printf 'FAIL: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
	failures=$((failures + 1))
}

# The fixture commands, with CTest's lines as it prints them (padded past nine tests); a test's
# name may hold "Skipped" too.
ctest_passes() {
	printf '%s\n' 'Test project /build' \
		'    Start 1: one' \
		'1/3 Test #1: one ..............................   Passed    0.01 sec' \
		'    Start 2: two (needs Debian package x)' \
		'2/3 Test #2: two (needs Debian package x) .....***Skipped   0.00 sec' \
		'    Start 3: Clock.SkippedLeapSecond' \
		'3/3 Test #3: Clock.SkippedLeapSecond ..........   Passed    1.25 sec' \
		'' '100% tests passed, 0 tests failed out of 3' '' \
		'The following tests did not run:' $'\t  2 - two (needs Debian package x) (Skipped)'
}
ctest_many() {
	local i
	echo 'Test project /build'
	for i in $(seq 12); do
		printf '      Start %2d: t%d\n' "$i" "$i"
		printf '%2d/12 Test %3s: t%d ...............................   Passed    0.00 sec\n' \
			"$i" "#$i" "$i"
	done
	printf '\n100%% tests passed, 0 tests failed out of 12\n'
}
ctest_fails() {
	printf '%s\n' 'Test project /build' \
		'    Start 1: one' \
		'1/2 Test #1: one ..............................   Passed    0.01 sec' \
		'    Start 2: two' \
		'2/2 Test #2: two ..............................***Failed    0.01 sec' \
		'' '50% tests passed, 1 tests failed out of 2' '' \
		'The following tests FAILED:' $'\t  2 - two (Failed)'
	echo 'Errors while running CTest' >&2
	return 8
}
ctest_skips() {
	printf '%s\n' 'Test project /build' \
		'    Start 2: two (needs Debian package x)' \
		'1/1 Test #2: two (needs Debian package x) .....***Skipped   0.00 sec' \
		'' '100% tests passed, 0 tests failed out of 1' '' \
		'The following tests did not run:' $'\t  2 - two (needs Debian package x) (Skipped)'
}
ctest_none() {
	echo 'Test project /build'
	echo 'No tests were found!!!' >&2
}
gtest_passes() { # GoogleTest's own summary is no CTest test
	printf '%s\n' '[==========] 3 tests from 1 test suite ran. (1 ms total)' '[  PASSED  ] 3 tests.'
}
prints() { printf '%s\n' "$@"; }
fails_with() { # status, lines for standard error
	local status=$1
	shift
	printf '%s\n' "$@" >&2
	return "$status"
}
both() { echo 'on standard output'; echo 'on standard error' >&2; }
declare -f ctest_passes ctest_many ctest_fails ctest_skips ctest_none gtest_passes prints \
	fails_with both >"$work/fixtures.sh"

# A script run in a fresh bash that has sourced jobs.sh and the fixtures, in FOLDER.
in_bash() { # folder, -o or +o (pipefail), script, its arguments
	local folder=$1 pipefail=$2 script=$3
	shift 3
	# shellcheck disable=SC2016 # expanded by that bash
	(cd "$folder" && JOBS=$jobs FIXTURES=$work/fixtures.sh \
		bash -u "$pipefail" pipefail -c '. "$JOBS"; . "$FIXTURES"; '"$script" in_bash "$@" 2>&1)
}

# The job-result lines, with the seconds each job took made [T s].
results() {
	sed -nE '/^job-result: /{s///; s/ \[[0-9]+ s\]/ [T s]/; p;}' | paste -sd';'
}

# The last job's status | jobs_failed afterwards | the job-result lines | the jobs.
job_cases=(
	'0|0||:'
	'0|0|passed  ctest [T s] (2 tests passed, 1 skipped)|job ctest ctest_passes'
	'0|0|passed  many [T s] (12 tests passed, 0 skipped)|job many ctest_many'
	'8|1|FAILED  failing ctest [T s] (exit status 8)|job "failing ctest" ctest_fails'
	'3|1|FAILED  fails [T s] (exit status 3)|job fails fails_with 3 "it went wrong"'
	'1|1|FAILED  silent [T s] (it ran no test)|job silent true'
	'1|1|FAILED  gtest [T s] (it ran no test)|job gtest gtest_passes'
	'1|1|FAILED  no tests [T s] (it ran no test)|job "no tests" ctest_none'
	'1|1|FAILED  skipped [T s] (it ran no test: 1 skipped)|job skipped ctest_skips'
	'0|0|passed  seconds [T s]|job --expect "^[0-9]+\.[0-9]{9}$" seconds prints x 1734800000.123456789'
	'1|1|FAILED  seconds [T s] (no line matches ^[0-9]+\.[0-9]{9}$)|job --expect "^[0-9]+\.[0-9]{9}$" seconds prints 1734800000.12345678'
	'4|1|FAILED  seconds [T s] (exit status 4)|job --expect "^[0-9]+\.[0-9]{9}$" seconds fails_with 4 1734800000.123456789'
	'1|1|FAILED  release [T s] (no line matches ^release: ok$)|job --expect "^release: ok$" release ctest_passes'
	'0|0|passed  on stderr [T s]|job --expect "^release: ok$" "on stderr" fails_with 0 "release: ok"'
	'0|0|passed  dash [T s]|job --expect -o dash prints "a -o b"'
	'0|0|passed  packages [T s]|job --step packages true'
	'5|1|FAILED  packages [T s] (exit status 5)|job --step packages fails_with 5'
	'1|1|FAILED  missing (no command)|job missing'
	'1|1|FAILED  empty (no command)|job empty ""'
	'127|1|FAILED  unknown [T s] (exit status 127)|job unknown no_such_command_for_a_job'
	'0|1|FAILED  first [T s] (exit status 1);passed  second [T s] (2 tests passed, 1 skipped)|job first false; job second ctest_passes'
	'1|1|passed  first [T s] (2 tests passed, 1 skipped);FAILED  second [T s] (it ran no test)|job first ctest_passes; job second true'
	'0|0|passed  first [T s] (12 tests passed, 0 skipped);passed  second [T s]|job first ctest_many; job --step second true'
)
for pipefail in -o +o; do
	for row in "${job_cases[@]}"; do
		IFS='|' read -r status jobs_failed expected script <<<"$row"
		# shellcheck disable=SC2016 # expanded by that bash
		out=$(in_bash "$work" "$pipefail" "$script"'
			status=$?; jobs_failed; echo "status $status, jobs_failed $?"')
		check "$pipefail pipefail: $script" "$expected|status $status, jobs_failed $jobs_failed" \
			"$(results <<<"$out")|${out##*$'\n'}"
	done
done

# A job shows all its command prints, before its verdict.
out=$(in_bash "$work" +o 'job shown both; echo "status $?"' | sed -E 's/ \[[0-9]+ s\]/ [T s]/')
shown='=== job: shown;on standard output;on standard error'
check 'job shown both' "$shown;job-result: FAILED  shown [T s] (it ran no test);status 1" \
	"$(paste -sd';' <<<"$out")"

# The README's first code block under a heading, commands only.
mkdir "$work/readme"
printf '%s\n' '# Fixture' '' \
	'```md' '## Quick start' 'echo in a block before the heading' '```' '' \
	'## Quick start, not this one' '' '```sh' 'echo under another heading' '```' '' \
	'## Quick start' '' 'Its commands:' '' \
	'```sh' '# a comment, not a heading' 'bash first.sh' '' '   ' '  # an indented comment' \
	'bash second.sh   # a comment after the command stays' '```' '' \
	'```sh' 'echo a second block' '```' '' \
	'## Text only' '' 'No block here.' '' \
	'## Last' '' '```sh' 'echo last' '```' >"$work/readme/README.md"
# Heading | the commands
readme_cases=(
	'## Quick start|bash first.sh;bash second.sh   # a comment after the command stays'
	'## Quick start, not this one|echo under another heading'
	'# Fixture|echo in a block before the heading'
	'## Last|echo last'
	'## Text only|'
	'## Missing|'
)
for row in "${readme_cases[@]}"; do
	IFS='|' read -r heading expected <<<"$row"
	# shellcheck disable=SC2016 # expanded by that bash
	out=$(in_bash "$work/readme" -o 'readme_block "$1"' "$heading")
	check "readme_block '$heading'" "$expected" "$(paste -sd';' <<<"$out")"
done

# The Quick start's commands, each under a comment | the call | its status | what it prints.
quick_cases=(
	'echo ran one;echo ran two|quick_start 1|0|+ echo ran one;ran one'
	'echo ran one;echo ran two|quick_start 2|0|+ echo ran two;ran two'
	"echo ran one;echo ran two;echo ran three|quick_start 2|1|the README's Quick start must hold two commands, not 3"
	"echo ran one|quick_start 1|1|the README's Quick start must hold two commands, not 1"
	"|quick_start 1|1|the README's Quick start must hold two commands, not 0"
	'echo ran one;echo ran two|run_readme "## Quick start"|0|+ echo ran one;echo ran two;ran one;ran two'
	'echo ran one;false;echo ran two|run_readme "## Quick start"|1|+ echo ran one;false;echo ran two;ran one'
	'echo ran one;echo ran two|run_readme "## Quick start" 3|1|no command under '\''## Quick start'\'' in README.md'
	'|run_readme "## Quick start"|1|no command under '\''## Quick start'\'' in README.md'
)
n=0
for row in "${quick_cases[@]}"; do
	IFS='|' read -r commands call status expected <<<"$row"
	n=$((n + 1))
	mkdir "$work/quick$n"
	printf '%s\n' '## Quick start' '' '```sh' '# a comment, no command' "${commands//;/$'\n'}" '```' '' \
		'## Next' '' '```sh' 'echo ran next' '```' >"$work/quick$n/README.md"
	actual=0
	out=$(in_bash "$work/quick$n" +o "$call") || actual=$?
	check "$call with '$commands'" "$status|$expected" "$actual|$(paste -sd';' <<<"$out")"
done

[ "$failures" -eq 0 ] || { echo "$failures cases failed" >&2; exit 1; }
echo "ci jobs: ok"
