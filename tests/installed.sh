# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Checks shared by the install and package tests, on a tree of installed files, and by the
# manual page test. Sourced; the caller sets -euo pipefail.
# Output is captured before it is matched: a reader that stops at the first match would let a
# pipeline pass on output it never read, or fail it when the writer dies of SIGPIPE.
. "$(dirname "${BASH_SOURCE[0]}")/readers.sh"

# The programs, from their one list, read here alone for every shell script: program_names,
# one a line in the list's order, and each one's line format and unit. Then what a plain install
# and a release tarball put under their prefix, and what the Debian package holds under /, each
# sorted.
utc_programs_list=$(dirname "${BASH_SOURCE[0]}")/../src/programs
program_names=
declare -A utc_program_format=() utc_program_unit=()
while read -r utc_name utc_source utc_format utc_unit utc_more; do
	case $utc_name in '' | '#'*) continue ;; esac
	if [ -z "$utc_unit" ] || [ -n "$utc_more" ]; then
		echo "src/programs: '$utc_name $utc_source $utc_format $utc_unit $utc_more' is not NAME SOURCE LINE UNIT" >&2
		exit 1
	fi
	case $utc_unit in
	seconds | milliseconds | microseconds | nanoseconds) ;;
	*) echo "src/programs: $utc_name counts '$utc_unit', no unit of the list's" >&2; exit 1 ;;
	esac
	utc_program_format[$utc_name]=$utc_format
	utc_program_unit[$utc_name]=$utc_unit
	program_names+=${program_names:+$'\n'}$utc_name
done <"$utc_programs_list"
unset utc_name utc_source utc_format utc_unit utc_more
[ -n "$program_names" ] || { echo "src/programs names no program" >&2; exit 1; }
# shellcheck disable=SC2034 # read by the scripts that source this file
installed_files=$( (echo share/doc/utc-clock/LICENSE
	for name in $program_names; do echo "bin/$name"; echo "share/man/man1/$name.1.gz"; done) |
	LC_ALL=C sort)
# shellcheck disable=SC2034 # read by the scripts that source this file
package_files=$( (printf '%s\n' usr/share/doc/utc-clock/changelog.Debian.gz \
	usr/share/doc/utc-clock/copyright usr/share/lintian/overrides/utc-clock
	for name in $program_names; do echo "usr/bin/$name"; echo "usr/share/man/man1/$name.1.gz"; done) |
	LC_ALL=C sort)

# under PREFIX LIST: each path of LIST under PREFIX.
under() {
	# shellcheck disable=SC2001 # a prefix on every line, which no expansion gives
	sed "s|^|$1/|" <<<"$2"
}

# expect_files WHAT ROOT EXPECTED: the regular files under ROOT are exactly EXPECTED, one path a
# line, sorted.
expect_files() {
	local actual
	actual=$(cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
	if [ "$actual" != "$3" ]; then
		printf '%s: files differ from what was expected:\n' "$1" >&2
		diff <(printf '%s\n' "$3") <(printf '%s\n' "$actual") >&2 || true
		exit 1
	fi
}

# iso_day DATE: DATE as YYYY-MM-DD; date reads an empty one as today, which is refused.
iso_day() {
	[[ $1 =~ [0-9] ]] && date -ud "$1" +%F
}

# The release's day of each changelog, read once: a check reads it for every page.
declare -A release_days=()
# expect_page WHAT NAME TEXT VERSION: TEXT is the manual page of NAME, whose footer names
# utc_clock VERSION and a date no later than the release's, the newest changelog entry.
expect_page() {
	local what=$1 name=$2 text=$3 version=$4 line found=false os=() dd=() day release words
	local changelog=${5:-$(dirname "${BASH_SOURCE[0]}")/../debian/changelog}
	# An empty version would otherwise match a page whose version is empty too.
	[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
		{ echo "$what: '$version' is no project version" >&2; exit 1; }
	while IFS= read -r line; do
		case $line in
		".Nm $name") found=true ;;
		.Os | ".Os "*) os+=("$line") ;;
		.Dd | ".Dd "*) dd+=("$line") ;;
		esac
	done <<<"$text"
	$found || { echo "$what: no '.Nm $name' line" >&2; exit 1; }
	[ "${#os[@]}" = 1 ] || { echo "$what: ${#os[@]} .Os lines, not one" >&2; exit 1; }
	[ "${os[0]}" = ".Os utc_clock $version" ] ||
		{ echo "$what: footer is '${os[0]}', not '.Os utc_clock $version'" >&2; exit 1; }
	[ "${#dd[@]}" = 1 ] || { echo "$what: ${#dd[@]} .Dd lines, not one" >&2; exit 1; }
	day=$(iso_day "${dd[0]#.Dd}") || { echo "$what: cannot read the date of ${dd[0]}" >&2; exit 1; }
	release=${release_days[$changelog]:-}
	if [ -z "$release" ]; then
		# The trailer's day, "Mon, 21 Dec 2026 09:00:00 +0000", in its own time zone.
		release=$(changelog_field "$changelog" Date) || exit 1
		read -ra words <<<"$release"
		release=$(iso_day "${words[*]:1:3}") || { echo "$what: cannot date the changelog" >&2; exit 1; }
		release_days[$changelog]=$release
	fi
	if ((${day//-/} > ${release//-/})); then
		echo "$what: dated $day, after the release of $release" >&2
		exit 1
	fi
}

# shared_control ARCH: the control fields that every package of ARCH has alike, as
# dpkg-gencontrol makes them from debian/control: those that the source stanza gives its
# package, and the package's own but those that each package's facts fill in; the description
# ends with ARCH's own sentence (its substitution variable) where it has one. Needs
# cmake/arch.sh.
shared_control() {
	local note control
	note=$(arch_fact "$1" PACKAGE_NOTE) || return 1
	control=$(awk '/^$/ { stanza++; next }
		/^[^ \t]/ { field = $1; sub(/:$/, "", field)
			if (stanza == 0) keep = field ~ /^(Section|Priority|Maintainer|Homepage)$/
			else keep = field !~ /^(Architecture|Pre-Depends|Depends)$/ }
		keep' "$(dirname "${BASH_SOURCE[0]}")/../debian/control") || return 1
	# shellcheck disable=SC2016 # the variable's name, not an expansion
	control=${control//'${utc:ArchNote}'/${note:+$'\n' $note}}
	echo "$control"
}

# program_line NAME: what the one line that program NAME prints looks like, from the list, as
# an extended regular expression of the whole line.
program_line() {
	[ -n "${utc_program_format[$1]:-}" ] ||
		{ echo "program_line: src/programs names no program $1" >&2; return 1; }
	echo "^(${utc_program_format[$1]})\$"
}

# program_unit NAME: the unit that the number of program NAME's line counts, from the list.
program_unit() {
	[ -n "${utc_program_unit[$1]:-}" ] ||
		{ echo "program_unit: src/programs names no program $1" >&2; return 1; }
	echo "${utc_program_unit[$1]}"
}

# program_scale NAME: how many of the units of program NAME's line make a second.
program_scale() {
	local unit
	unit=$(program_unit "$1") || return 1
	case $unit in
	seconds) echo 1 ;;
	milliseconds) echo 1000 ;;
	microseconds) echo 1000000 ;;
	nanoseconds) echo 1000000000 ;;
	esac
}

