# SPDX-License-Identifier: MIT
# i386 with Debian's g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(UTC_GNU_TRIPLET i686-linux-gnu)
set(UTC_MULTIARCH i386-linux-gnu)
set(UTC_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
