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

# utc_package_note(TARGET JSON OPTIONS): makes TARGET, an object library built with the
# interface library OPTIONS, that gives the programs that link it an ELF note .note.package of
# JSON, as systemd's coredump tools read it. A compiled object, so that the words are in the
# target's byte order and the section is read-only with any binutils; a linker script's data
# section is writable before binutils 2.38, which cost the programs their RELRO segment.
function(utc_package_note target json options)
	string(LENGTH "${json}" length)
	math(EXPR desc_size "${length} + 1")
	math(EXPR desc_room "(${desc_size} + 3) / 4 * 4")
	string(REPLACE "\\" "\\\\" literal "${json}")
	string(REPLACE "\"" "\\\"" literal "${literal}")
	set(source ${PROJECT_BINARY_DIR}/package_note.cpp)
	file(WRITE ${source}.new "// Made by cmake/package_note.cmake: ${PROJECT_NAME}'s package note, which no code reads.
namespace {
struct package_note_layout {
	unsigned int name_size, description_size, type;
	char name[4];
	char description[${desc_room}];
};
__attribute__((section(\".note.package\"), aligned(4), used))
const package_note_layout package_note = {4, ${desc_size}, 0xcafe1a7eU, \"FDO\",
	\"${literal}\"};
} // namespace
")
	# Rewritten only when it changes, so that the programs are rebuilt only then.
	configure_file(${source}.new ${source} COPYONLY)
	add_library(${target} OBJECT ${source})
	target_link_libraries(${target} PRIVATE ${options})
	# Joined, as one option: CMake folds a repeated -T into one.
	set(discard ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package_note_discard.ld)
	target_link_options(${target} INTERFACE "-T${discard}")
	set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${discard})
endfunction()
