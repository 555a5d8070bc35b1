// SPDX-License-Identifier: MIT
// The settings that the preloaded test clock (test_clock.cpp) reads from the environment. A
// malformed setting ends the process with status 125 so that no test can pass on it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

} // namespace clock_settings
