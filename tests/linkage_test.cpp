// SPDX-License-Identifier: MIT
// The built programs, read as ELF files: hardening, and what they link and import.
#include "harness.hpp"

#include <algorithm>
#include <cstdio> // glibc's version, __GLIBC__ and __GLIBC_MINOR__
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using harness::Program;

namespace {

// What the architecture's programs link and import, from its facts. glibc's symbol versions
// start at the architecture's first glibc release; under a 64-bit time_t on a 32-bit target the
// C library's header renames the clock call.
struct Abi {
	const char *clock = nullptr;      // the clock call, with its version
	std::vector<std::string> needed;  // where the stack guard lives in the loader, it is named too
	std::vector<std::string> marks;   // control-flow marks on the compiled code, as readelf -n
	                                  // shows them
	std::vector<std::string> extra;   // imports beside those that every target has
};
// readelf lists a note's marks after its kind: "x86 feature: IBT, SHSTK".
std::vector<std::string> mark_patterns(const std::vector<std::string> &names)
{
	std::vector<std::string> patterns;
	patterns.reserve(names.size());
	for (const auto &name : names)
		patterns.push_back(std::string(UTC_ABI_MARK_NOTE) + R"(: .*\b)" + name + R"(\b)");
	return patterns;
}
const Abi abi{UTC_ABI_CLOCK, {UTC_ABI_NEEDED}, mark_patterns({UTC_ABI_MARKS}), {UTC_ABI_EXTRA}};

// printf as this build's compiler and C library fortify it: GCC through a builtin, clang only
// with glibc 2.40 or later, and then through the va_list variant. Debug builds are not fortified.
#if !UTC_OPTIMISED
constexpr const char *printf_name = "printf";
#elif defined(__clang__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 40))
constexpr const char *printf_name = "__vprintf_chk";
#elif defined(__clang__)
constexpr const char *printf_name = "printf";
#else
constexpr const char *printf_name = "__printf_chk";
#endif

// The helpers are marked as maybe unused: some serve the tests of one kind of program alone.

// Weak references of the C library's start-up files, which each target's files may or may not
// make; nothing of the programs' own.
[[maybe_unused]] bool start_up_reference(const std::string &name)
{
	return name == "__gmon_start__" || name == "_ITM_deregisterTMCloneTable" ||
		name == "_ITM_registerTMCloneTable";
}

// Everything that either program takes from outside, without symbol versions: the start-up,
// the stack protector, the clock and the streams (fputs of a constant string becomes fwrite).
// Anything else, such as a call that reads the environment, the locale or the time zone, fails.
[[maybe_unused]] std::vector<std::string> expected_imports()
{
	std::vector<std::string> names{"__cxa_finalize", "__libc_start_main", "__stack_chk_fail",
		std::string(abi.clock).substr(0, std::string(abi.clock).find('@')), printf_name, "fclose",
		"ferror", "fwrite", "stderr", "stdout"};
	names.insert(names.end(), abi.extra.begin(), abi.extra.end());
	std::sort(names.begin(), names.end());
	return names;
}

std::string readelf(const char *flags, const char *path)
{
	const auto r = harness::run_tool({READELF_PATH, "-W", flags, path}, {"LC_ALL=C"});
	if (r.status != 0)
		ADD_FAILURE() << "readelf " << flags << " failed: " << r.err;
	return r.out;
}

std::vector<std::string> matches(const std::string &text, const std::regex &pattern)
{
	std::vector<std::string> found;
	for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
		found.push_back((*it)[1].str());
	return found;
}

[[maybe_unused]] std::vector<std::string> sorted(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end());
	return names;
}

// The control-flow marks that readelf -n lists after their note's kind, sorted; none where the
// architecture has no such kind.
[[maybe_unused]] std::vector<std::string> carried_marks(const std::string &notes)
{
	std::vector<std::string> carried;
	if (*UTC_ABI_MARK_NOTE == '\0')
		return carried;
	const std::regex line(std::string(R"((?:^|\s))") + UTC_ABI_MARK_NOTE + R"(: ([^\n]*))");
	for (const auto &list : matches(notes, line)) {
		for (const auto &mark : matches(list, std::regex(R"(([A-Z0-9_-]+))")))
			carried.push_back(mark);
	}
	return sorted(carried);
}

