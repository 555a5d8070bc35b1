#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's own tools on the Debian package, as CI runs them (.ci/plan.sh). Each mode prints its
# last line only when its tool passed.
#   lintian SOURCE all|older  lintian on the .changes of a source and binary build (nocheck):
#                       the source package and the binaries. Debian 13's lintian (all) must give
#                       no tag at all; an older one (older) no error or warning.
#   autopkgtest SOURCE RECORD  debian/tests, by autopkgtest's own runner, in this root (null),
#                       against the native package of DIST, or with HEAD a binary build
#                       (nocheck); the suite's CTest record is left in RECORD/Testing
#   reprotest SOURCE    a binary build (nocheck), then another under every variation that
#                       reprotest has: they must give the same packages
#   piuparts DIST SUITE...  install, remove and purge of DIST's native package in a fresh root of
#                       each SUITE, from the mirror that this machine's apt sources name
# SOURCE is a release folder DIST, whose source tarball is unpacked beside itself as the orig
# tarball, as Debian builds it; or HEAD, for one made from this checkout's commit as
# packaging/release.sh makes it.
# Usage (as root): debian_tools_test.sh MODE ARG...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/readers.sh"
. "$here/../packaging/debian_root.sh"
mode=${1:-}
shift || true
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT
version=$(changelog_field "$here/../debian/changelog" Version)
upstream=${version%-*}
src=$tmp/src
tree=$src/utc-clock-$upstream
arch=$(dpkg --print-architecture)
deb=utc-clock_${version}_$arch.deb

unpacked() { # dist or HEAD: the orig tarball in $src, unpacked beside it as $tree
	local orig=$src/utc-clock_$upstream.orig.tar.gz
	mkdir -p "$src"
	if [ "$1" = HEAD ]; then
		repo_git archive --format=tar --prefix="utc-clock-$upstream/" HEAD | gzip -9n >"$orig"
	else
		cp "$1/utc-clock-$upstream.tar.gz" "$orig"
	fi
	tar -C "$src" -xzf "$orig"
	[ -f "$tree/debian/control" ] || { echo "no utc-clock-$upstream/debian/control in $1" >&2; exit 1; }
}
built() { # dpkg-buildpackage option...: a build without the suite, its log shown when it fails
	if ! (cd "$tree" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -Pnocheck "$@") \
		>"$tmp/build.log" 2>&1; then
		cat "$tmp/build.log" >&2
		exit 1
	fi
}

case $mode in
lintian)
	[ "$#" = 2 ] || { echo "usage: $0 lintian DIST|HEAD all|older" >&2; exit 2; }
	unpacked "$1"
	built
	changes=$src/utc-clock_${version}_$arch.changes
	case $2 in
	all) fail_on=error,warning,info,pedantic,experimental suppressed=() ;;
	# Their lintian predates the Standards-Version that the package follows, which Debian 13's
	# knows: an override of it would be unused there, and Debian 13's lintian says so.
	older) fail_on=error,warning suppressed=(--suppress-tags newer-standards-version) ;;
	*) echo "lintian: all or older, not $2" >&2; exit 2 ;;
	esac
	lintian --pedantic -I -E --fail-on "$fail_on" "${suppressed[@]}" "$changes"
	echo "lintian: ok ($(basename "$changes"): $(sed -n 's/^Binary: //p' "$changes") and the source, failing on $fail_on)"
	;;
autopkgtest)
	[ "$#" = 2 ] || { echo "usage: $0 autopkgtest DIST|HEAD RECORD" >&2; exit 2; }
	unpacked "$1"
	package=$1/$deb
	if [ "$1" = HEAD ]; then
		built -b
		package=$src/$deb
	fi
	# 0 alone: every test ran and passed (2 is a skip, 8 no test at all).
	status=0
	autopkgtest --no-built-binaries --output-dir "$tmp/out" "$package" "$tree" -- null || status=$?
	mkdir -p "$2"
	cp -r "$tmp/out/artifacts/Testing" "$2/" || true
	[ "$status" = 0 ]
	grep -x 'installed-programs *PASS' "$tmp/out/summary"
	# shellcheck source=/dev/null # the system's own file, read for its name alone
	echo "autopkgtest: ok ($deb, in $(. /etc/os-release && echo "$PRETTY_NAME"))"
	;;
reprotest)
	[ "$#" = 1 ] || { echo "usage: $0 reprotest DIST|HEAD" >&2; exit 2; }
	unpacked "$1"
	# disorderfs's fusermount reads the mount table from /etc/mtab, which a minimal root lacks
	# (reprotest's own Debian testbeds link it so).
	[ -e /etc/mtab ] || ln -s ../proc/self/mounts /etc/mtab
	# Every variation works here, none is left out; the user variation builds as nobody, which
	# needs the host name variation to use sudo. The source root is the folder of the orig
	# tarball, so that the build writes its files beside the source, as it does, as that user.
	(cd "$src" && DEB_BUILD_OPTIONS=nocheck reprotest --variations=+all \
		--vary=user_group.available+=nobody:nogroup,domain_host.use_sudo=1 \
		--store-dir "$tmp/store" -s . \
		"cd utc-clock-$upstream && dpkg-buildpackage -us -uc -b -Pnocheck" '*.deb' -- null)
	# Its sums of the packages that were the same, written only then.
	grep " \./$deb\$" "$tmp/store/SHA256SUMS"
	echo "reprotest: ok ($deb and its -dbgsym package, the same under every variation)"
	;;
piuparts)
	[ "$#" -ge 2 ] || { echo "usage: $0 piuparts DIST SUITE..." >&2; exit 2; }
	package=$(cd "$1" && pwd -P)/$deb
	mirror=$(debian_mirror | head -n 1) || true
	[ -n "$mirror" ] || { echo "piuparts: no Debian mirror in the apt sources" >&2; exit 1; }
	# Debian 13's debconf leaves its folder of temporary files behind, whatever the package:
	# piuparts 1.1.7 does not know it, as its later versions do.
	for suite in "${@:2}"; do
		piuparts --distribution="$suite" --mirror="$mirror" --tmpdir="$tmp" \
			--ignore=/var/cache/debconf/tmp.ci/ "$package"
	done
	echo "piuparts: ok ($deb, in ${*:2})"
	;;
*)
	echo "usage: $0 lintian|autopkgtest|reprotest|piuparts ARG..." >&2
	exit 2
	;;
esac
