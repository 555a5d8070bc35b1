#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files, built from the committed HEAD in a fresh Debian 11 root and checked:
# dist/utc-clock_VERSION_ARCH.deb, dist/utc-clock-UPSTREAM-linux-ARCH.tar.gz for amd64 and
# arm64, and dist/SHA256SUMS. Built against glibc 2.31, the programs import nothing newer than
# each target's first glibc (2.16 on amd64, 2.17 on arm64), so they run on any glibc since.
# Usage (as root, with mmdebstrap installed: .ci/deps chroot): bash packaging/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/debian_root.sh
if [ -n "$(repo_git status --porcelain --untracked-files=no)" ]; then
	echo "release: uncommitted changes are not in the release; it is built from HEAD" >&2
fi
changelog=$(mktemp)
trap 'rm -f "$changelog"' EXIT
repo_git show HEAD:packaging/changelog >"$changelog"
rm -rf dist.new
debian_root bullseye 'bash .ci/deps release && bash packaging/release_files.sh' "" dist.new
bash tests/release_test.sh dist.new "$changelog"
rm -rf dist
mv dist.new dist
echo "release: dist/ holds $(cd dist && echo *)"
