#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up cost of the programs of src/programs, each linked dynamically against glibc and
# statically against musl, beside `date +%s.%N` and two floors, in one run:
#   (a) instructions per run, counted by callgrind: repeatable on a busy machine;
#   (b) wall time per run, spawn to reap, the median of bench/wall_timer.c's rounds.
# Usage: bench/startup.sh [BUILD_DIR [STATIC_DIR]]
#   BUILD_DIR (default build/programs) holds the dynamic programs, configured and built from
#   this tree if they are missing. STATIC_DIR (default build/static) holds the static programs:
#   any folder, such as a release tarball's unpacked bin/; the
#   default one is configured with `cmake --preset static` and built if they are missing.
#   Relative folders are the caller's; an empty argument keeps the default. RUNS (default
#   2000) sets the wall-time rounds; JUDGE=no prints the table and judges no figure, as CI runs
#   it for a few rounds on a busy machine.
# Usage: bench/startup.sh --judge TABLE
#   judges the figures of a table that it printed (a file), as a run judges its own.
# Needs an amd64 machine and the Debian packages cmake, valgrind, binutils (readelf) and gcc
# with libc6-dev.
# The floors, each program's ratio in the "x floor" columns is to the one of its own linking:
#   empty: `int main(void) { return 0; }` built with cc's defaults, the floor for any
#     dynamically linked program (date included);
#   floor: bench/floor.c, no C library at all: the clock_gettime system call, the line
#     formatted by hand, write and exit_group, linked as the static programs are (static PIE
#     or fixed address). What printing the clock costs when nothing else starts.
# Exits 1 when a program misses a target: dynamic ones at most 1.12x empty's instructions and
# at most 0.45x date's; static ones at most 1.30x floor's median wall time, at most 8000
# instructions, at most 0.5x the median wall time of the same program linked dynamically, and
# at most 160 KiB on disk (unless JUDGE=no). Exits 2 when it cannot measure.
set -euo pipefail
# The programs, from their list.
. "$(dirname "$0")/../tests/installed.sh"
mapfile -t programs <<<"$program_names"
# Each command's figures, by its name in the table.
declare -A instructions median_us size

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Usage: judge VALUE LIMIT TEXT: records "TEXT <= LIMIT", or "TEXT > LIMIT" and a miss.
judge() {
	if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; then
		criteria+=("$3 <= $2")
	else
		criteria+=("$3 > $2")
		missed=1
	fi
}
# Usage: verdict NAME: prints the line for NAME's criteria and clears them.
verdict() {
	local joined
	joined=$(printf '%s, ' "${criteria[@]}")
	if [ "$missed" -eq 0 ]; then
		echo "$1: within targets (${joined%, })"
	else
		echo "$1: MISSES targets (${joined%, })"
		status=1
	fi
	criteria=()
	missed=0
}
# Raw quotients are judged; the printed ones are rounded.
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.9f", a / b }'; }
# Every program's figures against the targets, a line each: fails when one misses.
judge_figures() {
	local name static
	criteria=() missed=0 status=0
	for name in "${programs[@]}"; do
		judge "$(quotient "${instructions[$name]}" "${instructions[empty]}")" 1.12 \
			"$(ratio "${instructions[$name]}" "${instructions[empty]}")x empty's instructions"
		judge "$(quotient "${instructions[$name]}" "${instructions[date]}")" 0.45 \
			"$(ratio "${instructions[$name]}" "${instructions[date]}")x date's"
		verdict "$name"
	done
	for name in "${programs[@]}"; do
		static="$name static"
		judge "$(quotient "${median_us[$static]}" "${median_us[floor]}")" 1.30 \
			"$(ratio "${median_us[$static]}" "${median_us[floor]}")x floor's wall time"
		judge "${instructions[$static]}" 8000 "${instructions[$static]} instructions"
		judge "$(quotient "${median_us[$static]}" "${median_us[$name]}")" 0.5 \
			"$(ratio "${median_us[$static]}" "${median_us[$name]}")x the dynamic one's wall time"
		judge "${size[$static]}" 163840 "${size[$static]} bytes"
		verdict "$static"
	done
	return "$status"
}
# The figures of a table as the run below prints it: each row's instructions, median wall time
# and size in bytes. Every figure that the targets need must be there.
if [ "${1:-}" = --judge ]; then
	if [ "$#" -ne 2 ] || [ ! -f "$2" ]; then
		echo "bench: --judge needs a table, a file" >&2
		exit 2
	fi
	while IFS='|' read -r name count median bytes; do
		instructions[$name]=$count median_us[$name]=$median size[$name]=$bytes
	done < <(awk -F' *[|] *' '/^[|] / { print $2 "|" $3 "|" $6 "|" $9 }' "$2")
	number='^[0-9]+(\.[0-9]+)?$'
	for name in empty floor date "${programs[@]}" "${programs[@]/%/ static}"; do
		[[ ${instructions[$name]:-} =~ $number && ${median_us[$name]:-} =~ $number &&
			( $name != *" static" || ${size[$name]:-} =~ $number ) ]] ||
			{ echo "bench: $2 holds no figures for $name" >&2; exit 2; }
	done
	judge_figures || exit 1
	exit 0
