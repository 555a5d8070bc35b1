// A table of clock samples and the line a program must print for each.
#pragma once

#include "harness.hpp"

#include <cstdint>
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

} // namespace harness
