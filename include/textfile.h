// Text files in Shift-JIS or UTF-8 through a small table of slots, and the
// conversions between Shift-JIS and UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int TEXT_ENC_UNUSABLE = 0;
constexpr int TEXT_ENC_SJIS = 1;
constexpr int TEXT_ENC_UTF8 = 2;
constexpr int TEXT_ENC_UTF8_BOM = 4;

constexpr int TEXT_LINE_SIZE = 1024;

// Kinds of characters a UTF-8 line read gets a substitute for.
constexpr int TEXT_REPLACED_NONE = 0;
constexpr int TEXT_REPLACED_NOT_UTF8 = 1;  // bytes that are not UTF-8
constexpr int TEXT_REPLACED_NO_SJIS = 2;   // a character without a Shift-JIS form

// A file opened for reading ("-" is standard input) is read whole at once;
// an empty file, a directory, a file holding a NUL byte or more than
// 64 MiB is refused.
FILE* open_text_file(const char* name, const char* mode);
// Why the last open_text_file failed, for the open error message; null
// when the file does not exist or its encoding is not usable.
const char* text_open_reason();
void close_text_file(FILE* stream);
// Reads one line; a character of a UTF-8 line that cannot be converted
// becomes the substitute 〓 (text_line_replaced tells where).
char* read_text_line(char* buffer, int size, FILE* stream);
// The number of the physical line that the last read came from (0 for a
// stream without a slot).
int text_line_number(FILE* stream);
// Offset of the first substitute in the last line read, with its kind in
// *kind; -1 when the line was converted whole.
int text_line_replaced(FILE* stream, int* kind);
// The direction a conversion error names for a kind of substitute.
const char* replaced_direction(int kind);
// Writes formatted Shift-JIS text (cut to 1023 bytes without splitting a
// character) to a stream, converted to UTF-8 for a slot in UTF-8. A stream
// without a slot gets the bytes as they are, except standard output and
// standard error, which take them through the console writer.
int write_text(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int classify_text(const unsigned char* bytes, size_t count, int had_mark);
// Encoding recorded for an open stream, or -1 when the stream has no slot.
int text_file_encoding(FILE* stream);

// Converts between Shift-JIS and UTF-8. Return the number of bytes written
// to out (terminated), or -1 when the text cannot be converted.
long sjis_to_utf8(const char* in, size_t in_len, char* out, size_t out_size);
long utf8_to_sjis(const char* in, size_t in_len, char* out, size_t out_size);
