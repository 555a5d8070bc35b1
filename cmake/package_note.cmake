# SPDX-License-Identifier: MIT
# utc_package_note_json(VAR STATIC ARCH): the note of a program of ARCH, from the Debian package
# (dpkg's version, with the package's revision) or, with STATIC true, from the release tarball.
function(utc_package_note_json var static arch)
	if(static)
		set(json "{\"name\":\"utc-clock\",\"version\":\"${PROJECT_VERSION}\"")
	else()
		set(json "{\"type\":\"deb\",\"name\":\"utc-clock\",\"version\":\"${PROJECT_VERSION}-${UTC_PACKAGE_REVISION}\"")
	endif()
	if(arch)
		string(APPEND json ",\"architecture\":\"${arch}\"")
	endif()
	set(${var} "${json}}" PARENT_SCOPE)
endfunction()

# utc_package_note(TARGET JSON): links into the programs of TARGET (an interface library) an
# ELF note .note.package holding JSON, in the format that systemd's coredump tools read
# (owner "FDO", type 0xcafe1a7e). Through a linker script that adds the section after the
# build-id note: any GNU ld takes it, where --package-metadata needs binutils 2.39 (Debian 11
# has 2.35). LONG() writes in the target's byte order.
function(utc_package_note target json)
	string(LENGTH "${json}" length)
	math(EXPR desc_size "${length} + 1")
	string(HEX "${json}" hex)
	string(REGEX REPLACE "(..)" "BYTE(0x\\1) " bytes "${hex}")
	# The description's terminating zero, and zeros up to the next four bytes.
	math(EXPR padding "(4 - ${desc_size} % 4) % 4 + 1")
	string(REPEAT "BYTE(0x00) " ${padding} zeros)
	set(script ${PROJECT_BINARY_DIR}/package_note.ld)
	file(WRITE ${script}.new "/* ${json} */
SECTIONS
{
	.note.package : ALIGN(4)
	{
		LONG(4) LONG(${desc_size}) LONG(0xcafe1a7e)
		BYTE(0x46) BYTE(0x44) BYTE(0x4f) BYTE(0x00)
		${bytes}
		${zeros}
	}
}
INSERT AFTER .note.gnu.build-id;
")
	# Rewritten only when it changes, so that the programs are relinked only then.
	configure_file(${script}.new ${script} COPYONLY)
	# Joined, so that no comma or space of the build folder can split it.
	target_link_options(${target} INTERFACE "-T${script}")
	set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${script})
endfunction()
