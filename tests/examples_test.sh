#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The examples of the programs in use run as written: the README's console lines and the
# EXAMPLES of the manual pages, read from their sources, each in every shell given, inside ROOT
# (a fresh system, or / for this one) with nothing but its own tools. Each runs twice: with the
# programs on PATH, where it must print lines of their formats; and with stand-ins that print
# chosen samples (tests/stand_in.sh), where a timing example must print the exact difference.
# Every run must exit 0 and write nothing on standard error. `make` stands for any command.
# Usage (ROOT other than / needs root): examples_test.sh SOURCE_DIR ROOT SHELLS PROGRAM...
#   SHELLS: the shells' commands in ROOT, comma-separated, such as "/bin/dash,/bin/busybox sh"
#   PROGRAM: each program of src/programs, any path on this machine; it is copied into ROOT
set -euo pipefail
. "$(dirname "$0")/installed.sh"
source_dir=$1
root=$2
IFS=, read -r -a shells <<<"$3"
shift 3
[ "${#shells[@]}" -gt 0 ] || { echo "no shell given" >&2; exit 1; }
given=$(for program in "$@"; do basename "$program"; done | LC_ALL=C sort)
[ "$given" = "$(LC_ALL=C sort <<<"$program_names")" ] ||
	{ echo "the programs given are not those of src/programs: ${given//$'\n'/ }" >&2; exit 1; }

# Chosen instants, as "start end" in seconds and nanoseconds, from which each program's samples
# are made, in its unit and to as many digits after the point as its line has: both sides of a
# borrowed second, equal nanoseconds a second apart, a count of nanoseconds that the shell would
# read as octal (080) and one that BusyBox's awk would (012345670), a difference whose
# nanoseconds awk's doubles lose when it takes the whole lines, and one that they keep to the
# microsecond where 2^30 seconds meet.
instants='1797841265.000000001 1797841266.472107058
1797841265.000000000 1797841266.012345670
1797841265.472107058 1797841267.080000000
1797841265.472107058 1797841266.472107058
1797841265.999999999 1797841266.000000000
1797841265.470718000 1797841266.000000000
1073741824.999999000 1073741825.000001000'
# Lines before the Epoch, as "start end difference", where a program's line read as one number
# need not be the instant (utc_parts rounds its seconds down and counts the nanoseconds
# forward): each row is for the programs whose line format takes both of its lines.
before_epoch='-1.500000000 0.250000000 0.750000000
-2.900000000 -1.100000000 0.200000000
-0.500000 0.250000 0.750000'
# The row of equal nanoseconds a second apart is the one that tells a borrow taken for fewer
# nanoseconds from one taken for as many (`c = n < 0` against `c = n <= 0`).
pair=false
while read -r start end; do
	[ "${start#*.}" != "${end#*.}" ] || ((${end%.*} != ${start%.*} + 1)) || pair=true
done <<<"$instants"
$pair || { echo "no chosen instants with equal nanoseconds a second apart" >&2; exit 1; }

# The work folder inside ROOT, readable there; paths below are ROOT's own.
case $root in
/) inside=() ;;
*) inside=(chroot "$root") ;;
esac
mkdir -p "$root/tmp"
work=$(mktemp -d "$root/tmp/utc_examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
work_in=/tmp/${work##*/}
mkdir "$work/real" "$work/stand" "$work/run"
for program in "$@"; do
	cp "$program" "$work/real/"
	cp "$(dirname "$0")/stand_in.sh" "$work/stand/$(basename "$program")"
done

# An example: its commands, and the output that its document shows (README only).
names=() scripts=() shown=()
add_example() { # name, script, shown output
	names+=("$1")
	scripts+=("$2")
	shown+=("$3")
}

# The README's console blocks: each run of "$ " lines, with the output lines after it. An
# example that names the tool it needs (readelf, of binutils) is left out.
readme_examples() {
	local line block=false commands='' output='' n=0
	flush() {
		if [ -n "$commands" ] && [[ $commands != readelf\ * ]]; then
			n=$((n + 1))
			add_example "README.md, console example $n" "$commands" "$output"
		fi
		commands='' output=''
	}
	while IFS= read -r line; do
		case $line in
		'```console') block=true ;;
		'```') $block && flush; block=false ;;
		*)
			$block || continue
			if [[ $line == '$ '* ]]; then
				[ -z "$output" ] || flush
				commands+=${line#\$ }$'\n'
			else
				output+=$line$'\n'
			fi
			;;
		esac
	done <"$source_dir/README.md"
}

