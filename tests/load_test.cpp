// SPDX-License-Identifier: MIT
// Many runs at once: every one exits 0 with exactly one well-formed line.
#include "harness.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <thread>

using harness::Program;

namespace {

class Load : public ::testing::TestWithParam<Program> {};

TEST_P(Load, ParallelRunsEachPrintOneWellFormedLine)
{
	constexpr int runs = 3000;
	const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2U, 8U);
	const std::regex line(GetParam().line);
	std::atomic<int> next{0};
	std::atomic<int> good{0};
	std::mutex failures_lock;
	std::vector<std::string> failures;

	std::vector<std::thread> threads;
	for (unsigned w = 0; w < workers; ++w) {
		threads.emplace_back([&] {
			while (next.fetch_add(1) < runs) {
				harness::Result r;
				try {
					r = harness::run(GetParam().path);
				} catch (const std::exception &e) {
					r.err = e.what();
				}
				if (r.status == 0 && r.err.empty() && std::regex_match(r.out, line)) {
					++good;
				} else {
					const std::lock_guard<std::mutex> hold(failures_lock);
					failures.push_back("status " + std::to_string(r.status) + ", signal " +
						std::to_string(r.signal) + ", out '" + r.out + "', err '" + r.err + "'");
				}
			}
		});
	}
	for (auto &t : threads)
		t.join();

	EXPECT_EQ(good.load(), runs);
	for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 5); ++i)
		ADD_FAILURE() << failures[i];
}

INSTANTIATE_TEST_SUITE_P(Programs, Load, ::testing::ValuesIn(harness::programs), harness::ProgramName());

} // namespace
