// SPDX-License-Identifier: MIT
// utc_seconds: print the calendar clock as decimal seconds since the Epoch.
#include <cstdio>
#include <ctime>

int main()
{
	const double nanoseconds_per_second = 1000000000.0;
	std::timespec now;

	// One sample, never retried: a second reading would be a different instant.
	if (std::timespec_get(&now, TIME_UTC) != TIME_UTC) {
		// Nothing on stdout: 0.000000 would be indistinguishable from a real Epoch reading.
		std::fputs("timespec_get failed!", stderr);
		return 1;
	}
	std::printf("%lf\n", static_cast<double>(now.tv_sec) +
		static_cast<double>(now.tv_nsec) / nanoseconds_per_second);

	// A line that never reached its destination is a failure: an earlier write error, or one
	// that only the flush or the close reports (full disk, closed descriptor, network file system).
	if (std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
		std::fputs("write to stdout failed!", stderr);
		return 1;
	}
	return 0;
}
