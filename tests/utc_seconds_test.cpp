// SPDX-License-Identifier: MIT
// utc_seconds: the decimal line for chosen samples and for the real clock.
#include "harness.hpp"
#include "samples.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

namespace {

// Looked up as a test runs: the harness builds its list at start-up, in no set order with this
// file.
const char *path()
{
	return harness::program("utc_seconds").path;
}

TEST(UtcSeconds, PrintsTheSampleRoundedToTheMicrosecond)
{
	using harness::sec_max;
	using harness::sec_min;
	harness::expect_lines(path(), {
		{12, 600, "12.000001\n"},                   // sixth digit rounded, not truncated
		{12, 5, "12.000000\n"},
		{12, 999999600, "13.000000\n"},             // carry into the next second
		{12, 999999499, "12.999999\n"},
		{1 << 30, 999999499, "1073741825.000000\n"}, // nearest double lies past the exact sum
		{1700000000, 250000000, "1700000000.250000\n"},
		// A decimal tie: the quotient lands just below it; multiplying by 1e-9 would land above.
		{1, 2067500, "1.002067\n"},
		// Each operation rounded to double; x87's 80-bit registers would round the sum once and
		// print 1712132699.465350 and 2301110006.797936.
		{1712132699, 465349555, "1712132699.465349\n"},
		{2301110006, 797936678, "2301110006.797937\n"},
		{2147483648, 0, "2147483648.000000\n"},     // past a 32-bit time_t's last second
		{0, 0, "0.000000\n"},
		{0, 1000, "0.000001\n"},
		{-1, 500000000, "-0.500000\n"},             // before the Epoch: the signed sum
		{-1700000000, 0, "-1700000000.000000\n"},
		{1LL << 53, 0, "9007199254740992.000000\n"},
		{sec_max, 999999999, "9223372036854775808.000000\n"}, // nearest double is 2^63
		{sec_min, 0, "-9223372036854775808.000000\n"},
	});
}

double now()
{
	const auto ts = harness::read_clock();
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void expect_real_clock(const std::vector<std::string> &env)
{
	const double before = now();
	const auto r = harness::run(path(), {{}, env});
	const double after = now();

	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	ASSERT_TRUE(std::regex_match(r.out, std::regex("[1-9][0-9]*\\.[0-9]{6}\n"))) << r.out;
	const double printed = std::strtod(r.out.c_str(), nullptr);
	// Rounding to six decimals moves the value by at most half a microsecond, and each double
	// here is within 2^-22 s of its exact value: one microsecond covers both.
	EXPECT_GE(printed, before - 1e-6);
	EXPECT_LE(printed, after + 1e-6);
}

TEST(UtcSeconds, RealClockLiesBetweenReadingsAroundTheRun)
{
	expect_real_clock({});
}

TEST(UtcSeconds, TestClockWithNothingSetGivesTheRealClock)
{
	expect_real_clock(harness::real_clock_env());
}

} // namespace
