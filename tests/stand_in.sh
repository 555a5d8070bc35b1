#!/bin/sh
# SPDX-License-Identifier: MIT
# A program of src/programs stood in for by the examples test: copied under the program's name,
# it prints the first line of NAME.samples beside it and drops that line, so that an example
# runs on samples of the test's choosing. With no sample left it fails, as an example that calls
# the program more often than the test expects must.
samples=${0%/*}/${0##*/}.samples
{ IFS= read -r line && rest=$(cat); } <"$samples" ||
	{ echo "stand-in: no sample left in $samples" >&2; exit 1; }
printf '%s\n' "$line"
if [ -n "$rest" ]; then printf '%s\n' "$rest"; fi >"$samples"
