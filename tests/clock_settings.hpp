// SPDX-License-Identifier: MIT
// The settings that both test clocks read from the environment (test_clock.cpp, preloaded into a
// dynamic program, and build_machine/qemu_clock.cpp, preloaded into the qemu-user that runs a
// static one). A malformed setting ends the process with status 125 so that no test can pass
// on it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace clock_settings {

// With a 64-bit time_t on a target whose native one is 32 bits the C library's header renames
// the call, and with it the test clock's definition: the programs import that name, and the
// real one has it too. (Newer glibc defines __USE_TIME_BITS64 on 64-bit targets as well.)
#if __TIMESIZE == 32 && defined __USE_TIME_BITS64
constexpr const char *timespec_get_name = "__timespec_get64";
#else
constexpr const char *timespec_get_name = "timespec_get";
#endif

[[noreturn]] inline void fixture_error(const char *what)
{
	(void)std::fprintf(stderr, "test clock: bad %s\n", what);
	_exit(125);
}

// Whether the setting is there; its value in `value`.
inline bool read(const char *name, long long &value)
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

// One line holding `number` appended to the file that TEST_CLOCK_LOG names, if it names one.
inline void log_call(int number)
{
	const char *path = std::getenv("TEST_CLOCK_LOG");
	if (path == nullptr)
		return;
	char line[32];
	const int len = std::snprintf(line, sizeof line, "%d\n", number);
	const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0 || len < 0 || write(fd, line, static_cast<size_t>(len)) != len || close(fd) != 0)
		fixture_error("TEST_CLOCK_LOG");
}

} // namespace clock_settings
