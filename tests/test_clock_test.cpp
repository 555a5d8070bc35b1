// SPDX-License-Identifier: MIT
// The test clocks themselves: a fixture that failed to fault would let every failed-sample test
// pass on nothing.
#include "clock_settings.hpp"
#include "harness.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

using timespec_get_fn = int (*)(struct timespec *, int);

timespec_get_fn test_clock()
{
	void *library = dlopen(TEST_CLOCK_PATH, RTLD_NOW | RTLD_LOCAL);
	if (library == nullptr)
		return nullptr;
	return reinterpret_cast<timespec_get_fn>(dlsym(library, clock_settings::timespec_get_name));
}

// A result alone: that result, and the record as it was.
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

// What the traced clock hands a program, read by a program of the build machine that makes the
// system calls itself: the sample or the refusal at the system call, at each of its reads, and
// no vDSO to go round it, also when it is started through another program, whose execve needs
// the vDSO hidden again. Each read is logged, and the settings do not reach the program.
TEST(TraceClock, AnswersOrRefusesTheSystemCallsAndHidesTheVdso)
{
	const auto plain = harness::run_tool({CLOCK_PROBE_PATH});
	EXPECT_EQ(plain.status, 0) << plain.err;
	EXPECT_TRUE(std::regex_search(plain.out, std::regex("\nvdso 1\n$"))) << plain.out;

	char dir_template[] = "/tmp/utc_clock_trace.XXXXXX";
	ASSERT_NE(::mkdtemp(dir_template), nullptr);
	const std::string log = std::string(dir_template) + "/calls";
	struct Case {
		std::vector<std::string> env;
		std::string clock; // each clock_gettime's line
		std::string day;   // gettimeofday's
	};
	const std::string real_day = "gettimeofday 0 0 [1-9][0-9]*\\.[0-9]{6}\n";
	const Case cases[] = {
		{harness::clock_env(12, 600), "clock_gettime 0 0 12\\.000000600\n", real_day},
		{harness::clock_env(-1, 999999999), "clock_gettime 0 0 -1\\.999999999\n", real_day},
		{harness::refused_clock_env(EPERM), "clock_gettime -1 1 -1\\.-00000001\n",
			"gettimeofday -1 1 -1\\.-00001\n"},
		{harness::refused_clock_env(ENOSYS), "clock_gettime -1 38 -1\\.-00000001\n",
			"gettimeofday -1 38 -1\\.-00001\n"},
		{harness::real_clock_env(), "clock_gettime 0 0 [1-9][0-9]*\\.[0-9]{9}\n", real_day},
	};
	// The probe itself, and the probe that env starts.
	const std::vector<std::vector<std::string>> starts = {
		{TRACE_CLOCK_PATH, CLOCK_PROBE_PATH}, {TRACE_CLOCK_PATH, "/usr/bin/env", CLOCK_PROBE_PATH}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.env.back());
		auto env = harness::with_clock_log(c.env, log);
		env.emplace_back("SHOWN=1");
		const auto r = harness::run_tool({TRACE_CLOCK_PATH, "/usr/bin/env"}, env);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.out, "SHOWN=1\n") << "the settings reach the program";
		for (const auto &start : starts) {
			SCOPED_TRACE(start[1]);
			const auto probe = harness::run_tool(start, harness::with_clock_log(c.env, log));
			EXPECT_EQ(probe.status, 0) << probe.err;
			EXPECT_TRUE(std::regex_match(probe.out, std::regex(c.clock + c.clock + c.day + "vdso 0\n")))
				<< probe.out;
		}
	}
	std::ifstream in(log);
	std::string reads((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::string expected;
	for (std::size_t i = 0; i < sizeof cases / sizeof cases[0] * starts.size(); ++i)
		expected += "clock_gettime\nclock_gettime\ngettimeofday\n";
	EXPECT_EQ(reads, expected);
	std::remove(log.c_str());
	::rmdir(dir_template);
}

// Threads that an exit_group kills while the tracer handles their stops (which is how qemu's
// own threads end) are no failure of the tracing: the program's status comes through. The
// log makes the tracer slow between its reading of a stop and its answer (a refusal, or the
// sample written to the thread's memory), so that on two or more CPUs a quarter to two thirds
// of the runs meet a thread gone, by load. The log shows that the threads did read the clock.
TEST(TraceClock, ThreadsThatTheProgramsEndKillsAreNoFailure)
{
	char dir_template[] = "/tmp/utc_clock_trace.XXXXXX";
	ASSERT_NE(::mkdtemp(dir_template), nullptr);
	const std::string log = std::string(dir_template) + "/calls";
	constexpr int runs = 20;
	for (const auto &clock : {harness::refused_clock_env(EPERM), harness::clock_env(12, 600)}) {
		SCOPED_TRACE(clock.back());
		std::remove(log.c_str());
		for (int run = 0; run < runs; ++run) {
			SCOPED_TRACE(run);
			const auto r = harness::run_tool({TRACE_CLOCK_PATH, EXIT_WHILE_BUSY_PATH},
				harness::with_clock_log(clock, log));
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(r.out, "");
		}
		std::ifstream in(log);
		std::string line;
		int reads = 0;
		while (std::getline(in, line))
			reads += line == "clock_gettime" ? 1 : 0;
		// Each run's threads read many times; a run whose threads never read meets no race.
		EXPECT_GE(reads, runs);
	}
	std::remove(log.c_str());
	::rmdir(dir_template);
}

// A malformed setting stops the run before the program starts, so that no test passes on it.
TEST(TraceClock, RefusesMalformedSettings)
{
	for (const std::vector<std::string> &env : std::vector<std::vector<std::string>>{
		     {"TRACE_CLOCK_SEC=12"}, {"TRACE_CLOCK_SEC=12", "TRACE_CLOCK_NSEC=x"},
		     {"TRACE_CLOCK_ERRNO=0"}, {"TRACE_CLOCK_ERRNO=1", "TRACE_CLOCK_SEC=1", "TRACE_CLOCK_NSEC=1"},
		     {"TRACE_CLOCK_NO_TIME64=2"}}) {
		SCOPED_TRACE(env.front());
		const auto r = harness::run_tool({TRACE_CLOCK_PATH, CLOCK_PROBE_PATH}, env);
		EXPECT_EQ(r.status, 125);
		EXPECT_EQ(r.out, "");
		EXPECT_TRUE(std::regex_match(r.err, std::regex("(trace_clock|test clock): [^\n]+\n"))) << r.err;
	}
}

} // namespace
