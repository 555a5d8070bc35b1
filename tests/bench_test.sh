#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI's bench job: the start-up benchmark, built from this tree and run for a few rounds against
# DIST's static amd64 programs, judging no figure, measures every program; and in a copy of the
# tree with one fault of the table, the same job fails with the bench's own message. Each fault
# is the tree's own code changed, so that the kernel or the compiler refuses it as it would. The
# bench's judging (--judge) passes a table within every target and fails one with a figure off
# target, naming that program alone.
# Needs what bench/startup.sh needs, on amd64.
# Usage: bench_test.sh DIST, the release files
set -euo pipefail
dist=$(realpath -e -- "$1")
cd "$(dirname "$0")/.."
. .ci/jobs.sh
. tests/installed.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rounds=20
failures=0

fail() { # what, the job's output
	printf 'FAIL: %s; the job printed:\n' "$1"
	# Indented, so that CI's summary takes none of its lines for its own.
	printf '  | %s\n' "${2//$'\n'/$'\n'  | }"
	failures=$((failures + 1))
}

# The job as CI runs it, in FOLDER: its output, its timing made [T s].
bench_job() ( # folder
	cd "$1" && job --expect '^targets: not judged' bench bench_rounds "$dist" "$rounds" 2>&1 |
		sed -E 's/^(job-result: .*) \[[0-9]+ s\]/\1 [T s]/'
)

# The table, each figure made N, and what follows it: a row for each program of the list,
# dynamic, then each static; the locale is the caller's.
n='N | N | N | N | N | N'
dynamic_rows=$(for name in $program_names; do echo "| $name | $n |  |  |"; done)
static_rows=$(for name in $program_names; do echo "| $name static | $n | N | N |"; done)
expected="| program | instructions | x floor | x date | median wall time (us) | x floor | x date | size (bytes) | size (KiB) |
|---|---:|---:|---:|---:|---:|---:|---:|---:|
| empty | $n |  |  |
| floor | $n | N | N |
| date | $n |  |  |
$dynamic_rows
$static_rows
| date, LC_ALL=C | N | N | N | | | | | |

x floor: to empty for the dynamically linked programs, to floor (no C library) for the static ones
wall time: median of $rounds rounds after $((rounds / 10 + 1)) warm-up rounds; static programs: ELF64 Advanced Micro Devices X86-64 DYN
locale: L
targets: not judged (JUDGE=no)
job-result: passed  bench [T s]"
out=$(bench_job .)
# Indented, so that CI's summary takes none of its lines for a result line of its own.
printf '  %s\n' "${out//$'\n'/$'\n'  }"
actual=$(sed -E '/^=== job: bench$/d; /^\|/s/[0-9]+(\.[0-9]+)?/N/g; s/^locale: .*/locale: L/' <<<"$out")
[ "$actual" = "$expected" ] || fail "the bench job with this tree's bench" "$out"

# The timer's medians, one a command: the floors, date and each program twice.
medians=$((3 + 2 * $(wc -l <<<"$program_names")))
# What | the file changed | its change (sed) | a line of the job's output | the job's result.
faults=(
	"the timer's clock read refused|bench/wall_timer.c|s/clock_gettime\(CLOCK_MONOTONIC, /clock_gettime(-1, /|wall_timer: clock_gettime: Invalid argument"
	"the timer gives a median fewer|bench/wall_timer.c|s/for \(size_t index = 0; index < count; /for (size_t index = 1; index < count; /|bench: the timer gave $((medians - 1)) medians"
	"the floor's clock read refused|bench/floor.c|s/^#define CLOCK_REALTIME 0$/#define CLOCK_REALTIME -1/|bench: the floor does not print the clock"
	"the floor does not compile|bench/floor.c|s/exit_group\(0\);/exit_group(0)/|bench: the floors or the timer did not build"
)
n=0
for row in "${faults[@]}"; do
	IFS='|' read -r what file change message <<<"$row"
	n=$((n + 1))
	copy=$tmp/tree$n
	mkdir "$copy"
	tar -C . --exclude=./.git --exclude=./build --exclude=./dist --exclude=./dist.new -cf - . |
		tar -C "$copy" -xf -
	sed -Ei "$change" "$copy/$file"
	if cmp -s "$file" "$copy/$file"; then
		fail "$what: the change left $file as it was" ""
		continue
	fi
	out=$(bench_job "$copy") || true
	[[ $'\n'$out$'\n' == *$'\n'"$message"$'\n'* &&
		${out##*$'\n'} == "job-result: FAILED  bench [T s] (exit status 2)" ]] ||
		fail "$what" "$out"
done
# The judging, of tables of figures as the bench prints them: each within its target, then one
# row's figures changed. Figures left out of a row are blank, as the bench leaves them.
mapfile -t programs <<<"$program_names"
first=${programs[0]} last=${programs[-1]}
declare -A figures=([empty]='100000 800' [floor]='300 300 13000' [date]='300000 1400')
for name in "${programs[@]}"; do figures[$name]='110000 880' figures["$name static"]='4000 360 50000'; done
table() { # the row changed, its figures: instructions, median wall time, size
	local name count median bytes
	for name in empty floor date "${programs[@]}" "${programs[@]/%/ static}"; do
		read -r count median bytes <<<"${figures[$name]}"
		[ "$name" != "$1" ] || read -r count median bytes <<<"$2"
		printf '| %s | %s | x | x | %s | x | x | %s | %s |\n' "$name" "$count" "$median" "${bytes:-}" \
			"${bytes:+x}"
	done
}
# The row changed | its figures | the program that misses a target | the target, as it is told.
judge_cases=(
	'|||'
	"$last|113000 880|$last|1.130x empty's instructions > 1.12"
	"$last|140000 880|$last|0.467x date's > 0.45"
	"$last static|4000 400 50000|$last static|1.333x floor's wall time > 1.30"
	"$last static|9000 360 50000|$last static|9000 instructions > 8000"
	"$last|110000 700|$last static|0.514x the dynamic one's wall time > 0.5"
	"$last static|4000 360 170000|$last static|170000 bytes > 163840"
	"$first static|4000 360 170000|$first static|170000 bytes > 163840"
)
for row in "${judge_cases[@]}"; do
	IFS='|' read -r changed changed_figures missed target <<<"$row"
	table "$changed" "$changed_figures" >"$tmp/table"
	status=0
	out=$(bash bench/startup.sh --judge "$tmp/table" 2>&1) || status=$?
	# Each program's verdict, in order, and the target that the one at fault misses.
	want=0 expected='' missed_line=''
	for name in "${programs[@]}" "${programs[@]/%/ static}"; do
		if [ "$name" = "$missed" ]; then
			want=1 expected+="$name: MISSES"$'\n'
		else
			expected+="$name: within"$'\n'
		fi
	done
	[ -z "$missed" ] || missed_line=$(grep -F "$missed: MISSES targets (" <<<"$out") || true
	if [ "$status" != "$want" ] || [ "$(sed -E 's/ targets \(.*//' <<<"$out")" != "${expected%$'\n'}" ] ||
		[[ $missed_line != *"$target"* ]]; then
		fail "the judging of a table${missed:+ where $missed misses $target} (status $status)" "$out"
	fi
done
[ "$failures" -eq 0 ] || { echo "$failures bench cases failed" >&2; exit 1; }
echo "bench test: ok"
