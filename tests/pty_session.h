// A child process on a pseudo-terminal of 100 columns: the terminal is its
// controlling terminal, standard input and output; standard error goes into
// a pipe of its own. The parent types keys on the master side, reads what
// the child writes and, holding the slave side open, reads the terminal
// mode the child leaves behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vorn_run.h"

namespace pty_session {

// Seconds on the monotonic clock (<chrono> cannot be compiled with the
// Shift-JIS execution character set).
inline double now_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

inline double seconds_since(double t) { return now_seconds() - t; }

class Session {
 public:
  std::string out;  // as read from the master: line ends are "\r\n"
  std::string err;
  int status = -1;  // wait status once ended
  bool ended = false;
  struct termios before;
  double started = 0;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (pid_ > 0 && !ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, err_fd_})
      if (fd >= 0) close(fd);
  }

  // Opens the terminal pair; false when the machine has no pseudo-terminals.
  bool open_terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    slave_name_ = ptsname(master_);
    slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return false;
    struct winsize size = {30, 100, 0, 0};
    return ioctl(master_, TIOCSWINSZ, &size) == 0 && tcgetattr(slave_, &before) == 0;
  }

  // Runs body in the child; the child ends with exit (0) when body returns.
  bool start(const std::function<void()>& body) {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return false;
    fflush(nullptr);
    started = now_seconds();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(slave_name_.c_str(), O_RDWR);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(err_pipe[1], 2);
      for (int other : {fd, master_, slave_, err_pipe[0], err_pipe[1]})
        if (other > 2) close(other);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      body();
      exit(0);
    }
    close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    return pid_ > 0;
  }

  // Runs the program with the arguments in dir under the C locale (console
  // text in UTF-8), with an address-space limit and a last-resort alarm.
  bool start_program(const std::string& program, const std::string& dir,
                     const std::vector<std::string>& args, rlim_t address_space = RLIM_INFINITY,
                     unsigned alarm_seconds = 150) {
    return start([&] {
      std::vector<std::string> env_text = vorn_run::run_environment({});
      std::vector<char*> envp = vorn_run::environment_vector(env_text);
      std::vector<char*> argv = vorn_run::argument_vector(program, args);
      struct rlimit as = {address_space, address_space};
      if (chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
      alarm(alarm_seconds);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    });
  }

  pid_t pid() const { return pid_; }

  void send(const std::string& keys) {
    ssize_t n = write(master_, keys.data(), keys.size());
    (void)n;
  }

  // Reads what arrives within ms milliseconds; notes the end of the child.
  void pump(int ms) {
    struct pollfd fds[2] = {{master_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, ms) > 0) {
      char buffer[4096];
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, (size_t)n);
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(err_fd_, buffer, sizeof buffer);
        if (n > 0) err.append(buffer, (size_t)n);
        if (n == 0) {
          close(err_fd_);
          err_fd_ = -1;
        }
      }
    }
    if (!ended && waitpid(pid_, &status, WNOHANG) == pid_) ended = true;
  }

  // Waits until the console text from offset from holds text; returns its
  // position, or std::string::npos after the timeout or the child's end.
  size_t wait_for(const std::string& text, size_t from, double timeout) {
    double t0 = now_seconds();
    for (;;) {
      size_t seen = out.size();
      std::string now = console();
      size_t at = from <= now.size() ? now.find(text, from) : std::string::npos;
      if (at != std::string::npos) return at;
      if (seconds_since(t0) > timeout) return std::string::npos;
      pump(20);
      if (ended && out.size() == seen) return std::string::npos;
    }
  }

  // Waits for the end of the child and takes everything it wrote; kills it
  // after the timeout and returns false.
  bool wait_end(double timeout) {
    double t0 = now_seconds();
    while (!ended && seconds_since(t0) < timeout) pump(20);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended = true;
      return false;
    }
    size_t seen;
    do {
      seen = out.size() + err.size();
      pump(50);
    } while (out.size() + err.size() != seen);
    return true;
  }

  // What the terminal showed, with the terminal's "\r\n" line ends as "\n".
  std::string console() const {
    std::string text;
    for (size_t i = 0; i < out.size(); i++)
      if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
    return text;
  }

  bool exited_with(int code) const {
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == code;
  }

  // True when the child left the terminal in the mode it found it in.
  bool mode_restored() const {
    struct termios after;
    if (tcgetattr(slave_, &after) != 0) return false;
    return after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
           after.c_oflag == before.c_oflag && after.c_cc[VMIN] == before.c_cc[VMIN] &&
           after.c_cc[VTIME] == before.c_cc[VTIME];
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int err_fd_ = -1;
  pid_t pid_ = -1;
  std::string slave_name_;
};

// The opening position as a helpmate in 7 with quiet moves allowed: the
// walk has no solution and runs for hours.
inline std::string long_problem() {
  std::string text = vorn_run::read_file(std::string(VORN_SOURCE_DIR) + "/tests/data/opening.txt");
  std::string from = vorn_run::utf8("」H#5"), to = vorn_run::utf8("」非王手可H#7");
  size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

// The console text of a run stopped by the signal name (Shift-JIS).
inline std::string stop_message(const char* name) {
  return std::string("\n\n●シグナル受信 - ") + name + "...\n●中断...\n\n";
}

}  // namespace pty_session