# The literal blocks of a page's EXAMPLES, with the escapes that they use read as man does.
page_examples() { # page
	local page=$1 label line section=false block=false script='' n=0
	label=$(basename "$page")
	while IFS= read -r line; do
		case $line in
		'.Sh EXAMPLES') section=true ;;
		'.Sh '*) section=false ;;
		'.Bd -literal'*) $section && block=true ;;
		'.Ed')
			if $block; then
				n=$((n + 1))
				add_example "$label, example $n" "$script" ""
			fi
			block=false script=''
			;;
		*)
			$block || continue
			if [[ ${line//\\[e&-]/} == *\\* ]]; then
				echo "$page: an escape that this test does not read: $line" >&2
				exit 1
			fi
			line=${line//\\e/\\}
			line=${line//\\&/}
			script+=${line//\\-/-}$'\n'
			;;
		esac
	done <"$page"
	[ "$n" -gt 0 ] || { echo "$page: no example" >&2; exit 1; }
}

readme_examples
for name in $program_names; do
	page_examples "$source_dir/man/$name.1"
done
[ "${#names[@]}" -gt 0 ] || { echo "no example found" >&2; exit 1; }

# run SHELL BIN SCRIPT: the script in ROOT, in an empty folder, with BIN first on PATH and make a
# command that does nothing; its standard output in $out, any failure reported and counted.
failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}
run() {
	local shell=$1 bin=$2 script=$3 status=0 errors
	rm -rf "$work/run" && mkdir "$work/run"
	# shellcheck disable=SC2086 # a shell's command may be two words (busybox sh)
	out=$("${inside[@]}" /usr/bin/env -i PATH="$bin:/usr/bin:/bin" HOME=/ LC_ALL=C $shell -c \
		"cd $work_in/run || exit 1; make() { :; }
$script" 2>"$work/stderr") || status=$?
	errors=$(cat "$work/stderr")
	[ "$status" = 0 ] || { fail "$what: exit status $status${errors:+, with: $errors}"; return 1; }
	[ -z "$errors" ] || { fail "$what: wrote on standard error: $errors"; return 1; }
}

# The one program that an example calls.
example_program() { # script
	local name found=()
	for name in $program_names; do
		[[ $1 != *"$name"* ]] || found+=("$name")
	done
	[ "${#found[@]}" = 1 ] || return 1
	echo "${found[0]}"
}

# log_written FORMAT...: the example wrote to one file of its folder a line for each FORMAT, in
# turn, each a stamp of that FORMAT (an extended regular expression) and words after it.
log_written() {
	local files line n=0
	files=$(cd "$work/run" && find . -type f)
	if [ -z "$files" ] || [ "$(wc -l <<<"$files")" != 1 ]; then
		fail "$what: wrote files '${files//$'\n'/ }', not one log"
		return 0
	fi
	[ "$(wc -l <"$work/run/$files")" = "$#" ] ||
		fail "$what: wrote $(wc -l <"$work/run/$files") lines to $files, not $#"
	while IFS= read -r line; do
		n=$((n + 1))
		[[ $line =~ ^(${!n})\ [a-z][a-z\ ]*$ ]] || fail "$what: wrote '$line' to $files"
	done <"$work/run/$files"
}

samples() { # program, sample...
	local program=$1
	shift
	printf '%s\n' "$@" >"$work/stand/$program.samples"
}
samples_used() { # program
	[ ! -s "$work/stand/$1.samples" ] || fail "$what: left samples unread: $(cat "$work/stand/$1.samples")"
}

# Each program's facts from the list, and how many digits its line has after the point, as its
# own line shows, which must be of its format.
declare -A format unit scale places
for name in $program_names; do
	format[$name]=$(program_line "$name")
	unit[$name]=$(program_unit "$name")
	scale[$name]=$(program_scale "$name")
	line=$("${inside[@]}" /usr/bin/env -i "$work_in/real/$name") ||
		{ echo "$name fails" >&2; exit 1; }
	[[ $line =~ ${format[$name]} ]] || { echo "$name printed '$line'" >&2; exit 1; }
	format[$name]=${format[$name]#^(}
	format[$name]=${format[$name]%)\$}
	places[$name]=0
	fraction=${line##*.}
	[[ $line != *.* ]] || places[$name]=${#fraction}
	# The samples are made from nanoseconds.
	((${#scale[$name]} - 1 + places[$name] <= 9)) ||
		{ echo "$name prints a line finer than the clock's nanosecond: $line" >&2; exit 1; }
done

# decimal COUNT PLACES: the whole number COUNT with a point PLACES digits from its right, as the
# lines have it: no leading zero, and no point without digits after it.
decimal() {
	local digits=$1
	while [ "${#digits}" -le "$2" ]; do digits=0$digits; done
	printf '%s' "$((10#${digits:0:${#digits}-$2}))"
	[ "$2" = 0 ] || printf '.%s' "${digits:${#digits}-$2}"
	echo
}
# count PROGRAM INSTANT: the instant in the last digit of PROGRAM's line, rounded down.
count() {
	local digits=${2/./} cut=$((9 - (${#scale[$1]} - 1) - places[$1]))
	echo "${digits:0:${#digits}-cut}"
}
# chosen PROGRAM: its samples, as "start end difference": the chosen instants as its lines, each
# difference exact, and the lines before the Epoch that its format takes.
chosen() {
	local start end difference
	while read -r start end; do
		start=$(count "$1" "$start") end=$(count "$1" "$end")
		echo "$(decimal "$start" "${places[$1]}") $(decimal "$end" "${places[$1]}")" \
			"$(decimal $((10#$end - 10#$start)) "${places[$1]}")"
	done <<<"$instants"
	while read -r start end difference; do
		[[ ! $start =~ ^(${format[$1]})$ || ! $end =~ ^(${format[$1]})$ ]] ||
			echo "$start $end $difference"
	done <<<"$before_epoch"
}

# Each line before the Epoch is taken by some program of the list: a row that none takes tests
# nothing.
while IFS= read -r row; do
	taken=false
	for name in $program_names; do
		[[ $'\n'$(chosen "$name")$'\n' != *$'\n'"$row"$'\n'* ]] || taken=true
	done
	$taken || { echo "no program of src/programs takes the line before the Epoch '$row'" >&2; exit 1; }
done <<<"$before_epoch"

# within_a_second PROGRAM DIFFERENCE: DIFFERENCE, in PROGRAM's unit, is under a second either
# way, as a calendar clock may be stepped back between two reads: its whole part, which is
# rounded down (utc_parts) or toward zero (-0), from -1 s up to under 1 s; with no point, a
# whole unit that a second's tick may add, up to 1 s itself.
within_a_second() {
	local whole=${2%%.*} limit=${scale[$1]} n
	n=$((10#${whole#-}))
	[[ $whole != -* ]] || n=$((-n))
	[[ $2 != *.* ]] || limit=$((limit - 1))
	((n >= -scale[$1] && n <= limit))
}

for i in "${!names[@]}"; do
	script=${scripts[i]}
	if ! program=$(example_program "$script"); then
		fail "${names[i]}: does not call exactly one program of src/programs"
		continue
	fi
	line_format=${format[$program]}
	took="make took (${line_format}) ${unit[$program]}"
	cases=$(chosen "$program")
	timing=false
	[[ $script =~ (^|[^a-z_])make([^a-z_]|$) ]] && timing=true
	for shell in "${shells[@]}"; do
		what="${names[i]}, $shell"
		if $timing; then
			# The programs' own clock: a difference of their format and unit, under a second.
			if run "$shell" "$work_in/real" "$script"; then
				if ! [[ $out =~ ^${took}$ ]] || ! within_a_second "$program" "${BASH_REMATCH[1]}"; then
					fail "$what: printed '$out'"
				fi
			fi
			# Chosen samples: the exact difference.
			expected_shown=false
			while read -r start end difference; do
				samples "$program" "$start" "$end"
				if run "$shell" "$work_in/stand" "$script"; then
					[ "$out" = "make took $difference ${unit[$program]}" ] ||
						fail "$what: printed '$out' for $start to $end, not a difference of $difference"
					samples_used "$program"
				fi
				[ "${shown[i]}" != "make took $difference ${unit[$program]}"$'\n' ] || expected_shown=true
			done <<<"$cases"
			# What the README shows is what it prints for one of the samples.
			[ -z "${shown[i]}" ] || $expected_shown ||
				fail "$what: shows '${shown[i]%$'\n'}', which no chosen sample gives"
		elif [ -n "${shown[i]}" ]; then
			# An example that shows what it prints: a line of the program's format.
			[[ ${shown[i]%$'\n'} =~ ^($line_format)$ ]] || fail "$what: shows '${shown[i]%$'\n'}'"
			if run "$shell" "$work_in/real" "$script"; then
				[[ $out =~ ^($line_format)$ ]] || fail "$what: printed '$out'"
			fi
			samples "$program" "${shown[i]%$'\n'}"
			if run "$shell" "$work_in/stand" "$script"; then
				[ "$out" = "${shown[i]%$'\n'}" ] || fail "$what: printed '$out', not what it shows"
				samples_used "$program"
			fi
		else
			# An example that stamps a log line: nothing printed, one line appended.
			if run "$shell" "$work_in/real" "$script"; then
				[ -z "$out" ] || fail "$what: printed '$out'"
				log_written "$line_format"
			fi
			# Chosen samples, the example run twice: the log keeps the first stamp and gains the
			# second.
			read -r sample later _ <<<"$cases"
			samples "$program" "$sample" "$later"
			if run "$shell" "$work_in/stand" "$script
$script"; then
				[ -z "$out" ] || fail "$what: printed '$out'"
				log_written "${sample//./\\.}" "${later//./\\.}"
				samples_used "$program"
			fi
		fi
	done
done
[ "$failures" = 0 ] || { echo "examples: $failures failures" >&2; exit 1; }
echo "examples: ok (${#names[@]} examples, shells: ${shells[*]})"
