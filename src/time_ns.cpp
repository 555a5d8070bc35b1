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
		(void)std::fputs("timespec_get failed!", stderr);
		return 1;
	}
	(void)std::printf("%lf\n", static_cast<double>(now.tv_sec) +
		static_cast<double>(now.tv_nsec) / nanoseconds_per_second);

	// A line that never reached its destination (full disk, closed descriptor) is a failure.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		(void)std::fputs("write to stdout failed!", stderr);
		return 1;
	}
	return 0;
}
