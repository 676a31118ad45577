// The intended line on the command line and its check after the report.
#pragma once

// Takes "--line TEXT" and "--line-file FILE" out of the arguments, keeping
// their texts for the check; returns the number of arguments left.
int take_line_options(int argc, char** argv);
// Reads the intended line, when one is to be checked, against the problem
// position before the search starts: a line that does not read ends the run
// with code 1 at once.
void read_line_before_search();
// Reads the intended line, when one was given, checks it and prints the
// check's section; a line that does not read ends the run with code 1.
void run_line_check();