class Linkage : public ::testing::TestWithParam<Program> {
protected:
	const char *path() const { return GetParam().path; }
	bool linked_static() const { return GetParam().linked_static; }
};

TEST_P(Linkage, IsAPositionIndependentExecutableBoundAtStart)
{
	const auto header = readelf("-h", path());
	// Older readelf calls every DYN file a shared object; the PIE flag below tells them apart.
	EXPECT_TRUE(std::regex_search(header, std::regex(R"(Type:\s+DYN \()"))) << header;

	const auto dynamic = readelf("-d", path());
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\)\s+Flags:.*\bPIE\b)"))) << dynamic;
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\)\s+Flags:.*\bNOW\b)"))) << dynamic;
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS\)\s+BIND_NOW)"))) << dynamic;
}

TEST_P(Linkage, HasReadOnlyRelocationsAndANonExecutableStack)
{
	const auto segments = readelf("-l", path());
	// A static program carries the RELRO segment too, though musl's start-up never makes it
	// read-only.
	EXPECT_TRUE(std::regex_search(segments, std::regex(R"(\n\s*GNU_RELRO\s)"))) << segments;
	std::smatch stack;
	ASSERT_TRUE(std::regex_search(segments, stack, std::regex(R"(\n\s*GNU_STACK(?:\s+\S+){5}\s+(R?W?E?)\s)")))
		<< segments;
	EXPECT_EQ(stack[1].str(), "RW");
	// No segment both writable and executable.
	for (const auto &flags : matches(segments, std::regex(R"(\n\s*LOAD(?:\s+\S+){5}\s+(R?W?E?)\s)")))
		EXPECT_FALSE(flags.find('W') != std::string::npos && flags.find('E') != std::string::npos)
			<< segments;
}

// The compiler's flags are those of the build's own objects, not of programs from outside.
#if UTC_OWN_OBJECTS && UTC_ARCH_HAS_MARKS
TEST_P(Linkage, CodeIsBuiltWithControlFlowProtection)
{
	// Read off the object: the linker keeps the marks only when every input has them, and the
	// C library's start files on some distributions are built without them. Exactly the facts'
	// marks, so that a mark left out of them fails here.
	const auto notes = readelf("-n", GetParam().object);
	EXPECT_EQ(carried_marks(notes), sorted({UTC_ABI_MARKS})) << notes;
}
#endif

// The executable itself: the linker keeps a mark only when every input has it, so a program
// carries each mark that all the start files carry (its own code has them all), and no other.
#if !UTC_TESTED_STATIC && UTC_ARCH_HAS_MARKS
TEST_P(Linkage, CarriesTheControlFlowMarksThatAllItsStartFilesCarry)
{
	const std::vector<std::string> start_files = {UTC_START_FILES};
	const auto notes = readelf("-n", path());
	for (const auto &mark : abi.marks) {
		const std::regex pattern(mark);
		std::string unmarked;
		for (const auto &file : start_files) {
			if (!std::regex_search(readelf("-n", file.c_str()), pattern))
				unmarked += " " + file;
		}
		EXPECT_EQ(std::regex_search(notes, pattern), unmarked.empty())
			<< mark << "; start files without it:" << (unmarked.empty() ? " none" : unmarked)
			<< "\n" << notes;
	}
}
#endif

// musl's own assembly (memcpy, memset, the thread pointer) carries no marks, and every static
// program takes it in: a static program carries exactly the marks that its facts name.
#if UTC_TESTED_STATIC
TEST_P(Linkage, StaticProgramCarriesExactlyTheMarksThatMuslAllows)
{
	const auto notes = readelf("-n", path());
	EXPECT_EQ(carried_marks(notes), sorted({UTC_ABI_STATIC_MARKS})) << notes;
}
#endif

