// The printed report: the problem header with its option summary, rule
// caption and board diagrams.
#pragma once

#include <cstdio>

#include "records.h"

// A solution's final position and the problem position, shown side by side
// while diagram_pair_mode is set.
extern Position final_diagram, start_diagram;
extern int diagram_pair_mode;
// The diagrams' line of file labels, file 12 on the left, and rank labels.
extern const char* const FILE_HEADER;
extern const char* const RANK_LABELS[12];
// The same in the language of the report: the English ones are the USI
// files and ranks ("    12 11 ...", " a").
const char* diagram_file_header();
const char* diagram_rank_label(int rank);

// ---- Warnings of the problem header ------------------------------------------
constexpr int WARNING_SLOTS = 10;
constexpr int WARNING_TEXT_SIZE = 128;

// Warnings kept for the problem header; warning_count starts at -1 and counts
// every warning stored, kept or dropped.
extern char warning_lines[WARNING_SLOTS][WARNING_TEXT_SIZE];
extern int warning_count;
// Set by the header once it has printed at least one warning line.
extern int warning_printed;

// Keeps at most 127 bytes of the text, never half of a two-byte character.
void store_warning(const char* text);

// ---- Header and diagrams -------------------------------------------------------
// Date line (output file only), option summary, warnings, title, caption and
// the diagram of the problem position.
void print_report_header(FILE* stream);
// The options in force that differ from their defaults; returns the lines printed.
int print_option_summary(FILE* stream);
// "中将棋" with the rules and the kind of problem, such as 中将棋非王手可協力詰（受先）.
void build_rule_caption(char* buffer);
// The rule caption with the length and a sequential range, then an empty line.
void print_problem_caption(FILE* stream);
// One board, or with diagram_pair_mode the pair with this position on the left.
void print_board_diagram(const Position* p, FILE* stream);
