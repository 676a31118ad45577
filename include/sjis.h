// Byte-level helpers for Shift-JIS text. Every routine steps through text
// by characters with one rule: a lead byte (0x81-0x9F, 0xE0-0xFC) starts a
// two-byte character unless it ends the text; every other byte, half-width
// katakana included, is a character of its own.
#pragma once

#include <cstddef>

inline bool is_sjis_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}
inline bool is_sjis_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7e) || (c >= 0x80 && c <= 0xfc);
}

// Bytes of the character at p: 2 for a lead byte followed by another
// byte, else 1.
inline int sjis_char_size(const char* p) { return is_sjis_lead((unsigned char)*p) && p[1] ? 2 : 1; }

// First occurrence of what that starts on a character of text, or null.
const char* sjis_find(const char* text, const char* what);
inline char* sjis_find(char* text, const char* what) {
  return const_cast<char*>(sjis_find(static_cast<const char*>(text), what));
}
// Last one-byte character c of text, or null.
const char* sjis_find_last(const char* text, char c);
// The double quote that closes the stretch opened by the quote at open, or
// null when it has no partner.
const char* sjis_closing_quote(const char* open);
// Turns ASCII lower case to capitals in place, except inside a stretch
// from a double quote to its partner (a quote without one is an ordinary
// character). Double-byte characters stay as they are.
void sjis_capitals(char* text);
// How many of the first n bytes of text can be kept without splitting a
// character: n, or n - 1 when byte n - 1 starts a character.
size_t sjis_whole_prefix(const char* text, size_t n);

// First character that is neither ASCII white space nor the full-width
// blank (0x81 0x40).
const char* skip_blanks(const char* text);
// First ASCII white space or full-width blank, or the end of the text.
const char* skip_to_blank(const char* text);
// Where offset falls when text is walked by characters: 2 inside a
// two-byte character, else 1 when the byte there is a lead byte, else 0.
int is_lead_position(const char* text, size_t offset);
