// Program entry and the fixed run sequence.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console.h"
#include "pieces.h"
#include "run_state.h"

// The program's own path, used to start child processes in batch mode.
static void store_exe_path() {
  ssize_t n = readlink("/proc/self/exe", exe_path, sizeof exe_path - 1);
  exe_path[n > 0 ? n : 0] = 0;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  setvbuf(stdout, nullptr, _IONBF, 0);
  signal(SIGINT, SIG_IGN);
  init_console_posix();
  screen_width = get_console_screen_buffer_info_posix();
  if (screen_width < 80) {
    con_eprintf("★スクリーン幅は80以上必要...\n");
    exit_program(9);
  }
  con_printf("%s %s - %s\n\n", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
  store_exe_path();
  build_move_tables();
  con_eprintf("◆問題の読み込みはまだ組み込まれていません...\n\n");
  exit_program(1);
}
