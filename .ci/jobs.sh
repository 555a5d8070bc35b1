# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# CI jobs, sourced by .ci/run and by the scripts it runs in fresh Debian roots. The jobs
# themselves are declared in .ci/plan.sh, with the verbs at the end of this file.
#
#   job [OPTION...] NAME COMMAND...  passes when COMMAND exits 0, the tests that it recorded
#                               (tests_recorded) passed, at least one, and every test skipped is
#                               one that it allows
#     --expect REGEX            a line matching REGEX in place of a passed test
#     --step                    a step that tests nothing itself, such as installing packages or
#                               a root's jobs, which judge their own tests: COMMAND exits 0
#     --skips REGEX REASON      allows the skipped tests whose whole name matches REGEX, for
#                               REASON; repeatable. By default no skip is allowed
#   tests_recorded DIR          ctest -T Test in the build folder DIR, whose record
#                               (Testing/<tag>/Test.xml) the job running it counts
#   jobs_failed                 exits 1 when any job so far failed
#   in_root NAME SUITE SCRIPT [IMPORT]  SCRIPT's jobs in a fresh root of SUITE, the job NAME:
#                               a fresh root; in_root_beside starts it in the background, as
#                               job_beside does a job, and roots_shown waits for those and
#                               shows their logs
#   ci_verdict PLAN LOG         the summary of LOG's jobs, checked against PLAN, a job name a
#                               line: fails unless every planned job passed, once, and no other
#   readme_block HEADING [FILE] the commands of the first code block under HEADING in FILE
#                               (README.md)
#   run_readme HEADING [N [FILE]]  runs them (or the Nth alone), and fails when there is none
#   quick_start N               runs the Nth Quick start command, when the block holds two
#   workflow PRESET             a workflow preset's steps, from an empty build folder, recorded
#   recorded DIR COMMAND...     COMMAND, which builds DIR and runs its tests as a reader would,
#                               from no DIR, with a record (a test preset, or ctest -T Test)
#   release_programs_suite DIST ARCH deb|static  the behaviour tests against release programs
#   static_preset_suite         HACKING.md's static programs of this machine, built and tested
#   bench_rounds DIST ROUNDS    the start-up benchmark, judging no figure
#
# Each job ends with one "job-result:" line, which .ci/run's summary collects, from the roots too;
# it counts the tests that ran and those skipped: "(R tests ran, S skipped)". The counts come
# from CTest's records, never from what a command prints, so a script's own output can fake none.
jobs_status=0

