/* Times commands side by side.
 *
 *   timer [-s SETUP] ROUNDS NAME PROGRAM [ARG...] [";" NAME PROGRAM [ARG...]]...
 *
 * Runs each command once untimed, then ROUNDS times, every round running
 * all of them in a different order: the rotations of the list, forwards in
 * even turns and backwards in odd ones (for three commands, all six
 * orders).  Each run has standard input and output on /dev/null; its wall
 * time is taken around fork, exec and wait4.  A command that does not exit
 * with status 0 stops the timer.  With -s, the executable SETUP runs
 * before every run, untimed, with TIMER_COMMAND set to the name of the
 * command about to run (to bring about what the run is to meet: a copy to
 * make anew, a change to bring); a SETUP that fails stops the timer too.
 * Prints one line per command:
 *
 *   NAME MEDIAN_NS PEAK_RSS_KIB
 *
 * The peak RSS is the largest ru_maxrss over the runs.  The kernel counts
 * the forked child before its exec in it, so a figure is never below the
 * timer's own (a few hundred KiB).
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_COMMANDS 8

static const char *setup;

struct command {
    const char *name;
    char **argv;
    long long *ns;
    long peak_kib;
};

static long long now_ns(void)
{
    struct timespec ts;

    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* Runs SETUP for the command c, untimed. */
static void prepare(const struct command *c)
{
    int status;
    pid_t pid;

    if (setup == NULL)
        return;
    pid = fork();
    if (pid < 0) {
        perror("timer: fork");
        exit(1);
    }
    if (pid == 0) {
        setenv("TIMER_COMMAND", c->name, 1);
        execl(setup, setup, (char *)NULL);
        perror(setup);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "timer: %s failed before %s\n", setup, c->name);
        exit(1);
    }
}

/* One run of c; its wall time in ns. */
static long long run(struct command *c, int devnull)
{
    struct rusage usage;
    long long start;
    int status;
    pid_t pid;

    prepare(c);
    start = now_ns();
    pid = fork();
    if (pid < 0) {
        perror("timer: fork");
        exit(1);
    }
    if (pid == 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        execv(c->argv[0], c->argv);
        perror(c->argv[0]);
        _exit(127);
    }
    if (wait4(pid, &status, 0, &usage) != pid) {
        perror("timer: wait4");
        exit(1);
    }
    start = now_ns() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "timer: %s did not exit with status 0\n", c->name);
        exit(1);
    }
    if (usage.ru_maxrss > c->peak_kib)
        c->peak_kib = usage.ru_maxrss;
    return start;
}

static int by_value(const void *a, const void *b)
{
    long long x = *(const long long *)a, y = *(const long long *)b;

    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    struct command commands[MAX_COMMANDS];
    int n = 0, rounds, devnull, i, r, first = 1;

    if (argc > 2 && strcmp(argv[1], "-s") == 0) {
        setup = argv[2];
        first = 3;
    }
    if (argc < first + 3 || (rounds = atoi(argv[first])) < 1) {
        fprintf(stderr, "usage: timer [-s SETUP] ROUNDS NAME PROGRAM [ARG...] [\";\" NAME PROGRAM [ARG...]]...\n");
        return 2;
    }
    for (i = first + 1; i < argc; i++) {
        if (n == MAX_COMMANDS || i + 1 >= argc || strcmp(argv[i + 1], ";") == 0) {
            fprintf(stderr, "timer: each command needs a name and a program (at most %d)\n",
                    MAX_COMMANDS);
            return 2;
        }
        commands[n].name = argv[i];
        commands[n].argv = &argv[i + 1];
        commands[n].peak_kib = 0;
        commands[n].ns = malloc(sizeof(long long) * rounds);
        if (commands[n].ns == NULL) {
            perror("timer");
            return 1;
        }
        while (i < argc && strcmp(argv[i], ";") != 0)
            i++;
        argv[i] = NULL; /* ends this command's argv (argv[argc] is NULL already) */
        n++;
    }
    devnull = open("/dev/null", O_RDWR);
    if (devnull < 0) {
        perror("timer: /dev/null");
        return 1;
    }
    fflush(stdout);

    for (i = 0; i < n; i++)
        (void)run(&commands[i], devnull);
    for (r = 0; r < rounds; r++) {
        int turn = r / n, shift = r % n;

        for (i = 0; i < n; i++) {
            int k = turn % 2 == 0 ? (shift + i) % n : (shift + n - i) % n;

            commands[k].ns[r] = run(&commands[k], devnull);
        }
    }

    for (i = 0; i < n; i++) {
        long long *ns = commands[i].ns;
        long long median;

        qsort(ns, rounds, sizeof *ns, by_value);
        median = rounds % 2 ? ns[rounds / 2] : (ns[rounds / 2 - 1] + ns[rounds / 2]) / 2;
        printf("%s %lld %ld\n", commands[i].name, median, commands[i].peak_kib);
    }
    return 0;
}
