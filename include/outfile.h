// The output file: opened for appending, written by one writer, closed and
// removed when this run created it and left it empty; and a writer that
// picks the console or the output file by stream.
#pragma once

#include <cstdio>

// Set by /X U: the output file's text is written as UTF-8.
extern unsigned char out_utf8;

// Opens name for appending as out_fp and remembers whether this run created
// it. A write beyond the file size limit then fails with a message instead
// of ending the process by signal. Returns out_fp, or null (errno set).
FILE* open_output_file(const char* name);

// Set in a child's environment by a driver running several problems at
// once: the output file goes to the spool file it names, and the name of
// the file meant to the file of that name with OUT_SPOOL_NAME_SUFFIX.
constexpr const char* OUT_SPOOL_VARIABLE = "VORN_OUTPUT_SPOOL";
constexpr const char* OUT_SPOOL_NAME_SUFFIX = ".name";

// Closes the output file and removes it when this run created it and it is
// still empty. Returns 0 when the close reports a write error.
int close_output_file();

// Writes formatted Shift-JIS text to out_fp (converted under /X U) and
// flushes it. A write or flush error stops the program with exit code 2.
// The first write locks the file for the rest of the run, so that runs
// sharing one file append whole reports, and refuses (exit code 1) a file
// already written in the other encoding than this run's.
int out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes bytes as they are (text already in the file's encoding) to out_fp,
// as out_printf does.
void out_write_bytes(const char* bytes, size_t len);
// stdout and stderr go to the console writer, any other stream to out_fp.
int stream_printf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Which encoding the existing bytes of a file are in: OUT_TEXT_PLAIN for
// none or plain ASCII, else OUT_TEXT_UTF8 or OUT_TEXT_SJIS.
constexpr int OUT_TEXT_PLAIN = 0;
constexpr int OUT_TEXT_UTF8 = 1;
constexpr int OUT_TEXT_SJIS = 2;
int classify_output_text(const unsigned char* bytes, size_t count);

// Shift-JIS text as UTF-8: a character that has no UTF-8 form becomes "?".
// out needs room for three bytes per input byte and the terminating zero.
size_t sjis_to_utf8_replacing(const char* in, size_t in_len, char* out, size_t out_size);
