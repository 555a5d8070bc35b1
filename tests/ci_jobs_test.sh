#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# .ci/jobs.sh decides every CI job's verdict, and CI's. Its jobs run CTest on small projects,
# recorded as CI's are, with pipefail as in .ci/run and without it as in the Debian roots; its
# roots run a fixture in place of a fresh root, and a fixture plan runs each place's jobs; its
# README functions read fixture READMEs. CI's summary (.ci/run --summary) reads logs of the jobs
# of .ci/plan.sh, whose declarations are held to the presets and to HACKING.md.
# Usage: ci_jobs_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
jobs=$source_dir/.ci/jobs.sh
[ -f "$jobs" ] || { echo "no .ci/jobs.sh in $1" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() { # case, expected, actual
	[ "$2" = "$3" ] && return
	printf 'FAIL: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
	failures=$((failures + 1))
}

# Small CTest projects, each test NAME:KIND, a test that passes, fails, is skipped or is disabled.
fixture() { # project, then its tests
	local dir=$work/projects/$1 test
	shift
	mkdir -p "$dir"
	printf '%s\n' 'cmake_minimum_required(VERSION 3.18)' 'project(fixture NONE)' 'enable_testing()' \
		>"$dir/CMakeLists.txt"
	for test in "$@"; do
		case ${test#*:} in
		passes) echo "add_test(NAME ${test%:*} COMMAND true)" ;;
		fails) echo "add_test(NAME ${test%:*} COMMAND false)" ;;
		skipped)
			echo "add_test(NAME ${test%:*} COMMAND sh -c \"exit 77\")"
			echo "set_tests_properties(${test%:*} PROPERTIES SKIP_RETURN_CODE 77)"
			;;
		disabled)
			echo "add_test(NAME ${test%:*} COMMAND true)"
			echo "set_tests_properties(${test%:*} PROPERTIES DISABLED ON)"
			;;
		esac >>"$dir/CMakeLists.txt"
	done
	cmake -S "$dir" -B "$dir/build" >/dev/null
}
fixture passes one:passes two_needs_x:skipped Clock.SkippedLeapSecond:passes
many=()
for i in $(seq 12); do many+=("t$i:passes"); done
fixture many "${many[@]}"
fixture fails one:passes two:fails
fixture skips two_needs_x:skipped
fixture disabled one:passes off:disabled
# Long names, one with dots in it, and a skipped test that is no memcheck.
fixture two_skips memcheck_utc_parts:skipped Clock.Samples...and_more:passes memcheck_utc_parts_static:skipped
fixture none
fixture reader one:passes two:passes

# The fixture commands: CTest runs a project's tests, and records them as CI's jobs do.
ctest_passes() { tests_recorded "$PROJECTS/passes/build"; }
ctest_many() { tests_recorded "$PROJECTS/many/build"; }
ctest_fails() { tests_recorded "$PROJECTS/fails/build"; }
ctest_skips() { tests_recorded "$PROJECTS/skips/build"; }
ctest_disabled() { tests_recorded "$PROJECTS/disabled/build"; }
ctest_two_skips() { tests_recorded "$PROJECTS/two_skips/build"; }
ctest_none() { tests_recorded "$PROJECTS/none/build"; }
ctest_lost() { # a failed test whose status the command lost, as a pipe without pipefail does
	ctest_fails
	return 0
}
ctest_both() { # two runs of one job, in two build folders
	ctest_passes && ctest_many
}
ctest_unreadable() { # a record cut short
	local record
	ctest_many
	record=$(tail -n 1 "$UTC_CI_RECORDS")
	head -c 200 "$record" >"$record.cut" && mv "$record.cut" "$record"
}
ctest_lines() { # CTest's console lines alone, as any command may print them
	printf '%s\n' 'Test project /build' \
		'1/1 Test #1: one ..............................   Passed    0.01 sec' \
		'' '100% tests passed, 0 tests failed out of 1'
}
release_skips() { echo 'release: ok'; ctest_skips; }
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
reader_runs() { # a reader's commands, which configure and run the tests with a record
	cmake -S "$PROJECTS/reader" -B "$PROJECTS/reader/build" >/dev/null &&
		(cd "$PROJECTS/reader/build" && ctest -T Test)
}
junit_record() { # statuses: the record of a test preset's run of tests of those, as CTest writes it
	local dir=$PROJECTS/junit status i=0
	rm -rf "$dir" && mkdir -p "$dir"
	{
		echo '<?xml version="1.0" encoding="UTF-8"?>'
		echo "<testsuite name=\"fixture\" tests=\"$#\">"
		for status; do
			i=$((i + 1))
			echo "	<testcase name=\"t$i\" classname=\"t$i\" time=\"0\" status=\"$status\"/>"
		done
		echo '</testsuite>'
	} >"$dir/junit.xml"
	records_named "$dir"
}
declare -f ctest_passes ctest_many ctest_fails ctest_skips ctest_disabled ctest_two_skips \
	ctest_none ctest_lost ctest_both ctest_unreadable ctest_lines release_skips gtest_passes prints \
	fails_with both reader_runs junit_record >"$work/fixtures.sh"

