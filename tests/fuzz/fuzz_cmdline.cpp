// Fuzz harness of the command line: the input file, split at line ends
// and NUL bytes, is the argument vector after the program name. The
// command line is read inside the jail, whose problem files (p.txt, a
// best-play mate, and h.txt, a helpmate) the arguments may name; a problem
// it opens is read and set up without a search, and a batch list is
// closed unread.
//
//   vorn-fuzz-cmdline JAIL FILE
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_jail.h"
#include "options.h"
#include "outfile.h"
#include "pieces.h"
#include "reader.h"
#include "run_state.h"
#include "setup.h"

constexpr size_t FUZZ_INPUT_LIMIT = 1 << 16;
constexpr size_t FUZZ_ARG_LIMIT = 64;

static std::vector<char> read_input(const char* name) {
  std::vector<char> bytes;
  FILE* f = fopen(name, "rb");
  if (!f) return bytes;
  bytes.resize(FUZZ_INPUT_LIMIT);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  bytes.push_back(0);
  return bytes;
}

// Cuts the bytes at every line end and NUL into arguments.
static std::vector<char*> split_arguments(std::vector<char>& bytes) {
  static char program[] = "vorn";
  std::vector<char*> args{program};
  char* start = bytes.data();
  for (size_t i = 0; i + 1 < bytes.size() && args.size() < FUZZ_ARG_LIMIT; i++) {
    if (bytes[i] != '\n' && bytes[i] != 0) continue;
    bytes[i] = 0;
    args.push_back(start);
    start = &bytes[i + 1];
  }
  if (*start && args.size() < FUZZ_ARG_LIMIT) args.push_back(start);
  args.push_back(nullptr);
  return args;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vorn-fuzz-cmdline JAIL FILE\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
  open_converters();
  build_move_tables();
  std::vector<char> bytes = read_input(argv[2]);
  if (bytes.empty()) return 2;
  std::vector<char*> args = split_arguments(bytes);
  enter_jail(argv[1]);
  FILE* in = read_command_line((int)args.size() - 1, args.data());
  if (run_mode == RM_BATCH) {
    close_text_file(in);
    in = nullptr;
  }
  max_solutions = 0;
  int ok = in && load_problem(in);
  if (ok) close_text_file(in);
  if (out_fp) {
    if (ok) out_printf("以上\n\n");
    close_output_file();
  }
  exit_program(ok ? 0 : 1);
}
