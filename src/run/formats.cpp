// The long options of the formats. They are taken out of the argument
// vector before the option scanner runs, since the scanner turns every
// option to capitals and a SFEN tells the sides apart by case.
#include "formats.h"

#include <cstring>

#include "console.h"
#include "json_report.h"
#include "messages.h"
#include "node.h"
#include "options.h"
#include "pieces.h"
#include "reader.h"
#include "run_state.h"
#include "setup.h"
#include "sfen.h"
#include "textfile.h"
#include "usi.h"
#include "workareas.h"

namespace {

FILE* sfen_stream = nullptr;

[[noreturn]] void refuse_sfen_option() {
  con_eprintf(msg(MSG_REFUSE_SFEN_ARGUMENTS));
  exit_program(1);
}

// A kind line typed in UTF-8 is read in the program's own code.
const char* kind_line_of(const char* text) {
  static char line[TEXT_LINE_SIZE];
  if (utf8_to_sjis(text, strlen(text), line, sizeof line) >= 0) return line;
  return text;
}

void open_sfen_option(const char* sfen, const char* kind) {
  if (!sfen || !kind || !*kind) refuse_sfen_option();
  sfen_stream = open_sfen_problem(sfen, kind_line_of(kind));
  if (!sfen_stream) refuse_sfen_option();
  snprintf(in_name, sizeof in_name, "--sfen");
}

void open_json_option(const char* name) {
  verdict_exit_codes = 1;
  if (name && open_json_result(name)) return;
  con_eprintf(msg(MSG_REFUSE_JSON_OPEN), name ? name : "");
  exit_program(1);
}

// The number of arguments the long option at argv[i] takes, -1 when it is
// not one of them.
int take_long_option(int argc, char** argv, int i) {
  if (strcmp(argv[i], "--usi") == 0) {
    usi_output = 1;
    return 0;
  }
  if (strcmp(argv[i], "--status") == 0) {
    verdict_exit_codes = 1;
    return 0;
  }
  if (strcmp(argv[i], "--json") == 0) {
    open_json_option(i + 1 < argc ? argv[i + 1] : nullptr);
    return 1;
  }
  if (strcmp(argv[i], "--sfen") == 0) {
    open_sfen_option(i + 1 < argc ? argv[i + 1] : nullptr, i + 2 < argc ? argv[i + 2] : nullptr);
    return 2;
  }
  return -1;
}

[[noreturn]] void print_file_sfen(const char* name) {
  snprintf(in_name, sizeof in_name, "%s", name);
  FILE* in = open_text_file(name, "rt");
  if (!in) {
    con_eprintf(msg(MSG_REFUSE_INPUT_OPEN), name);
    exit_program(1);
  }
  setup_quiet = 1;
  const int ok = load_problem(in);
  close_text_file(in);
  close_output_file();
  if (!ok) exit_program(1);
  char sfen[SFEN_TEXT_SIZE];
  if (!write_sfen(path_positions[0], 1, sfen)) {
    con_eprintf(msg(MSG_REFUSE_SFEN_ROCKS));
    exit_program(1);
  }
  con_printf("%s\n", sfen);
  exit_program(0);
}

}  // namespace

int take_format_options(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    const int taken = take_long_option(argc, argv, i);
    if (taken < 0)
      argv[kept++] = argv[i];
    else
      i += taken;
  }
  argv[kept] = nullptr;
  return kept;
}

FILE* sfen_problem_stream(FILE* file_stream) {
  if (!sfen_stream) return file_stream;
  if (file_stream) {
    con_eprintf(msg(MSG_REFUSE_SFEN_AND_FILE));
    exit_program(1);
  }
  return sfen_stream;
}

void answer_sfen_request(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--to-sfen") != 0) continue;
    if (i + 1 >= argc) {
      con_eprintf(msg(MSG_REFUSE_TO_SFEN_FILE));
      exit_program(1);
    }
    prepare_move_tables();
    print_file_sfen(argv[i + 1]);
  }
}
