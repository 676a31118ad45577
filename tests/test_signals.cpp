// The built program under what a shell and a terminal do to it: a console
// that cannot be written (closed, full, a pipe closed by its reader), the
// signals that end a process, the termination and hang-up signals during a
// search, a run in the background and job control (Ctrl+Z, SIGTSTP and
// SIGCONT). On the pseudo-terminal a small shell of the test's own starts
// the program as a job in a process group of its own, in the foreground or
// in the background, and reports when it stops or ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pty_session.h"
#include "vorn_run.h"

namespace {

using pty_session::Session;
using vorn_run::utf8;

std::string source(const std::string& name) { return std::string(VORN_SOURCE_DIR) + "/" + name; }

using pty_session::long_problem;

const std::string STATISTICS_LABEL = utf8("解析時間：");
const std::string CURSOR_ON = "\x1b[?25h";
const std::string CURSOR_OFF = "\x1b[?25l";
const std::string CONSOLE_FAILURE = "★コンソール書込みエラー...\n";

using pty_session::stop_message;

// Becomes the program with the arguments under the C locale (console text
// in UTF-8), with the signal dispositions and the signal mask a shell gives
// a command.
[[noreturn]] void exec_program(const std::vector<std::string>& args) {
  std::vector<std::string> env = vorn_run::run_environment({});
  std::vector<char*> envp = vorn_run::environment_vector(env);
  std::vector<char*> argv = vorn_run::argument_vector(VORN_BINARY, args);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  alarm(150);
  execve(VORN_BINARY, argv.data(), envp.data());
  _exit(127);
}

// ---- Console write errors ----------------------------------------------------

// What standard output is: a full device, closed, or a pipe whose reader
// takes the first lines and closes it, as "| head" does.
enum class Console { FULL, CLOSED, HEAD };

struct ConsoleRun {
  int status = -1;
  std::string err;
  std::string head;  // what the reader of the pipe took
};

ConsoleRun run_with_console(const std::string& dir, const std::vector<std::string>& args, Console console) {
  ConsoleRun r;
  int err_pipe[2], out_pipe[2];
  if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return r;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    close(in);
    dup2(err_pipe[1], 2);
    if (console == Console::FULL) {
      int full = open("/dev/full", O_WRONLY);
      if (full < 0) _exit(125);
      dup2(full, 1);
      close(full);
    } else if (console == Console::CLOSED) {
      close(1);
    } else {
      dup2(out_pipe[1], 1);
    }
    for (int fd : {err_pipe[0], err_pipe[1], out_pipe[0], out_pipe[1]})
      if (fd > 2) close(fd);
    exec_program(args);
  }
  close(err_pipe[1]);
  close(out_pipe[1]);
  // The reader takes three lines and goes away.
  int lines = 0;
  char c;
  while (lines < 3 && read(out_pipe[0], &c, 1) == 1) {
    r.head += c;
    if (c == '\n') lines++;
  }
  close(out_pipe[0]);
  vorn_run::drain(err_pipe[0], open("/dev/null", O_RDONLY), &r.err, &r.head);
  waitpid(pid, &r.status, 0);
  return r;
}

// An output file without its dated first line and with the search times
// of its statistics lines masked: what two runs of one problem share.
std::string without_times(const std::string& text) {
  size_t end = text.find('\n');
  std::string rest = end == std::string::npos ? text : text.substr(end + 1);
  const std::string label = "解析時間：";
  for (size_t at = rest.find(label); at != std::string::npos; at = rest.find(label, at + 1)) {
    size_t gap = rest.find("  ", at);
    if (gap != std::string::npos) rest.erase(at + label.size(), gap - at - label.size());
  }
  return rest;
}

