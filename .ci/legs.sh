# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# CI legs, sourced by .ci/run and by the scripts it runs in fresh Debian roots.
#
#   leg NAME COMMAND...         passes when COMMAND exits 0 and CTest passed at least one test
#   leg --expect REGEX NAME COMMAND...  the same, with a line matching REGEX in place of a test
#   leg --step NAME COMMAND...  passes when COMMAND exits 0: a step that tests nothing itself,
#                               such as installing packages
#   legs_failed                 exits 1 when any leg so far failed
#   readme_block HEADING        the commands of the README's first code block under HEADING
#   run_readme HEADING [N]      runs them (or the Nth alone), and fails when there is none
#   quick_start N               runs the Nth Quick start command, when the block holds two
#   release_programs_suite DIST BUILD  the behaviour tests against the amd64 release programs
#
# Each leg ends with one "leg-result:" line, which .ci/run's summary collects, from the roots too.
legs_status=0

leg() {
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
		echo "leg-result: FAILED  $name (no command)"
		legs_status=1
		return 1
	fi
	log=$(mktemp) || { echo "leg-result: FAILED  $name (no log file)"; legs_status=1; return 1; }
	echo "=== leg: $name"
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
		echo "leg-result: FAILED  $name (exit status $status)"
	elif [ "$passed" -eq 0 ]; then
		# Skipped tests test nothing either; their count says why there was none.
		if [ -n "$expect" ]; then
			echo "leg-result: FAILED  $name (no line matches $expect)"
		elif [ "$skipped" -gt 0 ]; then
			echo "leg-result: FAILED  $name (it ran no test: $skipped skipped)"
		else
			echo "leg-result: FAILED  $name (it ran no test)"
		fi
		status=1
	elif [ -n "$expect" ] || $step; then
		echo "leg-result: passed  $name"
	else
		echo "leg-result: passed  $name ($passed tests passed, $skipped skipped)"
	fi
	[ "$status" -eq 0 ] || legs_status=1
	return "$status"
}

legs_failed() {
	return "$legs_status"
}

# Inside a code block, a line that starts with # is a shell comment, not a heading.
readme_block() {
	awk -v heading="$1" '
		/^```/ { if (inside) exit; fenced = !fenced; inside = found && fenced; next }
		fenced { if (inside && NF && !/^[[:space:]]*#/) print; next }
		found && /^#/ { exit }
		$0 == heading { found = 1 }
	' README.md
}

run_readme() {
	local commands
	commands=$(readme_block "$1")
	if [ -n "${2:-}" ]; then
		commands=$(printf '%s\n' "$commands" | sed -n "${2}p")
	fi
	if [ -z "$commands" ]; then
		echo "no command under '$1' in the README" >&2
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

# Unpacked from the tarball in DIST, so that this system's glibc is shown to run them.
release_programs_suite() {
	[ -n "$2" ] || return 1
	rm -rf "$2"
	mkdir -p "$2/programs" &&
		tar -C "$2/programs" -xzf "$1"/utc-clock-*-linux-amd64.tar.gz &&
		cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
			-DUTC_TEST_PROGRAMS="$PWD/$2/programs/bin" &&
		cmake --build "$2" -j 4 &&
		(cd "$2" && ctest --output-on-failure -j 4)
}
