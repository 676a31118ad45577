// vorn-perft [--rules own|lishogi] FILE|SFEN [DEPTH]: reads and sets up a problem as vorn does
// (a SFEN as a helpmate, so that both promotion choices count), lists
// the legal moves of the side to move, then counts the legal move sequences
// of every length up to DEPTH, both sides' moves in turn. --help and
// --version answer as vorn's do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "console.h"
#include "movegen.h"
#include "node.h"
#include "notation.h"
#include "options.h"
#include "pieces.h"
#include "reader.h"
#include "run_state.h"
#include "setup.h"
#include "sfen.h"
#include "textfile.h"
#include "workareas.h"

constexpr int PERFT_MAX_DEPTH = 64;
constexpr const char* PERFT_NAME = "vorn-perft";

static uint64_t perft_counts[PERFT_MAX_DEPTH + 1];

[[noreturn]] static void usage_error() {
  con_eprintf("◆使用法：vorn-perft [--rules own|lishogi] 問題ファイル|SFEN [深さ(1-%d)]...\n\n", PERFT_MAX_DEPTH);
  exit_program(1);
}

static int depth_argument(int argc, char** argv) {
  if (argc == 2) return 1;
  char* end = nullptr;
  long depth = strtol(argv[2], &end, 10);
  if (argv[2][0] == 0 || *end != 0 || depth < 1 || depth > PERFT_MAX_DEPTH) usage_error();
  return (int)depth;
}

// The problem set up as vorn sets it up, with nothing on standard output.
static void set_up(const char* name) {
  snprintf(in_name, sizeof in_name, "%s", name);
  FILE* in = looks_like_sfen(name) ? open_sfen_problem(name, "H#1") : open_text_file(name, "rt");
  if (!in) {
    print_input_open_error(name);
    exit_program(1);
  }
  setup_quiet = 1;
  int ok = load_problem(in);
  close_text_file(in);
  close_output_file();
  if (!ok) exit_program(1);
}

static void generate(Node* node, Position* p, bool attacker) {
  if (attacker)
    generate_attacker_moves(node, p);
  else
    generate_defender_moves(node, p);
}

static Position* position_of(Node* n) { return static_cast<Position*>(n->chain); }

static void release_children(Node* node) {
  for (Node* c = node->first_child; c; c = c->next_sibling) {
    free_position(position_of(c));
    c->chain = nullptr;
  }
  release_subtree(node->first_child, RELEASE_DISCARD);
  node->first_child = nullptr;
}

// Counts the moves at ply + 1 below the node's position, and further down
// while the depth allows.
static void count_below(Node* node, int ply, int depth, bool attacker) {
  generate(node, position_of(node), attacker);
  for (Node* c = node->first_child; c; c = c->next_sibling) {
    perft_counts[ply + 1]++;
    if (ply + 1 < depth) count_below(c, ply + 1, depth, !attacker);
  }
  release_children(node);
}

// The child list is in reverse order of generation.
static void print_moves(Node* child) {
  if (!child) return;
  print_moves(child->next_sibling);
  char text[SHORT_TEXT_SIZE];
  if (move_text_short(position_of(child), text) <= 0) text[0] = 0;
  con_printf("%s\n", text);
}

static const char* const PERFT_USAGE_LINES[] = {
    "使い方: vorn-perft 問題ファイル [深さ]",
    "",
    "問題ファイルを vorn と同じく読み込んで設定し、手番の側の合法手を一手ずつ",
    "一行に表示してから、深さ（1-64、省略時 1）までの各手数について、双方の",
    "合法手を交互に指す手順の数を \"perft 手数: 数\" の形で表示します。",
    "王手でない手も数えます。出力ファイルには何も書きません。",
    "",
    "  --rules lishogi  獅子・角鷹・飛鷲の二歩の動きを lishogi の規則で数える",
    "               （空きの升を経る居喰いなしの二歩 = パス、歩・仲人越しの獅子取り）",
    "  --help       この説明          --version   版数の表示",
    "",
    "終了コード: 0 正常、1 指定や問題の誤り",
};

// --help and --version answer before anything else is done.
static void answer_info_request(int argc, char** argv) {
  int request = info_request(argc, argv);
  if (request == REQ_HELP) {
    con_printf("%s %s - %s\n\n", PERFT_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT);
    for (const char* line : PERFT_USAGE_LINES) con_printf("%s\n", line);
  }
  if (request == REQ_VERSION) con_printf("%s %s\n", PERFT_NAME, PROGRAM_VERSION);
  if (request != REQ_RUN) exit_program(0);
}

int main(int argc, char** argv) {
  answer_info_request(argc, argv);
  argc = take_rules_option(argc, argv);
  if (argc < 0) usage_error();
  if (argc < 2 || argc > 3) usage_error();
  int depth = depth_argument(argc, argv);
  build_move_tables();
  set_up(argv[1]);
  quiet_moves_allowed = 1;
  Node* root = root_node;
  bool attacker = !(position_of(root)->mover & MOVER_ATTACKER);
  generate(root, position_of(root), attacker);
  print_moves(root->first_child);
  for (Node* c = root->first_child; c; c = c->next_sibling) {
    perft_counts[1]++;
    if (depth > 1) count_below(c, 1, depth, !attacker);
  }
  for (int n = 1; n <= depth; n++) con_printf("perft %d: %llu\n", n, (unsigned long long)perft_counts[n]);
  exit_program(0);
}
