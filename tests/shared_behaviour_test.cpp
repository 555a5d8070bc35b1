// SPDX-License-Identifier: MIT
// Behaviour that every program shares: one sample a run, the failed sample, arguments, write errors.
#include "harness.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

using harness::Output;
using harness::Program;

namespace {

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// No preload reaches a static program: its C library's failures are those of a refused read.
const char *const no_preload = "no preload reaches a static program: its failed samples are "
	"those of the refused clock reads below";

// What every failed sample gives: the message alone, nothing on standard output, status 1.
void expect_failed_sample(const harness::Result &r)
{
	EXPECT_EQ(r.err, "timespec_get failed!");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 1);
}

class SharedBehaviour : public ::testing::TestWithParam<Program> {
protected:
	const char *path() const { return GetParam().path; }

	// Runs the program once with the test clock logging its reads; the log must hold one.
	// A read that reaches qemu is logged there as the clock it asks for: CLOCK_REALTIME is 0;
	// one that the preload takes, as the time base: TIME_UTC is 1.
	void expect_one_sample(const std::vector<std::string> &clock, int status,
		const std::string &log_pattern, const std::string &err)
	{
		char dir_template[] = "/tmp/utc_clock_test.XXXXXX";
		ASSERT_NE(::mkdtemp(dir_template), nullptr);
		const std::string log = std::string(dir_template) + "/calls";
		auto env = clock;
		env.push_back("TEST_CLOCK_LOG=" + log);
		const auto r = harness::run(path(), {{}, env});
		EXPECT_EQ(r.status, status);
		EXPECT_EQ(r.err, err);
		if (status == 0) {
			EXPECT_TRUE(std::regex_match(r.out, std::regex(GetParam().line, std::regex::extended))) << r.out;
		} else {
			EXPECT_EQ(r.out, "");
		}
		const std::string reads = read_file(log);
		EXPECT_TRUE(std::regex_match(reads, std::regex(log_pattern))) << reads;
		std::remove(log.c_str());
		::rmdir(dir_template);
	}
};

