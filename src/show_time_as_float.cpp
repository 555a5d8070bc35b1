// SPDX-License-Identifier: MIT
// utc_parts: print the calendar clock's seconds.nanoseconds since the Epoch, unrounded; before
// the Epoch the seconds are floored and the nanoseconds count forward, as in date +%s.%N.
// The C headers, not <cstdio> and <ctime>: they compile against glibc and musl alike, and the
// program needs nothing of the C++ library.
#include <stdio.h>
#include <time.h>

int main()
{
	// Written without their terminating zero byte and without a line end.
	const char clock_failed[] = "timespec_get failed!";
	const char write_failed[] = "write to stdout failed!";
	// A nanosecond count that no read can give: glibc's timespec_get reports success when the
	// kernel refused the read and leaves the record as it was, so an unfilled record is told
	// by this. It stays out of range through musl's gettimeofday fallback, which multiplies
	// the count by 1000 as an int.
	struct timespec now = {0, -1};

	// One sample, never retried: a second reading would be a different instant.
	if (timespec_get(&now, TIME_UTC) != TIME_UTC || now.tv_nsec < 0 ||
		now.tv_nsec >= 1000000000) {
		fwrite(clock_failed, 1, sizeof clock_failed - 1, stderr);
		return 1;
	}
	// Nine digits, zero-padded, so that 12 s 5 ns reads 12.000000005 and not twelve and a half.
	// Through long long: time_t and long differ in width between targets (armhf has a 64-bit
	// time_t and a 32-bit long).
	printf("%lld.%09lld\n", static_cast<long long>(now.tv_sec),
		static_cast<long long>(now.tv_nsec));

	// A line that never reached its destination is a failure: an earlier write error, or one
	// that only the flush or the close reports (full disk, closed descriptor, network file system).
	if (ferror(stdout) != 0 || fclose(stdout) != 0) {
		fwrite(write_failed, 1, sizeof write_failed - 1, stderr);
		return 1;
	}
	return 0;
}
