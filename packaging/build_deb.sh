#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package of a build folder, made with Debian's own tools: the install components
# `programs` (stripped) and `debian` staged under /usr; Depends from dpkg-shlibdeps, for the
# build's architecture; the control file from packaging/control by dpkg-gencontrol, which also
# counts Installed-Size; md5sums in name order, as debhelper writes them; then dpkg-deb, with
# every entry owned by root and dated from the changelog's newest entry unless SOURCE_DATE_EPOCH
# is set. No fact of the package depends on the file system, umask, time zone or locale.
# Writes OUT/utc-clock_VERSION_ARCH.deb and prints its path.
# Needs: dpkg-dev. Usage: build_deb.sh BUILD_DIR OUT
set -euo pipefail
# The package's modes are its own, not the caller's.
umask 022
for tool in dpkg-shlibdeps dpkg-gencontrol dpkg-parsechangelog dpkg-deb; do
	command -v "$tool" >/dev/null || { echo "build_deb: needs $tool: apt-get install dpkg-dev" >&2; exit 1; }
done
export LC_ALL=C.UTF-8 TZ=UTC0
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
cache=$build/CMakeCache.txt
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
# The build's own source tree, whose packaging files and architecture's facts it follows.
source_dir=$(cache_value CMAKE_HOME_DIRECTORY)
arch=$(cache_value UTC_PACKAGE_ARCH)
if [ -z "$source_dir" ] || [ -z "$arch" ]; then
	echo "build_deb: $build is no build folder configured for a described architecture" >&2
	exit 1
fi
. "$source_dir/cmake/arch.sh"
. "$source_dir/tests/installed.sh"
changelog=$source_dir/packaging/changelog
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
	SOURCE_DATE_EPOCH=$(changelog_field "$changelog" Timestamp)
	export SOURCE_DATE_EPOCH
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Where debhelper would stage it, and dpkg-shlibdeps looks for it.
stage=$work/debian/utc-clock

for component in programs debian; do
	DESTDIR=$stage cmake --install "$build" --prefix /usr --component "$component" --strip >/dev/null
done
# Installed files keep their sources' times, which differ from one checkout to the next.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# dpkg-shlibdeps and dpkg-gencontrol read the host architecture from the environment.
export DEB_HOST_ARCH=$arch
# Without the target's multiarch libc6, dpkg-shlibdeps reads the cross compiler's C library,
# and the symbols file of Debian's libc6 for the target that /etc/dpkg/symbols then holds.
# That path is for dpkg-shlibdeps alone: the tools after it run this machine's programs.
shlibs_env=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
	multiarch=$(arch_fact "$arch" MULTIARCH)
	if [ ! -e "/lib/$multiarch/libc.so.6" ] && [ ! -e "/usr/lib/$multiarch/libc.so.6" ]; then
		shlibs_env=("LD_LIBRARY_PATH=/usr/$(arch_fact "$arch" TRIPLET)/lib")
	fi
fi
# In debhelper's order: DEBIAN/ first, where dpkg-shlibdeps finds the package's root, so that
# Installed-Size counts it too; md5sums last.
mkdir "$stage/DEBIAN"
control_source "$arch" >"$work/debian/control"
echo "misc:Pre-Depends=$(arch_fact "$arch" PACKAGE_PREDEPENDS)" >"$work/debian/substvars"
# shellcheck disable=SC2046 # one path a program
(cd "$work" && env "${shlibs_env[@]}" dpkg-shlibdeps -Tdebian/substvars \
	$(under debian/utc-clock/usr/bin "$program_names"))
(cd "$work" && dpkg-gencontrol -l"$changelog" -Tdebian/substvars -Pdebian/utc-clock)
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z |
	xargs -0r md5sum >DEBIAN/md5sums)

version=$(changelog_field "$changelog" Version)
deb=$out/utc-clock_${version}_$arch.deb
dpkg-deb --root-owner-group -Zgzip --build "$stage" "$deb" >/dev/null
echo "$deb"
