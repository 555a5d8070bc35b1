#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The examples (tests/examples_test.sh) on fresh systems, with a release tarball's static
# programs on PATH: Debian 11, 12 and 13 roots of the required packages alone, from the mirror
# that this machine's apt sources name, in dash and bash; and a root of nothing but BusyBox (the
# static /bin/busybox of Debian's busybox-static, with its links), in BusyBox sh, where the
# README's tarball install and removal run too.
# Usage (as root, with .ci/deps chroot): examples_in_roots.sh TARBALL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/../packaging/debian_root.sh"
. "$here/installed.sh"
tarball=$1
[ -f "$tarball" ] || { echo "no tarball $tarball" >&2; exit 1; }
mirror=$(debian_mirror | head -n 1) || true
[ -n "$mirror" ] || { echo "no Debian mirror in the apt sources" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT
mkdir "$tmp/release"
tar -C "$tmp/release" -xzf "$tarball"
programs=()
for name in $program_names; do
	programs+=("$tmp/release/bin/$name")
done

for suite in bullseye bookworm trixie; do
	echo "=== Debian $suite, required packages alone"
	mmdebstrap --quiet --variant=required "$suite" "$tmp/$suite" "deb $mirror $suite main"
	bash "$here/examples_test.sh" "$here/.." "$tmp/$suite" /bin/dash,/bin/bash "${programs[@]}"
	rm -rf --one-file-system "${tmp:?}/$suite"
done

echo "=== BusyBox alone"
files=$(dpkg -L busybox-static) || { echo "no busybox-static (.ci/deps chroot)" >&2; exit 1; }
busybox=$(grep -x -m 1 -e /bin/busybox -e /usr/bin/busybox <<<"$files") ||
	{ echo "busybox-static holds no busybox" >&2; exit 1; }
mkdir -p "$tmp/busybox/bin" "$tmp/busybox/sbin" "$tmp/busybox/usr/bin" "$tmp/busybox/usr/sbin"
cp "$busybox" "$tmp/busybox/bin/busybox"
chroot "$tmp/busybox" /bin/busybox --install -s
bash "$here/examples_test.sh" "$here/.." "$tmp/busybox" "/bin/busybox sh" "${programs[@]}"
# The README's tarball install too, where there is no /usr/local yet.
bash "$here/tarball_install_test.sh" "$tarball" "$here/.." "$tmp/busybox"
echo "examples in roots: ok"
