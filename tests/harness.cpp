// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/mount.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace harness {

// The programs of src/programs, as configure found them, each with the format of its line.
const std::vector<Program> programs = {UTC_PROGRAMS};

// A linear search by exact name. The reference points into `programs`, which lives as long as the
// process, so callers may keep it.
const Program &program(const std::string &name)
{
	const auto found_program = std::find_if(programs.begin(), programs.end(),
		[&](const Program &p) { return name == p.name; });
	if (found_program == programs.end())
		throw std::out_of_range("src/programs names no program " + name);
	return *found_program;
}

namespace {

// Runs the programs of a cross build; empty for a native one.
const std::vector<std::string> emulator = {UTC_EMULATOR};

// What a test's environment holds when it gives a program the traced clock.
const std::string traced_setting = "TRACE_CLOCK";

// Matches by prefix, so TRACE_CLOCK_SEC=5 or TRACE_CLOCK_LOG=... alone counts as much as
// TRACE_CLOCK=1 does.
bool traced(const std::vector<std::string> &env)
{
	return std::any_of(env.begin(), env.end(),
		[](const std::string &s) { return s.compare(0, traced_setting.size(), traced_setting) == 0; });
}

// Reads errno, so call it straight after the failing call, before another call can overwrite it.
[[noreturn]] void fail(const std::string &what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor that another thread had
// just been given.
class Fd {
public:
	explicit Fd(int fd = -1) : fd_(fd) {}
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	~Fd() { reset(); }
	int get() const { return fd_; }
	// Closes the old descriptor before taking the new one, so `fd` must not be the one already
	// held.
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = fd;
	}
	// The file, opened close-on-exec, in place of what this held.
	void open(const char *path, int flags)
	{
		reset();
		fd_ = ::open(path, flags | O_CLOEXEC);
		if (fd_ < 0)
			fail(std::string("open ") + path);
	}

private:
	int fd_;
};

void make_pipe(Fd &read_end, Fd &write_end)
{
	int fds[2];
	// Close-on-exec, so that a child started by another thread never holds our ends open.
	if (::pipe2(fds, O_CLOEXEC) != 0)
		fail("pipe2");
	read_end.reset(fds[0]);
	write_end.reset(fds[1]);
}

// Reads both pipes to their end without letting either one fill up.
void drain(int out_fd, int err_fd, std::string &out, std::string &err)
{
	pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
	std::string *sinks[2] = {&out, &err};
	// A descriptor of -1 is a stream that nobody reads: poll skips negative entries, and it is not
	// counted here. With /dev/full as output, out_fd is -1 and the loop ends at the end of
	// standard error alone.
	int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
	while (open_count > 0) {
		if (::poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			fail("poll");
		}
		for (int i = 0; i < 2; ++i) {
			// Tests for any event, not just POLLIN: a closed writer may show up as POLLHUP alone,
			// and only the read that then returns 0 ends that stream.
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buf[4096];
			const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0)
				fail("read");
			if (n == 0) {
				fds[i].fd = -1;
				--open_count;
			} else {
				sinks[i]->append(buf, static_cast<size_t>(n));
			}
		}
	}
}

