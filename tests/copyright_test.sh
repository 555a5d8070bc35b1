#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package's copyright file says what LICENSE says: the same holder and the same text, in
# Debian's machine-readable format.
# Usage: copyright_test.sh SOURCE_DIR
set -euo pipefail
licence=$1/LICENSE
copyright=$1/packaging/copyright

holder=$(sed -n 's/^Copyright (c) //p' "$licence")
[ -n "$holder" ] || { echo "LICENSE names no copyright holder" >&2; exit 1; }
grep -qxF "Copyright: $holder" "$copyright" || { echo "copyright does not name '$holder'" >&2; exit 1; }
grep -qx 'License: Expat' "$copyright" || { echo "copyright names no Expat licence" >&2; exit 1; }

# The stand-alone licence paragraph, unfolded: one space less, and "." for an empty line.
text=$(awk 'stand_alone { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
	/^License: Expat$/ && seen++ { stand_alone = 1 }' "$copyright")
want=$(sed -n '/^Permission/,$p' "$licence")
if [ "$text" != "$want" ]; then
	diff <(printf '%s\n' "$want") <(printf '%s\n' "$text") >&2 || true
	echo "the licence text in copyright differs from LICENSE" >&2
	exit 1
fi
echo "copyright: ok"