fi
# Folders given on the command line are the caller's, so resolved before the cd.
build=$(realpath -m -- "${1:-$(dirname "$0")/../build/programs}")
static_build=$(realpath -m -- "${2:-$(dirname "$0")/../build/static}")
static_given=${2:+yes}
cd "$(dirname "$0")/.."
runs=${RUNS:-2000}
[[ $runs =~ ^[1-9][0-9]*$ ]] ||
	{ echo "bench: RUNS must be a positive count, not $runs" >&2; exit 2; }
warmup=$((runs / 10 + 1))
judge=${JUDGE:-yes}
[[ $judge == yes || $judge == no ]] ||
	{ echo "bench: JUDGE must be yes or no, not $judge" >&2; exit 2; }

for tool in valgrind readelf cc; do
	command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done
# The floor speaks amd64's system calls.
if [ "$(uname -m)" != x86_64 ] || [[ $(cc -dumpmachine) != x86_64-* ]] ||
	[[ $(cc -dumpmachine) == *x32 ]]; then
	echo "bench: the no-libc floor is written for amd64; this machine or cc is $(uname -m)," \
		"$(cc -dumpmachine)" >&2
	exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

have_programs() {
	local name
	for name in "${programs[@]}"; do [ -x "$1/$name" ] || return 1; done
}
# Usage: logged COMMAND...: runs COMMAND with its output in the build log, shown on failure.
: >"$tmp/build.log"
logged() { "$@" >>"$tmp/build.log" 2>&1; }
if ! have_programs "$build"; then
	command -v cmake >/dev/null || { echo "bench: cmake is missing" >&2; exit 2; }
	if ! { [ -f "$build/CMakeCache.txt" ] ||
		logged cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF; } ||
		! logged cmake --build "$build" --target "${programs[@]}"; then
		cat "$tmp/build.log" >&2
		echo "bench: the dynamic programs did not build in $build" >&2
		exit 2
	fi
fi
# Only the default folder is this tree's to configure; a given one may hold no build at all.
if ! have_programs "$static_build"; then
	if [ -n "$static_given" ] && [ ! -f "$static_build/CMakeCache.txt" ]; then
		echo "bench: $static_build holds none or not all of ${programs[*]}" >&2
		exit 2
	fi
	if ! command -v cmake >/dev/null ||
		! { [ -f "$static_build/CMakeCache.txt" ] ||
			logged cmake --preset static -B "$static_build"; } ||
		! logged cmake --build "$static_build" --target "${programs[@]}" ||
		! have_programs "$static_build"; then
		cat "$tmp/build.log" >&2
		echo "bench: no static programs in $static_build and they did not build; pass a" \
			"folder of static programs as the second argument, e.g. the release tarball's" \
			"unpacked bin/" >&2
		exit 2
	fi
