// SPDX-License-Identifier: MIT
// trace_clock PROGRAM [ARG...]: runs PROGRAM under ptrace with the calendar clock that the
// environment asks for, whatever the program is linked against and whether it runs natively or
// under qemu-user: the kernel's answer to the system call is what this changes, so it reaches
// a dynamic or static program and an emulator's host-side reads (its threads too) alike.
//
//   TRACE_CLOCK_SEC, TRACE_CLOCK_NSEC  the sample that every CLOCK_REALTIME clock_gettime
//                                      answers (both or neither)
//   TRACE_CLOCK_ERRNO                  those reads and gettimeofday are refused with this errno
//                                      before the kernel runs them, as a seccomp errno filter
//                                      refuses them: EPERM (1), or ENOSYS (38)
//   TRACE_CLOCK_NO_TIME64              1: a 32-bit process's clock_gettime64 fails with ENOSYS,
//                                      as on Linux before 5.1, and its 32-bit clock_gettime
//                                      answers
//   TRACE_CLOCK_LOG                    a file that gets a line for each such read: its call
//
// At every execve the vDSO is hidden from the new image (its auxiliary vector entries become
// AT_IGNORE), so that the C library makes the system call. The settings are taken out of the
// program's environment. The exit status is the program's, and a signal that ended it ends
// this too. A malformed setting or a failure of the tracing ends it with status 125.
#include "../clock_settings.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <linux/audit.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &what)
{
	(void)std::fprintf(stderr, "trace_clock: %s\n", what.c_str());
	std::_Exit(125);
}

[[noreturn]] void fail_errno(const std::string &what)
{
	fail(what + ": " + std::strerror(errno));
}

// A thread that another thread's exit_group killed after its stop was reported: what was to be
// done to it no longer matters, and its end is reported next.
struct Gone {};

[[noreturn]] void fail_traced(const std::string &what)
{
	if (errno == ESRCH)
		throw Gone{};
	fail_errno(what);
}

struct Settings {
	bool sample = false;
	long long sec = 0;
	long long nsec = 0;
	int refuse = 0;        // errno, or 0
	bool no_time64 = false;
	std::string log;
};

Settings read_settings()
{
	Settings s;
	const bool have_sec = clock_settings::read("TRACE_CLOCK_SEC", s.sec);
	const bool have_nsec = clock_settings::read("TRACE_CLOCK_NSEC", s.nsec);
	if (have_sec != have_nsec)
		fail("TRACE_CLOCK_SEC and TRACE_CLOCK_NSEC go together");
	// A malformed setting ends this with status 125, as it ends the preloaded clock.
	s.sample = have_sec;
	long long value = 0;
	if (clock_settings::read("TRACE_CLOCK_ERRNO", value)) {
		if (value <= 0 || value > 4095 || s.sample)
			fail("bad TRACE_CLOCK_ERRNO (an errno, and no sample with it)");
		s.refuse = static_cast<int>(value);
	}
	if (clock_settings::read("TRACE_CLOCK_NO_TIME64", value)) {
		if (value != 1)
			fail("bad TRACE_CLOCK_NO_TIME64 (1)");
		s.no_time64 = true;
	}
	if (const char *log = std::getenv("TRACE_CLOCK_LOG"))
		s.log = log;
	for (const char *name : {"TRACE_CLOCK", "TRACE_CLOCK_SEC", "TRACE_CLOCK_NSEC", "TRACE_CLOCK_ERRNO",
		     "TRACE_CLOCK_NO_TIME64", "TRACE_CLOCK_LOG"})
		::unsetenv(name);
	return s;
}

// PTRACE_GET_SYSCALL_INFO (Linux 5.3), declared here since older C libraries lack it.
constexpr long get_syscall_info = 0x420e;
struct SyscallInfo {
	std::uint8_t op;
	std::uint8_t pad[3];
	std::uint32_t arch;
	std::uint64_t instruction_pointer;
	std::uint64_t stack_pointer;
	struct Entry {
		std::uint64_t nr;
		std::uint64_t args[6];
	};
	struct Exit {
		std::int64_t rval;
		std::uint8_t is_error;
	};
	union {
		Entry entry;
		Exit exit;
		std::uint64_t other[8];
	};
};
constexpr std::uint8_t op_entry = 1;
constexpr std::uint8_t op_exit = 2;

