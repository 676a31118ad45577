// Runs the built program in a directory of its own and collects what it
// left: exit status or signal, standard output and error, and the files
// of the directory. Used by the tests that feed the program bad input,
// limits and fuzz findings.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// under the C locale the program writes its console text in UTF-8.
inline std::string utf8(const std::string& sjis) { return convert(sjis, "CP932", "UTF-8"); }

// Limits set in the child before it becomes the program.
struct Limits {
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
  unsigned timeout_seconds = 120;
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

// Runs the program with the arguments in dir under the C locale, standard
// input from /dev/null, its output collected in files outside dir. A run
// longer than the timeout is killed (and then shows SIGKILL).
inline Result run(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, const Limits& limits = Limits()) {
  std::string out_path = dir + ".stdout", err_path = dir + ".stderr";
  std::vector<std::string> env_text;
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "LC_", 3) != 0 && strncmp(*e, "LANG", 4) != 0) env_text.push_back(*e);
  env_text.push_back("LC_ALL=C");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An ignored SIGXFSZ stays ignored in the program: a write beyond the
    // file size limit then fails with EFBIG instead of killing it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit as = {limits.address_space, limits.address_space};
    struct rlimit fs = {limits.file_size, limits.file_size};
    if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_FSIZE, &fs) != 0) _exit(126);
    alarm(limits.timeout_seconds);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  Result r;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) return r;
  r.exited = WIFEXITED(wstatus);
  r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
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
