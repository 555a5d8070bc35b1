// SPDX-License-Identifier: MIT
// fail_close PROGRAM [ARG...]: runs PROGRAM with close() of descriptor 1 failing with EIO, the
// way a network file system or an exhausted quota reports a lost write only at close.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The machine's seccomp audit architecture, from its facts in cmake/arch/.
#ifndef FAIL_CLOSE_ARCH
#error "FAIL_CLOSE_ARCH names no seccomp audit architecture"
#endif

// args[] are 64-bit in the machine's byte order, and a filter loads 32 bits at a time.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::size_t low_half = 0, high_half = 4;
#else
constexpr std::size_t low_half = 4, high_half = 0;
#endif

int main(int argc, char *argv[])
{
	if (argc < 2) {
		std::fputs("usage: fail_close PROGRAM [ARG...]\n", stderr);
		return 125;
	}
	// Both halves of the first argument, so that only descriptor 1 itself matches.
	sock_filter filter[] = {
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FAIL_CLOSE_ARCH, 1, 0),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 5),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]) + low_half),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 3),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]) + high_half),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
		prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		std::perror("fail_close: seccomp");
		return 125;
	}
	execv(argv[1], argv + 1);
	std::perror("fail_close: exec");
	return 125;
}
