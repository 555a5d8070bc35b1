// SPDX-License-Identifier: MIT
// Test-only stand-in for the C library's timespec_get, preloaded into a program under test.
//
//   TEST_CLOCK_SEC, TEST_CLOCK_NSEC  sample to store in the record (both or neither)
//   TEST_CLOCK_RESULT                value to return (default TIME_UTC)
//   TEST_CLOCK_FALLBACK_FAILED       1: the record's tv_nsec rewritten as (int)tv_nsec * 1000 and
//                                    TIME_UTC returned, as musl does when clock_gettime fails with
//                                    ENOSYS and its gettimeofday fallback fails too
//   TEST_CLOCK_LOG                   file that gets one line per call: the time base asked for
//
// A failure as glibc reports a refused clock read is TEST_CLOCK_RESULT=1 with no sample: success,
// and the record left as it was. With neither a sample nor a result set, the call goes through
// to the real clock.
// A malformed setting ends the process with status 125 so that no test can pass on it.
#include "clock_settings.hpp"

#include <ctime>
#include <dlfcn.h>

extern "C" int timespec_get(struct timespec *ts, int base)
{
	clock_settings::log_call(base);

	long long sec = 0;
	long long nsec = 0;
	long long result = TIME_UTC;
	const bool have_sec = clock_settings::read("TEST_CLOCK_SEC", sec);
	const bool have_nsec = clock_settings::read("TEST_CLOCK_NSEC", nsec);
	long long fallback = 0;
	const bool have_result = clock_settings::read("TEST_CLOCK_RESULT", result);
	const bool have_fallback = clock_settings::read("TEST_CLOCK_FALLBACK_FAILED", fallback);
	if (have_sec != have_nsec)
		clock_settings::fixture_error("TEST_CLOCK_SEC/TEST_CLOCK_NSEC pair");
	if (have_fallback && (fallback != 1 || have_sec || have_result))
		clock_settings::fixture_error("TEST_CLOCK_FALLBACK_FAILED (1, and alone)");
	if (have_fallback) {
		// musl's product, an int times 1000, wrapping where musl's would overflow.
		const auto usec = static_cast<unsigned>(static_cast<int>(ts->tv_nsec));
		ts->tv_nsec = static_cast<long>(static_cast<int>(usec * 1000U));
		return TIME_UTC;
	}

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
