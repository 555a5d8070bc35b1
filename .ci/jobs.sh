# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# CI jobs, sourced by .ci/run and by the scripts it runs in fresh Debian roots.
#
#   job NAME COMMAND...         passes when COMMAND exits 0 and CTest passed at least one test
#   job --expect REGEX NAME COMMAND...  the same, with a line matching REGEX in place of a test
#   job --step NAME COMMAND...  passes when COMMAND exits 0: a step that tests nothing itself,
#                               such as installing packages
#   jobs_failed                 exits 1 when any job so far failed
#   readme_block HEADING [FILE] the commands of the first code block under HEADING in FILE
#                               (README.md)
#   run_readme HEADING [N [FILE]]  runs them (or the Nth alone), and fails when there is none
#   quick_start N               runs the Nth Quick start command, when the block holds two
#   release_programs_suite DIST ARCH deb|static  the behaviour tests against release programs
#   static_preset_suite         HACKING.md's static programs of this machine, built and tested
#
# Each job ends with one "job-result:" line, which .ci/run's summary collects, from the roots too.
jobs_status=0

job() {
	local expect='' step=false name log status passed skipped start=$SECONDS
	if [ "$1" = --expect ]; then
		expect=$2
		shift 2
	elif [ "$1" = --step ]; then
		step=true
		shift
	fi
	name=$1
	shift
	if [ "$#" -eq 0 ] || [ -z "$*" ]; then
		echo "job-result: FAILED  $name (no command)"
		jobs_status=1
		return 1
	fi
	log=$(mktemp) || { echo "job-result: FAILED  $name (no log file)"; jobs_status=1; return 1; }
	echo "=== job: $name"
	"$@" 2>&1 | tee "$log"
	status=${PIPESTATUS[0]}
	# CTest's line for a test that passed, and for one that was skipped.
	passed=$(grep -Ec 'Test +#[0-9]+: .* +Passed +[0-9.]+ sec' "$log" || true)
	skipped=$(grep -Ec 'Test +#[0-9]+: .*\*\*\*Skipped' "$log" || true)
	if [ -n "$expect" ]; then
		grep -Eq -- "$expect" "$log" && passed=1 || passed=0
	elif $step; then
		passed=1
	fi
	rm -f "$log"
	name="$name [$((SECONDS - start)) s]"
	if [ "$status" -ne 0 ]; then
		echo "job-result: FAILED  $name (exit status $status)"
	elif [ "$passed" -eq 0 ]; then
		# Skipped tests test nothing either; their count says why there was none.
		if [ -n "$expect" ]; then
			echo "job-result: FAILED  $name (no line matches $expect)"
		elif [ "$skipped" -gt 0 ]; then
			echo "job-result: FAILED  $name (it ran no test: $skipped skipped)"
		else
			echo "job-result: FAILED  $name (it ran no test)"
		fi
		status=1
	elif [ -n "$expect" ] || $step; then
		echo "job-result: passed  $name"
	else
		echo "job-result: passed  $name ($passed tests passed, $skipped skipped)"
	fi
	[ "$status" -eq 0 ] || jobs_status=1
	return "$status"
}

jobs_failed() {
	return "$jobs_status"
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
	local log=$build/ctest.log total status tested
	(cd "$build" && ctest --output-on-failure -j 4) 2>&1 | tee "$log"
	status=${PIPESTATUS[0]}
	[ "$status" -eq 0 ] || return "$status"
	# The suite must have run whole, against these programs and not the build's own.
	tested=$(sed -n 's/^UTC_TEST_PROGRAMS:PATH=//p' "$build/CMakeCache.txt")
	total=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
	if [ "$tested" != "${options[0]#-DUTC_TEST_PROGRAMS=}" ] ||
		! grep -Eq "^100% tests passed, 0 tests failed out of $total\$" "$log"; then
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
		(cd build/static-test && ctest --output-on-failure -j 4)
}
