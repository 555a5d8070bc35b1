// SPDX-License-Identifier: MIT
// utc_parts: print the calendar clock's seconds.nanoseconds since the Epoch, unrounded; before
// the Epoch the seconds are floored and the nanoseconds count forward, as in date +%s.%N.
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
		std::fwrite(clock_failed, 1, sizeof clock_failed - 1, stderr);
		return 1;
	}
	// Nine digits, zero-padded, so that 12 s 5 ns reads 12.000000005 and not twelve and a half.
	// Through long long: time_t and long differ in width between targets (armhf has a 64-bit
	// time_t and a 32-bit long).
	std::printf("%lld.%09lld\n", static_cast<long long>(now.tv_sec),
		static_cast<long long>(now.tv_nsec));

	// A line that never reached its destination is a failure: an earlier write error, or one
	// that only the flush or the close reports (full disk, closed descriptor, network file system).
	if (std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
		std::fwrite(write_failed, 1, sizeof write_failed - 1, stderr);
		return 1;
	}
	return 0;
}
