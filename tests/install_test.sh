#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install honours --prefix and DESTDIR, and installs the programs, their pages and the
# copyright and changelog only.
# Usage: install_test.sh BUILD_DIR [EMULATOR...]
set -euo pipefail
build=$1
emulator=("${@:2}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/utc >/dev/null

expected='opt/utc/bin/utc_parts
opt/utc/bin/utc_seconds
opt/utc/share/doc/utc-clock/changelog.Debian.gz
opt/utc/share/doc/utc-clock/copyright
opt/utc/share/lintian/overrides/utc-clock
opt/utc/share/man/man1/utc_parts.1.gz
opt/utc/share/man/man1/utc_seconds.1.gz'
actual=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
	printf 'installed files differ:\n%s\n' "$actual" >&2
	exit 1
fi

"${emulator[@]}" "$tmp/root/opt/utc/bin/utc_parts" | grep -Eqx '[0-9]+\.[0-9]{9}'
"${emulator[@]}" "$tmp/root/opt/utc/bin/utc_seconds" | grep -Eqx '[0-9]+\.[0-9]{6}'
for page in utc_parts utc_seconds; do
	gzip -dc "$tmp/root/opt/utc/share/man/man1/$page.1.gz" | grep -q "^\.Nm $page\$"
done
grep -qx 'License: Expat' "$tmp/root/opt/utc/share/doc/utc-clock/copyright"
echo "install: ok"
