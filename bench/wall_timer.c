// SPDX-License-Identifier: MIT
// Wall time of starting programs, for bench/startup.sh.
// Usage: wall_timer [-w WARMUP] ROUNDS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
// Each round starts every program once with posix_spawn, its standard streams on /dev/null
// and this process's environment, and times spawn to reap with CLOCK_MONOTONIC. Prints, one
// line per program in the order given, the median in microseconds. PROGRAM is a path: no
// PATH search, whose cost would fall on some programs more than others. Exits 2 when a
// program cannot be started, exits non-zero or is killed.
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long long now_ns(void)
{
	struct timespec t;
	if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) {
		perror("wall_timer: clock_gettime");
		exit(2);
	}
	return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long run_once(char *const argv[], const posix_spawn_file_actions_t *actions)
{
	pid_t pid;
	int status;
	long long start = now_ns();
	int error = posix_spawn(&pid, argv[0], actions, NULL, argv, environ);
	if (error != 0) {
		fprintf(stderr, "wall_timer: cannot start %s: %s\n", argv[0], strerror(error));
		exit(2);
	}
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR) {
			perror("wall_timer: waitpid");
			exit(2);
		}
	}
	long long elapsed = now_ns() - start;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		if (WIFSIGNALED(status))
			fprintf(stderr, "wall_timer: %s was killed by signal %d\n", argv[0],
				WTERMSIG(status));
		else
			fprintf(stderr, "wall_timer: %s exited with %d\n", argv[0], WEXITSTATUS(status));
		exit(2);
	}
	return elapsed;
}

static int compare(const void *a, const void *b)
{
	long long x = *(const long long *)a, y = *(const long long *)b;
	return (x > y) - (x < y);
}

static long parse_count(const char *text, const char *what)
{
	char *end;
	errno = 0;
	long value = strtol(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 100000000) {
		fprintf(stderr, "wall_timer: bad %s: %s\n", what, text);
		exit(2);
	}
	return value;
}

int main(int argc, char **argv)
{
	long warmup = 0;
	int arg = 1;
	if (arg + 1 < argc && strcmp(argv[arg], "-w") == 0) {
		warmup = parse_count(argv[arg + 1], "warm-up count");
		arg += 2;
	}
	if (arg + 1 >= argc) {
		fprintf(stderr,
			"usage: wall_timer [-w WARMUP] ROUNDS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...\n");
		return 2;
	}
	long rounds = parse_count(argv[arg++], "round count");
	if (rounds == 0) {
		fprintf(stderr, "wall_timer: at least one round\n");
		return 2;
	}

	// Split the rest at each "--" in place: every command becomes its own argv.
	if (strcmp(argv[arg], "--") == 0) {
		fprintf(stderr, "wall_timer: an empty command\n");
		return 2;
	}
	size_t count = 0;
	char ***commands = calloc((size_t)argc, sizeof *commands);
	if (commands == NULL) {
		perror("wall_timer");
		return 2;
	}
	commands[count++] = &argv[arg];
	for (int i = arg + 1; i < argc; ++i) {
		if (strcmp(argv[i], "--") == 0) {
			argv[i] = NULL;
			if (i + 1 >= argc || strcmp(argv[i + 1], "--") == 0) {
				fprintf(stderr, "wall_timer: an empty command\n");
				free(commands);
				return 2;
			}
			commands[count++] = &argv[i + 1];
		}
	}

	// Opened once, outside the timed part; close-on-exec, so the children get only 0 to 2.
	int null = open("/dev/null", O_RDWR | O_CLOEXEC);
	posix_spawn_file_actions_t actions;
	if (null < 0 || posix_spawn_file_actions_init(&actions) != 0 ||
		posix_spawn_file_actions_adddup2(&actions, null, 0) != 0 ||
		posix_spawn_file_actions_adddup2(&actions, null, 1) != 0 ||
		posix_spawn_file_actions_adddup2(&actions, null, 2) != 0) {
		perror("wall_timer: /dev/null");
		return 2;
	}

	long long *samples = malloc((size_t)rounds * count * sizeof *samples);
	if (samples == NULL) {
		perror("wall_timer");
		return 2;
	}
	// Each round starts at another program and every other round runs backwards, so that
	// each program takes each place, after each neighbour, about equally often (exactly when
	// the rounds are a multiple of twice the programs): drift, cache and frequency changes then
	// fall on all alike.
	for (long round = -warmup; round < rounds; ++round) {
		size_t shift = (size_t)((round + warmup) / 2) % count;
		int backwards = ((round + warmup) & 1) != 0;
		for (size_t k = 0; k < count; ++k) {
			size_t step = (shift + k) % count;
			size_t index = backwards ? count - 1 - step : step;
			long long elapsed = run_once(commands[index], &actions);
			if (round >= 0)
				samples[index * (size_t)rounds + (size_t)round] = elapsed;
		}
	}

	// The median: a busy machine adds a long tail of slow runs.
	for (size_t index = 0; index < count; ++index) {
		long long *own = &samples[index * (size_t)rounds];
		qsort(own, (size_t)rounds, sizeof *own, compare);
		size_t half = (size_t)rounds / 2;
		double median = rounds % 2 != 0 ? (double)own[half]
			: ((double)own[half - 1] + (double)own[half]) / 2.0;
		printf("%.1f\n", median / 1000.0);
	}
	return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 2;
}