# A script run in a fresh bash that has sourced jobs.sh and the fixtures, in FOLDER.
in_bash() { # folder, -o or +o (pipefail), script, its arguments
	local folder=$1 pipefail=$2 script=$3
	shift 3
	# shellcheck disable=SC2016 # expanded by that bash
	(cd "$folder" && JOBS=$jobs FIXTURES=$work/fixtures.sh PROJECTS=$work/projects \
		bash -u "$pipefail" pipefail -c '. "$JOBS"; . "$FIXTURES"; '"$script" in_bash "$@" 2>&1)
}

# The job-result lines, with the seconds each job took made [T s].
results() {
	sed -nE '/^job-result: /{s///; s/ \[[0-9]+ s\]/ [T s]/; p;}' | paste -sd';'
}

# The last job's status | jobs_failed afterwards | the job-result lines | the jobs.
# A skipped test fails its job unless the job names it with --skips, by its whole name.
x='--skips two_needs_x "no x here"'
# shellcheck disable=SC2016 # expanded by the bash that runs the case
job_cases=(
	'0|0||:'
	'1|1|FAILED  ctest [T s] (1 skipped unexpectedly; 2 tests ran, 1 skipped)|job ctest ctest_passes'
	'0|0|passed  ctest [T s] (2 tests ran, 1 skipped)|job '"$x"' ctest ctest_passes'
	'1|1|FAILED  ctest [T s] (1 skipped unexpectedly; 2 tests ran, 1 skipped)|job --skips two "no x" ctest ctest_passes'
	'1|1|FAILED  ctest [T s] (1 skipped unexpectedly; 2 tests ran, 1 skipped)|job --skips "two_needs" "no x" ctest ctest_passes'
	'0|0|passed  many [T s] (12 tests ran, 0 skipped)|job many ctest_many'
	'0|0|passed  many [T s] (12 tests ran, 0 skipped)|job '"$x"' many ctest_many'
	'1|1|FAILED  many [T s] (a skip allowed without its reason; 12 tests ran, 0 skipped)|job --skips one "" many ctest_many'
	'1|1|FAILED  off [T s] (1 skipped unexpectedly; 1 tests ran, 1 skipped)|job off ctest_disabled'
	'0|0|passed  off [T s] (1 tests ran, 1 skipped)|job --skips off "switched off" off ctest_disabled'
	'1|1|FAILED  memcheck [T s] (1 skipped unexpectedly; 1 tests ran, 2 skipped)|job --skips "memcheck_[a-z_]+_static" "static" memcheck ctest_two_skips'
	'0|0|passed  memcheck [T s] (1 tests ran, 2 skipped)|job --skips "memcheck_[a-z_]+_static" "static" --skips memcheck_utc_parts "dynamic" memcheck ctest_two_skips'
	'0|0|passed  memcheck [T s] (1 tests ran, 2 skipped)|job --skips "memcheck_.*" "memcheck" memcheck ctest_two_skips'
	'8|1|FAILED  failing ctest [T s] (exit status 8; 2 tests ran, 1 failed, 0 skipped)|job "failing ctest" ctest_fails'
	'1|1|FAILED  lost [T s] (1 failed; 2 tests ran, 1 failed, 0 skipped)|job lost ctest_lost'
	'3|1|FAILED  fails [T s] (exit status 3; 0 tests ran, 0 skipped)|job fails fails_with 3 "it went wrong"'
	'1|1|FAILED  silent [T s] (it ran no test; 0 tests ran, 0 skipped)|job silent true'
	'1|1|FAILED  gtest [T s] (it ran no test; 0 tests ran, 0 skipped)|job gtest gtest_passes'
	'1|1|FAILED  no tests [T s] (it ran no test; 0 tests ran, 0 skipped)|job "no tests" ctest_none'
	'1|1|FAILED  skipped [T s] (1 skipped unexpectedly; 0 tests ran, 1 skipped)|job skipped ctest_skips'
	'1|1|FAILED  skipped [T s] (it ran no test; 0 tests ran, 1 skipped)|job '"$x"' skipped ctest_skips'
	'0|0|passed  seconds [T s]|job --expect "^[0-9]+\.[0-9]{9}$" seconds prints x 1734800000.123456789'
	'1|1|FAILED  seconds [T s] (no line matches ^[0-9]+\.[0-9]{9}$)|job --expect "^[0-9]+\.[0-9]{9}$" seconds prints 1734800000.12345678'
	'4|1|FAILED  seconds [T s] (exit status 4)|job --expect "^[0-9]+\.[0-9]{9}$" seconds fails_with 4 1734800000.123456789'
	'1|1|FAILED  release [T s] (no line matches ^release: ok$; 2 tests ran, 1 skipped)|job --expect "^release: ok$" '"$x"' release ctest_passes'
	'1|1|FAILED  release [T s] (1 skipped unexpectedly; 0 tests ran, 1 skipped)|job --expect "^release: ok$" release release_skips'
	'0|0|passed  on stderr [T s]|job --expect "^release: ok$" "on stderr" fails_with 0 "release: ok"'
	'0|0|passed  dash [T s]|job --expect -o dash prints "a -o b"'
	'0|0|passed  packages [T s]|job --step packages true'
	'5|1|FAILED  packages [T s] (exit status 5)|job --step packages fails_with 5'
	'0|0|passed  root [T s]|job --step root ctest_passes'
	'0|0|passed  both runs [T s] (14 tests ran, 1 skipped)|job '"$x"' "both runs" ctest_both'
	'1|1|FAILED  cut [T s] (its test record could not be read; 0 tests ran, 0 skipped)|job cut ctest_unreadable'
	'1|1|FAILED  console [T s] (it ran no test; 0 tests ran, 0 skipped)|job console ctest_lines'
	'0|0|passed  reader [T s] (2 tests ran, 0 skipped)|job reader recorded "$PROJECTS/reader/build" reader_runs'
	'3|1|FAILED  reader [T s] (exit status 3; 0 tests ran, 0 skipped)|job reader recorded "$PROJECTS/reader/build" fails_with 3'
	'0|0|passed  junit [T s] (2 tests ran, 0 skipped)|job junit junit_record run run'
	'1|1|FAILED  junit [T s] (1 failed; 2 tests ran, 1 failed, 0 skipped)|job junit junit_record run fail'
	'1|1|FAILED  junit [T s] (1 skipped unexpectedly; 1 tests ran, 1 skipped)|job junit junit_record run notrun'
	'1|1|FAILED  junit [T s] (1 skipped unexpectedly; 1 tests ran, 1 skipped)|job junit junit_record run disabled'
	'1|1|FAILED  junit [T s] (1 failed; 2 tests ran, 1 failed, 0 skipped)|job junit junit_record run unknown'
	'1|1|FAILED  missing (no command)|job missing'
	'1|1|FAILED  empty (no command)|job empty ""'
	'1|1|FAILED  options (no command)|job --expect x --skips a b --step options'
	'127|1|FAILED  unknown [T s] (exit status 127; 0 tests ran, 0 skipped)|job unknown no_such_command_for_a_job'
	'0|1|FAILED  first [T s] (exit status 1; 0 tests ran, 0 skipped);passed  second [T s] (12 tests ran, 0 skipped)|job first false; job second ctest_many'
	'1|1|passed  first [T s] (12 tests ran, 0 skipped);FAILED  second [T s] (it ran no test; 0 tests ran, 0 skipped)|job first ctest_many; job second true'
	'0|0|passed  first [T s] (12 tests ran, 0 skipped);passed  second [T s]|job first ctest_many; job --step second true'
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
check 'job shown both' \
	"$shown;job-result: FAILED  shown [T s] (it ran no test; 0 tests ran, 0 skipped);status 1" \
	"$(paste -sd';' <<<"$out")"
# Each skipped test is named after the command's output, allowed with its reason or not.
out=$(in_bash "$work" +o 'job --skips "memcheck_[a-z_]+_static" "static programs" s ctest_two_skips; :' |
	sed -n 's/^job: //p')
check 'job names its skips' \
	'skipped, not allowed: memcheck_utc_parts;skipped as allowed (static programs): memcheck_utc_parts_static' \
	"$(paste -sd';' <<<"$out")"

# A root's jobs, each reported from the root, whose own verdict ends its log, and jobs run beside
# the others in the same way; one killed before its verdict is reported by CI. The fixture root of K is killed as it starts, by SIGKILL to the
# shell that runs the root's job.
mkdir "$work/tmp"
# shellcheck disable=SC2016 # expanded by that bash
out=$(in_bash "$work" -o 'export TMPDIR=$1
	debian_root() {
		local ppid
		case $1 in
		good) printf "%s\n" "script: $2, import: $3" "=== job: G: inner" "job-result: passed  G: inner [0 s]" ;;
		killed)
			read -r _ _ _ ppid _ </proc/$BASHPID/stat
			kill -KILL "$ppid"
			;;
		esac
	}
	in_root_beside K killed "job inner true"
	in_root_beside G good "job inner true" /import
	job_beside --expect "^x$" "B: beside" prints x
	job_beside --skips one "a reason" "D: beside, killed" sh -c "kill -KILL \$PPID"
	roots_shown; echo "roots: ${#roots[@]}"' "$work/tmp" |
	sed -E '/: line [0-9]+: +[0-9]+ Killed /d; s/ \[[0-9]+ s\]/ [T s]/')
