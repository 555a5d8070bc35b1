// utc_parts: print the calendar clock as exact seconds.nanoseconds since the Epoch.
#include <cstdio>
#include <ctime>

int main()
{
	std::timespec ts;

	// One sample, never retried: a second reading would be a different instant.
	if (std::timespec_get(&ts, TIME_UTC) != TIME_UTC) {
		(void)std::fwrite("timespec_get failed!", 1, 20, stderr);
		return 1;
	}
	// Nine digits, zero-padded, so that 12 s 5 ns reads 12.000000005 and not twelve and a half.
	(void)std::printf("%ld.%09ld\n", ts.tv_sec, ts.tv_nsec);

	// A line that never reached its destination (full disk, closed descriptor) is a failure.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		(void)std::fwrite("write to stdout failed!", 1, 23, stderr);
		return 1;
	}
	return 0;
}
