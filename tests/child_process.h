// Runs a function in a child process off a terminal: standard input from
// /dev/null, standard output and error into pipes. For code that ends the
// process, prints to the console or reads the keyboard.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "console.h"
#include "vorn_run.h"

namespace child_process {

struct Result {
  std::string out, err;
  int status = -1;  // wait status
};

// The child writes its console text in UTF-8 and ends with exit (0) when
// body returns.
inline Result run_piped(const std::function<void()>& body) {
  int out_pipe[2], err_pipe[2];
  Result r;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    con_select_encoding("UTF-8");
    body();
    exit(0);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  vorn_run::drain(out_pipe[0], err_pipe[0], &r.out, &r.err);
  waitpid(pid, &r.status, 0);
  return r;
}

inline bool exited_with(const Result& r, int code) {
  return WIFEXITED(r.status) && WEXITSTATUS(r.status) == code;
}

}  // namespace child_process
