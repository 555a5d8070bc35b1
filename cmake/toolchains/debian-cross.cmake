# SPDX-License-Identifier: MIT
# Cross-building with Debian's cross toolchains, included by each architecture's toolchain file
# after it has set the GNU triplet, the multiarch folder and the qemu-user program's name.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${UTC_GNU_TRIPLET}-g++)
# The target's libraries (GoogleTest, the C library) come from Debian's multiarch packages.
set(CMAKE_LIBRARY_ARCHITECTURE ${UTC_MULTIARCH})
# Without binfmt_misc the programs are started through qemu-user, which finds the target's
# loader and C library where the multiarch libc6 package puts them. Debian 12 names the
# static emulators qemu-*-static; Debian 13 also has them without the suffix.
find_program(UTC_QEMU NAMES ${UTC_QEMU_NAME}-static ${UTC_QEMU_NAME})
set(CMAKE_CROSSCOMPILING_EMULATOR ${UTC_QEMU})
