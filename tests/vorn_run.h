// Helpers of the tests that run the built program or handle files: runs
// it in a directory of its own and collects what it left (exit status or
// signal, standard output and error, the files of the directory), a
// temporary directory, whole-file reads and writes, and conversions.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vorn_run {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string convert(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return "(no converter)";
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (r == (size_t)-1) return "(not convertible)";
  out.resize(out.size() - out_left);
  return out;
}

// Literals of the tests are Shift-JIS, like every literal of the program;
// under the C locale the program writes its console text in UTF-8. A u8
// literal is UTF-8 already and is taken as it is.
inline std::string utf8(const std::string& sjis) { return convert(sjis, "CP932", "UTF-8"); }
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The blank-separated words of text, as a shell splits a plain command.
inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

// How many times part occurs in text from the offset from on, overlapping
// occurrences included.
inline size_t count_of(const std::string& text, const std::string& part, size_t from = 0) {
  size_t n = 0;
  for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The lines of text without their line feeds; a last line without one
// counts as well.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The vorn-perft program built next to vorn.
inline std::string perft_binary() {
  const std::string vorn = VORN_BINARY;
  return vorn.substr(0, vorn.rfind('/') + 1) + "vorn-perft";
}

// Limits set in the child before it becomes the program.
struct Limits {
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
  unsigned timeout_seconds = 120;
  // Seconds after which the run gets one SIGINT, as from Ctrl+C; 0: none.
  unsigned interrupt_seconds = 0;
};

struct Result {
  bool exited = false;  // ended through exit with status
  int status = -1;
  int signal = 0;       // the signal that ended it, else 0
  std::string out, err;
  std::set<std::string> files;  // names left in the directory
};

inline std::set<std::string> list_directory(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  closedir(d);
  return names;
}

// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vorn_run_XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) return;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads both pipes to their end, whichever has data first; with a child
// and interrupt_seconds, sends it SIGINT once that many seconds have passed.
inline void drain(int out_fd, int err_fd, std::string* out, std::string* err, pid_t child = 0,
                  unsigned interrupt_seconds = 0) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {out, err};
  int open_count = 2;
  // <chrono> does not build with the Shift-JIS execution character set.
  auto now_ms = [] {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
  };
  const long long interrupt_at = now_ms() + 1000LL * interrupt_seconds;
  bool interrupt_due = child > 0 && interrupt_seconds > 0;
  while (open_count > 0) {
    int wait_ms = -1;
    if (interrupt_due) {
      const long long left = interrupt_at - now_ms();
      if (left <= 0) {
        kill(child, SIGINT);
        interrupt_due = false;
      } else {
        wait_ms = (int)left;
      }
    }
    if (poll(fds, 2, wait_ms) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, (size_t)n);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
}

// The environment of a run: this process's without its locale settings,
// then LC_ALL=C, then the settings given ("NAME=value"), each of which
// replaces an earlier one of its name.
inline std::vector<std::string> run_environment(const std::vector<std::string>& settings) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "LC_", 3) != 0 && strncmp(*e, "LANG", 4) != 0) env_text.push_back(*e);
  env_text.push_back("LC_ALL=C");
  for (const std::string& setting : settings) {
    std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env_text, [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env_text.push_back(setting);
  }
  return env_text;
}

// The program and its arguments as the argument vector of execve.
inline std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Settings ("NAME=value") as the environment vector of execve.
inline std::vector<char*> environment_vector(std::vector<std::string>& env_text) {
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  return envp;
}

// Runs the program with the arguments in dir under the C locale (or the
// settings given), standard input from /dev/null, standard output and
// error through pipes (so that a file size limit applies to the files the
// program writes only). A run longer than the timeout is killed by SIGALRM.
inline Result run(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, const Limits& limits = Limits(),
                  const std::vector<std::string>& settings = {}) {
  std::vector<std::string> env_text = run_environment(settings);
  std::vector<char*> argv = argument_vector(program, args);
  std::vector<char*> envp = environment_vector(env_text);
  Result r;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return r;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // The program starts with the default action of SIGXFSZ, as a shell
    // starts it: what a write beyond the file size limit does is the
    // program's own affair.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit as = {limits.address_space, limits.address_space};
    struct rlimit fs = {limits.file_size, limits.file_size};
    if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_FSIZE, &fs) != 0) _exit(126);
    alarm(limits.timeout_seconds);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
  }
  drain(out_pipe[0], err_pipe[0], &r.out, &r.err, pid, limits.interrupt_seconds);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) return r;
  r.exited = WIFEXITED(wstatus);
  r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.files = list_directory(dir);
  return r;
}

// True when standard error holds a report of a sanitizer.
inline bool has_sanitizer_report(const std::string& err) {
  return err.find("AddressSanitizer") != std::string::npos ||
         err.find("LeakSanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

}  // namespace vorn_run
