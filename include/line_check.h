// The check of a composer's intended line against the search: every other
// move along it searched with the plies that remain, for best play; the
// full set of solutions beside it, for helpmates.
#pragma once

#include <cstdint>
#include <vector>

#include "records.h"

// Room for a line: the plies of the longest problem the work areas carry.
constexpr int LC_MAX_PLIES = 1024;
// Moves a position can offer one side.
constexpr int LC_MAX_MOVES = 1024;

// Finding kinds, in the order they are reported at one ply.
constexpr uint8_t LF_NOT_MATE = 1;    // the line's final position is no mate
constexpr uint8_t LF_EARLY = 2;       // a mate shorter than the line from here
constexpr uint8_t LF_COOK = 3;        // another attacking move mates as well
constexpr uint8_t LF_ESCAPE = 4;      // another defence escapes the mate
constexpr uint8_t LF_LONGER = 5;      // another defence holds out longer
constexpr uint8_t LF_VARIATION = 6;   // another defence mated at the line's length

struct LineFinding {
  uint8_t kind;
  uint16_t ply;     // the ply of the move concerned (of the final position for LF_NOT_MATE)
  Move move;        // the other move (LF_EARLY: the first move of the shorter mate)
  int16_t length;   // the final ply of the mate, or the plies searched for LF_ESCAPE
};

struct LineCheck {
  int plies;                           // plies of the intended line
  std::vector<LineFinding> findings;   // by ply, in kind order within a ply
  std::vector<Move> escapes;           // LF_NOT_MATE: the defender's moves at the end
  bool among_solutions;                // helpmate: the line is a solution
  std::vector<std::vector<Move>> duals;  // helpmate: the other solutions, in order found
  bool duals_cut;                      // helpmate: more than max_solutions of them
};

// Called, when set, as the searches of each ply of the line begin: the
// pass (1 at the problem's length, 2 two plies short), the ply, the plies.
extern void (*line_check_progress)(int pass, int ply, int plies);

// The legal moves of the side to move at ply (path_positions[ply] holds the
// position; the attacker's only as the search generates them); returns
// their number, at most capacity.
int line_moves(int ply, Move* moves, int capacity);
// The defender, in check at the position, has no move.
bool line_position_mated(Position* p);

// The shortest mate from the problem position when the main search has
// settled it: the final ply of the mate and its first move.
struct StartMate {
  int end;
  Move first;
};

// The best-play check of the line of n plies, made on path_positions[1..n]
// from the problem position, at the problem's length first_length; start,
// when known, spares the searches of the problem position itself.
void check_best_play_line(const Move* line, int n, const StartMate* start, LineCheck* out);
// The helpmate check: the line of n plies against every solution of the
// problem's length, at most max_solutions of them listed.
void check_help_line(const Move* line, int n, LineCheck* out);
// The first failing finding (any but LF_VARIATION), or null for a sound line.
const LineFinding* first_failure(const LineCheck* check);
