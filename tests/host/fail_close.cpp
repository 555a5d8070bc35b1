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

#if defined(__x86_64__)
#define FAIL_CLOSE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define FAIL_CLOSE_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__)
#define FAIL_CLOSE_ARCH AUDIT_ARCH_ARM
#elif defined(__i386__)
#define FAIL_CLOSE_ARCH AUDIT_ARCH_I386
#else
#error "no seccomp architecture for this machine"
#endif

int main(int argc, char *argv[])
{
	if (argc < 2) {
		std::fputs("usage: fail_close PROGRAM [ARG...]\n", stderr);
		return 125;
	}
	// The descriptor is the low word of the first argument on these little-endian machines.
	sock_filter filter[] = {
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FAIL_CLOSE_ARCH, 1, 0),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 3),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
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