// The master of a new devpts instance's terminal, where the system's cannot be had (a chroot or
// container without devpts on /dev/pts). The instance is attached nowhere, so it needs no folder
// or mount namespace, only CAP_SYS_ADMIN and a kernel's fsopen (qemu-user has none), and lasts
// while its terminals are open.
int private_ptmx()
{
	const Fd fs(static_cast<int>(::syscall(SYS_fsopen, "devpts", FSOPEN_CLOEXEC)));
	Fd mount;
	if (fs.get() >= 0 && ::syscall(SYS_fsconfig, fs.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0)
		mount.reset(static_cast<int>(::syscall(SYS_fsmount, fs.get(), FSMOUNT_CLOEXEC, 0)));
	const int master = mount.get() < 0 ? -1 : ::openat(mount.get(), "ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (master < 0)
		fail("pseudo-terminal: none on /dev/pts, and no devpts instance of our own (mount devpts on "
			"/dev/pts)");
	return master;
}

Result spawn(std::vector<std::string> argv_text, const Options &options)
{
	std::vector<char *> argv;
	argv.reserve(argv_text.size() + 1);
	// execve takes pointers to writable strings: these copies' own.
	for (std::size_t i = 0; i < argv_text.size(); ++i)
		argv.push_back(argv_text[i].data());
	argv.push_back(nullptr);
	std::vector<std::string> env_text = options.env;
	std::vector<char *> envp;
	envp.reserve(env_text.size() + 1);
	for (std::size_t i = 0; i < env_text.size(); ++i)
		envp.push_back(env_text[i].data());
	envp.push_back(nullptr);

	Fd in;
	in.open("/dev/null", O_RDONLY);
	Fd out_read, out_write, err_read, err_write;
	make_pipe(err_read, err_write);
	switch (options.output) {
	case Output::capture:
	case Output::close_fails:
		make_pipe(out_read, out_write);
		break;
	case Output::broken_pipe:
		make_pipe(out_read, out_write);
		out_read.reset();
		break;
	case Output::dev_full:
		out_write.open("/dev/full", O_WRONLY);
		break;
	case Output::read_only:
		out_write.open("/dev/null", O_RDONLY);
		break;
	case Output::hung_up_tty: {
		Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
		if (master.get() < 0 && (errno == ENODEV || errno == ENOENT))
			master.reset(private_ptmx());
		if (master.get() < 0 || ::unlockpt(master.get()) != 0)
			fail("pseudo-terminal");
		// From the master, not by name: a private instance is mounted nowhere.
		out_write.reset(::ioctl(master.get(), TIOCGPTPEER, O_WRONLY | O_NOCTTY | O_CLOEXEC));
		if (out_write.get() < 0)
			fail("pseudo-terminal's other side");
		break; // closing the master hangs the terminal up
	}
	case Output::closed:
		break;
	}

	const pid_t pid = ::fork();
	if (pid < 0)
		fail("fork");
	if (pid == 0) {
		// Only async-signal-safe calls from here on: the test may have other threads.
		if (::dup2(in.get(), 0) < 0 || ::dup2(err_write.get(), 2) < 0)
			::_exit(126);
		if (out_write.get() >= 0) {
			if (::dup2(out_write.get(), 1) < 0)
				::_exit(126);
		} else {
			::close(1);
		}
		struct sigaction sa {};
		sa.sa_handler = options.ignore_sigpipe ? SIG_IGN : SIG_DFL;
		sigemptyset(&sa.sa_mask);
		sigset_t none;
		sigemptyset(&none);
		if (::sigaction(SIGPIPE, &sa, nullptr) != 0 || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
			::_exit(126);
		::execve(argv[0], argv.data(), envp.data());
		::_exit(127);
	}

	out_write.reset();
	err_write.reset();
	Result result;
	drain(out_read.get(), err_read.get(), result.out, result.err);

	int wstatus = 0;
	while (::waitpid(pid, &wstatus, 0) < 0) {
		if (errno != EINTR)
			fail("waitpid");
	}
	if (WIFEXITED(wstatus))
		result.status = WEXITSTATUS(wstatus);
	else if (WIFSIGNALED(wstatus))
		result.signal = WTERMSIG(wstatus);
	return result;
}

} // namespace

Result run(const std::string &path, const Options &options)
{
	std::vector<std::string> argv;
	// The tracer outermost, so that it sees every process that the run starts.
	if (traced(options.env))
		argv.emplace_back(TRACE_CLOCK_PATH);
	// Goes before the emulator because the seccomp filter survives execve and so applies to the
	// process that makes the system calls. With everything on, the order is tracer, fail_close,
	// emulator, program, arguments.
	if (options.output == Output::close_fails)
		argv.emplace_back(FAIL_CLOSE_PATH);
	if (!options.natively)
		argv.insert(argv.end(), emulator.begin(), emulator.end());
	argv.push_back(path);
	argv.insert(argv.end(), options.args.begin(), options.args.end());
	return spawn(std::move(argv), options);
}

bool emulated()
{
	return !emulator.empty();
}

// Calls spawn directly, so neither the tracer nor the emulator is added, whatever `env` holds.
Result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
	Options options;
	options.env = env;
	return spawn(argv, options);
}

std::vector<std::string> real_clock_env()
{
	return {traced_setting + "=1"};
}

// The numbers go through as decimal text with no range check: (12, 600) gives TRACE_CLOCK_SEC=12
// and TRACE_CLOCK_NSEC=600.
std::vector<std::string> clock_env(long long sec, long long nsec)
{
	return {traced_setting + "=1", "TRACE_CLOCK_SEC=" + std::to_string(sec),
		"TRACE_CLOCK_NSEC=" + std::to_string(nsec)};
}

std::vector<std::string> refused_clock_env(int error)
{
	return {traced_setting + "=1", "TRACE_CLOCK_ERRNO=" + std::to_string(error)};
}

std::vector<std::string> old_kernel_clock_env(long long sec, long long nsec)
{
	auto env = clock_env(sec, nsec);
	env.emplace_back("TRACE_CLOCK_NO_TIME64=1");
	return env;
}

std::vector<std::string> with_clock_log(std::vector<std::string> env, const std::string &log)
{
	env.push_back("TRACE_CLOCK_LOG=" + log);
	return env;
}

// No entry starts with TRACE_CLOCK, so run adds no tracer for this environment.
std::vector<std::string> failing_clock_env(long long result, bool fill)
{
	std::vector<std::string> env{std::string("LD_PRELOAD=") + TEST_CLOCK_PATH,
		"TEST_CLOCK_RESULT=" + std::to_string(result)};
	if (fill) {
		// A plausible reading that the program must not print after a failed call.
		env.emplace_back("TEST_CLOCK_SEC=12");
		env.emplace_back("TEST_CLOCK_NSEC=600");
	}
	return env;
}

} // namespace harness