job() {
	local expect='' step=false allowed=() reasons=() name log records status passed failed skipped
	local start=$SECONDS unexpected=0 results result test i counts why=''
	while :; do
		case ${1:-} in
		--expect) expect=${2:-}; shift 2 || shift ;;
		--step) step=true; shift ;;
		--skips)
			allowed+=("${2:-}")
			reasons+=("${3:-}")
			[ -n "${3:-}" ] || why='a skip allowed without its reason'
			shift 3 || shift "$#"
			;;
		*) break ;;
		esac
	done
	name=${1:-}
	shift || true
	if [ "$#" -eq 0 ] || [ -z "$*" ]; then
		echo "job-result: FAILED  $name (no command)"
		jobs_status=1
		return 1
	fi
	if ! log=$(mktemp) || ! records=$(mktemp); then
		echo "job-result: FAILED  $name (no log file)"
		jobs_status=1
		return 1
	fi
	echo "=== job: $name"
	UTC_CI_RECORDS=$records "$@" 2>&1 | tee "$log"
	status=${PIPESTATUS[0]}
	passed=0 failed=0 skipped=0 counts=
	if ! $step; then
		results=$(recorded_results "$records") || why='its test record could not be read'
		# A disabled test did not run either: both are "notrun".
		while read -r result test; do
			case $result in
			'') ;;
			passed) passed=$((passed + 1)) ;;
			notrun)
				skipped=$((skipped + 1))
				for i in "${!allowed[@]}"; do
					if [[ $test =~ ^(${allowed[$i]})$ ]]; then
						echo "job: skipped as allowed (${reasons[$i]}): $test"
						continue 2
					fi
				done
				echo "job: skipped, not allowed: $test"
				unexpected=$((unexpected + 1))
				;;
			*) failed=$((failed + 1)) ;;
			esac
		done <<<"$results"
		counts="$((passed + failed)) tests ran, $skipped skipped"
		[ "$failed" -eq 0 ] || counts="$((passed + failed)) tests ran, $failed failed, $skipped skipped"
		# A job that looks for its line shows counts only when it ran tests too.
		[ -z "$expect" ] || [ "$((passed + failed + skipped))" -gt 0 ] || counts=
		[ -z "$expect" ] || grep -Eq -- "$expect" "$log" || why=${why:-no line matches $expect}
	fi
	rm -f "$log" "$records"
	if [ "$status" -ne 0 ]; then
		why="exit status $status"
	elif [ -n "$why" ]; then
		:
	elif [ "$failed" -gt 0 ]; then
		why="$failed failed"
	elif [ "$unexpected" -gt 0 ]; then
		why="$unexpected skipped unexpectedly"
	elif [ "$passed" -eq 0 ] && [ -z "$expect" ] && ! $step; then
		why="it ran no test"
	fi
	name="$name [$((SECONDS - start)) s]"
	if [ -n "$why" ]; then
		echo "job-result: FAILED  $name ($why${counts:+; $counts})"
		jobs_status=1
		[ "$status" -ne 0 ] || status=1
	else
		echo "job-result: passed  $name${counts:+ ($counts)}"
	fi
	return "$status"
}

# Each test of the records that the file RECORDS lists, a line each: its status (passed,
# failed or notrun) and its name. A record is CTest's for machines: the JUnit file that the test
# presets write, or Test.xml of ctest -T Test, which CMake before 3.21 writes alone.
recorded_results() { # records
	[ -s "$1" ] || return 0
	python3 -c '
import sys
import xml.etree.ElementTree as tree
junit = {"run": "passed", "fail": "failed", "notrun": "notrun", "disabled": "notrun"}
with open(sys.argv[1]) as records:
    for path in records.read().splitlines():
        root = tree.parse(path).getroot()
        if root.tag == "testsuite":
            for test in root.findall("./testcase"):
                print(junit.get(test.get("status"), "failed"), test.get("name"))
        else:
            for test in root.findall("./Testing/Test"):
                print(test.get("Status"), test.findtext("Name"))
' "$1"
}

# The records of a build folder's last test run: the test presets' JUnit file, or the Test.xml
# of the last ctest -T Test.
record_of() { # build folder
	local tag found=1
	if [ -f "$1/junit.xml" ]; then
		echo "$(cd "$1" && pwd)/junit.xml"
		found=0
	fi
	if tag=$(head -n 1 "$1/Testing/TAG" 2>/dev/null) && [ -f "$1/Testing/$tag/Test.xml" ]; then
		echo "$(cd "$1" && pwd)/Testing/$tag/Test.xml"
		found=0
	fi
	return "$found"
}

# Names a build folder's records for the job that runs this: the console's lines are for a
# reader, and a test's own output may look like them.
records_named() { # build folder
	[ -z "${UTC_CI_RECORDS:-}" ] || record_of "$1" >>"$UTC_CI_RECORDS" || true
}

# A build folder's tests, recorded by ctest -T Test, for builds configured without a preset (a
# test preset tests its own folder alone, whatever --test-dir says); run as the test presets run
# theirs, on 4 CPUs and with the output of a failed test.
tests_recorded() { # build folder
	local dir=$1 status
	rm -rf "$dir/Testing" "$dir/junit.xml"
	(cd "$dir" && ctest -T Test --output-on-failure -j 4)
	status=$?
	records_named "$dir"
	return "$status"
}

# A command as a reader runs it (the README's, HACKING.md's), from no build folder DIR as in a
# fresh clone; it runs DIR's tests with a record (a test preset, or ctest -T Test).
recorded() { # build folder, command
	local dir=$1 status
	shift
	rm -rf "$dir"
	"$@"
	status=$?
	records_named "$dir"
	return "$status"
}

