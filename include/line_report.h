// The intended line as the user writes it (/S lines, --line, --line-file),
// its reading against the legal moves, and the section of the report that
// shows the check.
#pragma once

#include <string>

#include "line_check.h"

// Room for the text of a line; every /S line adds to it.
constexpr int LR_TEXT_SIZE = 16384;

// Adds Shift-JIS move texts to the end of the line.
void add_intended_line(const char* text);
// Forgets the text given so far.
void clear_intended_line();
// True once any text was given.
bool intended_line_given();
// Reads the line ply by ply from the problem position, the moves going to
// moves and their positions to path_positions; the number of plies, or -1
// after the refusal message; line_open: the console's statistics line is
// to be ended first.
int read_intended_line(Move* moves, int capacity, bool line_open);
// The move of ply k in the short text the solution prints (SHORT_TEXT_SIZE).
void line_move_text(const Move& m, int k, char* text);
// The other move of a finding as the section writes it, "同" after the
// line's move before it (SHORT_TEXT_SIZE).
void line_finding_text(const LineFinding& f, const Move* line, char* text);
// The line of the section that reports the finding, and the verdict line,
// each with its line end.
std::string line_finding_line(const LineCheck* check, const LineFinding& f, const Move* line);
std::string line_verdict_line(const LineCheck* check, const Move* line);
// The check's section: heading, the line, one line per finding, the
// report's main line when it differs (main_plies 0: none to show), verdict.
void print_line_check(const LineCheck* check, const Move* line, int n, const Move* main_line,
                      int main_plies);
