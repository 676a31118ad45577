// Batch mode: a list of problems, each written with the option lines that
// apply to it into a work file of its own and solved by a child copy of
// the program.
#pragma once

#include <cstdio>

constexpr int BATCH_LINE_SIZE = 1024;
// Option texts hold at most one byte less than their size.
constexpr int BATCH_TEXT_SIZE = 256;
constexpr int BATCH_SHORT_SIZE = 32;
constexpr int BATCH_HINT_SIZE = 128;
// A board line with its continuation lines.
constexpr int BATCH_COLLECT_SIZE = 8192;
// The work file of a problem, made in TMPDIR (else /tmp) by mkostemps and
// removed once its child has ended.
constexpr const char* BATCH_WORK_PATTERN = "vorn_in_XXXXXX.txt";
constexpr int BATCH_WORK_SUFFIX = 4;
// The file a child writes its JSON result to, made there in the same way.
constexpr const char* BATCH_RESULT_PATTERN = "vorn_json_XXXXXX.json";
constexpr int BATCH_RESULT_SUFFIX = 5;
// Set in each child's environment to the driver's process id: the child
// tells the driver of a Ctrl+C it reads, so that a second one within two
// seconds stops the whole batch.
constexpr const char* BATCH_PARENT_VARIABLE = "VORN_BATCH_PARENT";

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
// the end of the list or at "/END", with code 1 on an error, and with code
// 9 when SIGTERM, SIGHUP or a second Ctrl+C within two seconds stops it
// (the running problem is stopped as by Ctrl+C and ends its report).
[[noreturn]] void run_batch(FILE* list);

// -j N (also -jN, /JN): the number of problems solved at once, for a batch
// list and for several files alike; 0 means the available cores. Takes it
// out of the arguments and returns their new count; a bad number ends the
// process with code 1.
int take_jobs_option(int argc, char** argv);
// Most problems at once that -j accepts.
constexpr int BATCH_MAX_JOBS = 256;
// Seconds between two redraws of the status line of the running problems.
constexpr int BATCH_STATUS_SECONDS = 1;

// The number of problem files on the command line.
int problem_file_count(int argc, char** argv);

// Solves each problem file of the command line in a child of its own, as
// if run alone with the other arguments, then prints the summary; ends
// the process as run_batch does, with code 1 when a problem was refused
// or failed.
[[noreturn]] void run_collection(int argc, char** argv);

// --summary NAME: prints the summary of the JSON Lines results in the file
// NAME (as several runs with --json wrote them, merged) and ends the
// process with the exit status of a run of those problems.
void answer_summary_request(int argc, char** argv);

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

// Removes the work file of the problem being written or run, if any.
void remove_work_file();

// In a child of a batch: tells the batch driver that the user typed Ctrl+C.
void tell_batch_parent_of_ctrl_c();