// A console that cannot be written costs nothing of the output file: the
// run finishes it as a run on a working console does, then ends with code 6
// and one plain message on standard error. The search of half a second
// writes its report long after the reader of the pipe has gone.
TEST(ConsoleWriteErrors, OutputFileIsFinishedThenCodeSix) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", vorn_run::read_file(source("bench/problems/help_gs6.txt")));
  vorn_run::Result good = vorn_run::run(dir.path(), VORN_BINARY, {"p.txt", "/Ogood.txt"});
  ASSERT_TRUE(good.exited && good.status == 0) << good.err;
  std::string expected = without_times(vorn_run::read_file(dir / "good.txt"));
  ASSERT_NE(expected.find("以上\n\n"), std::string::npos);
  const struct {
    Console console;
    const char* name;
  } cases[] = {{Console::FULL, "/dev/full"}, {Console::CLOSED, "closed"}, {Console::HEAD, "| head"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((dir / "out.txt").c_str());
    ConsoleRun r = run_with_console(dir.path(), {"p.txt", "/Oout.txt"}, c.console);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 6) << "status " << r.status;
    EXPECT_EQ(r.err, utf8(CONSOLE_FAILURE));
    EXPECT_EQ(without_times(vorn_run::read_file(dir / "out.txt")), expected);
    if (c.console == Console::HEAD) {
      EXPECT_EQ(r.head.rfind("vorn ", 0), 0u) << r.head;
    }
  }
}

// Without an output file nothing is left to finish: a search whose console
// is gone ends at its next call-out.
TEST(ConsoleWriteErrors, WithoutOutputFileTheSearchEndsAtOnce) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", long_problem());
  for (Console console : {Console::FULL, Console::HEAD}) {
    SCOPED_TRACE(console == Console::FULL ? "/dev/full" : "| head");
    double t0 = pty_session::now_seconds();
    ConsoleRun r = run_with_console(dir.path(), {"p.txt", "/L1000"}, console);
    EXPECT_LT(pty_session::seconds_since(t0), 20.0);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 6) << "status " << r.status;
    EXPECT_EQ(r.err, utf8(CONSOLE_FAILURE));
  }
}

// ---- The program as a job of a shell on a pseudo-terminal --------------------

// The shell's reports on its pipe: "job PID", "stopped SIG", "exit CODE",
// "signal SIG"; its commands: 'f' continues the job in the foreground, 'b'
// in the background.
class Job {
 public:
  vorn_run::TempDir dir;
  Session s;
  pid_t job = -1;
  std::string reports;

  ~Job() {
    if (job > 0) kill(job, SIGKILL);
  }

  bool start(const std::string& problem, const std::vector<std::string>& options, bool foreground,
             const std::function<void()>& before_exec = [] {}) {
    if (problem.empty() || !s.open_terminal()) return false;
    if (pipe(report_) != 0 || pipe(command_) != 0) return false;
    vorn_run::write_file(dir / "p.txt", problem);
    std::vector<std::string> args{"p.txt", "/Oout.txt"};
    args.insert(args.end(), options.begin(), options.end());
    std::string where = dir.path();
    bool started = s.start([&] { shell(where, args, foreground, before_exec); });
    close(report_[1]);
    close(command_[0]);
    if (!started) return false;
    std::string line = next_report(10);
    if (line.rfind("job ", 0) != 0) return false;
    job = atoi(line.c_str() + 4);
    return true;
  }

  // The next report line, pumping the terminal meanwhile; "" after the timeout.
  std::string next_report(double timeout) {
    double t0 = pty_session::now_seconds();
    for (;;) {
      size_t end = reports.find('\n');
      if (end != std::string::npos) {
        std::string line = reports.substr(0, end);
        reports.erase(0, end + 1);
        return line;
      }
      if (pty_session::seconds_since(t0) > timeout) return "";
      s.pump(10);
      take_reports(10);
    }
  }

  void command(char c) {
    ssize_t n = write(command_[1], &c, 1);
    (void)n;
  }

  // Waits until a statistics line shows at least the given seconds; false
  // on a report (the job stopped or ended) or after the timeout.
  bool wait_elapsed(int seconds, double timeout) {
    double t0 = pty_session::now_seconds();
    while (last_elapsed() < seconds) {
      if (!reports.empty() || pty_session::seconds_since(t0) > timeout) return false;
      s.pump(50);
      take_reports(0);
    }
    return true;
  }

  // Seconds of the last statistics line; -1 when none.
  int last_elapsed() const {
    std::string console = s.console();
    size_t at = console.rfind(STATISTICS_LABEL);
    if (at == std::string::npos) return -1;
    std::string rest = console.substr(at + STATISTICS_LABEL.size());
    int total = 0, value = 0;
    for (size_t i = 0; i < rest.size() && i < 40; i++) {
      char c = rest[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
      } else if (rest.compare(i, utf8("分").size(), utf8("分")) == 0) {
        total += value * 60;
        value = 0;
      } else if (rest.compare(i, utf8("秒").size(), utf8("秒")) == 0) {
        return total + value;
      }
    }
    return -1;
  }

