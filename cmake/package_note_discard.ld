/* SPDX-License-Identifier: MIT */
/* The programs carry their own package note alone: Debian 13's cross C libraries put one of
   their own, cross-toolchain-base's, into the start files, which the linker would place first. */
SECTIONS
{
	/DISCARD/ : { *crt1.o(.note.package) }
}
INSERT AFTER .note.gnu.build-id;
