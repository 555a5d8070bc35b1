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
#include <utility>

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

// What every failed sample gives: the message alone, nothing on standard output, status 1.
void expect_failed_sample(const harness::Result &r)
{
	EXPECT_EQ(r.err, "timespec_get failed!");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 1);
}

// The guest's own system calls, as qemu-user logs them (QEMU_LOG=strace), that read the calendar
// clock, one name a line: under an emulator the tracer sees qemu's own reads of the host clock
// too (qemu 7.2 makes some for a guest that reads none), so the guest's are counted there.
std::string guest_clock_calls(const std::string &strace)
{
	std::string calls;
	const std::regex line(R"((?:^|\n)[0-9]+ (clock_gettime(?:64)?|gettimeofday)\()");
	for (std::sregex_iterator it(strace.begin(), strace.end(), line), end; it != end; ++it)
		calls += (*it)[1].str() + "\n";
	return calls;
}

class SharedBehaviour : public ::testing::TestWithParam<Program> {
protected:
	const char *path() const { return GetParam().path; }

	// The line that the program prints for a sample when run as its own table runs it, which
	// holds its lines exactly: what a run of another kind, given that sample, must print too.
	std::string sample_line(long long sec, long long nsec) const
	{
		const auto r = harness::run(path(), {{}, harness::clock_env(sec, nsec)});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_TRUE(std::regex_match(r.out, std::regex(GetParam().line, std::regex::extended))) << r.out;
		return r.out;
	}

	// Runs the program once with the traced clock logging its reads, by their calls: exactly one
	// of the call that the program's C library makes first (clock_gettime64 on a 32-bit target).
	// A successful run prints `line`, or with the real clock (no line given) a line of its format.
	void expect_one_sample(const std::vector<std::string> &clock, int status, const std::string &err,
		const std::string &line = "")
	{
		const std::regex one_read("clock_gettime(64)?\\n");
		char dir_template[] = "/tmp/utc_clock_test.XXXXXX";
		ASSERT_NE(::mkdtemp(dir_template), nullptr);
		const std::string log = std::string(dir_template) + "/calls";
		const std::string strace = std::string(dir_template) + "/guest";
		auto env = harness::with_clock_log(clock, log);
		if (harness::emulated()) {
			env.emplace_back("QEMU_LOG=strace");
			env.push_back("QEMU_LOG_FILENAME=" + strace);
		}
		const auto r = harness::run(path(), {{}, env});
		EXPECT_EQ(r.status, status);
		EXPECT_EQ(r.err, err);
		if (status == 0 && !line.empty()) {
			EXPECT_EQ(r.out, line);
		} else if (status == 0) {
			EXPECT_TRUE(std::regex_match(r.out, std::regex(GetParam().line, std::regex::extended))) << r.out;
		} else {
			EXPECT_EQ(r.out, "");
		}
		const std::string reads = read_file(log);
		if (harness::emulated()) {
			// The program's reads as qemu made them, and the tracer saw the host's read that
			// answered them.
			const std::string guest = guest_clock_calls(read_file(strace));
			EXPECT_TRUE(std::regex_match(guest, one_read)) << guest;
			EXPECT_TRUE(std::regex_search(reads, std::regex("(^|\\n)clock_gettime\\n"))) << reads;
			std::remove(strace.c_str());
		} else {
			EXPECT_TRUE(std::regex_match(reads, one_read)) << reads;
		}
		std::remove(log.c_str());
		::rmdir(dir_template);
	}
};

