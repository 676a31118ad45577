// Text files in Shift-JIS or UTF-8 through a small table of slots, and
// byte-level helpers for Shift-JIS text.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int TEXT_ENC_UNUSABLE = 0;
constexpr int TEXT_ENC_SJIS = 1;
constexpr int TEXT_ENC_UTF8 = 2;
constexpr int TEXT_ENC_UTF8_BOM = 4;

constexpr int TEXT_LINE_SIZE = 1024;

FILE* open_text_file(const char* name, const char* mode);
void close_text_file(FILE* stream);
char* read_text_line(char* buffer, int size, FILE* stream);
int write_text(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int classify_text(const unsigned char* bytes, size_t count, int had_mark);
// Encoding recorded for an open stream, or -1 when the stream has no slot.
int text_file_encoding(FILE* stream);

// Converts between Shift-JIS and UTF-8. Return the number of bytes written
// to out (terminated), or -1 when the text cannot be converted.
long sjis_to_utf8(const char* in, size_t in_len, char* out, size_t out_size);
long utf8_to_sjis(const char* in, size_t in_len, char* out, size_t out_size);

const char* skip_blanks(const char* text);
const char* skip_to_blank(const char* text);
int is_lead_position(const char* text, size_t offset);
inline bool is_sjis_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}
inline bool is_sjis_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7e) || (c >= 0x80 && c <= 0xfc);
}
