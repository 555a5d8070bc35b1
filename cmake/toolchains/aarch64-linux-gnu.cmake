# SPDX-License-Identifier: MIT
# arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu). Without binfmt_misc the built
# programs are started through qemu-user (qemu-user-static), which finds the target's C library
# under the cross toolchain's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
