#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up cost of utc_seconds and utc_parts beside `date +%s.%N` and an empty C program
# (the floor for any dynamically linked program), in one run:
#   (a) instructions per run, counted by callgrind: repeatable on a busy machine;
#   (b) wall time per run, measured by hyperfine.
# Usage: bench/startup.sh [BUILD_DIR]   (default: build/programs; configured and built if missing)
# Needs valgrind, hyperfine and a C compiler (Debian packages valgrind, hyperfine, gcc); the
# empty program is built with cc's defaults.
# Exits 1 when a program misses a target: at most 1.12x the empty program's instructions
# and at most 0.45x date's.
set -euo pipefail
# A build folder given on the command line is the caller's, relative to where it was given.
build=$(realpath -m -- "${1:-$(dirname "$0")/../build/programs}")
cd "$(dirname "$0")/.."
runs=${RUNS:-2000}

for tool in valgrind hyperfine cc; do
	command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done
if [ ! -x "$build/utc_seconds" ] || [ ! -x "$build/utc_parts" ]; then
	[ -f "$build/CMakeCache.txt" ] ||
		cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	cmake --build "$build" --target utc_seconds utc_parts >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'int main(void) { return 0; }\n' >"$tmp/empty.c"
cc -o "$tmp/empty" "$tmp/empty.c"

# Each command is one word but date's: its argument goes in a separate list, so that no path
# is ever split, spaces and all.
names=(empty date utc_seconds utc_parts)
commands=("$tmp/empty" date "$build/utc_seconds" "$build/utc_parts")
arguments=("" "+%s.%N" "" "")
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
hyperfine_commands=()
for i in "${!names[@]}"; do
	quoted=$(printf '%q' "${commands[$i]}")
	[ -z "${arguments[$i]}" ] || quoted+=" $(printf '%q' "${arguments[$i]}")"
	hyperfine_commands+=("$quoted")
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "| program | instructions | x empty | x date | median wall time (us) | x empty | x date |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for name in "${names[@]}"; do
	printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "${instructions[$name]}" \
		"$(ratio "${instructions[$name]}" "${instructions[empty]}")" \
		"$(ratio "${instructions[$name]}" "${instructions[date]}")" \
		"${median_us[$name]}" \
		"$(ratio "${median_us[$name]}" "${median_us[empty]}")" \
		"$(ratio "${median_us[$name]}" "${median_us[date]}")"
done
printf '| date, LC_ALL=C | %s | %s | %s | | | |\n' "$c_date" \
	"$(ratio "$c_date" "${instructions[empty]}")" "$(ratio "$c_date" "${instructions[date]}")"
echo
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
exit $status