fi

# Prints the ELF class, machine and type, with " interp" when the file needs a loader.
elf_kind() {
	local header linking
	header=$(LC_ALL=C readelf -hW "$1" 2>/dev/null) || return 1
	linking=$(linking_of "$1" 2>/dev/null) || return 1
	printf '%s %s %s' "$(sed -n 's/^ *Class: *//p' <<<"$header")" \
		"$(sed -n 's/^ *Machine: *//p' <<<"$header")" \
		"$(sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p' <<<"$header")"
	[ "$linking" = static ] || printf ' interp'
	echo
}
amd64='ELF64 Advanced Micro Devices X86-64'
for program in "${programs[@]/#/$build/}"; do
	kind=$(elf_kind "$program") || { echo "bench: $program is not an ELF file" >&2; exit 2; }
	[[ $kind == "$amd64 "*" interp" ]] ||
		{ echo "bench: $program is not a dynamically linked amd64 program: $kind" >&2; exit 2; }
done
static_kind=
for program in "${programs[@]/#/$static_build/}"; do
	kind=$(elf_kind "$program") || { echo "bench: $program is not an ELF file" >&2; exit 2; }
	[[ $kind == "$amd64 "* && $kind != *interp ]] ||
		{ echo "bench: $program is not a static amd64 program: $kind" >&2; exit 2; }
	[ -z "$static_kind" ] || [ "$kind" = "$static_kind" ] ||
		{ echo "bench: the static programs differ: $static_kind, $kind" >&2; exit 2; }
	static_kind=$kind
done

# The floors and the timer.
printf 'int main(void) { return 0; }\n' >"$tmp/empty.c"
# The floor is linked as the static programs are, so that the kernel maps both alike.
if [[ $static_kind == *" DYN" ]]; then
	floor_link=(-fPIE -static-pie)
else
	floor_link=(-fno-pie -no-pie -static)
fi
if ! { cc -o "$tmp/empty" "$tmp/empty.c" &&
	cc -O2 -nostdlib -ffreestanding -fno-stack-protector -fno-asynchronous-unwind-tables \
		"${floor_link[@]}" -o "$tmp/floor" bench/floor.c &&
	cc -O2 -Wall -o "$tmp/wall_timer" bench/wall_timer.c; } >"$tmp/cc.log" 2>&1; then
	cat "$tmp/cc.log" >&2
	echo "bench: the floors or the timer did not build" >&2
	exit 2
fi
floor_kind=$(elf_kind "$tmp/floor")
[ "$floor_kind" = "$static_kind" ] ||
	{ echo "bench: the floor is $floor_kind, the static programs $static_kind" >&2; exit 2; }
[[ $("$tmp/floor") =~ ^-?[0-9]+\.[0-9]{9}$ ]] ||
	{ echo "bench: the floor does not print the clock" >&2; exit 2; }
date_path=$(PATH=/usr/bin:/bin type -P date) || { echo "bench: date is missing" >&2; exit 2; }

# Each command is one word but date's: its argument goes in a separate list, so that no path
# is ever split, spaces and all.
# Every program dynamic, then every one static, each to the floor of its linking.
names=(empty floor date "${programs[@]}" "${programs[@]/%/ static}")
commands=("$tmp/empty" "$tmp/floor" "$date_path" "${programs[@]/#/$build/}"
	"${programs[@]/#/$static_build/}")
arguments=("" "" "+%s.%N")
declare -A floor=([empty]=empty [date]=empty [floor]=floor)
for name in "${programs[@]}"; do
	arguments+=("" "")
	floor[$name]=empty
	floor["$name static"]=floor
