// SPDX-License-Identifier: MIT
// utc_seconds: print the calendar clock as decimal seconds since the Epoch.
// The C headers, not <cstdio> and <ctime>: they compile against glibc and musl alike, and the
// program needs nothing of the C++ library.
#include <stdio.h>
#include <time.h>

int main()
{
	const double nanoseconds_per_second = 1000000000.0;
	// A nanosecond count that no read can give: glibc's timespec_get reports success when the
	// kernel refused the read and leaves the record as it was, so an unfilled record is told
	// by this. It stays out of range through musl's gettimeofday fallback, which multiplies
	// the count by 1000 as an int.
	struct timespec now = {0, -1};

	// One sample, never retried: a second reading would be a different instant.
	if (timespec_get(&now, TIME_UTC) != TIME_UTC || now.tv_nsec < 0 ||
		now.tv_nsec >= 1000000000) {
		// Nothing on stdout: 0.000000 would be indistinguishable from a real Epoch reading.
		fputs("timespec_get failed!", stderr);
		return 1;
	}
	printf("%lf\n", static_cast<double>(now.tv_sec) +
		static_cast<double>(now.tv_nsec) / nanoseconds_per_second);

	// A line that never reached its destination is a failure: an earlier write error, or one
	// that only the flush or the close reports (full disk, closed descriptor, network file system).
	if (ferror(stdout) != 0 || fclose(stdout) != 0) {
		fputs("write to stdout failed!", stderr);
		return 1;
	}
	return 0;
}
