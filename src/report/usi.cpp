// SFEN and USI texts of positions and moves, and the USI lines of a
// printed solution.
#include "usi.h"

#include <cstring>
#include <string>

#include "messages.h"
#include "notation.h"
#include "outfile.h"
#include "pieces.h"
#include "workareas.h"

const char SFEN_PIECE_LETTERS[] = "pilafcsgtmvbrhdoxqnek";

uint8_t usi_output = 0;
uint8_t sfen_turned = 0;

namespace {

// The square of the board as given: turned round when the SFEN was.
int given_square(int square) { return sfen_turned ? BOARD_SQUARES - 1 - square : square; }

// The code a SFEN names: a promotion-withheld slot is its true kind.
int written_code(int code) {
  if ((code >= CODE_WITHHELD_FIRST && code <= CODE_WITHHELD_LAST) ||
      (code >= (CODE_WITHHELD_FIRST | PROMOTE_BIT) && code <= (CODE_WITHHELD_LAST | PROMOTE_BIT)))
    return piece_info[code]->true_code;
  return code;
}

// Appends the cell's letters; false for a rock or a pit.
bool append_cell(uint8_t cell, char** at) {
  const int code = written_code(cell & CODE_MASK);
  const int base = code & ~PROMOTE_BIT;
  if (base < 1 || base > CODE_KING) return false;
  if (code & PROMOTE_BIT) *(*at)++ = '+';
  const char letter = SFEN_PIECE_LETTERS[base - 1];
  const bool sente = ((cell & SIDE_ATTACKER) != 0) != (sfen_turned != 0);
  *(*at)++ = sente ? (char)(letter - 'a' + 'A') : letter;
  return true;
}

// One rank from file 12 down to file 1, empty squares as runs.
bool append_rank(const Position* p, int y, char** at) {
  int run = 0;
  for (int x = BOARD_FILES - 1; x >= 0; x--) {
    const uint8_t cell = p->board[given_square(square_of(x, y))];
    if (cell == CELL_EMPTY) {
      run++;
      continue;
    }
    if (run) *at += sprintf(*at, "%d", run);
    run = 0;
    if (!append_cell(cell, at)) return false;
  }
  if (run) *at += sprintf(*at, "%d", run);
  return true;
}

}  // namespace

int write_sfen(const Position* p, int move_number, char* buffer) {
  char* at = buffer;
  for (int y = 0; y < BOARD_RANKS; y++) {
    if (y) *at++ = '/';
    if (!append_rank(p, y, &at)) {
      buffer[0] = 0;
      return 0;
    }
  }
  const bool attacker_to_move = !(p->mover & MOVER_ATTACKER);
  const bool sente_to_move = attacker_to_move != (sfen_turned != 0);
  sprintf(at, " %c - %d", sente_to_move ? 'b' : 'w', move_number);
  return 1;
}

// The English square text of the square on the board as it was given.
char* usi_square_text(int square, char* buffer) { return english_square_text(given_square(square), buffer); }

int usi_move_text(const Move* m, char* buffer) {
  if (m->to >= BOARD_SQUARES || m->from >= BOARD_SQUARES) {
    buffer[0] = 0;
    return 0;
  }
  char from[4], via[4], to[4];
  usi_square_text(m->from, from);
  usi_square_text(m->to, to);
  if (m->via < BOARD_SQUARES)
    usi_square_text(m->via, via);
  else
    via[0] = 0;
  return sprintf(buffer, "%s%s%s%s", from, via, to, (m->flags & MOVE_PROMOTES) ? "+" : "");
}

void print_usi_lines(const Position* final_position, FILE* stream) {
  std::string moves;
  for (int k = 1; k <= final_position->ply; k++) {
    char text[USI_MOVE_SIZE];
    if (usi_move_text(&path_positions[k]->last_move, text) == 0) continue;
    if (!moves.empty()) moves += ' ';
    moves += text;
  }
  char sfen[SFEN_TEXT_SIZE];
  stream_printf(stream, "USI: %s\n", moves.c_str());
  if (write_sfen(path_positions[0], 1, sfen)) stream_printf(stream, msg(MSG_DIAGRAM_START_SFEN), sfen);
  if (write_sfen(final_position, final_position->ply + 1, sfen)) stream_printf(stream, msg(MSG_DIAGRAM_FINAL_SFEN), sfen);
  stream_printf(stream, "\n");
}
