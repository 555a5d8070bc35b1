# SPDX-License-Identifier: MIT
# armhf with Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(UTC_GNU_TRIPLET arm-linux-gnueabihf)
set(UTC_MULTIARCH arm-linux-gnueabihf)
set(UTC_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