long trace(long request, pid_t pid, void *address = nullptr, void *data = nullptr)
{
	return ::syscall(SYS_ptrace, request, pid, address, data);
}

// At any stop: the process's architecture and stack pointer, and at a system call's entry or
// exit its number and arguments or its result.
SyscallInfo syscall_info(pid_t pid)
{
	SyscallInfo info{};
	const long size = trace(get_syscall_info, pid, reinterpret_cast<void *>(sizeof info), &info);
	if (size < 0)
		fail_traced("PTRACE_GET_SYSCALL_INFO (Linux 5.3 or later)");
	if (size == 0)
		fail("PTRACE_GET_SYSCALL_INFO gives nothing");
	return info;
}

// The calls that read the calendar clock, by their numbers for the process's architecture.
enum class Call { other, clock_gettime, clock_gettime32, clock_gettime64, gettimeofday };

Call classify(std::uint32_t arch, std::uint64_t nr)
{
	if (arch == AUDIT_ARCH_X86_64) {
		switch (nr) {
		case 228: return Call::clock_gettime;
		case 96: return Call::gettimeofday;
		default: return Call::other;
		}
	}
	if (arch == AUDIT_ARCH_I386) {
		switch (nr) {
		case 265: return Call::clock_gettime32;
		case 403: return Call::clock_gettime64;
		case 78: return Call::gettimeofday;
		default: return Call::other;
		}
	}
	fail("a process of an architecture that this build machine's tracer does not know");
}

const char *call_name(Call call)
{
	switch (call) {
	case Call::clock_gettime: return "clock_gettime";
	case Call::clock_gettime32: return "clock_gettime32";
	case Call::clock_gettime64: return "clock_gettime64";
	case Call::gettimeofday: return "gettimeofday";
	case Call::other: break;
	}
	return "other";
}

void log_call(const Settings &s, Call call)
{
	if (s.log.empty())
		return;
	const std::string line = std::string(call_name(call)) + "\n";
	const int fd = ::open(s.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
		::close(fd) != 0)
		fail_errno("TRACE_CLOCK_LOG " + s.log);
}

void write_memory(pid_t pid, std::uint64_t address, const void *data, std::size_t size)
{
	iovec local{const_cast<void *>(data), size};
	iovec remote{reinterpret_cast<void *>(address), size};
	const ssize_t written_remotely = ::process_vm_writev(pid, &local, 1, &remote, 1, 0);
	if (written_remotely != static_cast<ssize_t>(size)) {
		if (written_remotely < 0 && errno == ESRCH)
			throw Gone{};
		// A read-only mapping takes the write through /proc only.
		const std::string path = "/proc/" + std::to_string(pid) + "/mem";
		const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
		const bool written = fd >= 0 &&
			::pwrite(fd, data, size, static_cast<off_t>(address)) == static_cast<ssize_t>(size);
		if (fd >= 0)
			::close(fd);
		if (!written)
			fail_errno("writing the tracee's memory");
	}
}

void read_memory(pid_t pid, std::uint64_t address, void *data, std::size_t size)
{
	iovec local{data, size};
	iovec remote{reinterpret_cast<void *>(address), size};
	const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
	if (got < 0)
		fail_traced("reading the tracee's memory");
	if (got != static_cast<ssize_t>(size))
		fail("reading the tracee's memory: a part of it alone");
}

