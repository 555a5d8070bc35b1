// SPDX-License-Identifier: MIT
// The built programs, read as ELF files: hardening, and what they link and import.
#include "harness.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using harness::Program;

namespace {

// What each architecture's programs import and carry; glibc's symbol versions start at the
// architecture's first glibc release.
struct Abi {
	const char *clock;
	const char *stack_protector;
	const char *fortified_printf;
	std::vector<std::string> needed;  // arm64 and armhf take the stack guard from the loader
	std::vector<const char *> marks;  // control-flow marks on the compiled code
};
#if defined(__x86_64__)
const Abi abi{"timespec_get@GLIBC_2.16", "__stack_chk_fail@GLIBC_2.4", "__printf_chk@GLIBC_2.3.4",
	{"libc.so.6"}, {R"(x86 feature: .*\bIBT\b)", R"(x86 feature: .*\bSHSTK\b)"}};
#elif defined(__aarch64__)
const Abi abi{"timespec_get@GLIBC_2.17", "__stack_chk_fail@GLIBC_2.17", "__printf_chk@GLIBC_2.17",
	{"libc.so.6", "ld-linux-aarch64.so.1"},
	{R"(AArch64 feature: .*\bBTI\b)", R"(AArch64 feature: .*\bPAC\b)"}};
#elif defined(__arm__) && defined(__USE_TIME_BITS64)
// With a 64-bit time_t the C library's header renames the clock call.
const Abi abi{"__timespec_get64@GLIBC_2.34", "__stack_chk_fail@GLIBC_2.4", "__printf_chk@GLIBC_2.4",
	{"libc.so.6", "ld-linux-armhf.so.3"}, {}};
#else
#error "no expected linkage for this architecture"
#endif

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

class Linkage : public ::testing::TestWithParam<Program> {
protected:
	const char *path() const { return GetParam().path; }
};

TEST_P(Linkage, IsAPositionIndependentExecutableBoundAtStart)
{
	const auto header = readelf("-h", path());
	EXPECT_NE(header.find("DYN (Position-Independent Executable file)"), std::string::npos) << header;

	const auto dynamic = readelf("-d", path());
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\)\s+Flags:.*\bPIE\b)"))) << dynamic;
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS_1\)\s+Flags:.*\bNOW\b)"))) << dynamic;
	EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS\)\s+BIND_NOW)"))) << dynamic;
}

TEST_P(Linkage, HasReadOnlyRelocationsAndANonExecutableStack)
{
	const auto segments = readelf("-l", path());
	EXPECT_TRUE(std::regex_search(segments, std::regex(R"(\n\s*INTERP\s)"))) << segments;
	EXPECT_TRUE(std::regex_search(segments, std::regex(R"(\n\s*GNU_RELRO\s)"))) << segments;
	std::smatch stack;
	ASSERT_TRUE(std::regex_search(segments, stack, std::regex(R"(\n\s*GNU_STACK(?:\s+\S+){5}\s+(R?W?E?)\s)")))
		<< segments;
	EXPECT_EQ(stack[1].str(), "RW");
}

TEST_P(Linkage, CodeIsBuiltWithControlFlowProtection)
{
	if (abi.marks.empty())
		GTEST_SKIP() << "this architecture has no control-flow protection to mark";
	// Read off the object: the linker keeps the marks only when every input has them, and the
	// C library's start files on some distributions are built without them.
	const auto notes = readelf("-n", GetParam().object);
	for (const char *mark : abi.marks)
		EXPECT_TRUE(std::regex_search(notes, std::regex(mark))) << mark << "\n" << notes;
}

TEST_P(Linkage, NeedsOnlyTheCLibrary)
{
	const auto dynamic = readelf("-d", path());
	const auto needed = matches(dynamic, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
	EXPECT_EQ(needed, abi.needed) << dynamic;
}

TEST_P(Linkage, ImportsTheClockAndNothingThatReadsOrChangesItsSurroundings)
{
	const auto symbols = readelf("--dyn-syms", path());
	const auto imports = matches(symbols, std::regex(R"(\bUND\s+(\S+))"));
	auto has = [&](const std::string &name) {
		return std::find(imports.begin(), imports.end(), name) != imports.end();
	};
	EXPECT_TRUE(has(abi.clock)) << symbols;
	EXPECT_TRUE(has(abi.stack_protector)) << "no stack protector\n" << symbols;
#if UTC_FORTIFIED
	EXPECT_TRUE(has(abi.fortified_printf)) << "printf is not fortified\n" << symbols;
#endif
	const std::regex forbidden(
		R"((getenv|secure_getenv|setlocale|uselocale|setvbuf|setbuf|signal|sigaction|malloc|clock_gettime|gettimeofday|time)@.*|_Z.*)");
	for (const auto &name : imports)
		EXPECT_FALSE(std::regex_match(name, forbidden)) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, Linkage, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());

} // namespace