# line_seconds NAME LINE: the whole seconds of LINE, a line of program NAME's format: the number
# before its point, in the program's unit, made seconds (rounded toward zero).
line_seconds() {
	local scale whole digits
	scale=$(program_scale "$1") || return 1
	whole=${2%%.*}
	digits=${whole#-}
	[[ $digits =~ ^[0-9]+$ ]] || { echo "line_seconds: '$2' starts with no number" >&2; return 1; }
	digits=$((10#$digits / scale))
	[[ $whole != -* ]] || digits=$((-digits))
	echo "$digits"
}

# expect_working PREFIX VERSION EMULATOR...: the installed programs run and print their lines,
# and their manual pages are the right ones, of this version.
expect_working() {
	local prefix=$1 version=$2 name out line
	shift 2
	for name in $program_names; do
		out=$("$@" "$prefix/bin/$name")
		line=$(program_line "$name")
		[[ $out =~ $line ]] || { echo "$name printed '$out'" >&2; exit 1; }
		out=$(gzip -dc "$prefix/share/man/man1/$name.1.gz")
		expect_page "$name.1.gz" "$name" "$out" "$version"
	done
}

# glibc_floor PROGRAM...: the newest glibc version that the programs' version needs name, read
# with readelf -V, which also lists needs that no symbol carries (GLIBC_ABI_DT_RELR, 2.36).
glibc_floor() {
	local needs unknown
	needs=$(readelf -W -V "$@" | sed -n 's/^ *0x[0-9a-f]*: *Name: \(GLIBC_[^ ]*\) .*/\1/p' |
		sed 's/^GLIBC_ABI_DT_RELR$/GLIBC_2.36/') || return 1
	[ -n "$needs" ] || { echo "glibc_floor: $* need nothing of glibc" >&2; return 1; }
	unknown=$(grep -Evx 'GLIBC_[0-9]+(\.[0-9]+)+' <<<"$needs" || true)
	[ -z "$unknown" ] || { echo "glibc_floor: unknown version needs: ${unknown//$'\n'/ }" >&2; return 1; }
	sort -V <<<"${needs//GLIBC_/}" | tail -n 1
}

# expect_package DEB ARCH DIR: what every package must be: for ARCH, its files owned by root and
# exactly those of the list, unpacked into DIR, and depending on the glibc that its programs
# need, as dpkg-shlibdeps computes it. Sets package_needs to that glibc version.
expect_package() {
	local deb=$1 arch=$2 dir=$3 owners field
	field=$(dpkg-deb -f "$deb" Architecture)
	[ "$field" = "$arch" ] || { echo "$deb is for '$field', not $arch" >&2; exit 1; }
	owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | LC_ALL=C sort -u)
	[ "$owners" = root/root ] || { echo "$deb holds files not owned by root: $owners" >&2; exit 1; }
	dpkg-deb -x "$deb" "$dir"
	expect_files "$(basename "$deb")" "$dir" "$package_files"
	# shellcheck disable=SC2046 # one path a program
	package_needs=$(glibc_floor $(under "$dir/usr/bin" "$program_names"))
	field=$(dpkg-deb -f "$deb" Depends)
	[ "$field" = "libc6 (>= $package_needs)" ] ||
		{ echo "$deb depends on '$field', not on libc6 (>= $package_needs)" >&2; exit 1; }
	field=$(dpkg-deb -f "$deb" Pre-Depends)
	[ "$field" = "$(arch_fact "$arch" PACKAGE_PREDEPENDS)" ] ||
		{ echo "$deb pre-depends on '$field', not '$(arch_fact "$arch" PACKAGE_PREDEPENDS)'" >&2; exit 1; }
}