#if defined(__x86_64__)
user_regs_struct registers(pid_t pid)
{
	user_regs_struct regs{};
	if (trace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
		fail_traced("PTRACE_GETREGS");
	return regs;
}

void set_registers(pid_t pid, const user_regs_struct &regs)
{
	if (trace(PTRACE_SETREGS, pid, nullptr, const_cast<user_regs_struct *>(&regs)) != 0)
		fail_traced("PTRACE_SETREGS");
}

// At a syscall's entry: no call is made (the number -1).
void skip_call(pid_t pid)
{
	auto regs = registers(pid);
	regs.orig_rax = static_cast<unsigned long long>(-1LL);
	set_registers(pid, regs);
}

// At a syscall's exit: its result.
void set_result(pid_t pid, long long result)
{
	auto regs = registers(pid);
	regs.rax = static_cast<unsigned long long>(result);
	set_registers(pid, regs);
}
#else
[[noreturn]] void unsupported()
{
	fail("the traced clock needs an x86-64 build machine");
}
void skip_call(pid_t) { unsupported(); }
void set_result(pid_t, long long) { unsupported(); }
#endif

// Right after execve the stack holds argc, argv, 0, envp, 0 and the auxiliary vector: its vDSO
// entries become AT_IGNORE, so that the C library finds no vDSO and makes the system calls.
void hide_vdso(pid_t pid)
{
	const SyscallInfo info = syscall_info(pid);
	if (info.arch != AUDIT_ARCH_X86_64 && info.arch != AUDIT_ARCH_I386)
		fail("a process of an architecture that this build machine's tracer does not know");
	const bool wide = info.arch == AUDIT_ARCH_X86_64;
	std::uint64_t at = info.stack_pointer;
	const std::size_t word = wide ? 8 : 4;
	auto read_word = [&](std::uint64_t address) {
		std::uint64_t value = 0;
		if (wide) {
			read_memory(pid, address, &value, 8);
		} else {
			std::uint32_t narrow = 0;
			read_memory(pid, address, &narrow, 4);
			value = narrow;
		}
		return value;
	};
	const std::uint64_t argc = read_word(at);
	at += word * (argc + 2);
	while (read_word(at) != 0)
		at += word;
	at += word;
	for (int entries = 0;; ++entries, at += 2 * word) {
		if (entries > 1000)
			fail("no end to the auxiliary vector");
		const std::uint64_t type = read_word(at);
		if (type == AT_NULL)
			break;
		if (type == AT_SYSINFO_EHDR || type == AT_SYSINFO) {
			const std::uint64_t ignore = AT_IGNORE;
			write_memory(pid, at, &ignore, word);
		}
	}
}

// What the tracer does with a call between its entry and its exit.
struct Pending {
	Call call = Call::other;
	std::uint64_t record = 0; // where a clock_gettime puts the time
	int refused = 0;          // the errno to return, when the call was skipped
};

class Tracer {
public:
	explicit Tracer(Settings settings) : s_(std::move(settings)) {}

	// A thread that ended, perhaps in a call: its number may come again.
	void forget(pid_t pid) { pending_.erase(pid); }

	void syscall_stop(pid_t pid)
	{
		const SyscallInfo info = syscall_info(pid);
		if (info.op == op_entry) {
			entry(pid, info);
		} else if (info.op == op_exit) {
			exit_stop(pid, info);
		}
	}

private:
	void entry(pid_t pid, const SyscallInfo &info)
	{
		Pending p;
		p.call = classify(info.arch, info.entry.nr);
		if (p.call == Call::other)
			return;
		// gettimeofday has no clock to choose; the others count for CLOCK_REALTIME alone.
		if (p.call != Call::gettimeofday && info.entry.args[0] != CLOCK_REALTIME)
			return;
		log_call(s_, p.call);
		p.record = info.entry.args[1];
		if (s_.refuse != 0)
			p.refused = s_.refuse;
		else if (s_.no_time64 && p.call == Call::clock_gettime64)
			p.refused = ENOSYS;
		if (p.refused != 0)
			skip_call(pid);
		pending_[pid] = p;
	}

	void exit_stop(pid_t pid, const SyscallInfo &info)
	{
		const auto found = pending_.find(pid);
		if (found == pending_.end())
			return;
		const Pending p = found->second;
		pending_.erase(found);
		if (p.refused != 0) {
			set_result(pid, -p.refused);
			return;
		}
		if (!s_.sample || p.call == Call::gettimeofday || info.exit.rval != 0)
			return;
		if (p.call == Call::clock_gettime32) {
			// The 32-bit record: a sample that it cannot hold is the caller's mistake.
			if (s_.sec < INT32_MIN || s_.sec > INT32_MAX)
				fail("a sample that a 32-bit clock_gettime cannot hold");
			const std::int32_t record[2] = {static_cast<std::int32_t>(s_.sec),
				static_cast<std::int32_t>(s_.nsec)};
			write_memory(pid, p.record, record, sizeof record);
		} else {
			const std::int64_t record[2] = {s_.sec, s_.nsec};
			write_memory(pid, p.record, record, sizeof record);
		}
	}

	Settings s_;
	std::map<pid_t, Pending> pending_;
};

[[noreturn]] void end_as(int wstatus)
{
	if (WIFEXITED(wstatus))
		std::_Exit(WEXITSTATUS(wstatus));
	const int sig = WTERMSIG(wstatus);
	std::signal(sig, SIG_DFL);
	sigset_t only;
	sigemptyset(&only);
	sigaddset(&only, sig);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	::kill(::getpid(), sig);
	// A signal whose default is to be ignored does not end it.
	std::_Exit(128 + sig);
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc < 2) {
		std::fputs("usage: trace_clock PROGRAM [ARG...]\n", stderr);
		return 125;
	}
	Tracer tracer(read_settings());
	const pid_t child = ::fork();
	if (child < 0)
		fail_errno("fork");
	if (child == 0) {
		if (trace(PTRACE_TRACEME, 0) != 0)
			fail_errno("PTRACE_TRACEME");
		::kill(::getpid(), SIGSTOP);
		::execv(argv[1], argv + 1);
		fail_errno(std::string("exec ") + argv[1]);
	}
	int wstatus = 0;
	if (::waitpid(child, &wstatus, 0) != child || !WIFSTOPPED(wstatus))
		fail("the child did not stop before its exec");
	const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE |
		PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL;
	if (trace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void *>(options)) != 0)
		fail_errno("PTRACE_SETOPTIONS");
	std::set<pid_t> started{child};
	int child_status = 0;
	bool child_ended = false;
	if (trace(PTRACE_SYSCALL, child) != 0)
		fail_errno("PTRACE_SYSCALL");
	for (;;) {
		const pid_t pid = ::waitpid(-1, &wstatus, __WALL);
		if (pid < 0) {
			if (errno == EINTR)
				continue;
			if (errno == ECHILD)
				break;
			fail_errno("waitpid");
		}
		if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus)) {
			started.erase(pid);
			tracer.forget(pid);
			if (pid == child) {
				child_status = wstatus;
				child_ended = true;
			}
			continue;
		}
		if (!WIFSTOPPED(wstatus))
			continue;
		const int sig = WSTOPSIG(wstatus);
		const int event = wstatus >> 16;
		int deliver = 0;
		try {
			if (sig == (SIGTRAP | 0x80)) {
				tracer.syscall_stop(pid);
			} else if (sig == SIGTRAP && event == PTRACE_EVENT_EXEC) {
				hide_vdso(pid);
			} else if (sig == SIGTRAP && event != 0) {
				// A new thread or process, which is traced from its first stop on.
			} else if (sig == SIGSTOP && started.count(pid) == 0) {
				started.insert(pid); // a new thread's or process's first stop
			} else {
				deliver = sig;
			}
		} catch (const Gone &) {
			continue;
		}
		// A thread may be gone by now (another thread's exit_group): ESRCH is no failure.
		if (trace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(deliver))) != 0 &&
			errno != ESRCH)
			fail_errno("PTRACE_SYSCALL");
	}
	if (!child_ended)
		fail("the program's end was not seen");
	end_as(child_status);
}
