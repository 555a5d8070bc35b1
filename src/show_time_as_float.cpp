// utc_parts: print the calendar clock as exact seconds.nanoseconds since the Epoch.
#include <cstdio>
#include <ctime>

int main()
{
	// Written without their terminating zero byte and without a line end.
	const char clock_failed[] = "timespec_get failed!";
	const char write_failed[] = "write to stdout failed!";
	std::timespec now;

	// One sample, never retried: a second reading would be a different instant.
	if (std::timespec_get(&now, TIME_UTC) != TIME_UTC) {
		(void)std::fwrite(clock_failed, 1, sizeof clock_failed - 1, stderr);
		return 1;
	}
	// Nine digits, zero-padded, so that 12 s 5 ns reads 12.000000005 and not twelve and a half.
	(void)std::printf("%ld.%09ld\n", now.tv_sec, now.tv_nsec);

	// A line that never reached its destination (full disk, closed descriptor) is a failure.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		(void)std::fwrite(write_failed, 1, sizeof write_failed - 1, stderr);
		return 1;
	}
	return 0;
}