check 'roots shown' "=== job: K: a fresh root;job-result: FAILED  K: a fresh root (ended without a verdict);=== job: G: a fresh root;script: . .ci/jobs.sh; job inner true; jobs_failed, import: /import;=== job: G: inner;job-result: passed  G: inner [T s];job-result: passed  G: a fresh root [T s];=== job: B: beside;x;job-result: passed  B: beside [T s];=== job: D: beside, killed;job-result: FAILED  D: beside, killed (ended without a verdict);roots: 0" \
	"$(paste -sd';' <<<"$out")"

# The declaration's verbs: each place runs its own jobs alone, and the jobs after a failed step, up
# to its place's next step, do not run. The fixture root is made by a stub, and its jobs are run
# as the root runs them, by its name.
# shellcheck disable=SC2016 # expanded by that bash
fixture_plan='debian_root() { echo "root of $1"; }
	ci_plan() {
		on_machine
		ci_step "M: passes" true
		ci_job --expect "^x$" "M: after a passed step" prints x
		fresh_root R bookworm
		ci_step "R: fails" false
		ci_job --expect "^x$" "R: after a failed step" prints x
		ci_job "R: after it too" ctest_many
		ci_step "R: passes" true
		ci_job --expect "^x$" "R: after the next step" prints x
		on_machine
		ci_job --expect "^x$" "M: after the root" prints x
		fresh_root S trixie
		ci_job --expect "^x$" "S: no step" prints x
	}'
