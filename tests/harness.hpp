// SPDX-License-Identifier: MIT
// Runs a built program the way a user would and captures what it does.
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace harness {

// Where the child's standard output goes.
enum class Output {
	capture,     // a pipe read by the test
	dev_full,    // /dev/full: every write fails with ENOSPC
	closed,      // descriptor 1 not open at all
	read_only,   // open, but only for reading
	broken_pipe, // a pipe whose reader has already gone
	hung_up_tty, // a terminal, so line-buffered, whose other side has hung up
	close_fails, // a pipe read by the test, whose close() in the child fails with EIO
};

struct Options {
	std::vector<std::string> args;     // after argv[0]
	std::vector<std::string> env;      // the child's whole environment
	Output output = Output::capture;
	bool ignore_sigpipe = false;       // start the child with SIGPIPE ignored
};

struct Result {
	std::string out;   // standard output, as bytes (capture only)
	std::string err;   // standard error, as bytes
	int status = -1;   // exit status, or -1 when killed by a signal
	int signal = 0;    // the signal that killed it, or 0
};

// Runs a program under test, through the emulator when it is cross-built. A static program
// that is given the test clock, and any program whose clock read is refused, runs under a
// dynamic qemu-user with the build machine's test clock preloaded into it. Throws
// std::runtime_error when the program cannot be started or waited for, or when the test clock
// cannot reach it.
Result run(const std::string &path, const Options &options = {});

// Whether a program has no program interpreter, and so takes no preload.
bool is_static(const std::string &path);

// Why the test clock cannot reach a program; empty when it can.
std::string test_clock_missing(const std::string &path);

// Why no clock read can be refused under qemu-user here; empty when it can.
std::string refused_clock_missing();

// Runs a tool of the build machine itself: its argv, and its whole environment.
Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

// Environment that preloads the test clock with nothing set: the real clock passes through.
std::vector<std::string> real_clock_env();

// Environment that preloads the test clock with a fixed sample.
std::vector<std::string> clock_env(long long sec, long long nsec);

// Environment that preloads the test clock and makes it return `result`;
// the record is filled only when `fill` is true.
std::vector<std::string> failing_clock_env(long long result, bool fill);

// Environment that preloads the test clock, which returns TIME_UTC with the record rewritten as
// musl's gettimeofday fallback leaves it when that fails too.
std::vector<std::string> failed_fallback_env();

// Environment that runs the program under a dynamic qemu-user whose reads of the calendar clock
// (clock_gettime and gettimeofday) fail with `error`: the kernel's refusal, as the program's own
// C library meets it.
std::vector<std::string> refused_clock_env(int error);

// Whether a run with this environment reaches the clock through qemu-user.
bool through_qemu(const std::string &path, const std::vector<std::string> &env);

struct Program {
	const char *name;
	const char *path;
	const char *object; // the compiled source, before linking; empty for programs from outside
	bool linked_static; // without a program interpreter, as configure found it
	const char *line;   // what every line it prints looks like, as an extended regular expression
};

// The programs of src/programs, in its order, for the behaviour they share.
extern const std::vector<Program> programs;

// The program of that name; throws std::out_of_range when src/programs names none.
const Program &program(const std::string &name);

// Shows a program by name in test names and messages.
inline void PrintTo(const Program &program, std::ostream *os) { *os << program.name; }

// Names a parameterised test after its program.
struct ProgramName {
	template <class Info>
	std::string operator()(const Info &info) const { return info.param.name; }
};

} // namespace harness

// Skips a test that sets the clock of a program it cannot reach.
#define UTC_SKIP_WITHOUT_TEST_CLOCK(path) \
	do { \
		const std::string utc_missing = harness::test_clock_missing(path); \
		if (!utc_missing.empty()) \
			GTEST_SKIP() << utc_missing; \
	} while (false)
