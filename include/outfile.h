// The one writer of the output file, and a writer that picks the console
// or the output file by stream.
#pragma once

#include <cstdio>

// Set by /X U: the output file's text is written as UTF-8.
extern unsigned char out_utf8;

// Writes formatted Shift-JIS text to out_fp (converted under /X U) and
// flushes it. A write or flush error stops the program with exit code 2.
int out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// stdout and stderr go to the console writer, any other stream to out_fp.
int stream_printf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