// What the C libraries hand back when the read fails, with the record as the call left it.
TEST_P(SharedBehaviour, FailedSampleWritesOnlyTheMessageAndExitsOne)
{
	if (harness::is_static(path()))
		GTEST_SKIP() << no_preload;
	struct Case {
		const char *what;
		std::vector<std::string> env;
	};
	const Case cases[] = {
		// glibc reports success whatever the kernel said, and leaves the record as it was.
		{"TIME_UTC, record untouched (glibc, read refused)", harness::failing_clock_env(1, false)},
		{"0, record untouched (musl, read refused)", harness::failing_clock_env(0, false)},
		{"TIME_UTC, record rewritten by a failed gettimeofday (musl, ENOSYS)",
			harness::failed_fallback_env()},
		// Any result but TIME_UTC is a failure, and a record that the call happened to fill
		// must still not be printed.
		{"0, record filled", harness::failing_clock_env(0, true)},
		{"2, record filled", harness::failing_clock_env(2, true)},
		{"-1, record filled", harness::failing_clock_env(-1, true)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		expect_failed_sample(harness::run(path(), {{}, c.env}));
	}
}

// No read gives a nanosecond count outside 0..999999999: such a record is a failed sample, never
// a time. A static program is shown it through qemu, which hands it on as the kernel's answer.
TEST_P(SharedBehaviour, NanosecondsOutOfRangeAreAFailedSample)
{
	UTC_SKIP_WITHOUT_TEST_CLOCK(path());
	for (const long long nsec : {1000000000LL, 1999999999LL, -1LL, -1000LL}) {
		SCOPED_TRACE(std::to_string(nsec) + " ns");
		expect_failed_sample(harness::run(path(), {{}, harness::clock_env(12, nsec)}));
	}
}

// The kernel refuses the read, as a seccomp filter does, and the program's own C library meets
// that, dynamic or static, on whatever architecture. qemu's own reads of that clock are refused
// too, and some targets make them (s390x), so the reads are not counted here: CLOCK_REALTIME's
// alone.
TEST_P(SharedBehaviour, RefusedClockReadWritesOnlyTheMessageAndExitsOne)
{
	const std::string missing = harness::refused_clock_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	expect_one_sample(harness::refused_clock_env(EPERM), 1, "(0\n)+", "timespec_get failed!");
}

// ENOSYS: musl falls back to gettimeofday, refused too, and glibc's 32-bit targets to the
// 32-bit clock call; so the reads are not counted here.
TEST_P(SharedBehaviour, ClockReadWithoutTheSystemCallWritesOnlyTheMessageAndExitsOne)
{
	const std::string missing = harness::refused_clock_missing();
	if (!missing.empty())
		GTEST_SKIP() << missing;
	expect_failed_sample(harness::run(path(), {{}, harness::refused_clock_env(ENOSYS)}));
}

TEST_P(SharedBehaviour, TakesExactlyOneSampleOfTheUtcBase)
{
	UTC_SKIP_WITHOUT_TEST_CLOCK(path());
	struct Case {
		const char *what;
		std::vector<std::string> env;
	};
	const Case cases[] = {
		{"real clock", harness::real_clock_env()},
		{"fixed sample", harness::clock_env(12, 600)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		expect_one_sample(c.env, 0, harness::through_qemu(path(), c.env) ? "0\n" : "1\n", "");
	}
}

TEST_P(SharedBehaviour, TakesExactlyOneSampleWhenItFails)
{
	if (harness::is_static(path()))
		GTEST_SKIP() << no_preload;
	expect_one_sample(harness::failing_clock_env(1, false), 1, "1\n", "timespec_get failed!");
}

// Its own tests, of tests/NAME_test.cpp, are in the suite: utc_seconds's are UtcSeconds.
TEST_P(SharedBehaviour, HasItsOwnTests)
{
	std::string suite;
	bool word_start = true;
	for (const char c : std::string(GetParam().name)) {
		if (c == '_') {
			word_start = true;
			continue;
		}
		suite += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
		word_start = false;
	}
	const auto &unit = *::testing::UnitTest::GetInstance();
	int tests = 0;
	for (int i = 0; i < unit.total_test_suite_count(); ++i) {
		if (suite == unit.GetTestSuite(i)->name())
			tests += unit.GetTestSuite(i)->total_test_count();
	}
	EXPECT_GT(tests, 0) << "no test of the suite " << suite;
}

// Which route the harness takes: a static program's clock is reached through qemu-user.
TEST_P(SharedBehaviour, HarnessSeesTheLinkingThatConfigureFound)
{
	EXPECT_EQ(harness::is_static(path()), GetParam().linked_static);
}

// The line format from the list is exact: the lines next to a real one, a digit more or less, a
// leading zero or a line break more or less, do not pass it.
TEST_P(SharedBehaviour, LineFormatRefusesTheLinesNextToARealOne)
{
	UTC_SKIP_WITHOUT_TEST_CLOCK(path());
	const auto r = harness::run(path(), {{}, harness::clock_env(1700000000, 123456789)});
	ASSERT_EQ(r.status, 0);
	const std::regex format(GetParam().line, std::regex::extended);
	ASSERT_TRUE(std::regex_match(r.out, format)) << r.out;
	const std::string text = r.out.substr(0, r.out.size() - 1);
	for (const std::string &wrong : {text + "0\n", text.substr(0, text.size() - 1) + "\n",
		     "0" + r.out, text, r.out + "\n"})
		EXPECT_FALSE(std::regex_match(wrong, format)) << wrong;
}

TEST_P(SharedBehaviour, ArgumentsChangeNothing)
{
	UTC_SKIP_WITHOUT_TEST_CLOCK(path());
	const auto env = harness::clock_env(1700000000, 123456789);
	const auto plain = harness::run(path(), {{}, env});
	ASSERT_EQ(plain.status, 0);
	ASSERT_TRUE(std::regex_match(plain.out, std::regex(GetParam().line, std::regex::extended))) << plain.out;

	const std::vector<std::vector<std::string>> arg_lists = {
		{"--help"}, {"-h"}, {"--version"}, {"-u"}, {"--"}, {""}, {"one", "two", "three"},
		std::vector<std::string>(200, "x"),
	};
	for (const auto &args : arg_lists) {
		SCOPED_TRACE(args.front() + " (" + std::to_string(args.size()) + " arguments)");
		const auto r = harness::run(path(), {args, env});
		EXPECT_EQ(r.out, plain.out);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

TEST_P(SharedBehaviour, LostOutputIsNeverASilentSuccess)
{
	const std::string message = "write to stdout failed!";
	struct Case {
		const char *what;
		Output output;
		bool ignore_sigpipe;
		const std::string &err;
		int status;
		int signal;
	};
	const std::string quiet;
	// Any line will do here: a fixed one where the test clock reaches the program, else the
	// real clock's, so that a static program's lost output is tested without the clock too.
	const auto clock = harness::test_clock_missing(path()).empty() ? harness::clock_env(12, 600)
		: std::vector<std::string>{};
	const Case cases[] = {
		{"/dev/full", Output::dev_full, false, message, 1, 0},
		{"closed stdout", Output::closed, false, message, 1, 0},
		{"read-only stdout", Output::read_only, false, message, 1, 0},
		{"reader gone, SIGPIPE ignored", Output::broken_pipe, true, message, 1, 0},
		{"hung-up terminal (line-buffered)", Output::hung_up_tty, false, message, 1, 0},
		{"close of stdout fails with EIO", Output::close_fails, false, message, 1, 0},
		// No handler of its own: the default disposition ends the program quietly, as for any
		// filter.
		{"reader gone, SIGPIPE at its default", Output::broken_pipe, false, quiet, -1, SIGPIPE},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		harness::Options options{{}, clock, c.output, c.ignore_sigpipe};
		const auto r = harness::run(path(), options);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.signal, c.signal);
		// Only the close fails there: the line itself reached the reader.
		if (c.output == Output::close_fails) {
			EXPECT_TRUE(std::regex_match(r.out, std::regex(GetParam().line, std::regex::extended))) << r.out;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, SharedBehaviour, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());

} // namespace
