// SPDX-License-Identifier: MIT
// clock_probe: the calendar clock as the kernel answers the system calls themselves, with no C
// library between them: two lines for clock_gettime(CLOCK_REALTIME), read twice so that every
// read is seen answered, not the first alone, and one for gettimeofday, each its result, errno
// and the time read; then whether the process was given a vDSO. It shows what the traced clock
// hands a program.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

int main()
{
	for (int read = 0; read < 2; ++read) {
		timespec ts{-1, -1};
		errno = 0;
		const long result = syscall(SYS_clock_gettime, CLOCK_REALTIME, &ts);
		const int error = errno;
		std::printf("clock_gettime %ld %d %lld.%09ld\n", result, error,
			static_cast<long long>(ts.tv_sec), static_cast<long>(ts.tv_nsec));
	}
	timeval tv{-1, -1};
	errno = 0;
	const long day_result = syscall(SYS_gettimeofday, &tv, nullptr);
	const int day_errno = errno;
	std::printf("gettimeofday %ld %d %lld.%06ld\nvdso %d\n", day_result, day_errno,
		static_cast<long long>(tv.tv_sec), static_cast<long>(tv.tv_usec),
		getauxval(AT_SYSINFO_EHDR) != 0 ? 1 : 0);
	return std::fflush(stdout) == 0 ? 0 : 1;
}
