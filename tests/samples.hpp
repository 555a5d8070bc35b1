// SPDX-License-Identifier: MIT
// Clock samples: a table of them with the line a program must print for each, and the
// test's own reading of the real clock.
#pragma once

#include "harness.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

namespace harness {

constexpr long long sec_max = std::numeric_limits<std::int64_t>::max();
constexpr long long sec_min = std::numeric_limits<std::int64_t>::min();

struct Sample {
	long long sec;
	long long nsec;
	const char *line;
};

inline void expect_lines(const char *path, std::initializer_list<Sample> cases)
{
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.sec) + " s " + std::to_string(c.nsec) + " ns");
		const auto r = run(path, {{}, clock_env(c.sec, c.nsec)});
		EXPECT_EQ(r.out, c.line);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

// The real clock as the test sees it, to bracket a run; a failure here is the machine's, not
// the program's, so the test process stops.
inline std::timespec read_clock()
{
	std::timespec now{};
	if (std::timespec_get(&now, TIME_UTC) != TIME_UTC)
		std::abort();
	return now;
}

} // namespace harness
