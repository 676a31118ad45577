// The command line, the option scanner, and the option handlers that also
// serve the option lines of problem files and batch lists.
#pragma once

#include <cstdio>

#include "board.h"
#include "outfile.h"

// Letters the scanner knows; ":" marks a required argument, a bracketed
// text the default of an optional one.
constexpr const char* OPT_SPEC = "O[VN000.VNO]L:E:H:I:T[2]X[ ]";
// Letters whose missing argument is reported as such.
constexpr const char* OPT_WITH_ARGUMENT = "OLEITX";
constexpr const char* OPT_DEFAULT_OUT = "VN000.VNO";

// Results of next_option besides an option letter.
constexpr int OPT_END = -1;
constexpr int OPT_PLAIN = '*';
constexpr int OPT_ERROR = '?';
// The long option of the memory limit, as the scanner sees it (in capitals),
// and its result.
constexpr const char* OPT_MEMORY_PREFIX = "--MEMORY=";
constexpr int OPT_MEMORY = 'm';

constexpr int OPT_ARGUMENT_SIZE = 1024;
constexpr int OPT_NAME_SIZE = 288;

// What the command line asks for before any problem is read.
constexpr int REQ_RUN = 0;
constexpr int REQ_HELP = 1;
constexpr int REQ_VERSION = 2;

// The scanner's argument text. After OPT_ERROR it holds the text of the
// refused option, from its "/" or "-" on.
extern char option_argument[OPT_ARGUMENT_SIZE];
// The output file name given on the command line, once it has been opened.
extern char cl_out_name[OPT_NAME_SIZE];

// Reads the command line, opens the input and output files and sets the
// option globals; returns the input stream, or null when none was named.
// Refusals print their message and end the process with code 1.
FILE* read_command_line(int argc, char** argv);
// 1 when a command-line argument names a file rather than an option.
int is_file_argument(const char* arg);

// The message for an input file that cannot be opened: with the text
// layer's reason when it has one, ファイルがありません when nothing has the name.
void print_input_open_error(const char* name);

// Records whether the input stream is UTF-8, for the names its /O lines give.
void note_input_encoding(FILE* in);
// 1 when the name is the input file's (in_name), under any path.
int names_input_file(const char* name);
void print_output_is_input(const char* name);
// An /O line of a problem file: opens the output file it names, unless one
// is named already. The name ends at a comment and loses trailing blanks;
// nothing left names the default file. Returns 0 after the message when the
// file cannot be opened or is the input file.
int open_output_line(const char* text, int force);
// 1, after the message, when the name an /O line gives is the input file.
int output_line_names_input(const char* text);
// 1 when the input file (the problem file or the batch list) is UTF-8.
int input_is_utf8();

// Restarts the scanner at the first argument.
void start_option_scan();
// Returns the next option letter, OPT_PLAIN for a file name, OPT_ERROR or
// OPT_END; the argument is left in option_argument.
int next_option(char** argv, const char* letters);

// Handlers; force marks a value given on the command line (or a "//" line),
// which also goes to the command-line copies. 1 success, 0 refusal with the
// message printed. A ";" at the start of the text or after a blank starts a
// comment. A value that means nothing is refused; from an option line of a
// problem file, /E and /L ignore it with a notice instead and return 1.
int option_e(const char* text, int force);
int option_h(const char* text);
int option_l(const char* text, int force);
int option_t(const char* text);
int option_x(const char* text, int force);
int option_memory(const char* text);

// "--rules NAME" chooses the rule set by name (own or lishogi), as /ER=NAME
// on the command line does; both words leave argv. Returns the new count,
// or -1, with argv as it was from that word on, for a name that is none.
int take_rules_option(int argc, char** argv);
// The rule set the command line chose, passed on to a batch list's problems.
extern const LionRules* cl_lion_rules;
// Sets ui_language to the language of the user's locale, then takes
// "--lang en|ja|auto" out of argv and sets it as the last one names (auto:
// the locale's language); a bad or missing value stops with code 1.
// Returns the new count.
int take_language_option(int argc, char** argv);

// REQ_HELP for "--help", REQ_VERSION for "--version" among the arguments.
int info_request(int argc, char** argv);
void print_usage();
void print_version();