# A workflow preset, from an empty build folder.
workflow() { # preset
	[ -n "${1:-}" ] || return 1
	recorded "build/$1" cmake --workflow --preset "$1"
}

jobs_failed() {
	return "$jobs_status"
}

in_root() { # name, suite, script, [import dir]: a job of jobs, each reported from the root
	job --step "$1: a fresh root" debian_root "$2" ". .ci/jobs.sh; $3; jobs_failed" "${4:-}"
}

# The roots spend most of their time in apt, so they run beside the jobs of this machine, each
# into a log of its own that is shown, whole and in order, once it has ended; so may a job that
# makes roots itself (job_beside, with job's arguments).
roots=()
beside() { # the name of the job whose verdict the log must hold, then the command
	local name=$1 log_file
	shift
	if ! log_file=$(mktemp); then
		echo "job-result: FAILED  $name (no log file)"
		return 1
	fi
	"$@" >"$log_file" 2>&1 &
	roots+=("$!:$log_file:$name")
}
in_root_beside() { # as in_root
	beside "$1: a fresh root" in_root "$@"
}
job_beside() { # as job
	local arg name=''
	for ((arg = 1; arg <= $#; arg++)); do
		case ${!arg} in
		--expect) arg=$((arg + 1)) ;;
		--skips) arg=$((arg + 2)) ;;
		--step) ;;
		*) name=${!arg}; break ;;
		esac
	done
	beside "$name" job "$@"
}
# A root or job that ended without its own verdict (killed, say) is a failure too.
roots_shown() {
	local root pid log_file name
	for root in "${roots[@]}"; do
		IFS=: read -r pid log_file name <<<"$root"
		wait "$pid" || true
		cat "$log_file"
		grep -qF "  $name [" "$log_file" ||
			echo "job-result: FAILED  $name (ended without a verdict)"
		rm -f "$log_file"
	done
	roots=()
}

# The summary: each job's result line, those planned that have none, and the counts in all.
# A result line is "passed  NAME..." or "FAILED  NAME...", the name followed by its end, " ["
# or " ("; the longest planned name that it starts with is its job.
ci_verdict() { # plan, log
	awk -v plan="$1" '
		BEGIN {
			while ((getline line < plan) > 0) {
				if (line == "") continue
				if (line in results) twice_planned[line] = 1
				results[line] = 0
				order[++planned] = line
			}
			close(plan)
		}
		!/^job-result: / { next }
		{
			line = substr($0, 13)
			print line
			status = substr(line, 1, 8)
			rest = substr(line, 9)
			if (status == "passed  ") passed++
			else failed++
			job = ""
			for (i = 1; i <= planned; i++) {
				name = order[i]
				n = length(name)
				if (substr(rest, 1, n) == name && length(name) > length(job) &&
					(length(rest) == n || substr(rest, n + 1, 2) == " [" ||
						substr(rest, n + 1, 2) == " (")) job = name
			}
			if (job == "") unplanned[++unplanned_count] = rest
			else results[job]++
			if (match(rest, /\(([^()]*; )?[0-9]+ tests ran(, [0-9]+ failed)?, [0-9]+ skipped\)$/)) {
				counts = substr(rest, RSTART + 1, RLENGTH - 2)
				sub(/^.*; /, "", counts)
				words = split(counts, word, " ")
				ran += word[1]
				skipped += word[words - 1]
			}
		}
		END {
			bad = planned == 0 || failed > 0 || passed == 0
			for (i = 1; i <= planned; i++) {
				name = order[i]
				if (name in twice_planned) {
					print "planned twice: " name
					delete twice_planned[name]
					bad = 1
				}
				if (results[name] == 0) {
					print "missing: " name " (planned, no result)"
					missing++
				} else if (results[name] > 1) {
					print "more than one result: " name
					bad = 1
				}
			}
			for (i = 1; i <= unplanned_count; i++) print "not planned: " unplanned[i]
			if (missing > 0 || unplanned_count > 0) bad = 1
			printf "in all: %d jobs planned, %d passed, %d failed, %d missing, %d not planned;" \
				" %d tests ran, %d skipped\n", planned, passed, failed, missing, unplanned_count,
				ran, skipped
			print bad ? "CI: FAILED" : "CI: passed"
			exit bad
		}
	' "$2"
}

