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
	std::vector<std::string> env;      // the child's whole environment, and the traced clock's
	                                   // settings (TRACE_CLOCK...), which the tracer takes out
	Output output = Output::capture;
	bool ignore_sigpipe = false;       // start the child with SIGPIPE ignored
	bool natively = false;             // without the emulator, which a 32-bit x86 program on
	                                   // an x86-64 machine does not need
};

struct Result {
	std::string out;   // standard output, as bytes (capture only)
	std::string err;   // standard error, as bytes
	int status = -1;   // exit status, or -1 when killed by a signal
	int signal = 0;    // the signal that killed it, or 0
};

// Runs a program under test, through the emulator when it is cross-built. Given the traced
// clock's settings, it runs under the build machine's tracer (build_machine/trace_clock.cpp),
// which answers or refuses the clock's system calls of the program, or of the emulator that
// makes them for it. A program that cannot be executed is a status, not an exception: 127 (126
// when its descriptors or signals cannot be set up), or the status of the tracer, fail_close or
// emulator that failed to start it. Throws std::runtime_error when the run's pipes, files or
// process cannot be made, or it cannot be waited for.
Result run(const std::string &path, const Options &options = {});

// Whether the programs run under an emulator, whose own clock reads the tracer sees too.
bool emulated();

// Runs a tool of the build machine itself: its argv, and its whole environment.
Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

// The traced clock with nothing set: the real clock, read through the system call.
std::vector<std::string> real_clock_env();

// The traced clock, whose CLOCK_REALTIME reads answer with a fixed sample.
std::vector<std::string> clock_env(long long sec, long long nsec);

// The traced clock, whose CLOCK_REALTIME reads and gettimeofday fail with `error` before the
// kernel runs them, as under a seccomp errno filter: the program's own C library meets that.
std::vector<std::string> refused_clock_env(int error);

// The traced clock of a kernel before Linux 5.1: a 32-bit process's clock_gettime64 fails
// with ENOSYS, and its 32-bit clock_gettime answers with the sample.
std::vector<std::string> old_kernel_clock_env(long long sec, long long nsec);

// The traced clock's settings and a file that gets a line for each clock read: its call.
std::vector<std::string> with_clock_log(std::vector<std::string> env, const std::string &log);

// Environment that preloads the test clock into a dynamic program and makes its timespec_get
// return `result`, a result that no real C library gives; the record is filled only when
// `fill` is true.
std::vector<std::string> failing_clock_env(long long result, bool fill);

struct Program {
	const char *name;
	const char *path;
	const char *object; // the compiled source, before linking; empty for programs from outside
	bool linked_static; // without a program interpreter, as configure read it
	const char *line;   // what every line it prints looks like, as an extended regular expression
};

// The programs of src/programs, in its order, for the behaviour they share.
extern const std::vector<Program> programs;

// The program of that name; throws std::out_of_range when src/programs names none.
const Program &program(const std::string &name);

// Shows a program by name in test names and messages.
inline void PrintTo(const Program &shown, std::ostream *os) { *os << shown.name; }

// Names a parameterised test after its program.
struct ProgramName {
	template <class Info>
	std::string operator()(const Info &info) const { return info.param.name; }
};

} // namespace harness
