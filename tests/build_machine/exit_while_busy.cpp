// SPDX-License-Identifier: MIT
// exit_while_busy: threads that read the clock without end, and a main thread that ends the
// process once they all run. The exit_group kills each thread wherever it is, also at a stop
// that a tracer has been told of and has yet to handle: an emulator's own threads end so. A few
// threads, so that the tracer still gets round to the main thread's stops.
#include <atomic>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int threads = 4;
std::atomic<int> running{0};

void *busy(void *)
{
	++running;
	for (;;) {
		timespec ts{};
		(void)syscall(SYS_clock_gettime, CLOCK_REALTIME, &ts);
	}
	return nullptr;
}

} // namespace

int main()
{
	for (int i = 0; i < threads; ++i) {
		pthread_t thread;
		if (pthread_create(&thread, nullptr, busy, nullptr) != 0)
			return 1;
	}
	const timespec pause{0, 1000000};
	while (running < threads)
		(void)nanosleep(&pause, nullptr);
	_exit(0);
}
