// Test helper for the solution table and the remarks: a hand-made proved
// tree on a position written as cells, with the work arrays and the output
// file the table builder and the printers use.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board.h"
#include "board_fixture.h"
#include "counters.h"
#include "node.h"
#include "outfile.h"
#include "run_state.h"
#include "search.h"
#include "tree.h"
#include "workareas.h"

constexpr int TREE_PLIES = 40;

// The state a pass reads and writes, put back when the bench ends.
struct TreeSavedState {
  uint32_t mate_kind;
  uint16_t mate_length, first_length, solution_length, shorter_length;
  uint8_t shorter_found, verbose_level, long_move_list, run_mode;
  int32_t max_solutions, solution_count, cook_count;
  FILE* out_fp;
  unsigned char out_utf8;
  Position** path_positions;
  Node** path_nodes;
  Move* last_line_moves;
  char* move_list_buffer;
};

struct TreeBench {
  Position positions[TREE_PLIES];
  Position* position_ptrs[TREE_PLIES];
  Node* node_ptrs[TREE_PLIES];
  Move line_moves[TREE_PLIES];
  char list_buffer[(TREE_PLIES + 8) * 32];
  TreeSavedState saved;
  FILE* file = nullptr;
  Node* root = nullptr;
  int length = 0;
  std::map<const Node*, Position> position_of;

  // A best-play problem of the given length; the attacker moves first for
  // an odd length. The root reads as proved.
  TreeBench(const char* cells, int plies) : length(plies) {
    fixture_tables();
    fixture_release_withheld_slots();
    saved = {mate_kind, mate_length, first_length, solution_length, shorter_length,
             shorter_found, verbose_level, long_move_list, run_mode, max_solutions,
             solution_count, cook_count, out_fp, out_utf8, path_positions, path_nodes,
             last_line_moves, move_list_buffer};
    mate_kind = MATE_BEST;
    mate_length = first_length = solution_length = (uint16_t)plies;
    shorter_length = 0;
    shorter_found = 0;
    verbose_level = 0;
    long_move_list = 0;
    max_solutions = 10;
    solution_count = 0;
    cook_count = 0;
    overflow_reported = 0;
    for (int i = 0; i < TREE_PLIES; i++) {
      fixture_empty_position(&positions[i]);
      position_ptrs[i] = &positions[i];
      node_ptrs[i] = nullptr;
    }
    positions[0] = make_board(cells, plies % 2 == 0);
    path_positions = position_ptrs;
    path_nodes = node_ptrs;
    last_line_moves = line_moves;
    memset(line_moves, 0, sizeof line_moves);
    move_list_buffer = list_buffer;
    list_buffer[0] = '\0';
    file = tmpfile();
    out_fp = file;
    out_utf8 = 0;
    free_solution_tree();
    root = alloc_node();
    free_position((Position*)root->chain);
    root->chain = nullptr;
    root->attacker_key = positions[0].attacker_key;
    root->defender_key = positions[0].defender_key;
    root->move = NO_MOVE;
    root->pn = 0;
    root->dn = INFINITE_PN;
    root->distance = (uint16_t)plies;
    position_of[root] = positions[0];
  }

  ~TreeBench() {
    free_solution_tree();
    release_subtree(root, RELEASE_DISCARD);
    fclose(file);
    mate_kind = saved.mate_kind;
    mate_length = saved.mate_length;
    first_length = saved.first_length;
    solution_length = saved.solution_length;
    shorter_length = saved.shorter_length;
    shorter_found = saved.shorter_found;
    verbose_level = saved.verbose_level;
    long_move_list = saved.long_move_list;
    run_mode = saved.run_mode;
    max_solutions = saved.max_solutions;
    solution_count = saved.solution_count;
    cook_count = saved.cook_count;
    out_fp = saved.out_fp;
    out_utf8 = saved.out_utf8;
    path_positions = saved.path_positions;
    path_nodes = saved.path_nodes;
    last_line_moves = saved.last_line_moves;
    move_list_buffer = saved.move_list_buffer;
  }

