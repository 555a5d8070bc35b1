// SPDX-License-Identifier: MIT
// The built programs, read as ELF files: hardening, and what they link and import.
#include "harness.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using harness::Program;

namespace {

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
	// Read off the object: the linker keeps the marks only when every input has them, and the
	// C library's start files on some distributions are built without them.
	const auto notes = readelf("-n", GetParam().object);
	EXPECT_TRUE(std::regex_search(notes, std::regex(R"(x86 feature: .*\bIBT\b)"))) << notes;
	EXPECT_TRUE(std::regex_search(notes, std::regex(R"(x86 feature: .*\bSHSTK\b)"))) << notes;
}

TEST_P(Linkage, NeedsOnlyTheCLibrary)
{
	const auto dynamic = readelf("-d", path());
	const auto needed = matches(dynamic, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
	EXPECT_EQ(needed, std::vector<std::string>{"libc.so.6"}) << dynamic;
}

TEST_P(Linkage, ImportsTheClockAndNothingThatReadsOrChangesItsSurroundings)
{
	const auto symbols = readelf("--dyn-syms", path());
	const auto imports = matches(symbols, std::regex(R"(\bUND\s+(\S+))"));
	auto has = [&](const std::string &name) {
		return std::find(imports.begin(), imports.end(), name) != imports.end();
	};
	EXPECT_TRUE(has("timespec_get@GLIBC_2.16")) << symbols;
	EXPECT_TRUE(has("__stack_chk_fail@GLIBC_2.4")) << "no stack protector\n" << symbols;
#if UTC_FORTIFIED
	EXPECT_TRUE(has("__printf_chk@GLIBC_2.3.4")) << "printf is not fortified\n" << symbols;
#endif
	const std::regex forbidden(
		R"((getenv|secure_getenv|setlocale|uselocale|setvbuf|setbuf|signal|sigaction|malloc|clock_gettime|gettimeofday|time)@.*|_Z.*)");
	for (const auto &name : imports)
		EXPECT_FALSE(std::regex_match(name, forbidden)) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, Linkage, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());

} // namespace