done
for i in "${!names[@]}"; do
	[ "${floor[${names[$i]}]}" != floor ] || size[${names[$i]}]=$(wc -c <"${commands[$i]}")
done
# The same small environment for every command, so that none pays for a larger one, keeping
# the caller's locale: date pays for loading it, as it does for a user.
clean_env=(env -i PATH=/usr/bin:/bin)
while IFS= read -r var; do
	clean_env+=("$var")
done < <(env | grep -E '^(LANG|LANGUAGE|LC_[A-Z]+)=' || true)

for i in "${!names[@]}"; do
	argv=("${commands[$i]}")
	[ -z "${arguments[$i]}" ] || argv+=("${arguments[$i]}")
	if ! "${clean_env[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "${argv[@]}" \
		>/dev/null 2>"$tmp/callgrind.log"; then
		echo "bench: callgrind failed on ${names[$i]}:" >&2
		cat "$tmp/callgrind.log" >&2
		exit 2
	fi
	count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/callgrind.log")
	[ -n "$count" ] || { echo "bench: callgrind gave no count for ${names[$i]}" >&2; exit 2; }
	instructions[${names[$i]}]=$count
done
# For reference: date without a locale to load, the cheapest it gets.
c_date=$(env -i PATH=/usr/bin:/bin LC_ALL=C valgrind --tool=callgrind \
	--callgrind-out-file=/dev/null "$date_path" +%s.%N 2>&1 >/dev/null |
	sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
[ -n "$c_date" ] || { echo "bench: callgrind gave no count for date with LC_ALL=C" >&2; exit 2; }

# All programs in one timer run, its rounds interleaving them, so that they share the machine's
# state; "--" separates the commands.
timer_args=()
for i in "${!names[@]}"; do
	[ "$i" -eq 0 ] || timer_args+=(--)
	timer_args+=("${commands[$i]}")
	[ -z "${arguments[$i]}" ] || timer_args+=("${arguments[$i]}")
done
if ! "${clean_env[@]}" "$tmp/wall_timer" -w "$warmup" "$runs" "${timer_args[@]}" \
	>"$tmp/wall.txt" 2>"$tmp/wall.log"; then
	echo "bench: the wall-time run failed:" >&2
	cat "$tmp/wall.log" >&2
	exit 2
fi
# One median per line, in the order given.
i=0
while IFS= read -r median; do
	median_us[${names[$i]}]=$median
	i=$((i + 1))
done <"$tmp/wall.txt"
[ "$i" -eq "${#names[@]}" ] || { echo "bench: the timer gave $i medians" >&2; exit 2; }

echo "| program | instructions | x floor | x date | median wall time (us) | x floor | x date |" \
	"size (bytes) | size (KiB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for name in "${names[@]}"; do
	bytes=${size[$name]:-}
	kib=
	[ -z "$bytes" ] || kib=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }')
	printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "${instructions[$name]}" \
		"$(ratio "${instructions[$name]}" "${instructions[${floor[$name]}]}")" \
		"$(ratio "${instructions[$name]}" "${instructions[date]}")" \
		"${median_us[$name]}" \
		"$(ratio "${median_us[$name]}" "${median_us[${floor[$name]}]}")" \
		"$(ratio "${median_us[$name]}" "${median_us[date]}")" "$bytes" "$kib"
done
printf '| date, LC_ALL=C | %s | %s | %s | | | | | |\n' "$c_date" \
	"$(ratio "$c_date" "${instructions[empty]}")" "$(ratio "$c_date" "${instructions[date]}")"
echo
echo "x floor: to empty for the dynamically linked programs, to floor (no C library) for the" \
	"static ones"
echo "wall time: median of $runs rounds after $warmup warm-up rounds; static programs: $static_kind"
echo "locale: ${clean_env[*]:3}"
if [ "$judge" = no ]; then
	echo "targets: not judged (JUDGE=no)"
	exit 0
fi

judge_figures || exit 1
