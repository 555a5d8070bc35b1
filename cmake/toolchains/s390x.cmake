# SPDX-License-Identifier: MIT
# s390x with Debian's g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(UTC_GNU_TRIPLET s390x-linux-gnu)
set(UTC_MULTIARCH s390x-linux-gnu)
set(UTC_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
