// Fuzz harness of the problem reader and its set-up: reads the problem
// file named by its second argument, as "vorn FILE /L0" would, up to the
// printed header, and ends as the program ends a run without a search.
//
//   vorn-fuzz-reader JAIL FILE
//
// JAIL is the directory the run is shut into once FILE is open
// (fuzz_jail.h); run-fuzz.sh prepares it.
#include <cstdio>

#include "fuzz_jail.h"
#include "options.h"
#include "outfile.h"
#include "pieces.h"
#include "reader.h"
#include "run_state.h"
#include "setup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vorn-fuzz-reader JAIL FILE\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
  open_converters();
  build_move_tables();
  char program[] = "vorn";
  char no_search[] = "/L0";
  char* args[] = {program, argv[2], no_search, nullptr};
  FILE* in = read_command_line(3, args);
  enter_jail(argv[1]);
  int ok = in && load_problem(in);
  if (ok) close_text_file(in);
  if (out_fp) {
    if (ok) out_printf("以上\n\n");
    close_output_file();
  }
  exit_program(ok ? 0 : 1);
}