  std::string out_file() { return vorn_run::read_file(dir / "out.txt"); }

 private:
  int report_[2] = {-1, -1};
  int command_[2] = {-1, -1};

  // Adds what the shell reported within ms milliseconds.
  void take_reports(int ms) {
    struct pollfd p = {report_[0], POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buffer[256];
    ssize_t n = read(report_[0], buffer, sizeof buffer);
    if (n > 0) reports.append(buffer, (size_t)n);
  }

  void report(const std::string& text) {
    std::string line = text + "\n";
    ssize_t n = write(report_[1], line.data(), line.size());
    (void)n;
  }

  // Runs in the session leader, whose controlling terminal is the
  // pseudo-terminal: starts the job in a process group of its own and
  // waits for it as a job-control shell does.
  [[noreturn]] void shell(const std::string& where, const std::vector<std::string>& args, bool foreground,
                          const std::function<void()>& before_exec) {
    close(report_[0]);
    close(command_[1]);
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) signal(sig, SIG_IGN);
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      close(report_[1]);
      close(command_[0]);
      if (chdir(where.c_str()) != 0) _exit(126);
      before_exec();
      exec_program(args);
    }
    setpgid(pid, pid);
    if (foreground) tcsetpgrp(0, pid);
    report("job " + std::to_string(pid));
    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, WUNTRACED) < 0) _exit(1);
      if (WIFSTOPPED(status)) {
        tcsetpgrp(0, getpgrp());
        report("stopped " + std::to_string(WSTOPSIG(status)));
        char c = 0;
        if (read(command_[0], &c, 1) != 1) _exit(1);
        if (c == 'f') tcsetpgrp(0, pid);
        kill(-pid, SIGCONT);
        continue;
      }
      tcsetpgrp(0, getpgrp());
      report(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status)));
      _exit(0);
    }
  }
};

// The checks of an orderly stop with the signal's name: code 9, the
// statistics and the stop message last in the output file, no closing
// line, the terminal as it was and the cursor shown.
void expect_orderly_stop(Job& j, const std::string& end_report, const char* name) {
  EXPECT_EQ(end_report, "exit 9") << j.s.err;
  std::string console = j.s.console();
  EXPECT_NE(console.find(utf8(stop_message(name))), std::string::npos) << console.substr(console.size() > 600 ? console.size() - 600 : 0);
  std::string file = j.out_file();
  std::string file_stop = stop_message(name);
  ASSERT_GT(file.size(), file_stop.size());
  EXPECT_EQ(file.substr(file.size() - file_stop.size()), file_stop);
  size_t statistics = file.rfind("解析時間：");
  ASSERT_NE(statistics, std::string::npos);
  EXPECT_EQ(file.find('\n', statistics), file.size() - file_stop.size());
  EXPECT_EQ(file.find("以上"), std::string::npos);
  EXPECT_TRUE(j.s.mode_restored());
}

// The job ended by the signal, the terminal's mode as it was, the cursor
// shown after the run had hidden it.
void expect_ended_by(Job& j, const std::string& end_report, int sig) {
  EXPECT_EQ(end_report, "signal " + std::to_string(sig));
  j.s.pump(50);
  EXPECT_TRUE(j.s.mode_restored());
  std::string console = j.s.console();
  EXPECT_NE(console.rfind(CURSOR_OFF), std::string::npos);
  EXPECT_GT(console.rfind(CURSOR_ON), console.rfind(CURSOR_OFF));
  j.job = -1;
}

// Every signal whose default action ends the process puts the terminal
// back first (its mode, the cursor), then ends the process with the signal.
TEST(SignalsEndToEndSlow, EndingSignalsRestoreTheTerminal) {
  const int signals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGRTMIN + 1};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Job j;
    if (!j.start(long_problem(), {"/L1000"}, true)) GTEST_SKIP() << "no pseudo-terminal or problem";
    ASSERT_TRUE(j.wait_elapsed(1, 60)) << j.s.console();
    EXPECT_FALSE(j.s.mode_restored());
    kill(j.job, sig);
    expect_ended_by(j, j.next_report(15), sig);
  }
}

