#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package description, which apt shows, names exactly the programs of src/programs: each of
# them, and no other utc_ name.
# Usage: description_test.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/installed.sh"
# The Description field: its first line and the continuation lines after it.
description=$(awk '/^Description:/ { on = 1; print; next } on && /^[ \t]/ { print; next } { on = 0 }' \
	"$1/debian/control")
[ -n "$description" ] || { echo "debian/control has no Description" >&2; exit 1; }
named=$(grep -Eo '(^|[^A-Za-z0-9_])utc_[A-Za-z0-9_]+' <<<"$description" | sed 's/^[^u]//' |
	LC_ALL=C sort -u || true)
expected=$(LC_ALL=C sort -u <<<"$program_names")
if [ "$named" != "$expected" ]; then
	echo "the package description names other programs than src/programs:" >&2
	diff <(printf '%s\n' "$expected") <(printf '%s\n' "$named") >&2 || true
	exit 1
fi
echo "package description: ok (names ${expected//$'\n'/, })"
