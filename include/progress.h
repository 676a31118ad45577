// The statistics line, the progress call-out, trace and listing lines and
// the memory summary.
#pragma once

#include <cstdio>

// interval -1 prints at once; n >= 0 prints only when n seconds have passed.
void print_statistics(FILE* stream, int interval);
void print_memory_usage();