// The CPU time limit of "ulimit -t" ends the run with SIGXCPU: the terminal
// is restored as well.
TEST(SignalsEndToEnd, CpuLimitRestoresTheTerminal) {
  Job j;
  auto cpu_limit = [] {
    struct rlimit cpu = {1, 5};
    setrlimit(RLIMIT_CPU, &cpu);
  };
  if (!j.start(long_problem(), {"/L1000"}, true, cpu_limit)) GTEST_SKIP() << "no pseudo-terminal or problem";
  expect_ended_by(j, j.next_report(30), SIGXCPU);
}

// SIGTERM (what "timeout" sends) and SIGHUP (a closed terminal) during the
// search stop it as the interrupt signal does, with their own names.
TEST(SignalsEndToEnd, TerminationAndHangupStopTheSearchInOrder) {
  const struct {
    int sig;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    if (!j.start(long_problem(), {"/L1000"}, true)) GTEST_SKIP() << "no pseudo-terminal or problem";
    ASSERT_TRUE(j.wait_elapsed(2, 60)) << j.s.console();
    kill(j.job, c.sig);
    std::string end = j.next_report(15);
    j.s.pump(50);
    expect_orderly_stop(j, end, c.name);
    j.job = -1;
  }
}

// Off a terminal too, as under "timeout 60 vorn p.txt /O > log": SIGTERM
// stops the search in order.
TEST(SignalsEndToEnd, TerminationOffTerminalStopsInOrder) {
  vorn_run::TempDir dir;
  vorn_run::write_file(dir / "p.txt", long_problem());
  int out_pipe[2], err_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    exec_program({"p.txt", "/Oout.txt", "/L1000"});
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::string out, err;
  char c;
  while (out.find(STATISTICS_LABEL) == std::string::npos && read(out_pipe[0], &c, 1) == 1) out += c;
  usleep(500000);
  kill(pid, SIGTERM);
  vorn_run::drain(out_pipe[0], err_pipe[0], &out, &err);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  EXPECT_NE(out.find(utf8(stop_message("SIGTERM"))), std::string::npos);
  std::string file = vorn_run::read_file(dir / "out.txt");
  std::string stop = stop_message("SIGTERM");
  ASSERT_GT(file.size(), stop.size());
  EXPECT_EQ(file.substr(file.size() - stop.size()), stop);
}

// A run started in the background leaves the terminal's mode alone (it is
// not stopped by SIGTTOU for trying) and reads no keys; the interrupt
// signal still stops its search.
TEST(SignalsEndToEnd, BackgroundRunLeavesTheTerminalAlone) {
  Job j;
  if (!j.start(long_problem(), {"/L1000"}, false)) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(j.wait_elapsed(2, 30)) << "reports: " << j.reports << "\n" << j.s.console();
  EXPECT_TRUE(j.s.mode_restored());
  EXPECT_EQ(j.s.console().find(CURSOR_OFF), std::string::npos);
  kill(j.job, SIGINT);
  std::string end = j.next_report(15);
  j.s.pump(50);
  expect_orderly_stop(j, end, "SIGINT");
  j.job = -1;
}

// Ctrl+Z typed at the terminal, or SIGTSTP sent, stops the job with the
// terminal restored; continued in the foreground it takes the raw mode and
// hides the cursor again and goes on, and the time it stood still is not
// counted as search time.
TEST(SignalsEndToEndSlow, JobControlStopsAndContinues) {
  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl+Z" : "SIGTSTP");
    Job j;
    if (!j.start(long_problem(), {"/L1000"}, true)) GTEST_SKIP() << "no pseudo-terminal or problem";
    ASSERT_TRUE(j.wait_elapsed(2, 60)) << j.s.console();
    if (by_key)
      j.s.send("\x1a");
    else
      kill(j.job, SIGTSTP);
    ASSERT_EQ(j.next_report(10), "stopped " + std::to_string(SIGTSTP));
    double stopped_at = pty_session::now_seconds();
    j.s.pump(50);
    EXPECT_TRUE(j.s.mode_restored());
    std::string console = j.s.console();
    EXPECT_GT(console.rfind(CURSOR_ON), console.rfind(CURSOR_OFF));
    size_t seen = console.size();
    while (pty_session::seconds_since(stopped_at) < 5) j.s.pump(50);
    EXPECT_EQ(j.s.console().size(), seen) << "output while stopped";
    j.command('f');
    int before = j.last_elapsed();
    ASSERT_TRUE(j.wait_elapsed(before + 2, 20)) << j.reports;
    EXPECT_FALSE(j.s.mode_restored());
    console = j.s.console();
    EXPECT_GE(console.rfind(CURSOR_OFF), seen) << console.substr(seen > 300 ? seen - 300 : 0);
    int wall = (int)pty_session::seconds_since(j.s.started);
    j.s.send("\x03");
    std::string end = j.next_report(15);
    j.s.pump(50);
    expect_orderly_stop(j, end, "SIGINT");
    EXPECT_LE(j.last_elapsed() + 5, wall + 1) << "the stop counted as search time";
    j.job = -1;
  }
}

