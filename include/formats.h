// The long options of the Chu Shogi world's formats: a problem given as a
// SFEN, the SFEN of a problem file, and the USI lines of the report.
#pragma once

#include <cstdio>

// Takes --sfen SFEN KIND, --usi, --json FILE and --status out of the
// argument vector (which stays ended by a null entry) and returns the new
// argument count. Called before the banner, so that with "--json -" all
// the console text goes to the standard error. A --sfen or --json without
// its arguments, or a JSON file that cannot be opened, is refused with
// exit code 1.
int take_format_options(int argc, char** argv);
// The problem built from --sfen, or null when none was given. A problem
// file named beside it is refused.
FILE* sfen_problem_stream(FILE* file_stream);
// --to-sfen FILE: prints the SFEN of the problem file and ends the process,
// with 0, or with 1 when the file is refused or its board holds rocks or
// pits. Returns when the option is not given.
void answer_sfen_request(int argc, char** argv);
