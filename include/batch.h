// Batch mode: a list of problems, each written with the option lines that
// apply to it into "vorn_in.txt" and solved by a child copy of the program.
#pragma once

#include <cstdio>

constexpr int BATCH_LINE_SIZE = 1024;
// Option texts hold at most one byte less than their size.
constexpr int BATCH_TEXT_SIZE = 256;
constexpr int BATCH_SHORT_SIZE = 32;
constexpr int BATCH_HINT_SIZE = 128;
// A board line with its continuation lines.
constexpr int BATCH_COLLECT_SIZE = 8192;
constexpr const char* BATCH_IN_NAME = "vorn_in.txt";

// Option lines as they are written into the child's file; a text may hold
// several lines joined by "\n".
struct ListTexts {
  char o[BATCH_TEXT_SIZE];
  char l[BATCH_SHORT_SIZE];
  char e[BATCH_TEXT_SIZE];
  char rocks[BATCH_TEXT_SIZE];
  char pits[BATCH_TEXT_SIZE];
  char h[BATCH_HINT_SIZE];
  char t[BATCH_SHORT_SIZE];
  char x[BATCH_SHORT_SIZE];
};

// What every later problem gets, and what the problem being collected gets.
extern ListTexts list_defaults;
extern ListTexts list_problem;

// Solves every problem of the list in turn; ends the process with code 0 at
// the end of the list or at "/END", with code 1 on an error.
[[noreturn]] void run_batch(FILE* list);

// Reads one list line into buffer, without its line end, leading and
// trailing blanks and tabs, and its comment; returns its length, or -1 at
// the end of the list (the stream is then closed). A line too long for the
// buffer ends the process with code 1.
int read_list_line(char* buffer, int size, FILE* list);

// Takes a title in double quotes, 「」 or 『』 at the start of the line into
// problem_title; returns the rest of the line after blanks and tabs.
const char* take_list_title(const char* line);

// Stores the option line text (from its first "/") as a default or as a
// text of the problem being collected. Over-long texts end the process
// with code 1.
void take_list_options(const char* text);

// 1 when a board line with its continuations ends a problem: the last "#"
// followed by a length, the first "=" followed by a length, or the first
// "@" followed by a digit (a length may start with "-").
int list_problem_ends(const char* text);

// Sets list_defaults from the command line: output file, limits, /E
// switches, trace level and /X letters.
void build_list_defaults();

// Empties the problem's texts and problem_title.
void clear_list_problem();