# Inside a code block, a line that starts with # is a shell comment, not a heading.
readme_block() {
	awk -v heading="$1" '
		/^```/ { if (inside) exit; fenced = !fenced; inside = found && fenced; next }
		fenced { if (inside && NF && !/^[[:space:]]*#/) print; next }
		found && /^#/ { exit }
		$0 == heading { found = 1 }
	' "${2:-README.md}"
}

run_readme() {
	local commands
	commands=$(readme_block "$1" "${3:-}")
	if [ -n "${2:-}" ]; then
		commands=$(printf '%s\n' "$commands" | sed -n "${2}p")
	fi
	if [ -z "$commands" ]; then
		echo "no command under '$1' in ${3:-README.md}" >&2
		return 1
	fi
	printf '+ %s\n' "$commands"
	bash -euc "$commands"
}

# The README's quick start must hold exactly its two commands.
quick_start() { # 1 or 2
	local count
	count=$(readme_block '## Quick start' | grep -c .) || true
	if [ "$count" != 2 ]; then
		echo "the README's Quick start must hold two commands, not $count" >&2
		return 1
	fi
	run_readme '## Quick start' "$1"
}

# The behaviour tests against the release programs of ARCH in DIST, from its Debian package
# (deb) or its tarball of static programs (static). A package's programs are tested by a build
# for their architecture, under qemu-user when it is not this machine's; static ones by a
# build for this machine, which runs them under qemu-user just the same.
release_programs_suite() { # dist, arch, deb|static
	local dist=$1 arch=$2 kind=$3 build=build/release-programs/$2-$3 native options=()
	native=$(dpkg --print-architecture)
	rm -rf "$build"
	mkdir -p "$build/programs" || return 1
	case $kind in
	deb)
		dpkg-deb -x "$dist"/utc-clock_*_"$arch".deb "$build/programs" || return 1
		options+=(-DUTC_TEST_PROGRAMS="$PWD/$build/programs/usr/bin")
		[ "$arch" = "$native" ] ||
			options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/debian-cross.cmake" -DUTC_ARCH="$arch")
		;;
	static)
		tar -C "$build/programs" -xzf "$dist"/utc-clock-*-linux-"$arch".tar.gz || return 1
		options+=(-DUTC_TEST_PROGRAMS="$PWD/$build/programs/bin" -DUTC_TEST_PROGRAMS_ARCH="$arch")
		;;
	*) return 1 ;;
	esac
	cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
		"${options[@]}" &&
		cmake --build "$build" -j 4 || return 1
	local total tested passed
	tests_recorded "$build" || return
	# The suite must have run whole, against these programs and not the build's own.
	tested=$(sed -n 's/^UTC_TEST_PROGRAMS:PATH=//p' "$build/CMakeCache.txt")
	total=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
	record_of "$build" >"$build/records" || return
	passed=$(recorded_results "$build/records" | grep -c '^passed ') || true
	if [ "$tested" != "${options[0]#-DUTC_TEST_PROGRAMS=}" ] || [ "$passed" != "$total" ]; then
		echo "release_programs_suite: not every test ran against $dist's $arch $kind programs" >&2
		return 1
	fi
	echo "release programs tested: $arch $kind, $total tests against $tested"
}

# The static preset's programs, tested from outside by a native build, as HACKING.md does it.
static_preset_suite() {
	rm -rf build/static build/static-test
	cmake --workflow --preset static &&
		cmake -S . -B build/static-test -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
			-DUTC_TEST_PROGRAMS="$PWD/build/static" &&
		cmake --build build/static-test -j 4 &&
		tests_recorded build/static-test
}

# The start-up benchmark, built from this tree and run for ROUNDS rounds against the dynamic
# programs that it builds and DIST's static amd64 programs, judging no figure: it fails only
# when it cannot build or measure.
bench_rounds() { # dist, rounds
	local build=build/bench
	rm -rf "$build" && mkdir -p "$build/static" &&
		tar -C "$build/static" -xzf "$1"/utc-clock-*-linux-amd64.tar.gz || return 1
	RUNS=$2 JUDGE=no bash bench/startup.sh "$build/programs" "$build/static/bin"
}

# The verbs of CI's declaration (.ci/plan.sh), which its ci_plan calls in order, in one of three
# modes:
#   ci_run PLACE    runs the jobs of PLACE, this machine ($ci_machine) or a root by its name,
#                   then shows those that ran beside them
#   ci_names        prints each job's name, a line each: the plan, which the summary holds a
#                   run to
#   ci_declared     prints each declaration, a line each: "KIND|PLACE|NAME|COMMAND", KIND a
#                   step, job or root, and "skip|PLACE|NAME|REGEX" for each skip a job allows
ci_machine='Debian 12, this machine'
ci_mode=names
ci_place=$ci_machine # where the declarations that follow run
ci_here=''           # the place whose jobs this run runs
ci_blocked=false     # a step of that place failed, and the jobs after it do not run

ci_names() {
	ci_mode=names
	ci_plan
}
ci_declared() {
	ci_mode=declared
	ci_plan
}
ci_run() { # place
	ci_mode=run ci_here=$1 ci_blocked=false
	ci_plan
	roots_shown
}

# The declarations that follow run on this machine.
on_machine() {
	ci_place=$ci_machine
}
# Those that follow run in a fresh root of SUITE, itself a job of this machine's that runs beside
# the others, as NAME: a fresh root. With --import, the root gets this run's release files, when
# it made them, at /root/import.
fresh_root() { # name, suite, [--import]
	local name=$1 suite=$2 import=''
	on_machine
	[ "${3:-}" != --import ] || [ ! -d build/dist.tested ] || import=build/dist.tested
	ci_entry root "$name: a fresh root" \
		in_root_beside "$name" "$suite" ". .ci/plan.sh; ci_run $(printf %q "$name")" "$import"
	ci_place=$name
}
# A step: installs what the jobs after it in its place, up to the next step, need; they run only
# when it passed.
ci_step() { # name, command
	ci_entry step "$@"
}
# A job, with job's options; --beside runs it beside this machine's other jobs.
ci_job() { # [--beside] [--expect REGEX] [--skips REGEX REASON]... name, command
	ci_entry job "$@"
}
ci_entry() { # kind, then as ci_job
	local kind=$1 beside=false options=() name i
	shift
	while :; do
		case ${1:-} in
		--beside) beside=true; shift ;;
		--expect) options+=("$1" "${2:-}"); shift 2 || return 1 ;;
		--skips) options+=("$1" "${2:-}" "${3:-}"); shift 3 || return 1 ;;
		*) break ;;
		esac
	done
	name=${1:-}
	shift || return 1
	case $ci_mode in
	names) echo "$name" ;;
	declared)
		# The command as the shell would read it back.
		printf '%s|%s|%s|%s\n' "$kind" "$ci_place" "$name" "$(printf '%q ' "$@")"
		for ((i = 0; i < ${#options[@]}; i++)); do
			[ "${options[$i]}" != --skips ] || echo "skip|$ci_place|$name|${options[$((i + 1))]}"
		done
		;;
	run)
		[ "$ci_place" = "$ci_here" ] || return 0
		case $kind in
		step)
			ci_blocked=false
			job --step "$name" "$@" || ci_blocked=true
			;;
		*)
			! $ci_blocked || return 0
			if [ "$kind" = root ]; then
				"$@"
			elif $beside; then
				job_beside "${options[@]}" "$name" "$@"
			else
				job "${options[@]}" "$name" "$@"
			fi
			;;
		esac
		;;
	esac
}
