# SPDX-License-Identifier: MIT
# arm64 with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(UTC_GNU_TRIPLET aarch64-linux-gnu)
set(UTC_MULTIARCH aarch64-linux-gnu)
set(UTC_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
