// SPDX-License-Identifier: MIT
// The floor for static programs: what printing the calendar clock costs with no C library at
// all. One clock_gettime system call, the line seconds.nnnnnnnnn formatted here, one write,
// exit_group. amd64 only; built by bench/startup.sh with -nostdlib.
#if !defined(__x86_64__) || defined(__ILP32__)
#error "the floor program is written for amd64 system calls"
#endif

#define SYS_write 1
#define SYS_clock_gettime 228
#define SYS_exit_group 231
#define CLOCK_REALTIME 0

static long syscall3(long number, long a, long b, long c)
{
	long result;
	__asm__ volatile("syscall"
		: "=a"(result)
		: "a"(number), "D"(a), "S"(b), "d"(c)
		: "rcx", "r11", "memory");
	return result;
}

__attribute__((noreturn)) static void exit_group(int status)
{
	for (;;)
		syscall3(SYS_exit_group, status, 0, 0);
}

struct kernel_timespec {
	long tv_sec;
	long tv_nsec;
};

// Called by _start below with the stack aligned as a C function expects.
__attribute__((noreturn, used)) void floor_main(void)
{
	struct kernel_timespec now;
	if (syscall3(SYS_clock_gettime, CLOCK_REALTIME, (long)&now, 0) != 0)
		exit_group(1);

	// Filled from the end: "-" and 19 digits at most, ".", nine digits, "\n".
	char line[32];
	char *p = line + sizeof line;
	*--p = '\n';
	long nanoseconds = now.tv_nsec;
	for (int i = 0; i < 9; ++i) {
		*--p = (char)('0' + nanoseconds % 10);
		nanoseconds /= 10;
	}
	*--p = '.';
	// Unsigned, so that the most negative count does not overflow.
	unsigned long seconds = now.tv_sec < 0 ? 0UL - (unsigned long)now.tv_sec
		: (unsigned long)now.tv_sec;
	do {
		*--p = (char)('0' + seconds % 10);
		seconds /= 10;
	} while (seconds != 0);
	if (now.tv_sec < 0)
		*--p = '-';

	// A short write is finished, as any program printing a line must.
	const char *end = line + sizeof line;
	while (p < end) {
		long written = syscall3(SYS_write, 1, (long)p, end - p);
		if (written <= 0)
			exit_group(1);
		p += written;
	}
	exit_group(0);
}

// The kernel enters with the stack 16-byte aligned and no return address on it.
__asm__(".globl _start\n"
	".type _start, @function\n"
	"_start:\n"
	"	xor %ebp, %ebp\n"
	"	and $-16, %rsp\n"
	"	call floor_main\n"
	"	hlt\n");
