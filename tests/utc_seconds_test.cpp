// utc_seconds: the decimal line for chosen samples and for the real clock.
#include "harness.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <regex>

namespace {

struct Sample {
	long long sec;
	long long nsec;
	const char *line;
};

TEST(UtcSeconds, PrintsTheSampleRoundedToTheMicrosecond)
{
	constexpr long long max = std::numeric_limits<std::int64_t>::max();
	constexpr long long min = std::numeric_limits<std::int64_t>::min();
	const Sample cases[] = {
		{12, 600, "12.000001\n"},                   // sixth digit rounded, not truncated
		{12, 5, "12.000000\n"},
		{12, 999999600, "13.000000\n"},             // carry into the next second
		{12, 999999499, "12.999999\n"},
		{1 << 30, 999999499, "1073741825.000000\n"}, // nearest double lies past the exact sum
		{1700000000, 250000000, "1700000000.250000\n"},
		{1, 2067500, "1.002067\n"},                // the double just below the decimal tie, as divided
		                                            // (multiplying by 1e-9 lands above it)
		{0, 0, "0.000000\n"},
		{0, 1000, "0.000001\n"},
		{-1, 500000000, "-0.500000\n"},             // before the Epoch: the signed sum
		{-1700000000, 0, "-1700000000.000000\n"},
		{1LL << 53, 0, "9007199254740992.000000\n"},
		{max, 999999999, "9223372036854775808.000000\n"}, // nearest double is 2^63
		{min, 0, "-9223372036854775808.000000\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.sec) + " s " + std::to_string(c.nsec) + " ns");
		const auto r = harness::run(UTC_SECONDS_PATH, {{}, harness::clock_env(c.sec, c.nsec)});
		EXPECT_EQ(r.out, c.line);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

double now()
{
	std::timespec ts{};
	if (std::timespec_get(&ts, TIME_UTC) != TIME_UTC)
		std::abort();
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST(UtcSeconds, RealClockLiesBetweenReadingsAroundTheRun)
{
	const double before = now();
	const auto r = harness::run(UTC_SECONDS_PATH);
	const double after = now();

	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	ASSERT_TRUE(std::regex_match(r.out, std::regex("[1-9][0-9]*\\.[0-9]{6}\n"))) << r.out;
	const double printed = std::strtod(r.out.c_str(), nullptr);
	// Rounding to six decimals moves the value by at most half a microsecond.
	EXPECT_GE(printed, before - 0.5e-6 - 1e-7);
	EXPECT_LE(printed, after + 0.5e-6 + 1e-7);
}

} // namespace