# The run | the job-result lines.
# shellcheck disable=SC2016 # expanded by that bash
run_cases=(
	'ci_run "$ci_machine"|passed  M: passes [T s];passed  M: after a passed step [T s];passed  M: after the root [T s];passed  R: a fresh root [T s];passed  S: a fresh root [T s]'
	'ci_run R|FAILED  R: fails [T s] (exit status 1);passed  R: passes [T s];passed  R: after the next step [T s]'
	'ci_run S|passed  S: no step [T s]'
	'ci_run T|'
)
for row in "${run_cases[@]}"; do
	IFS='|' read -r run expected <<<"$row"
	out=$(in_bash "$work" -o "$fixture_plan; $run")
	check "$run of a fixture plan" "$expected" "$(results <<<"$out")"
done

# CI's summary: each result line, those that the plan lacks, the counts in all, the verdict.
# The plan | the log's lines | the summary | its status; lines are parted by ~.
plan='a~b (x)~c'
verdict_cases=(
	"$plan|job-result: passed  a [1 s] (2 tests ran, 1 skipped)~=== job: b (x)~job-result: passed  b (x) [2 s]~seen job-result: FAILED  c~job-result: passed  c [3 s] (12 tests ran, 0 skipped)|passed  a [1 s] (2 tests ran, 1 skipped)~passed  b (x) [2 s]~passed  c [3 s] (12 tests ran, 0 skipped)~in all: 3 jobs planned, 3 passed, 0 failed, 0 missing, 0 not planned; 14 tests ran, 1 skipped~CI: passed|0"
	"$plan|job-result: passed  a [1 s] (2 tests ran, 0 skipped)~job-result: passed  b (x) [2 s]~job-result: FAILED  c [3 s] (exit status 8; 2 tests ran, 1 failed, 0 skipped)|passed  a [1 s] (2 tests ran, 0 skipped)~passed  b (x) [2 s]~FAILED  c [3 s] (exit status 8; 2 tests ran, 1 failed, 0 skipped)~in all: 3 jobs planned, 2 passed, 1 failed, 0 missing, 0 not planned; 4 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: passed  a [1 s]~job-result: FAILED  b (x) (no command)~job-result: passed  c [3 s]|passed  a [1 s]~FAILED  b (x) (no command)~passed  c [3 s]~in all: 3 jobs planned, 2 passed, 1 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: passed  a [1 s]~job-result: passed  c [3 s]|passed  a [1 s]~passed  c [3 s]~missing: b (x) (planned, no result)~in all: 3 jobs planned, 2 passed, 0 failed, 1 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: passed  a [1 s]~job-result: passed  b [2 s]~job-result: passed  c [3 s]|passed  a [1 s]~passed  b [2 s]~passed  c [3 s]~missing: b (x) (planned, no result)~not planned: b [2 s]~in all: 3 jobs planned, 3 passed, 0 failed, 1 missing, 1 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: passed  a [1 s]~job-result: passed  b (x) [2 s]~job-result: passed  c [3 s]~job-result: passed  a [4 s]|passed  a [1 s]~passed  b (x) [2 s]~passed  c [3 s]~passed  a [4 s]~more than one result: a~in all: 3 jobs planned, 4 passed, 0 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: passed  a [1 s]~job-result: passed  b (x) [2 s]~job-result: passed  c [3 s]~job-result: passed  d [4 s]|passed  a [1 s]~passed  b (x) [2 s]~passed  c [3 s]~passed  d [4 s]~not planned: d [4 s]~in all: 3 jobs planned, 4 passed, 0 failed, 0 missing, 1 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan~a|job-result: passed  a [1 s]~job-result: passed  b (x) [2 s]~job-result: passed  c [3 s]|passed  a [1 s]~passed  b (x) [2 s]~passed  c [3 s]~planned twice: a~in all: 4 jobs planned, 3 passed, 0 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|job-result: FAILED  a [1 s] (exit status 1; 0 tests ran, 0 skipped)~job-result: FAILED  b (x) [2 s] (exit status 1)~job-result: FAILED  c [3 s] (exit status 1)|FAILED  a [1 s] (exit status 1; 0 tests ran, 0 skipped)~FAILED  b (x) [2 s] (exit status 1)~FAILED  c [3 s] (exit status 1)~in all: 3 jobs planned, 0 passed, 3 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"R: a fresh root~R: inner|=== job: R: a fresh root~job-result: passed  R: inner [1 s]~job-result: FAILED  R: a fresh root (ended without a verdict)|passed  R: inner [1 s]~FAILED  R: a fresh root (ended without a verdict)~in all: 2 jobs planned, 1 passed, 1 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"R: a fresh root~R: inner|=== job: R: a fresh root~job-result: passed  R: inner [1 s]|passed  R: inner [1 s]~missing: R: a fresh root (planned, no result)~in all: 2 jobs planned, 1 passed, 0 failed, 1 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"$plan|=== job: a~no result line|missing: a (planned, no result)~missing: b (x) (planned, no result)~missing: c (planned, no result)~in all: 3 jobs planned, 0 passed, 0 failed, 3 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"|job-result: passed  a [1 s]|passed  a [1 s]~not planned: a [1 s]~in all: 0 jobs planned, 1 passed, 0 failed, 0 missing, 1 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
	"||in all: 0 jobs planned, 0 passed, 0 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped~CI: FAILED|1"
)
n=0
for row in "${verdict_cases[@]}"; do
	IFS='|' read -r planned lines expected status <<<"$row"
	n=$((n + 1))
	printf '%s' "${planned//\~/$'\n'}" >"$work/plan$n"
	printf '%s' "${lines//\~/$'\n'}" >"$work/log$n"
	actual=0
	# shellcheck disable=SC2016 # expanded by that bash
	out=$(in_bash "$work" +o 'ci_verdict "$1" "$2"' "$work/plan$n" "$work/log$n") || actual=$?
	check "ci_verdict: $lines" "$expected|$status" "$(paste -sd'~' <<<"$out")|$actual"
