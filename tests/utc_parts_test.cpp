// SPDX-License-Identifier: MIT
// utc_parts: the seconds-and-nanoseconds line for chosen samples and for the real clock.
#include "harness.hpp"
#include "samples.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <utility>

namespace {

// Looked up as a test runs: the harness builds its list at start-up, in no set order with this
// file.
const char *path()
{
	return harness::program("utc_parts").path;
}

TEST(UtcParts, PrintsBothFieldsWithNineNanosecondDigits)
{
	using harness::sec_max;
	using harness::sec_min;
	harness::expect_lines(path(), {
		{12, 5, "12.000000005\n"},        // one digit: padded, never twelve and a half
		{12, 500, "12.000000500\n"},
		{12, 0, "12.000000000\n"},
		{12, 123456789, "12.123456789\n"}, // nine digits: nothing added
		{12, 999999999, "12.999999999\n"}, // no rounding, no carry
		{0, 0, "0.000000000\n"},
		{1700000000, 250000000, "1700000000.250000000\n"},
		{2147483648, 5, "2147483648.000000005\n"},  // past a 32-bit time_t's last second
		{-1, 500000000, "-1.500000000\n"}, // before the Epoch: seconds floored, nanoseconds unsigned
		{sec_max, 999999999, "9223372036854775807.999999999\n"},
		{sec_min, 0, "-9223372036854775808.000000000\n"},
	});
}

std::pair<long long, long long> now()
{
	const auto ts = harness::read_clock();
	return {ts.tv_sec, ts.tv_nsec};
}

void expect_real_clock(const std::vector<std::string> &env)
{
	const auto before = now();
	const auto r = harness::run(path(), {{}, env});
	const auto after = now();

	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	std::smatch m;
	ASSERT_TRUE(std::regex_match(r.out, m, std::regex("([1-9][0-9]*)\\.([0-9]{9})\n"))) << r.out;
	const std::pair<long long, long long> printed{std::stoll(m[1].str()), std::stoll(m[2].str())};
	EXPECT_LE(before, printed);
	EXPECT_LE(printed, after);
}

TEST(UtcParts, RealClockLiesBetweenReadingsAroundTheRun)
{
	expect_real_clock({});
}

TEST(UtcParts, TestClockWithNothingSetGivesTheRealClock)
{
	expect_real_clock(harness::real_clock_env());
}

} // namespace
