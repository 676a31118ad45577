// Text files in Shift-JIS or UTF-8 through a table of five slots, the
// conversions between Shift-JIS and UTF-8, and byte-level helpers for
// Shift-JIS text.
#include "textfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <iconv.h>

#include "console.h"
#include "outfile.h"
#include "run_state.h"

constexpr int TEXT_SLOT_COUNT = 5;
constexpr size_t TEXT_SNIFF_SIZE = 1024;
constexpr size_t TEXT_WRITE_SIZE = 1024;

struct TextSlot {
  FILE* stream;
  int encoding;
  char mode[4];
  char name[256];
};

static TextSlot text_slots[TEXT_SLOT_COUNT];

// Results of a two-step conversion through Unicode.
enum ConvResult { CONV_OK = 0, CONV_FIRST_FAILED = 1, CONV_SECOND_FAILED = 2, CONV_NO_ROOM = 3 };

// Converters, opened on first use: [0] UTF-8 to UTF-32, [1] UTF-32 to
// CP932, [2] CP932 to UTF-32, [3] UTF-32 to UTF-8.
static iconv_t text_converters[4] = {(iconv_t)-1, (iconv_t)-1, (iconv_t)-1, (iconv_t)-1};
static const char* const CONVERTER_NAMES[4][2] = {
    {"UTF-32LE", "UTF-8"}, {"CP932", "UTF-32LE"}, {"UTF-32LE", "CP932"}, {"UTF-8", "UTF-32LE"}};

static iconv_t text_converter(int which) {
  if (text_converters[which] == (iconv_t)-1)
    text_converters[which] = iconv_open(CONVERTER_NAMES[which][0], CONVERTER_NAMES[which][1]);
  else
    iconv(text_converters[which], nullptr, nullptr, nullptr, nullptr);
  return text_converters[which];
}

// Converts in[0..in_len) with the converter pair (first, second) through
// UTF-32, a buffer of code points at a time; out is terminated.
static int convert_via_unicode(int first, int second, const char* in, size_t in_len, char* out,
                               size_t out_size, size_t* out_len) {
  iconv_t to_unicode = text_converter(first);
  if (to_unicode == (iconv_t)-1) return CONV_FIRST_FAILED;
  iconv_t from_unicode = text_converter(second);
  if (from_unicode == (iconv_t)-1) return CONV_SECOND_FAILED;
  if (out_size == 0) return CONV_NO_ROOM;
  char* in_p = const_cast<char*>(in);
  size_t in_left = in_len;
  char* out_p = out;
  size_t out_left = out_size - 1;
  char middle[4096];
  while (in_left > 0) {
    char* mid_p = middle;
    size_t mid_left = sizeof middle;
    if (iconv(to_unicode, &in_p, &in_left, &mid_p, &mid_left) == (size_t)-1 && errno != E2BIG)
      return CONV_FIRST_FAILED;
    char* mid_read = middle;
    size_t mid_count = (size_t)(mid_p - middle);
    if (iconv(from_unicode, &mid_read, &mid_count, &out_p, &out_left) == (size_t)-1)
      return errno == E2BIG ? CONV_NO_ROOM : CONV_SECOND_FAILED;
  }
  *out_p = 0;
  *out_len = (size_t)(out_p - out);
  return CONV_OK;
}

long sjis_to_utf8(const char* in, size_t in_len, char* out, size_t out_size) {
  size_t n = 0;
  if (convert_via_unicode(2, 3, in, in_len, out, out_size, &n) != CONV_OK) return -1;
  return (long)n;
}

long utf8_to_sjis(const char* in, size_t in_len, char* out, size_t out_size) {
  size_t n = 0;
  if (convert_via_unicode(0, 1, in, in_len, out, out_size, &n) != CONV_OK) return -1;
  return (long)n;
}

[[noreturn]] static void conversion_error(const char* direction) {
  con_eprintf("★コード変換エラー (%s)...\n\n", direction);
  exit_program(1);
}

static TextSlot* find_slot(FILE* stream) {
  if (!stream) return nullptr;
  for (TextSlot& slot : text_slots)
    if (slot.stream == stream) return &slot;
  return nullptr;
}

int text_file_encoding(FILE* stream) {
  TextSlot* slot = find_slot(stream);
  return slot ? slot->encoding : -1;
}

static int is_plain_ascii(const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (bytes[i] >= 0x80 || bytes[i] == 0x1b) return 0;
  return 1;
}

static int is_binary_byte(unsigned char c) { return c <= 0x06 || c == 0x7f || c == 0xff; }

// 1 when an ISO-2022-JP designation starts at bytes[i] (an ESC).
static int is_designation(const unsigned char* b, size_t i, size_t count) {
  size_t left = count - i;
  if (left >= 3 && b[i + 1] == 0x24 && (b[i + 2] == 0x40 || b[i + 2] == 0x42)) return 1;
  if (left >= 3 && b[i + 1] == 0x28 && (b[i + 2] == 0x42 || b[i + 2] == 0x49 || b[i + 2] == 0x4a))
    return 1;
  if (left >= 4 && b[i + 1] == 0x24 && b[i + 2] == 0x28 && b[i + 3] == 0x44) return 1;
  if (left >= 6 && b[i + 1] == 0x26 && b[i + 2] == 0x40 && b[i + 3] == 0x1b && b[i + 4] == 0x24 &&
      b[i + 5] == 0x42)
    return 1;
  return 0;
}