// ARM's float ABI, in the header's flags, and processor architecture, in the build attributes,
// exactly as the facts name them, and neither elsewhere: the ELF machine is "ARM" for armel and
// armhf alike, and an armhf program dies of SIGILL on the ARMv6 boards that armel serves.
TEST_P(Linkage, HasTheFloatAbiAndProcessorArchitectureOfItsArchitecture)
{
	const auto none_or = [](const char *fact) {
		return *fact == '\0' ? std::vector<std::string>{} : std::vector<std::string>{fact};
	};
	const auto header = readelf("-h", path());
	std::smatch flags;
	ASSERT_TRUE(std::regex_search(header, flags, std::regex(R"(\n\s*Flags:\s*([^\n]*))"))) << header;
	EXPECT_EQ(matches(flags[1].str(), std::regex(R"(((?:soft|hard)-float ABI))")),
		none_or(UTC_ABI_ARM_FLOAT_ABI)) << header;
	const auto attributes = readelf("-A", path());
	EXPECT_EQ(matches(attributes, std::regex(R"(\n\s*Tag_CPU_arch: ([^\n]*))")),
		none_or(UTC_ABI_ARM_CPU_ARCH)) << attributes;
}

TEST_P(Linkage, NeedsOnlyTheCLibrary)
{
	const auto dynamic = readelf("-d", path());
	const auto needed = matches(dynamic, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
	// A static program needs nothing at all.
	EXPECT_EQ(needed, linked_static() ? std::vector<std::string>{} : abi.needed) << dynamic;
}

// The dynamic symbols that come from outside: undefined ones, and those that the C library
// defines but a copy relocation places in the program (stdout and stderr on amd64).
[[maybe_unused]] std::vector<std::string> imports(const std::string &symbols, std::vector<std::string> &versioned)
{
	std::vector<std::string> names;
	std::istringstream lines(symbols);
	for (std::string line; std::getline(lines, line);) {
		// "Num: Value Size Type Bind Vis Ndx Name", where the name may be followed by "(N)",
		// the index of its version.
		std::istringstream fields(line);
		std::vector<std::string> words;
		for (std::string word; fields >> word;)
			words.push_back(word);
		if (words.size() < 8 || words[0].back() != ':' || words[3] == "SECTION")
			continue;
		if (words.back().front() == '(')
			words.pop_back();
		const std::string name = words.back();
		if (line.find(" UND ") == std::string::npos && name.find('@') == std::string::npos)
			continue; // defined by the program itself
		if (words[4] == "WEAK" && start_up_reference(name))
			continue;
		versioned.push_back(name);
		names.push_back(name.substr(0, name.find('@')));
	}
	std::sort(names.begin(), names.end());
	return names;
}

#if !UTC_TESTED_STATIC
TEST_P(Linkage, ImportsExactlyTheClockTheStreamsAndTheStartUp)
{
	const auto symbols = readelf("--dyn-syms", path());
	std::vector<std::string> versioned;
	EXPECT_EQ(imports(symbols, versioned), expected_imports()) << symbols;
	EXPECT_NE(std::find(versioned.begin(), versioned.end(), abi.clock), versioned.end())
		<< "the clock is not " << abi.clock << "\n" << symbols;
}
#endif

#if UTC_TESTED_STATIC
// The calls of a static program's main, by the names of their targets, read from its symbol
// table: musl names some by aliases that differ in their leading underscores, so those are
// dropped.
std::vector<std::string> calls_of_main(const char *path)
{
	const auto r = harness::run_tool({OBJDUMP_PATH, "-d", "--no-show-raw-insn",
		"--disassemble=main", path}, {"LC_ALL=C"});
	if (r.status != 0)
		ADD_FAILURE() << "objdump failed: " << r.err;
	std::vector<std::string> names;
	const std::regex target(R"(<_*([A-Za-z][A-Za-z0-9_]*)(@plt)?(\+0x[0-9a-f]+)?>)");
	for (std::sregex_iterator it(r.out.begin(), r.out.end(), target), end; it != end; ++it) {
		const std::string name = (*it)[1].str();
		if (name != "main" && std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// The stack protector's failure, printf (musl fortifies nothing) and the clock call, with a
// 64-bit time_t on 32-bit targets; then the streams' calls.
TEST_P(Linkage, StaticMainCallsTheClockTheStreamsAndTheStackProtector)
{
	const auto calls = calls_of_main(path());
	std::string clock = UTC_ABI_STATIC_CLOCK;
	clock.erase(0, clock.find_first_not_of('_'));
	for (const std::string &call : {clock, std::string("printf"), std::string("ferror"),
		std::string("fclose"), std::string("fwrite")})
		EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
	const bool protector = std::any_of(calls.begin(), calls.end(), [](const std::string &name) {
		return name == "stack_chk_fail" || name == "stack_chk_fail_local";
	});
	EXPECT_TRUE(protector) << "no call of __stack_chk_fail";
}
#endif

// The note .note.package, as readelf -x dumps it in every binutils release: lines of an address,
// up to four groups of hex digits and their text.
std::string section_bytes(const std::string &dump)
{
	std::string bytes;
	const std::regex line(R"(\n\s+0x[0-9a-f]+ ((?:[0-9a-f]+ )+))");
	for (const auto &groups : matches(dump, line)) {
		for (const auto &group : matches(groups, std::regex(R"(([0-9a-f]+) )"))) {
			for (std::size_t i = 0; i + 1 < group.size(); i += 2)
				bytes.push_back(static_cast<char>(std::stoi(group.substr(i, 2), nullptr, 16)));
		}
	}
	return bytes;
}

// Owner "FDO", type 0xcafe1a7e in the file's byte order, and the package's JSON, alone in a
// read-only note section: a static program from the tarball names the release, the package's
// programs the package as dpkg does.
TEST_P(Linkage, NamesItsPackageInANote)
{
	const std::string json = std::string(linked_static() ? "{" : "{\"type\":\"deb\",") +
		"\"name\":\"utc-clock\",\"version\":\"" + UTC_PACKAGE_VERSION +
		(linked_static() ? "" : "-" UTC_PACKAGE_REVISION) + "\",\"architecture\":\"" +
		UTC_PACKAGE_ARCH + "\"}";
	const auto sections = readelf("-S", path());
	EXPECT_TRUE(std::regex_search(sections, std::regex(R"(\.note\.package\s+NOTE\s+(\S+\s+){4}A\s)")))
		<< sections;
	const auto header = readelf("-h", path());
	const bool big_endian = header.find("big endian") != std::string::npos;
	const std::string bytes = section_bytes(readelf("-x.note.package", path()));
	ASSERT_GE(bytes.size(), 16U) << "no .note.package";
	auto word = [&](std::size_t at) {
		unsigned long value = 0;
		for (std::size_t i = 0; i < 4; ++i) {
			const auto byte = static_cast<unsigned char>(bytes[at + (big_endian ? i : 3 - i)]);
			value = value << 8 | byte;
		}
		return value;
	};
	EXPECT_EQ(word(0), 4U);
	EXPECT_EQ(word(4), json.size() + 1);
	EXPECT_EQ(word(8), 0xcafe1a7eU);
	EXPECT_EQ(bytes.substr(12, 4), std::string("FDO\0", 4));
	// The description, its terminating zero and zeros to four bytes; no other note after it.
	const std::size_t end = (16 + json.size() + 1 + 3) / 4 * 4;
	EXPECT_EQ(bytes.size(), end);
	EXPECT_EQ(bytes.substr(16), json + std::string(end - 16 - json.size(), '\0'));
}

#if UTC_TESTED_STATIC
// musl's start files bring debug sections, which the link drops; the symbol table stays, for
// the calls of main above. (The package's programs are stripped whole.)
TEST_P(Linkage, StaticProgramHasNoDebugSectionsButItsSymbolTable)
{
	const auto sections = readelf("-S", path());
	const auto names = matches(sections, std::regex(R"(\]\s+(\S+)\s)"));
	EXPECT_EQ(std::count(names.begin(), names.end(), ".symtab"), 1) << sections;
	EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string &name) {
		return name.rfind(".debug", 0) == 0;
	})) << sections;
}

// Symbol table and all: a static program carries only what musl's start-up, stdio and clock take.
TEST_P(Linkage, StaticProgramIsAtMost160KiB)
{
	struct stat file {};
	ASSERT_EQ(::stat(path(), &file), 0) << path();
	EXPECT_LE(file.st_size, 160 * 1024);
}
#endif

INSTANTIATE_TEST_SUITE_P(Programs, Linkage, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());

} // namespace
