// The machine-readable result: one JSON object for the problem of the run,
// written when the run ends, and the exit codes that tell the verdict.
#pragma once

#include <cstdint>
#include <string>

#include "line_check.h"
#include "records.h"

// Set by --json and --status: the exit code of a finished run tells its
// verdict (JSON_EXIT_ codes); errors and stops keep their codes.
extern uint8_t verdict_exit_codes;

constexpr int JSON_EXIT_SOUND = 0;      // a sound mate, or helpmate solutions found
constexpr int JSON_EXIT_NO_MATE = 10;   // no mate, no solution
constexpr int JSON_EXIT_SHORTER = 11;   // a shorter mate than asked for
constexpr int JSON_EXIT_COOKED = 12;    // cooks along the solution
constexpr int JSON_EXIT_DUAL = 13;      // only last-move duals

// Opens the JSON destination: a file name, or "-" for standard output, in
// which case the console text goes to the standard error from here on.
// 0 when the file cannot be opened. The caller sets verdict_exit_codes.
int open_json_result(const char* name);
// A line the report has printed: its final position, with the moves on
// path_positions[1..ply].
void json_note_line(const Position* final_position);
// A remark the report has printed: its RK_ kind, plies, the move with its
// remark text, and the length of the line it starts (cooks).
void json_note_remark(uint16_t kind, int ply, int end_ply, const Move* move, const char* move_text,
                      int length);
// The check of the intended line (line: its check->plies moves) as the
// section printed it; main_plies: the report's main line differs from it
// with that many plies, 0 when it does not.
void json_note_line_check(const LineCheck* check, const Move* line, int main_plies);
// The run stopped early: "interrupted", "time-limit" or "memory-limit".
void json_note_stop(const char* verdict);
// Writes a result another run left (its JSON text) as one line of the JSON
// destination, when there is one.
void json_add_result_line(const std::string& text);
// Writes the result (when --json is on) for a run ending with code, and
// returns the exit code to end with.
int finish_result(int code);
