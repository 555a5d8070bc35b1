// SPDX-License-Identifier: MIT
// The test clocks themselves: a fixture that failed to fault would let every failed-sample test
// pass on nothing.
#include "clock_settings.hpp"
#include "harness.hpp"

#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

using timespec_get_fn = int (*)(struct timespec *, int);

timespec_get_fn test_clock()
{
	void *library = dlopen(TEST_CLOCK_PATH, RTLD_NOW | RTLD_LOCAL);
	if (library == nullptr)
		return nullptr;
	return reinterpret_cast<timespec_get_fn>(dlsym(library, clock_settings::timespec_get_name));
}

// musl multiplies the count as an int when its gettimeofday fallback failed too; the record
// keeps what the program put there, so the program sees it rewritten.
TEST(TestClock, FallbackFailureRewritesTheRecordAsMuslDoes)
{
	const auto get = test_clock();
	ASSERT_NE(get, nullptr) << dlerror();
	ASSERT_EQ(setenv("TEST_CLOCK_FALLBACK_FAILED", "1", 1), 0);
	struct Case {
		long nsec;
		long rewritten;
	};
	// -4294967 * 1000 wraps in 32 bits to 296, inside a second.
	const Case cases[] = {{-1, -1000}, {-4294967, 296}, {5, 5000}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.nsec) + " ns");
		struct timespec ts = {12, c.nsec};
		EXPECT_EQ(get(&ts, TIME_UTC), TIME_UTC);
		EXPECT_EQ(ts.tv_sec, 12);
		EXPECT_EQ(ts.tv_nsec, c.rewritten);
	}
	ASSERT_EQ(unsetenv("TEST_CLOCK_FALLBACK_FAILED"), 0);
}

// glibc's report of a refused read: success, and the record as it was.
TEST(TestClock, ResultAloneLeavesTheRecordAsItWas)
{
	const auto get = test_clock();
	ASSERT_NE(get, nullptr) << dlerror();
	ASSERT_EQ(setenv("TEST_CLOCK_RESULT", "1", 1), 0);
	struct timespec ts = {12, -1};
	EXPECT_EQ(get(&ts, TIME_UTC), TIME_UTC);
	EXPECT_EQ(ts.tv_sec, 12);
	EXPECT_EQ(ts.tv_nsec, -1);
	ASSERT_EQ(unsetenv("TEST_CLOCK_RESULT"), 0);
}

// What the guest meets when qemu's clock is refused, read by a program of this machine that
// makes the system calls itself: both fail with the errno asked for, and nothing is written.
TEST(QemuClock, RefusesTheGuestsClockReads)
{
	if (!CLOCK_PROBE_RUNS)
		GTEST_SKIP() << "the probe is a program of the build machine, which runs only under its "
			"own qemu-user";
	const std::string missing = harness::refused_clock_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	const std::vector<std::string> qemu = {CLOCK_QEMU_PATH, "-U", "LD_PRELOAD", CLOCK_PROBE_PATH};
	const std::string preload = std::string("LD_PRELOAD=") + QEMU_CLOCK_PATH;
	for (const int error : {1, 38}) {
		SCOPED_TRACE("errno " + std::to_string(error));
		const auto r = harness::run_tool(qemu, {preload, "TEST_CLOCK_ERRNO=" + std::to_string(error)});
		EXPECT_EQ(r.status, 0) << r.err;
		const std::string e = std::to_string(error);
		EXPECT_EQ(r.out, "clock_gettime -1 " + e + " -1.-00000001\ngettimeofday -1 " + e + " -1.-00001\n");
	}
	// A sample reaches the guest as it is; gettimeofday is the real clock's.
	const auto r = harness::run_tool(qemu, {preload, "TEST_CLOCK_SEC=12", "TEST_CLOCK_NSEC=600"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(std::regex_match(r.out,
		std::regex("clock_gettime 0 0 12\\.000000600\ngettimeofday 0 0 [1-9][0-9]*\\.[0-9]{6}\n")))
		<< r.out;
}

} // namespace