done

# .ci/run's own plan: every architecture's static programs and package are tested, and its
# summary passes a log where every planned job passed, and no log that lacks one of them.
bash "$source_dir/.ci/run" --plan >"$work/plan"
planned=$(grep -c . "$work/plan")
# shellcheck source=../cmake/arch.sh
. "$source_dir/cmake/arch.sh"
for arch in $(arch_names); do
	grep -Eq "behaviour tests of the static $arch release programs$" "$work/plan" ||
		check "the plan tests the static $arch release programs" yes no
	grep -Eq "behaviour tests of the $arch release package$" "$work/plan" ||
		check "the plan tests the $arch release package" yes no
done

# The declaration: a job for every cross preset where its target is installed, a job for each
# compiler that HACKING.md names in each Debian release whose jobs run a native preset, and no
# skip allowed but those that HACKING.md names. A job's presets are those of its workflow, or
# those that the README's Quick start command that it runs names.
bash "$source_dir/.ci/run" --declared >"$work/declared"
# Each configure preset: its name, cross, native or untested (BUILD_TESTING off), its compiler.
python3 - "$source_dir/CMakePresets.json" >"$work/presets" <<'PRESETS'
import json
import sys
presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["configurePresets"]}
def lineage(name):  # the preset, then what it inherits, nearest first
    preset = presets[name]
    parents = preset.get("inherits", [])
    return [preset] + [p for parent in ([parents] if isinstance(parents, str) else parents)
                       for p in lineage(parent)]