// Continued in the background, the job leaves the terminal alone; brought
// to the foreground again it takes the keys back.
TEST(SignalsEndToEndSlow, ContinuedInTheBackgroundThenTheForeground) {
  Job j;
  if (!j.start(long_problem(), {"/L1000"}, true)) GTEST_SKIP() << "no pseudo-terminal or problem";
  ASSERT_TRUE(j.wait_elapsed(2, 60)) << j.s.console();
  j.s.send("\x1a");
  ASSERT_EQ(j.next_report(10), "stopped " + std::to_string(SIGTSTP));
  j.command('b');
  int before = j.last_elapsed();
  ASSERT_TRUE(j.wait_elapsed(before + 2, 20)) << j.reports;
  EXPECT_TRUE(j.s.mode_restored());
  kill(j.job, SIGTSTP);
  ASSERT_EQ(j.next_report(10), "stopped " + std::to_string(SIGTSTP));
  j.command('f');
  before = j.last_elapsed();
  ASSERT_TRUE(j.wait_elapsed(before + 2, 20)) << j.reports;
  EXPECT_FALSE(j.s.mode_restored());
  j.s.send("\x03");
  std::string end = j.next_report(15);
  j.s.pump(50);
  expect_orderly_stop(j, end, "SIGINT");
  j.job = -1;
}

// ---- Deep searches under a small stack limit ----------------------------------

// The longest length each kind accepts, under "ulimit -s 256": the search
// does not depend on the process's stack. The helpmate walk goes thousands
// of plies deep within seconds (far past what 256 KB holds) and is stopped
// by the interrupt signal in order; best play ends by itself.
TEST(DeepSearch, LongestLengthsUnderASmallStackLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit the address-space limit";
#endif
  const struct {
    const char* problem;
    bool stopped;  // stopped by the interrupt signal after some seconds
  } cases[] = {
      {"「深い協力詰」\n協力60000\n44金 14鷲 , 21玉\n.\n", true},
      {"「深い最善詰」\n#60000\n11飛 C2飛 , 66玉\n.\n", false},
      {"「深い最善詰」\n#59999\n11飛 C2飛 , 66玉\n.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    vorn_run::TempDir dir;
    vorn_run::write_file(dir / "p.txt", c.problem);
    int err_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
      for (int fd : {in, err_pipe[0], err_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
      struct rlimit stack = {256 * 1024, RLIM_INFINITY};
      struct rlimit space = {(rlim_t)3 << 30, (rlim_t)3 << 30};
      if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(125);
      exec_program({"p.txt", "/Oout.txt", "/L1"});
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    if (c.stopped) {
      double t0 = pty_session::now_seconds();
      int status = 0;
      while (pty_session::seconds_since(t0) < 4 && waitpid(pid, &status, WNOHANG) == 0) usleep(50000);
      kill(pid, SIGINT);
    }
    std::string out, err;
    vorn_run::drain(out_pipe[0], err_pipe[0], &out, &err);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << strsignal(WTERMSIG(status));
    std::string file = vorn_run::read_file(dir / "out.txt");
    if (c.stopped) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status << err;
      std::string stop = stop_message("SIGINT");
      ASSERT_GT(file.size(), stop.size());
      EXPECT_EQ(file.substr(file.size() - stop.size()), stop);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << err;
      EXPECT_NE(file.find("不詰\n\n"), std::string::npos) << file;
      EXPECT_NE(file.find("以上\n\n"), std::string::npos);
    }
  }
}

}  // namespace
