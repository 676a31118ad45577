// Byte-level helpers for Shift-JIS text: searches that step by characters,
// blanks, the capital conversion and cuts that keep characters whole.
#include "sjis.h"

#include <cstring>

// Searches, converts and cuts Shift-JIS text by stepping over whole characters from the start,
// because a trail byte can have the value of an ASCII letter or backslash.
const char* sjis_find(const char* text, const char* what) {
  size_t n = strlen(what);
  for (const char* p = text; *p; p += sjis_char_size(p))
    if (strncmp(p, what, n) == 0) return p;
  return nullptr;
}

const char* sjis_find_last(const char* text, char c) {
  const char* last = nullptr;
  for (const char* p = text; *p; p += sjis_char_size(p))
    if (*p == c) last = p;
  return last;
}

const char* sjis_closing_quote(const char* open) {
  for (const char* p = open + 1; *p; p += sjis_char_size(p))
    if (*p == '"') return p;
  return nullptr;
}

void sjis_capitals(char* text) {
  for (char* p = text; *p; p += sjis_char_size(p)) {
    const char* close = *p == '"' ? sjis_closing_quote(p) : nullptr;
    // Moves p to the closing quote, so quoted text keeps its case; a quote without a partner is
    // passed over and the text after it is converted.
    if (close)
      p += close - p;
    else if (*p >= 'a' && *p <= 'z')
      *p = (char)(*p - 'a' + 'A');
  }
}

// Drops a final lead byte that the cut would part from its trail byte: with a lead at offset 2, n
// = 3 becomes 2.
size_t sjis_whole_prefix(const char* text, size_t n) {
  return n > 0 && is_lead_position(text, n - 1) == 1 ? n - 1 : n;
}

static int is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static int is_wide_blank(const char* p) {
  return (unsigned char)p[0] == 0x81 && (unsigned char)p[1] == 0x40;
}

const char* skip_blanks(const char* text) {
  const char* p = text;
  for (;;) {
    if (is_ascii_space((unsigned char)*p))
      p++;
    else if (is_wide_blank(p))
      p += 2;
    else
      return p;
  }
}

const char* skip_to_blank(const char* text) {
  const char* p = text;
  while (*p && !is_ascii_space((unsigned char)*p) && !is_wide_blank(p)) p += sjis_char_size(p);
  return p;
}

int is_lead_position(const char* text, size_t offset) {
  size_t i = 0;
  while (i < offset) {
    if (!text[i]) return 0;
    i += sjis_char_size(text + i);
  }
  // The walk jumped past offset, so offset lies inside a character; 1 below means a lead byte, 0
  // any other start.
  if (i > offset) return 2;
  return is_sjis_lead((unsigned char)text[offset]) ? 1 : 0;
}
