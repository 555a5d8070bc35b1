// SPDX-License-Identifier: MIT
// Test-only stand-in for the C library's timespec_get, preloaded into a program under test.
//
//   TEST_CLOCK_SEC, TEST_CLOCK_NSEC  sample to store in the record (both or neither)
//   TEST_CLOCK_RESULT                value to return (default TIME_UTC)
//   TEST_CLOCK_LOG                   file that gets one line per call: the time base asked for
//
// With neither a sample nor a result set, the call goes through to the real clock.
// A malformed setting ends the process with status 125 so that no test can pass on it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// With a 64-bit time_t on a target whose native one is 32 bits the C library's header renames
// the call, and with it the definition below: the programs import that name, and the real one
// has it too. (Newer glibc defines __USE_TIME_BITS64 on 64-bit targets as well.)
#if __TIMESIZE == 32 && defined __USE_TIME_BITS64
constexpr const char *real_name = "__timespec_get64";
#else
constexpr const char *real_name = "timespec_get";
#endif

[[noreturn]] void fixture_error(const char *what)
{
	(void)std::fprintf(stderr, "test_clock: bad %s\n", what);
	_exit(125);
}

bool read_setting(const char *name, long long &value)
{
	const char *text = std::getenv(name);
	if (text == nullptr)
		return false;
	char *end = nullptr;
	errno = 0;
	value = std::strtoll(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0')
		fixture_error(name);
	return true;
}

void log_call(int base)
{
	const char *path = std::getenv("TEST_CLOCK_LOG");
	if (path == nullptr)
		return;
	char line[32];
	const int len = std::snprintf(line, sizeof line, "%d\n", base);
	const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0 || len < 0 || write(fd, line, static_cast<size_t>(len)) != len || close(fd) != 0)
		fixture_error("TEST_CLOCK_LOG");
}

} // namespace

extern "C" int timespec_get(struct timespec *ts, int base)
{
	log_call(base);

	long long sec = 0;
	long long nsec = 0;
	long long result = TIME_UTC;
	const bool have_sec = read_setting("TEST_CLOCK_SEC", sec);
	const bool have_nsec = read_setting("TEST_CLOCK_NSEC", nsec);
	const bool have_result = read_setting("TEST_CLOCK_RESULT", result);
	if (have_sec != have_nsec)
		fixture_error("TEST_CLOCK_SEC/TEST_CLOCK_NSEC pair");

	if (!have_sec && !have_result) {
		using real_fn = int (*)(struct timespec *, int);
		auto real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, real_name));
		if (real == nullptr)
			fixture_error("real timespec_get");
		return real(ts, base);
	}
	if (have_sec) {
		ts->tv_sec = static_cast<time_t>(sec);
		ts->tv_nsec = static_cast<long>(nsec);
	}
	return static_cast<int>(result);
}
