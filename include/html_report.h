// The page of the report: with --html FILE the run also writes one
// self-contained HTML page (inline CSS, SVG and script, UTF-8) holding the
// problem, the position after every ply of every line printed, the move
// texts and the closing status. The script only draws what the page holds.
#pragma once

#include <string>

#include "line_check.h"
#include "records.h"

// A text of the program (Shift-JIS) in UTF-8, "?" when it does not convert.
std::string html_utf8(const char* sjis);
// The text with &, <, > and " written as HTML entities.
std::string html_escaped(const std::string& text);
// Writes the page to the file name; stops the program with code 2 when the
// file cannot be written.
void html_write_file(const char* name, const std::string& page);
// Names the page to write at the end of the run.
void html_request(const char* name);
// 1 once a page has been asked for.
int html_requested();
// The name of the page asked for.
const char* html_page_name();
// Keeps the line printed on path_positions[0..final_position->ply].
void html_add_line(const Position* final_position);
// Keeps a remark of the report, its text and its ply, with the moves of the
// kept line it stands for.
void html_add_remark(int line, int ply, const char* text);
// Keeps the check of the intended line of n plies: the line, each finding
// as a line of its own from its ply, the other solutions and the verdict.
void html_add_line_check(const LineCheck* check, const Move* line, int n);
// Keeps the closing lines of the search (kind line, verdict, statistics)
// as the search ends, before the intended-line check changes its state.
void html_keep_result();
// Writes the page when one was asked for; stops the program with code 2
// when the file cannot be written.
void html_write_page();
// Writes the page of a run stopped for the reason given (MEMSHORT,
// SIGALARM, SIGINT, ...): what it printed before the stop, and the stop.
void html_write_stopped_page(const char* reason);
