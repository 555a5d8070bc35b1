#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release and CI scripts, run as root on a checkout that another user owns, still read it
# and clone its committed HEAD, where git's ownership check would stop them.
# Usage: checkout_owner_test.sh SOURCE_DIR   (exits 77, skipped, when not root)
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "skipped: needs root, to hand a checkout to another user"; exit 77; }
[ -e "$1/.git" ] || { echo "skipped: the source is not a git checkout"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# No hard links: they would change the source's objects under a test that reads them.
git clone -q --no-hardlinks "$1" "$tmp/checkout"
# The script as it stands in the source folder, committed or not, committed in the copy.
cp "$1/packaging/debian_root.sh" "$tmp/checkout/packaging/"
git -C "$tmp/checkout" -c user.name=test -c user.email=test@example.invalid \
	commit -q -a --allow-empty -m "the script under test"
chown -R nobody "$tmp/checkout"
# Not otherwise trusted: this run has no safe.directory of its own.
if git -C "$tmp/checkout" status >/dev/null 2>&1; then
	echo "skipped: this git does not check who owns a checkout (before 2.35.2)"
	exit 77
fi
# shellcheck source=../packaging/debian_root.sh
. "$tmp/checkout/packaging/debian_root.sh"
changes=$(repo_git status --porcelain --untracked-files=no)
[ -z "$changes" ] || { echo "a fresh clone has changes: $changes" >&2; exit 1; }
clone_head "$tmp/clone"
head=$(repo_git rev-parse HEAD)
[ "$(git -C "$tmp/clone" rev-parse HEAD)" = "$head" ] || { echo "the clone is not of HEAD" >&2; exit 1; }
echo "checkout owner: ok ($head)"
