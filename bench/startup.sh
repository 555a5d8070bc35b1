#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up cost of utc_seconds and utc_parts, linked dynamically and statically, beside
# `date +%s.%N` and two empty programs, the floors, in one run:
#   (a) instructions per run, counted by callgrind: repeatable on a busy machine;
#   (b) wall time per run, the median of hyperfine's runs.
# Usage: bench/startup.sh [BUILD_DIR [STATIC_BUILD_DIR]]
#   BUILD_DIR (default build/programs) holds the dynamic programs, STATIC_BUILD_DIR (default
#   build/programs-static) those configured with -DUTC_STATIC=ON; each is configured and built
#   from this tree if its programs are missing. Relative folders are the caller's; an empty
#   argument keeps the default.
# Needs cmake, valgrind, hyperfine, readelf and a C compiler (Debian packages cmake, valgrind,
# hyperfine, binutils, gcc).
# The floors, each program's ratio in the "x floor" columns is to the one of its own linking:
#   empty: `int main(void) { return 0; }` built with cc's defaults, the floor for any
#     dynamically linked program (date included);
#   empty static: this tree with an empty C++ main in place of src/time_ns.cpp, configured with
#     STATIC_BUILD_DIR's compiler, build type and flags and -DUTC_STATIC=ON, built as
#     utc_seconds is. So it shares the static programs' compiler, compile and hardening link
#     options and static-pie or fixed-address choice, and differs only in what main does; the
#     script checks that its ELF type matches theirs and that none of them needs a loader.
# Exits 1 when a program misses a target: dynamic ones at most 1.12x empty's instructions and
# at most 0.45x date's; static ones at most 1.12x empty static's instructions and a median wall
# time below that of the same program linked dynamically. Exits 2 when it cannot measure.
set -euo pipefail
# Build folders given on the command line are the caller's, so resolved before the cd.
build=$(realpath -m -- "${1:-$(dirname "$0")/../build/programs}")
static_build=$(realpath -m -- "${2:-$(dirname "$0")/../build/programs-static}")
cd "$(dirname "$0")/.."
runs=${RUNS:-2000}

for tool in cmake valgrind hyperfine readelf cc; do
	command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done
# Usage: build_programs FOLDER [CMAKE_OPTION...]
build_programs() {
	local dir=$1
	shift
	if [ ! -x "$dir/utc_seconds" ] || [ ! -x "$dir/utc_parts" ]; then
		[ -f "$dir/CMakeCache.txt" ] ||
			cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
		cmake --build "$dir" --target utc_seconds utc_parts >/dev/null
	fi
}
build_programs "$build"
build_programs "$static_build" -DUTC_STATIC=ON

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'int main(void) { return 0; }\n' >"$tmp/empty.c"
cc -o "$tmp/empty" "$tmp/empty.c"

# The empty static program: the floor must pay every start-up cost that the static programs
# pay for their link options, so it is built by the project's own CMakeLists.txt.
[ -f "$static_build/CMakeCache.txt" ] || {
	echo "bench: $static_build has no CMakeCache.txt to build the empty static program from" >&2
	exit 2
}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$static_build/CMakeCache.txt"; }
build_type=$(cache_value CMAKE_BUILD_TYPE)
floor_options=(-DBUILD_TESTING=OFF -DUTC_STATIC=ON)
for var in CMAKE_CXX_COMPILER CMAKE_BUILD_TYPE CMAKE_CXX_FLAGS "CMAKE_CXX_FLAGS_${build_type^^}" \
	CMAKE_EXE_LINKER_FLAGS "CMAKE_EXE_LINKER_FLAGS_${build_type^^}"; do
	floor_options+=("-D$var=$(cache_value "$var")")
done
mkdir "$tmp/floor"
tar -c --exclude=./build --exclude=./dist --exclude=./dist.new --exclude=./.git . |
	tar -x -C "$tmp/floor"
printf 'int main() { return 0; }\n' >"$tmp/floor/src/time_ns.cpp"
if ! { cmake -S "$tmp/floor" -B "$tmp/floor/build" "${floor_options[@]}" &&
	cmake --build "$tmp/floor/build" --target utc_seconds; } >"$tmp/floor.log" 2>&1; then
	echo "bench: the empty static program did not build:" >&2
	cat "$tmp/floor.log" >&2
	exit 2
fi
cp "$tmp/floor/build/utc_seconds" "$tmp/empty_static"

# A floor of another kind than its programs would make the ratios meaningless.
# Prints the ELF type, with " interp" when the file needs a loader.
elf_kind() {
	local header programs
	header=$(LC_ALL=C readelf -hW "$1")
	programs=$(LC_ALL=C readelf -lW "$1")
	printf '%s' "$(sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p' <<<"$header")"
	[[ $programs != *INTERP* ]] || printf ' interp'
	echo
}
for program in "$build/utc_seconds" "$build/utc_parts"; do
	[[ $(elf_kind "$program") == *interp ]] ||
		{ echo "bench: $program is not dynamically linked" >&2; exit 2; }