#if !UTC_TESTED_STATIC
// Results that no real C library gives, preloaded into a dynamic program: any result but
// TIME_UTC is a failure, and a record that the call happened to fill must still not be printed.
// The results that real libraries give are those of the refused reads below.
TEST_P(SharedBehaviour, FailedSampleWritesOnlyTheMessageAndExitsOne)
{
	struct Case {
		const char *what = nullptr;
		std::vector<std::string> env;
	};
	const Case cases[] = {
		{"TIME_UTC, record untouched", harness::failing_clock_env(1, false)},
		{"0, record filled", harness::failing_clock_env(0, true)},
		{"2, record filled", harness::failing_clock_env(2, true)},
		{"-1, record filled", harness::failing_clock_env(-1, true)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		expect_failed_sample(harness::run(path(), {{}, c.env}));
	}
}
#endif

// No read gives a nanosecond count outside 0..999999999: such a record is a failed sample, never
// a time, whatever the C library hands on of what the kernel wrote.
TEST_P(SharedBehaviour, NanosecondsOutOfRangeAreAFailedSample)
{
	for (const long long nsec : {1000000000LL, 1999999999LL, -1LL, -1000LL}) {
		SCOPED_TRACE(std::to_string(nsec) + " ns");
		expect_failed_sample(harness::run(path(), {{}, harness::clock_env(12, nsec)}));
	}
}

// The kernel refuses the read, as a seccomp filter does, and the program's own C library meets
// that, dynamic or static, on whatever architecture: glibc's timespec_get still returns
// TIME_UTC and leaves the record as it was, musl's returns 0. No C library retries on EPERM,
// so natively the read is made once.
TEST_P(SharedBehaviour, RefusedClockReadWritesOnlyTheMessageAndExitsOne)
{
	expect_one_sample(harness::refused_clock_env(EPERM), 1, "timespec_get failed!");
}

// ENOSYS, with gettimeofday refused too: musl falls back to gettimeofday (and on the 64-bit
// targets returns TIME_UTC with the nanoseconds multiplied by 1000), glibc's 32-bit targets to
// the 32-bit clock call.
TEST_P(SharedBehaviour, ClockReadWithoutTheSystemCallWritesOnlyTheMessageAndExitsOne)
{
	expect_failed_sample(harness::run(path(), {{}, harness::refused_clock_env(ENOSYS)}));
}

TEST_P(SharedBehaviour, TakesExactlyOneSampleOfTheUtcBase)
{
	struct Case {
		const char *what = nullptr;
		std::vector<std::string> env;
		std::string line; // empty: any line of the format
	};
	const Case cases[] = {
		{"real clock", harness::real_clock_env(), ""},
		{"fixed sample", harness::clock_env(12, 600), sample_line(12, 600)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		expect_one_sample(c.env, 0, "", c.line);
	}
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

// The line format from the list is exact: the lines next to a real one do not pass it. Those of
// any one-line format: the line without its line break or with another line after it, a space or
// a carriage return on either side, a letter in place of a digit. Those of a number: a leading
// zero; and where it has a point, a digit more or less after it, whose count is fixed (only the
// whole part grows).
TEST_P(SharedBehaviour, LineFormatRefusesTheLinesNextToARealOne)
{
	const auto r = harness::run(path(), {{}, harness::clock_env(1700000000, 123456789)});
	ASSERT_EQ(r.status, 0);
	const std::regex format(GetParam().line, std::regex::extended);
	ASSERT_TRUE(std::regex_match(r.out, format)) << r.out;
	const std::string text = r.out.substr(0, r.out.size() - 1);
	const auto last_digit = text.find_last_of("0123456789");
	ASSERT_NE(last_digit, std::string::npos) << text;
	std::string lettered = r.out;
	lettered[last_digit] = 'x';
	std::vector<std::string> wrong = {text, r.out + "\n", r.out + r.out, "", " " + r.out,
		text + " \n", "\r" + r.out, text + "\r\n", lettered};
	const std::string sign = text.compare(0, 1, "-") == 0 ? "-" : "";
	wrong.push_back(sign + "0" + r.out.substr(sign.size()));
	if (text.find('.') != std::string::npos) {
		wrong.push_back(text + "0\n");
		wrong.push_back(text.substr(0, text.size() - 1) + "\n");
	}
	for (const auto &line : wrong)
		EXPECT_FALSE(std::regex_match(line, format)) << line;
}

TEST_P(SharedBehaviour, ArgumentsChangeNothing)
{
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
	// The traced clock's sample, so that the tracer is shown to pass on the program's end, a
	// signal's included, and to follow fail_close's execve of the program (or its emulator).
	const auto clock = harness::clock_env(12, 600);
	const std::string line = sample_line(12, 600);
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
			EXPECT_EQ(r.out, line);
		}
	}
}

#if UTC_OLD_KERNEL_TEST
// A 32-bit x86 program on an x86-64 kernel makes the 32-bit system calls itself, so it is run
// without the emulator here. Under qemu-user the guest's clock_gettime64 and clock_gettime both
// become the host's clock_gettime, so no other 32-bit target can be shown a kernel before Linux
// 5.1, which has no clock_gettime64.
class ThirtyTwoBitKernel : public SharedBehaviour {};

TEST_P(ThirtyTwoBitKernel, WithoutClockGettime64TheThirtyTwoBitClockAnswers)
{
	char dir_template[] = "/tmp/utc_clock_test.XXXXXX";
	ASSERT_NE(::mkdtemp(dir_template), nullptr);
	const std::string log = std::string(dir_template) + "/calls";
	// Samples that a 32-bit clock holds, to its first and last second.
	const std::pair<long long, long long> samples[] = {
		{12, 600}, {1700000000, 999999999}, {2147483647, 0}, {-2147483648LL, 500000000}, {-1, 5}};
	for (const auto &[sec, nsec] : samples) {
		SCOPED_TRACE(std::to_string(sec) + " s " + std::to_string(nsec) + " ns");
		harness::Options options{{}, harness::clock_env(sec, nsec)};
		options.natively = true;
		const auto today = harness::run(path(), options);
		options.env = harness::with_clock_log(harness::old_kernel_clock_env(sec, nsec), log);
		const auto old = harness::run(path(), options);
		EXPECT_EQ(today.status, 0);
		EXPECT_EQ(today.out, sample_line(sec, nsec));
		EXPECT_EQ(old.out, today.out);
		EXPECT_EQ(old.err, "");
		EXPECT_EQ(old.status, 0);
		EXPECT_EQ(read_file(log), "clock_gettime64\nclock_gettime32\n");
		std::remove(log.c_str());
	}
	// With the 32-bit read refused too, the clock cannot be read at all; musl then tries
	// gettimeofday.
	harness::Options options{{}, harness::with_clock_log(harness::refused_clock_env(ENOSYS), log)};
	options.natively = true;
	expect_failed_sample(harness::run(path(), options));
	const std::string reads = read_file(log);
	EXPECT_TRUE(std::regex_match(reads, std::regex("clock_gettime64\nclock_gettime32\n(gettimeofday\n)?")))
		<< reads;
	std::remove(log.c_str());
	::rmdir(dir_template);
}

INSTANTIATE_TEST_SUITE_P(Programs, ThirtyTwoBitKernel, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());
#endif

INSTANTIATE_TEST_SUITE_P(Programs, SharedBehaviour, ::testing::ValuesIn(harness::programs),
	harness::ProgramName());

} // namespace