for name, preset in presets.items():
    if preset.get("hidden"):
        continue
    variables = {}
    for p in reversed(lineage(name)):
        variables.update(p.get("cacheVariables", {}))
    kind = ("cross" if any(p["name"] == "cross" for p in lineage(name))
            else "untested" if variables.get("BUILD_TESTING") == "OFF" else "native")
    print(name, kind, variables.get("CMAKE_CXX_COMPILER", "g++"))
PRESETS
for arch in $(arch_names); do
	[ "$arch" = amd64 ] || grep -qx "$arch cross .*" "$work/presets" ||
		check "a cross preset for $arch" yes no
done
# Each job's release, and the presets it runs.
while IFS='|' read -r kind place name command; do
	[ "$kind" = job ] || continue
	[[ $place =~ Debian\ ([0-9]+) ]] || { check "the Debian release of $place" yes no; continue; }
	eval "words=($command)" # the declaration's own quoting
	[ "${words[0]}" != recorded ] || words=("${words[@]:2}")
	case ${words[0]} in
	workflow) echo "${BASH_REMATCH[1]} ${words[1]}" ;;
	quick_start)
		# shellcheck disable=SC2016 # expanded by that bash
		in_bash "$source_dir" -o 'readme_block "## Quick start" | sed -n "$1p"' "${words[1]}" |
			grep -oE -- '--preset +[[:alnum:]_-]+' | sed "s/^--preset */${BASH_REMATCH[1]} /"
		;;
	esac