done
floor_kind=$(elf_kind "$tmp/empty_static")
for program in "$static_build/utc_seconds" "$static_build/utc_parts"; do
	kind=$(elf_kind "$program")
	[[ $kind != *interp ]] || { echo "bench: $program is not statically linked" >&2; exit 2; }
	[ "$kind" = "$floor_kind" ] ||
		{ echo "bench: $program is $kind, the empty static program $floor_kind" >&2; exit 2; }
done

# Each command is one word but date's: its argument goes in a separate list, so that no path
# is ever split, spaces and all.
names=(empty "empty static" date utc_seconds utc_parts "utc_seconds static" "utc_parts static")
commands=("$tmp/empty" "$tmp/empty_static" date "$build/utc_seconds" "$build/utc_parts"
	"$static_build/utc_seconds" "$static_build/utc_parts")
arguments=("" "" "+%s.%N" "" "" "" "")
declare -A floor=([empty]=empty [date]=empty [utc_seconds]=empty [utc_parts]=empty
	["empty static"]="empty static" ["utc_seconds static"]="empty static"
	["utc_parts static"]="empty static")
# The same small environment for every command, so that none pays for a larger one, keeping
# the caller's locale: date pays for loading it, as it does for a user.
clean_env=(env -i PATH=/usr/bin:/bin)
while IFS= read -r var; do
	clean_env+=("$var")
done < <(env | grep -E '^(LANG|LANGUAGE|LC_[A-Z]+)=' || true)

declare -A instructions median_us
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
c_date=$(env -i PATH=/usr/bin:/bin LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=/dev/null \
	date +%s.%N 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
[ -n "$c_date" ] || { echo "bench: callgrind gave no count for date with LC_ALL=C" >&2; exit 2; }

# hyperfine takes each command as one string and splits it like a shell: quote every word.
# Named, so that its CSV holds no path, whose commas would split a row.
hyperfine_commands=()
for i in "${!names[@]}"; do
	quoted=$(printf '%q' "${commands[$i]}")
	[ -z "${arguments[$i]}" ] || quoted+=" $(printf '%q' "${arguments[$i]}")"
	hyperfine_commands+=(--command-name "${names[$i]}" "$quoted")
done
if ! "${clean_env[@]}" hyperfine -N --style none --warmup 100 --runs "$runs" \
	--export-csv "$tmp/wall.csv" "${hyperfine_commands[@]}" >"$tmp/hyperfine.log" 2>&1; then
	echo "bench: hyperfine failed:" >&2
	cat "$tmp/hyperfine.log" >&2
	exit 2
fi
# CSV rows follow the command order: command,mean,stddev,median,user,system,min,max (seconds);
# the median, since a busy machine adds a long tail of slow runs.
i=0
while IFS=, read -r _ _ _ median _; do
	median_us[${names[$i]}]=$(awk -v m="$median" 'BEGIN { printf "%.1f", m * 1e6 }')
	i=$((i + 1))
done < <(tail -n +2 "$tmp/wall.csv")
[ "$i" -eq "${#names[@]}" ] || { echo "bench: hyperfine gave $i rows" >&2; exit 2; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "| program | instructions | x floor | x date | median wall time (us) | x floor | x date |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for name in "${names[@]}"; do
	printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "${instructions[$name]}" \
		"$(ratio "${instructions[$name]}" "${instructions[${floor[$name]}]}")" \
		"$(ratio "${instructions[$name]}" "${instructions[date]}")" \
		"${median_us[$name]}" \
		"$(ratio "${median_us[$name]}" "${median_us[${floor[$name]}]}")" \
		"$(ratio "${median_us[$name]}" "${median_us[date]}")"
done
printf '| date, LC_ALL=C | %s | %s | %s | | | |\n' "$c_date" \
	"$(ratio "$c_date" "${instructions[empty]}")" "$(ratio "$c_date" "${instructions[date]}")"
echo
echo "x floor: to empty for the dynamically linked programs, to empty static for the static ones"
echo "locale: ${clean_env[*]:3}"

status=0
for name in utc_seconds utc_parts; do
	to_empty=$(ratio "${instructions[$name]}" "${instructions[empty]}")
	to_date=$(ratio "${instructions[$name]}" "${instructions[date]}")
	if awk -v e="$to_empty" -v d="$to_date" 'BEGIN { exit !(e <= 1.12 && d <= 0.45) }'; then
		echo "$name: within targets (${to_empty}x empty <= 1.12, ${to_date}x date <= 0.45)"
	else
		echo "$name: MISSES targets (${to_empty}x empty vs 1.12, ${to_date}x date vs 0.45)"
		status=1
	fi
done
for name in utc_seconds utc_parts; do
	static="$name static"
	to_floor=$(ratio "${instructions[$static]}" "${instructions[empty static]}")
	static_us=${median_us[$static]}
	dynamic_us=${median_us[$name]}
	if awk -v e="$to_floor" -v s="$static_us" -v d="$dynamic_us" \
		'BEGIN { exit !(e <= 1.12 && s < d) }'; then
		echo "$static: within targets (${to_floor}x empty static <= 1.12," \
			"${static_us} us < ${dynamic_us} us dynamic)"
	else
		echo "$static: MISSES targets (${to_floor}x empty static vs 1.12," \
			"${static_us} us vs ${dynamic_us} us dynamic)"
		status=1
	fi
done
exit $status
