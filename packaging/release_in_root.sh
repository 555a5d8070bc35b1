#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by packaging/release.sh inside a fresh Debian root, from the unpacked source tarball with
# its copy beside it as the package's orig tarball: builds into OUT the Debian package of each
# architecture whose release suite this root is (cmake/arch/), as Debian builds one: this
# machine's own with its source package, the others cross, with the target's multiarch C library
# and crossbuild-essential; each with `apt-get build-dep` and dpkg-buildpackage, without the
# suite (nocheck), which CI runs. With `static`, the static programs of every architecture too,
# linked against musl, as tarballs of files to unpack under a prefix.
# With --again, the same files are then built a second time, from a copy of the source at
# another path whose files are dated years before the release, with its temporary folder on
# another kind of file system, under another umask, in another time zone and locale, on one CPU
# where the first had more, and must be the same bytes.
# Needs: apt's sources of this Debian release (and .ci/deps release-static).
# Usage: release_in_root.sh [--again] OUT [static]
#        release_in_root.sh --built OUT [static]: the builds alone, what they need installed
set -euo pipefail
mode=
case ${1:-} in --again | --built) mode=$1 && shift ;; esac
out=$1
static=${2:-}
cd "$(dirname "$0")/.."
. cmake/arch.sh
. tests/readers.sh
# shellcheck source=/dev/null # the system's own file, read for its codename alone
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
native=$(dpkg --print-architecture)
export DEBIAN_FRONTEND=noninteractive
# nocheck as a build option too, which debhelper reads.
export DEB_BUILD_OPTIONS=nocheck
apt=(apt-get -y -q=2 --no-install-recommends)
archs=()
for arch in $(arch_names); do
	[ "$(arch_fact "$arch" RELEASE_SUITE)" != "$suite" ] || archs+=("$arch")
done
mkdir -p "$out"

if [ "$mode" != --built ]; then
	apt-get update -q=2
	for arch in "${archs[@]}"; do
		if [ "$arch" = "$native" ]; then
			"${apt[@]}" build-dep -Pnocheck ./
		else
			# Debian 11's apt installs no cross compiler for build-dep -a, and dh_shlibdeps needs
			# the target's own C library.
			dpkg --add-architecture "$arch"
			apt-get update -q=2
			"${apt[@]}" install "crossbuild-essential-$arch" "libc6-dev:$arch"
			"${apt[@]}" build-dep -a "$arch" -Pnocheck ./
		fi
	done
fi

for arch in "${archs[@]}"; do
	if [ "$arch" = "$native" ]; then
		dpkg-buildpackage -us -uc -Pnocheck
	else
		dpkg-buildpackage -a "$arch" -us -uc -b -Pnocheck
	fi
	# The package alone: its source package, build record and debug symbols stay here.
	cp ../utc-clock_*_"$arch".deb "$out/"
done

if [ "$static" = static ]; then
	version=$(changelog_field debian/changelog Version)
	# Every file is dated from the changelog's newest entry, so that two runs give the same bytes.
	SOURCE_DATE_EPOCH=$(changelog_field debian/changelog Timestamp)
	export SOURCE_DATE_EPOCH
	for arch in $(arch_names); do
		build=build/release-files/static-$arch
		cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DUTC_ARCH="$arch" \
			-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/musl.cmake"
		cmake --build "$build"
		stage=$build/stage
		# Linked without debug sections but with the symbol table, which shows what each call in
		# main goes to.
		DESTDIR=$stage cmake --install "$build" --prefix /
		# Files alone, no folders: unpacking then leaves the mode and owner of the prefix's own
		# folders as they are.
		(cd "$stage" && find bin share -type f | LC_ALL=C sort) >"$build/files"
		tar -C "$stage" --no-recursion --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
			--numeric-owner --mode=u+w,go-w,a+rX -cf - -T "$build/files" |
			gzip -9n >"$out/utc-clock-${version%-*}-linux-$arch.tar.gz"
	done
fi

[ "$mode" = --again ] || exit 0
# The second build, in the same root: a fresh root differs from this one in nothing that a
# build reads, since both come from the same mirror.
orig=$(cd .. && echo utc-clock_*.orig.tar.gz)
again="$(dirname "$PWD") again"
rm -rf "$again" && mkdir -p "$again/tmp"
cp "../$orig" "$again/"
tar -C "$again" -xzf "$again/$orig"
# Older than the changelog's date, which a build clamps later times to, not earlier ones.
find "$again" -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +
first_tmp=$(stat -f -c %T "${TMPDIR:-/tmp}")
# Another kind of memory file system than the first's, which may itself be one.
kind=tmpfs
[ "$first_tmp" != tmpfs ] || kind=ramfs
zone=NST+3:30
[ "${TZ:-}" != "$zone" ] || zone=UTC0
locale=C
[ "${LC_ALL:-}" != "$locale" ] || locale=C.UTF-8
mask=077
[ "$(umask)" != 0077 ] || mask=022
cpus=$(taskset -pc $$ | sed 's/.*: //')
cpu=${cpus%%[,-]*}
echo "release_in_root: again from $again, its files dated 2001, umask $mask where the first's is $(umask), TZ=$zone, LC_ALL=$locale, CPU $cpu of $cpus, TMPDIR on $kind where the first is on $first_tmp"
# In a mount namespace of its own (the root is already in a private one, whose propagation it
# keeps: a chroot's / is no mount point to change).
# shellcheck disable=SC2016 # expanded by the bash that unshare starts
unshare --mount --propagation unchanged -- bash -euc '
	mount -t "$1" utc_clock_again "$2/tmp"
	cd "$2/$(basename "$3")"
	umask "$9"
	TMPDIR=$2/tmp TZ=$4 LC_ALL=$5 exec taskset -c "$6" bash packaging/release_in_root.sh --built "$7" $8
' release_in_root "$kind" "$again" "$PWD" "$zone" "$locale" "$cpu" "$out.again" "$static" "$mask"
diff -r "$out" "$out.again"
rm -rf "$again" "$out.again"
echo "release_in_root: the same bytes again ($(cd "$out" && echo *))"
