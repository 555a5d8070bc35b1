// SPDX-License-Identifier: MIT
// Test-only stand-in for the C library's timespec_get, preloaded into a dynamic program under
// test, for the results that no real C library gives (those that real ones give come from the
// traced clock, build_machine/trace_clock.cpp, at the system call).
//
//   TEST_CLOCK_SEC, TEST_CLOCK_NSEC  sample to store in the record (both or neither)
//   TEST_CLOCK_RESULT                value to return (default TIME_UTC)
//
// TEST_CLOCK_RESULT=1 with no sample is success with the record left as it was. With neither a
// sample nor a result set, the call goes through to the real clock.
// A malformed setting ends the process with status 125 so that no test can pass on it.
#include "clock_settings.hpp"

#include <ctime>
#include <dlfcn.h>

extern "C" int timespec_get(struct timespec *ts, int base)
{
	long long sec = 0;
	long long nsec = 0;
	long long result = TIME_UTC;
	const bool have_sec = clock_settings::read("TEST_CLOCK_SEC", sec);
	const bool have_nsec = clock_settings::read("TEST_CLOCK_NSEC", nsec);
	const bool have_result = clock_settings::read("TEST_CLOCK_RESULT", result);
	if (have_sec != have_nsec)
		clock_settings::fixture_error("TEST_CLOCK_SEC/TEST_CLOCK_NSEC pair");

	if (!have_sec && !have_result) {
		using real_fn = int (*)(struct timespec *, int);
		auto real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, clock_settings::timespec_get_name));
		if (real == nullptr)
			clock_settings::fixture_error("real timespec_get");
		return real(ts, base);
	}
	if (have_sec) {
		ts->tv_sec = static_cast<time_t>(sec);
		ts->tv_nsec = static_cast<long>(nsec);
	}
	return static_cast<int>(result);
}