done <"$work/declared" >"$work/run_presets"
while read -r preset kind _; do
	[ "$kind" = cross ] || continue
	grep -qE " $preset\$" "$work/run_presets" || check "a job for the cross preset $preset" yes no
done <"$work/presets"
# Each cross target that a step installs (cross:ARCH) is tested by its preset's job after it, up
# to its place's next step, and each cross preset's job runs after such a step: "STEP ARCH" each.
declare -A last_step
while IFS='|' read -r kind place name command; do
	read -ra words <<<"$command"
	case $kind in
	step)
		last_step[$place]=$name
		for word in "${words[@]}"; do
			[[ $word != cross:* ]] || echo "installed: $name ${word#cross:}" >&3
		done
		;;
	job)
		if [ "${words[0]}" = workflow ] && grep -qx "${words[1]} cross .*" "$work/presets"; then
			echo "tested: ${last_step[$place]:-no step} ${words[1]}"
		fi
		;;
	esac
done <"$work/declared" >"$work/cross_tested" 3>"$work/cross_installed"
check "the cross targets installed, step by step, and those tested after each" \
	"$(sed 's/^installed: //' "$work/cross_installed" | sort)" \
	"$(sed 's/^tested: //' "$work/cross_tested" | sort)"
# arm64's start files carry BTI and PAC from Debian 13 on, and only programs built there carry
# them (HACKING.md, "Control-flow marks"): its preset must run on Debian 13 too.
grep -qx '13 arm64' "$work/run_presets" || check "a job for the arm64 preset on Debian 13" yes no
compilers=$(awk '/^## Architectures$/ { found = 1; next } found && NF { text = 1; print }
	found && text && !NF { exit }' "$source_dir/HACKING.md" | grep -oE '[[:alnum:]]+\+\+' | sort -u)
[ -n "$compilers" ] || check "HACKING.md names the compilers" yes no
while read -r release; do
	ran=$(while read -r _ preset; do grep -E "^$preset native " "$work/presets" || true; done < <(
		grep "^$release " "$work/run_presets"))
	[ -n "$ran" ] || continue
	for compiler in $compilers; do
		grep -q " native $compiler\$" <<<"$ran" || check "a $compiler job on Debian $release" yes no
	done
done < <(cut -d' ' -f1 "$work/run_presets" | sort -u)
# The skips that HACKING.md allows, "- `JOB` skips `TEST`: why", and those declared.
# shellcheck disable=SC2016 # Markdown's backquotes
allowed=$(sed -n '/^## CI$/,/^## /{s/^- `\([^`]*\)` skips `\([^`]*\)`:.*/\1|\2/p}' "$source_dir/HACKING.md")
declared=$(sed -n 's/^skip|[^|]*|//p' "$work/declared")
check "the skips allowed, as HACKING.md names them" "$(sort <<<"$allowed")" "$(sort <<<"$declared")"

sed 's/^/job-result: passed  /; s/$/ [1 s]/' "$work/plan" >"$work/log"
# What is left out of the log | what the summary adds to its result lines.
debug="Debian 12, g++ debug build"
check_test="Debian 12: the release check refuses faulty release files"
summary_cases=(
	"|in all: $planned jobs planned, $planned passed, 0 failed, 0 missing, 0 not planned; 0 tests ran, 0 skipped;CI: passed"
	"$debug|missing: $debug (planned, no result);in all: $planned jobs planned, $((planned - 1)) passed, 0 failed, 1 missing, 0 not planned; 0 tests ran, 0 skipped;CI: FAILED"
	"$check_test|missing: $check_test (planned, no result);in all: $planned jobs planned, $((planned - 1)) passed, 0 failed, 1 missing, 0 not planned; 0 tests ran, 0 skipped;CI: FAILED"
	"Debian 13: a fresh root|missing: Debian 13: a fresh root (planned, no result);in all: $planned jobs planned, $((planned - 1)) passed, 0 failed, 1 missing, 0 not planned; 0 tests ran, 0 skipped;CI: FAILED"
)
# The static programs of two architectures alone.
static_missing=$(grep -E 'behaviour tests of the static .* release programs$' "$work/plan" | tail -n +3)
count=$(grep -c . <<<"$static_missing")
expected=$(while IFS= read -r name; do echo "missing: $name (planned, no result)"; done <<<"$static_missing")
summary_cases+=("$(paste -sd';' <<<"$static_missing")|$(paste -sd';' <<<"$expected");in all: $planned jobs planned, $((planned - count)) passed, 0 failed, $count missing, 0 not planned; 0 tests ran, 0 skipped;CI: FAILED")
for row in "${summary_cases[@]}"; do
	IFS='|' read -r left_out expected <<<"$row"
	: >"$work/left_out"
	[ -z "$left_out" ] || printf '%s\n' "${left_out//;/$'\n'}" >"$work/left_out"
	grep -vxFf <(sed 's/^/job-result: passed  /; s/$/ [1 s]/' "$work/left_out") "$work/log" >"$work/log.case" || true
	status=0
	out=$(bash "$source_dir/.ci/run" --summary "$work/log.case") || status=$?
	# The summary's own lines, after the result lines of the log.
	summary=$(sed '1{/^=== summary$/d}; /^passed  /d' <<<"$out" | paste -sd';')
	[ "${expected##*;}" = "CI: passed" ] && want=0 || want=1
	check ".ci/run --summary without '$left_out'" "$expected|$want" "$summary|$status"
done
# A failed job fails CI, whichever other passed.
sed "s/^job-result: passed  $debug /job-result: FAILED  $debug /" "$work/log" >"$work/log.case"
status=0
out=$(bash "$source_dir/.ci/run" --summary "$work/log.case") || status=$?
check '.ci/run --summary with a failed job' "CI: FAILED|1" "${out##*$'\n'}|$status"
# The end of .ci/run itself, after a main that prints these logs: its status is the verdict's.
for case in "log|CI: passed|0" "log.case|CI: FAILED|1"; do
	IFS='|' read -r log_name verdict want <<<"$case"
	printf 'main() { cat %q; }\n' "$work/$log_name" >"$work/main.sh"
	status=0
	out=$(UTC_CI_MAIN=$work/main.sh bash "$source_dir/.ci/run" </dev/null) || status=$?
	check ".ci/run after a main that prints $log_name" "$verdict|$want" "${out##*$'\n'}|$status"
done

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
