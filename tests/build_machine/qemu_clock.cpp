// SPDX-License-Identifier: MIT
// Test clock for a static program, which no preload reaches: preloaded into a dynamic
// qemu-user on the build machine instead, it replaces the clock_gettime that qemu calls when
// it emulates the guest's clock_gettime (or clock_gettime64) system call.
//
//   TEST_CLOCK_SEC, TEST_CLOCK_NSEC  sample for the guest's CLOCK_REALTIME reads (both or neither)
//   TEST_CLOCK_ERRNO                 the guest's CLOCK_REALTIME reads, and its gettimeofday,
//                                    fail with this errno, as when a seccomp filter refuses the
//                                    system call: EPERM (1), or ENOSYS (38), after which musl
//                                    falls back to gettimeofday
//   TEST_CLOCK_LOG                   file that gets one line per such read: the clock, 0
//   TEST_CLOCK_RESULT                refused: the guest's C library decides what a refused
//                                    read returns, so it cannot be set from here
//
// Only CLOCK_REALTIME reads made by qemu's own code count: qemu times itself with other
// clocks, and the GnuTLS that Debian links into qemu reads CLOCK_REALTIME in its library
// constructor, before qemu starts the guest. Those get the real clock and no log line.
// With neither a sample nor a log set, every call goes through to the real clock.
// A malformed setting ends qemu with status 125 so that no test can pass on it.
#include "../clock_settings.hpp"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <sys/time.h>

namespace {

// As in the target's test clock: a 64-bit time_t on a 32-bit build machine renames the call.
#if __TIMESIZE == 32 && defined __USE_TIME_BITS64
constexpr const char *real_name = "__clock_gettime64";
constexpr const char *real_gettimeofday_name = "__gettimeofday64";
#else
constexpr const char *real_name = "clock_gettime";
constexpr const char *real_gettimeofday_name = "gettimeofday";
#endif

// Whether an address lies in the code of the main program, qemu itself; glibc lists the main
// program first.
int in_main_program(dl_phdr_info *info, size_t, void *data)
{
	const auto address = *static_cast<std::uintptr_t *>(data);
	for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
		const auto &segment = info->dlpi_phdr[i];
		const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
		if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && address >= start &&
			address - start < segment.p_memsz)
			return 1;
	}
	return -1; // stop after the first object, with a nonzero "not found"
}

bool called_by_qemu(const void *return_address)
{
	auto address = reinterpret_cast<std::uintptr_t>(return_address);
	return dl_iterate_phdr(in_main_program, &address) == 1;
}

// Whether the guest's reads are to fail, and with which errno.
bool refused(int &error)
{
	long long value = 0;
	if (!clock_settings::read("TEST_CLOCK_ERRNO", value))
		return false;
	if (value <= 0 || value > 4095)
		clock_settings::fixture_error("TEST_CLOCK_ERRNO");
	error = static_cast<int>(value);
	return true;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts)
{
	using real_fn = int (*)(clockid_t, struct timespec *);
	const auto real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, real_name));
	if (real == nullptr)
		clock_settings::fixture_error("real clock_gettime");
	if (clock != CLOCK_REALTIME || !called_by_qemu(__builtin_return_address(0)))
		return real(clock, ts);

	clock_settings::log_call(static_cast<int>(clock));
	long long sec = 0;
	long long nsec = 0;
	long long result = 0;
	const bool have_sec = clock_settings::read("TEST_CLOCK_SEC", sec);
	const bool have_nsec = clock_settings::read("TEST_CLOCK_NSEC", nsec);
	if (have_sec != have_nsec)
		clock_settings::fixture_error("TEST_CLOCK_SEC/TEST_CLOCK_NSEC pair");
	if (clock_settings::read("TEST_CLOCK_RESULT", result))
		clock_settings::fixture_error("TEST_CLOCK_RESULT: the guest's C library decides that");
	int error = 0;
	if (refused(error)) {
		if (have_sec)
			clock_settings::fixture_error("TEST_CLOCK_ERRNO with a sample");
		errno = error;
		return -1;
	}
	if (!have_sec)
		return real(clock, ts);
	ts->tv_sec = static_cast<time_t>(sec);
	ts->tv_nsec = static_cast<long>(nsec);
	return 0;
}

// The guest's gettimeofday, which musl falls back to when clock_gettime fails with ENOSYS.
extern "C" int gettimeofday(struct timeval *tv, void *tz)
{
	using real_fn = int (*)(struct timeval *, void *);
	const auto real = reinterpret_cast<real_fn>(dlsym(RTLD_NEXT, real_gettimeofday_name));
	if (real == nullptr)
		clock_settings::fixture_error("real gettimeofday");
	int error = 0;
	if (!called_by_qemu(__builtin_return_address(0)) || !refused(error))
		return real(tv, tz);
	clock_settings::log_call(-1);
	errno = error;
	return -1;
}
