// vorn-startup: the start-up cost of short runs. Runs each command line in
// turn, N rounds (the commands alternate, so that a change of the machine's
// load falls on all of them alike), each by fork, exec and wait4 with its
// output sent to /dev/null, and prints per command the medians of the wall
// time from fork to the end of wait4, the CPU time (user and system from
// wait4's rusage), the peak resident set and the minor page faults.
//
//   vorn-startup [-n N] -- CMD [ARG ...] [-- CMD [ARG ...] ...]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct startup_sample {
    double wall_ms;
    double cpu_ms;
    double peak_kb;
    double faults;
};

struct startup_command {
    std::vector<char*> argv;
    std::vector<startup_sample> samples;
    int failures = 0;
};

double startup_seconds(const timespec& t) { return t.tv_sec + t.tv_nsec * 1e-9; }

double startup_tv_ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; }

bool startup_run(startup_command& command)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execv(command.argv[0], command.argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        ++command.failures;
    command.samples.push_back({(startup_seconds(end) - startup_seconds(start)) * 1e3,
                               startup_tv_ms(usage.ru_utime) + startup_tv_ms(usage.ru_stime),
                               double(usage.ru_maxrss), double(usage.ru_minflt)});
    return true;
}

double startup_median(const std::vector<startup_sample>& samples, double startup_sample::*field)
{
    std::vector<double> values;
    for (const startup_sample& s : samples)
        values.push_back(s.*field);
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void startup_print(const startup_command& command)
{
    std::printf("%9.2f %9.2f %9.0f %8.0f ", startup_median(command.samples, &startup_sample::wall_ms),
                startup_median(command.samples, &startup_sample::cpu_ms),
                startup_median(command.samples, &startup_sample::peak_kb),
                startup_median(command.samples, &startup_sample::faults));
    for (size_t i = 0; i + 1 < command.argv.size(); ++i)
        std::printf("%s%s", i ? " " : "", command.argv[i]);
    if (command.failures)
        std::printf("  (%d runs failed)", command.failures);
    std::printf("\n");
}

int startup_usage()
{
    std::fprintf(stderr, "usage: vorn-startup [-n N] -- CMD [ARG ...] [-- CMD [ARG ...] ...]\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    int rounds = 100;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "-n") == 0) {
        rounds = std::atoi(argv[i + 1]);
        i += 2;
    }
    if (rounds < 1 || i >= argc || std::strcmp(argv[i], "--") != 0)
        return startup_usage();
    std::vector<startup_command> commands;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().argv.push_back(argv[i]);
    }
    for (startup_command& command : commands) {
        if (command.argv.empty())
            return startup_usage();
        command.argv.push_back(nullptr);
    }
    for (int round = 0; round < rounds; ++round)
        for (startup_command& command : commands)
            if (!startup_run(command)) {
                std::perror("vorn-startup");
                return 1;
            }
    std::printf("  wall ms    CPU ms   peak kB   faults command (medians of %d runs)\n", rounds);
    for (const startup_command& command : commands)
        startup_print(command);
    return 0;
}
