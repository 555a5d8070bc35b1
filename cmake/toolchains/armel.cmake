# SPDX-License-Identifier: MIT
# armel with Debian's g++-arm-linux-gnueabi.
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(UTC_GNU_TRIPLET arm-linux-gnueabi)
set(UTC_MULTIARCH arm-linux-gnueabi)
set(UTC_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
