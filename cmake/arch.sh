# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The architectures' facts (cmake/arch/, described in cmake/arch.cmake) for shell scripts.
# Sourced by bash.
#   arch_names          every architecture described, one a line
#   arch_fact ARCH NAME the value of UTC_ARCH_NAME for ARCH (lists space-separated); fails when
#                       ARCH or NAME is not described
utc_arch_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/arch" && pwd)

arch_names() {
	local file
	for file in "$utc_arch_dir"/*.cmake; do
		file=${file##*/}
		echo "${file%.cmake}"
	done
}

arch_fact() {
	local file=$utc_arch_dir/$1.cmake line
	[ -f "$file" ] || { echo "arch_fact: no architecture '$1'" >&2; return 1; }
	line=$(grep -m 1 "^set(UTC_ARCH_$2[ )]" "$file") ||
		{ echo "arch_fact: $1 has no $2" >&2; return 1; }
	line=${line#"set(UTC_ARCH_$2"}
	line=${line%)}
	line=${line# }
	line=${line#\"}
	echo "${line%\"}"
}