  // A move written "55-45" (from, to) or "45-44-35" (from, via, to), the
  // piece taken from the board; a leading piece text such as "奔" names
  // another piece, a trailing "+" promotes.
  Move move_at(const Node* parent, const char* text) const {
    int length_of_piece = 0;
    int piece = -1;
    if (fixture_digit(text[0]) < 0) {
      piece = fixture_piece_code(text, &length_of_piece);
      text += length_of_piece;
    }
    std::vector<int> squares;
    const char* c = text;
    while (fixture_digit(c[0]) > 0 && fixture_digit(c[1]) > 0) {
      squares.push_back(square_at(fixture_digit(c[0]), fixture_digit(c[1])));
      c += 2;
      if (*c == '-') c++;
    }
    if (squares.size() < 2) ADD_FAILURE() << "bad move text " << text;
    const Position& p = position_of.at(parent);
    const int from = squares.front(), to = squares.back();
    const int via = squares.size() == 3 ? squares[1] : NO_SQUARE;
    Move m = fixture_move(p, from, to, via, *c == '+' ? MOVE_PROMOTES : 0);
    if (piece >= 0) m.piece = (uint8_t)piece;
    // What the move takes, as the generators record it.
    const uint8_t side = p.board[from] & SIDE_MASK;
    auto taken = [&](int square) {
      const uint8_t cell = p.board[square];
      return (cell & SIDE_MASK) && (cell & SIDE_MASK) != side ? (uint8_t)(cell & CODE_MASK)
                                                              : NO_PIECE;
    };
    m.captured = taken(to);
    if (via != NO_SQUARE) m.captured_via = taken(via);
    return m;
  }

  // The child of parent with this move, made proved when it is new.
  Node* child_of(Node* parent, const Move& m, int line_length) {
    Node* last = nullptr;
    for (Node* k = parent->first_child; k; k = k->next_sibling) {
      if (memcmp(&k->move, &m, sizeof m) == 0) return k;
      last = k;
    }
    Node* k = alloc_node();
    free_position((Position*)k->chain);
    k->chain = nullptr;
    k->ply = (uint16_t)(parent->ply + 1);
    k->move = m;
    Position c;
    const Position& p = position_of.at(parent);
    if (attacker_moves_at_ply(k->ply)) {
      make_attacker_move(&p, &m, &c);
      update_keys_after_attacker_move(&p, &c);
    } else {
      make_defender_move(&p, &m, &c);
      update_keys_after_defender_move(&p, &c);
    }
    position_of[k] = c;
    k->attacker_key = c.attacker_key;
    k->defender_key = c.defender_key;
    k->pn = 0;
    k->dn = INFINITE_PN;
    k->distance = (uint16_t)(line_length - k->ply);
    k->flags = 0;
    if (last)
      last->next_sibling = k;
    else
      parent->first_child = k;
    return k;
  }

  // Adds a line below the root, sharing the nodes of the lines added
  // before it; its last node is a mate of the terminal rule. Returns the
  // nodes by ply, the root at 0.
  std::vector<Node*> line(const std::vector<const char*>& moves) {
    std::vector<Node*> nodes{root};
    for (const char* text : moves) {
      Node* parent = nodes.back();
      nodes.push_back(child_of(parent, move_at(parent, text), (int)moves.size()));
    }
    nodes.back()->flags |= NF_RESOLVED;
    nodes.back()->distance = 0;
    return nodes;
  }

  std::string file_text() const {
    fflush(file);
    std::string text;
    rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    fseek(file, 0, SEEK_END);
    return text;
  }

  // Runs a pass with the console output captured; returns what the pass
  // wrote into the output file.
  std::string pass(int mode) {
    const size_t before = file_text().size();
    testing::internal::CaptureStdout();
    output_solutions(root, mode);
    testing::internal::GetCapturedStdout();
    return file_text().substr(before);
  }

  // The cook remarks the last remarks_text printed.
  int cooks_printed = 0;

  std::string remarks_text() {
    const size_t before = file_text().size();
    testing::internal::CaptureStdout();
    cooks_printed = print_remarks();
    testing::internal::GetCapturedStdout();
    return file_text().substr(before);
  }
};

inline size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    count++;
  return count;
}
