#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the build's Debian package (package_build.sh made it in PACKAGE_DIR): its control
# fields and file list; unpacks it and runs it.
# Usage: package_test.sh BUILD_DIR PACKAGE_DIR ARCH VERSION [EMULATOR...]
set -euo pipefail
. "$(dirname "$0")/installed.sh"
. "$(dirname "$0")/../cmake/arch.sh"
build=$1
arch=$3
version=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

debs=("$2"/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
	echo "expected one package, got: ${debs[*]}" >&2
	exit 1
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
check() { # name, actual, extended regular expression
	if ! grep -Eqx -- "$3" <<<"$2"; then
		printf '%s is %q, which does not match %s\n' "$1" "$2" "$3" >&2
		exit 1
	fi
}
# The programs are for the architecture that the build is for.
for name in $program_names; do
	machine=$(readelf -h "$build/$name" | sed -n 's/^ *Machine: *//p')
	[ "$machine" = "$(arch_fact "$arch" ELF_MACHINE)" ] ||
		{ echo "$name is for $machine, not for $arch" >&2; exit 1; }
done
if [ "$(basename "$deb")" != "utc-clock_$(field Version)_$arch.deb" ]; then
	echo "the package is named $(basename "$deb")" >&2
	exit 1
fi
check Package "$(field Package)" 'utc-clock'
check Version "$(field Version)" "${version//./\\.}-[0-9]+"
check Section "$(field Section)" 'utils'
check Maintainer "$(field Maintainer)" '.+ <.+@.+>'
# The description of debian/control, with the architecture's own sentence.
control=$(shared_control "$arch")
description=$(sed -n '/^Description: /,$p' <<<"$control" | sed '1s/^Description: //')
[ -n "$description" ] || { echo "debian/control has no description" >&2; exit 1; }
if [ "$(field Description)" != "$description" ]; then
	echo "the description differs from debian/control's:" >&2
	diff <(echo "$description") <(field Description) >&2 || true
	exit 1
fi
# Its architecture, owners, files and Depends, computed from what the programs need.
expect_package "$deb" "$arch" "$tmp/root"
expect_working "$tmp/root/usr" "$version" "${@:5}"
cmp "$tmp/root/usr/share/doc/utc-clock/copyright" "$(dirname "$0")/../debian/copyright"
echo "package: ok ($(basename "$deb"))"