static int in_range(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

static long score_sjis(const unsigned char* b, size_t count) {
  long s = 0;
  for (size_t i = 0; i + 1 < count; i++)
    if (is_sjis_lead(b[i]) && is_sjis_trail(b[i + 1])) {
      s += 2;
      i++;
    }
  return s;
}

static long score_euc(const unsigned char* b, size_t count) {
  long e = 0;
  for (size_t i = 0; i + 1 < count; i++) {
    if (in_range(b[i], 0xa1, 0xfe) && in_range(b[i + 1], 0xa1, 0xfe)) {
      e += 2;
      i++;
    } else if (b[i] == 0x8e && in_range(b[i + 1], 0xa1, 0xdf)) {
      e += 2;
      i++;
    } else if (b[i] == 0x8f && i + 2 < count && in_range(b[i + 1], 0xa1, 0xfe) &&
               in_range(b[i + 2], 0xa1, 0xfe)) {
      e += 3;
      i += 2;
    }
  }
  return e;
}

static long score_utf8(const unsigned char* b, size_t count) {
  long u = 0;
  for (size_t i = 0; i + 1 < count; i++) {
    if (in_range(b[i], 0xc0, 0xdf) && in_range(b[i + 1], 0x80, 0xbf)) {
      u += 2;
      i++;
    } else if (in_range(b[i], 0xe0, 0xef) && i + 2 < count && in_range(b[i + 1], 0x80, 0xbf) &&
               in_range(b[i + 2], 0x80, 0xbf)) {
      u += 3;
      i += 2;
    }
  }
  return u;
}

int classify_text(const unsigned char* bytes, size_t count, int had_mark) {
  for (size_t i = 0; i < count; i++)
    if (is_binary_byte(bytes[i])) return TEXT_ENC_UNUSABLE;
  if (is_plain_ascii(bytes, count)) return TEXT_ENC_SJIS;
  for (size_t i = 0; i < count; i++)
    if (bytes[i] == 0x1b && is_designation(bytes, i, count)) return TEXT_ENC_UNUSABLE;
  long s = score_sjis(bytes, count);
  long e = score_euc(bytes, count);
  long u = score_utf8(bytes, count);
  if (s < e && u < e) return TEXT_ENC_UNUSABLE;
  if (e < s && u < s) return TEXT_ENC_SJIS;
  if (e < u && s < u) return had_mark ? TEXT_ENC_UTF8_BOM : TEXT_ENC_UTF8;
  return TEXT_ENC_UNUSABLE;
}

// Classifies a freshly opened stream from its first bytes and leaves it at
// the start, or after the byte-order mark. ASCII text behind a mark is
// taken as UTF-8 so that the mark never reaches the first line.
static int detect_encoding(FILE* stream) {
  unsigned char bytes[TEXT_SNIFF_SIZE];
  size_t n = fread(bytes, 1, sizeof bytes, stream);
  if (n == 0) {
    rewind(stream);
    return TEXT_ENC_SJIS;
  }
  if (n > 2 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) {
    fseek(stream, 3, SEEK_SET);
    size_t m = fread(bytes, 1, sizeof bytes, stream);
    fseek(stream, 3, SEEK_SET);
    if (m == 0) return TEXT_ENC_UTF8_BOM;
    int encoding = classify_text(bytes, m, 1);
    if (encoding == TEXT_ENC_SJIS && is_plain_ascii(bytes, m)) return TEXT_ENC_UTF8_BOM;
    return encoding;
  }
  rewind(stream);
  return classify_text(bytes, n, 0);
}

// A stream of a UTF-8 slot opened for reading starts behind its mark; a
// stream opened for writing is never moved (that would leave a gap).
static void skip_mark(FILE* stream, int encoding, const char* mode) {
  if (encoding == TEXT_ENC_UTF8_BOM && mode[0] == 'r') fseek(stream, 3, SEEK_SET);
}

static void store_slot(TextSlot* slot, FILE* stream, int encoding, const char* name,
                       const char* mode) {
  slot->stream = stream;
  slot->encoding = encoding;
  snprintf(slot->mode, sizeof slot->mode, "%s", mode);
  snprintf(slot->name, sizeof slot->name, "%s", name);
}

static void clear_slot(TextSlot* slot) {
  slot->stream = nullptr;
  slot->encoding = TEXT_ENC_UNUSABLE;
  slot->mode[0] = 0;
  slot->name[0] = 0;
}

static FILE* reopen_slot(TextSlot* slot, const char* name, const char* mode) {
  FILE* stream = freopen(name, mode, slot->stream);
  if (!stream) {
    clear_slot(slot);
    return nullptr;
  }
  slot->stream = stream;
  skip_mark(stream, slot->encoding, mode);
  return stream;
}

FILE* open_text_file(const char* name, const char* mode) {
  TextSlot* free_slot = nullptr;
  for (TextSlot& slot : text_slots) {
    if (!slot.stream) {
      if (!free_slot) free_slot = &slot;
    } else if (strcmp(slot.name, name) == 0 && strcmp(slot.mode, mode) == 0) {
      return reopen_slot(&slot, name, mode);
    }
  }
  if (!free_slot) {
    con_eprintf("★テキストファイル多重オープンエラー...\n\n");
    exit_program(1);
  }
  int encoding;
  FILE* stream;
  FILE* probe = fopen(name, "rb");
  if (probe) {
    encoding = detect_encoding(probe);
    fclose(probe);
    if (encoding == TEXT_ENC_UNUSABLE) return nullptr;
    stream = fopen(name, mode);
    if (!stream) return nullptr;
  } else {
    if (mode[0] != 'w' && mode[0] != 'a') return nullptr;
    stream = fopen(name, mode);
    if (!stream) return nullptr;
    encoding = TEXT_ENC_SJIS;
  }
  store_slot(free_slot, stream, encoding, name, mode);
  skip_mark(stream, encoding, mode);
  return stream;
}

void close_text_file(FILE* stream) {
  if (!stream) return;
  TextSlot* slot = find_slot(stream);
  fclose(stream);
  if (slot) clear_slot(slot);
}

// Length of an unfinished UTF-8 sequence at the end of text (0 when the
// text ends on a character boundary).
static size_t partial_utf8_tail(const char* text, size_t len) {
  for (size_t back = 1; back <= 3 && back <= len; back++) {
    unsigned char c = (unsigned char)text[len - back];
    if ((c & 0xc0) == 0x80) continue;
    size_t need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

char* read_text_line(char* buffer, int size, FILE* stream) {
  char line[TEXT_LINE_SIZE];
  int limit = size < (int)sizeof line ? size : (int)sizeof line;
  if (limit < 2 || !fgets(line, limit, stream)) return nullptr;
  size_t len = strlen(line);
  if (len >= 2 && line[len - 2] == '\r' && line[len - 1] == '\n') {
    line[len - 2] = '\n';
    line[--len] = 0;
  }
  TextSlot* slot = find_slot(stream);
  if (!slot || slot->encoding == TEXT_ENC_SJIS) {
    memcpy(buffer, line, len + 1);
    return buffer;
  }
  // A line longer than the buffer may end inside a character: leave those
  // bytes for the next read.
  if (len > 0 && line[len - 1] != '\n') {
    size_t tail = partial_utf8_tail(line, len);
    if (tail > 0 && tail < len && fseek(stream, -(long)tail, SEEK_CUR) == 0) len -= tail;
  }
  size_t out_len = 0;
  int r = convert_via_unicode(0, 1, line, len, buffer, (size_t)size, &out_len);
  if (r == CONV_FIRST_FAILED) conversion_error("from UTF-8 to Unicode");
  if (r != CONV_OK) conversion_error("from Unicode to Shift-JIS");
  return buffer;
}

// Length of text cut to at most limit bytes without splitting a character.
static size_t cut_at_character(const char* text, size_t len, size_t limit) {
  if (len <= limit) return len;
  return is_lead_position(text, limit - 1) == 1 ? limit - 1 : limit;
}

static void write_plain(FILE* stream, const char* text, size_t len) {
  if (stream == stdout || stream == stderr || stream == out_fp)
    stream_printf(stream, "%s", text);
  else
    fwrite(text, 1, len, stream);
}

int write_text(FILE* stream, const char* format, ...) {
  char text[TEXT_WRITE_SIZE];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return n;
  size_t len = cut_at_character(text, (size_t)n, sizeof text - 1);
  text[len] = 0;
  TextSlot* slot = find_slot(stream);
  if (!slot || slot->encoding == TEXT_ENC_SJIS) {
    write_plain(stream, text, len);
    return (int)len;
  }
  char converted[TEXT_WRITE_SIZE * 3];
  size_t out_len = 0;
  int r = convert_via_unicode(2, 3, text, len, converted, sizeof converted, &out_len);
  if (r == CONV_FIRST_FAILED) conversion_error("from Shift-JIS to Unicode");
  if (r != CONV_OK) conversion_error("from Unicode to UTF-8");
  fwrite(converted, 1, out_len, stream);
  return (int)out_len;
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
  while (*p && !is_ascii_space((unsigned char)*p) && !is_wide_blank(p)) {
    unsigned char c = (unsigned char)*p;
    int wide = (c >= 0x80 && c <= 0xa0) || c >= 0xe0;
    p += wide && p[1] ? 2 : 1;
  }
  return p;
}

int is_lead_position(const char* text, size_t offset) {
  size_t i = 0;
  while (i < offset) {
    if (!text[i]) return 0;
    i += is_sjis_lead((unsigned char)text[i]) && text[i + 1] ? 2 : 1;
  }
  if (i > offset) return 2;
  return is_sjis_lead((unsigned char)text[offset]) ? 1 : 0;
}
