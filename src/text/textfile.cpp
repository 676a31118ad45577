// Text files in Shift-JIS or UTF-8 through a table of five slots, and the
// conversions between Shift-JIS and UTF-8.
#include "textfile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "messages.h"
#include "run_state.h"
#include "sjis.h"

constexpr int TEXT_SLOT_COUNT = 5;
constexpr size_t TEXT_SNIFF_SIZE = 1024;
constexpr size_t TEXT_WRITE_SIZE = 1024;
constexpr size_t TEXT_MARK_SIZE = 3;
// A problem file or a list is small; anything larger is refused.
constexpr size_t TEXT_SIZE_LIMIT = (size_t)64 << 20;
// The substitute for a character that has no Shift-JIS form: 〓.
constexpr char TEXT_SUBSTITUTE[] = "\x81\xac";

// A file opened for reading is read whole into data and read from memory,
// so that a pipe, a FIFO or standard input is read once and never reopened.
struct TextSlot {
  FILE* stream;
  int encoding;
  char mode[4];
  char name[256];
  char* data;
  size_t mark;        // bytes of the byte-order mark at the start of data
  int line_number;    // the physical line the last read came from
  int line_open;      // the last read ended inside that line
  int replaced_at;    // the first substitute in the last line read, or -1
  int replaced_kind;  // TEXT_REPLACED_*
};

static TextSlot text_slots[TEXT_SLOT_COUNT];

static const char* open_reason = nullptr;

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
  con_eprintf(msg(MSG_FAULT_CONVERSION), direction);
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

// 1 when the bytes are well-formed UTF-8 (a character cut by the end of the
// sample included) holding a four-byte character, such as an emoji. The
// scores read such a character as two Shift-JIS pairs and never as UTF-8.
static int is_utf8_with_four_byte_character(const unsigned char* b, size_t count) {
  int four = 0;
  for (size_t i = 0; i < count;) {
    unsigned char c = b[i++];
    size_t follow = c < 0x80 ? 0 : in_range(c, 0xc2, 0xdf) ? 1 : in_range(c, 0xe0, 0xef) ? 2 : 3;
    if (c >= 0x80 && !in_range(c, 0xc2, 0xf4)) return 0;
    if (follow == 3) four = 1;
    for (size_t k = 0; k < follow && i < count; k++, i++)
      if (!in_range(b[i], 0x80, 0xbf)) return 0;
  }
  return four;
}

int classify_text(const unsigned char* bytes, size_t count, int had_mark) {
  for (size_t i = 0; i < count; i++)
    if (is_binary_byte(bytes[i])) return TEXT_ENC_UNUSABLE;
  if (is_plain_ascii(bytes, count)) return TEXT_ENC_SJIS;
  for (size_t i = 0; i < count; i++)
    if (bytes[i] == 0x1b && is_designation(bytes, i, count)) return TEXT_ENC_UNUSABLE;
  if (is_utf8_with_four_byte_character(bytes, count))
    return had_mark ? TEXT_ENC_UTF8_BOM : TEXT_ENC_UTF8;
  long s = score_sjis(bytes, count);
  long e = score_euc(bytes, count);
  long u = score_utf8(bytes, count);
  if (s < e && u < e) return TEXT_ENC_UNUSABLE;
  if (e < s && u < s) return TEXT_ENC_SJIS;
  if (e < u && s < u) return had_mark ? TEXT_ENC_UTF8_BOM : TEXT_ENC_UTF8;
  return TEXT_ENC_UNUSABLE;
}

// The slice of the text that decides its encoding: the first kilobyte, or,
// when that is plain ASCII, the kilobyte from the first byte that is not
// (a long ASCII comment must not make a UTF-8 file Shift-JIS).
static int classify_body(const unsigned char* body, size_t len, int had_mark) {
  size_t head = len < TEXT_SNIFF_SIZE ? len : TEXT_SNIFF_SIZE;
  int encoding = classify_text(body, head, had_mark);
  if (encoding != TEXT_ENC_SJIS || !is_plain_ascii(body, head)) return encoding;
  size_t first = head;
  while (first < len && body[first] < 0x80 && body[first] != 0x1b) first++;
  if (first == len) return had_mark ? TEXT_ENC_UTF8_BOM : TEXT_ENC_SJIS;
  size_t count = len - first < TEXT_SNIFF_SIZE ? len - first : TEXT_SNIFF_SIZE;
  return classify_text(body + first, count, had_mark);
}

static int has_binary_byte(const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (is_binary_byte(bytes[i])) return 1;
  return 0;
}

static int has_mark(const char* data, size_t size) {
  return size >= TEXT_MARK_SIZE && memcmp(data, "\xef\xbb\xbf", TEXT_MARK_SIZE) == 0;
}

// The encoding of a whole file. A NUL byte anywhere makes it binary.
static int classify_file(const char* data, size_t size, size_t* mark) {
  *mark = has_mark(data, size) ? TEXT_MARK_SIZE : 0;
  const unsigned char* body = reinterpret_cast<const unsigned char*>(data) + *mark;
  size_t len = size - *mark;
  if (memchr(data, 0, size)) {
    open_reason = msg(MSG_OPEN_BINARY);
    return TEXT_ENC_UNUSABLE;
  }
  if (*mark && len == 0) return TEXT_ENC_UTF8_BOM;
  int encoding = classify_body(body, len, *mark != 0);
  if (encoding == TEXT_ENC_UNUSABLE && has_binary_byte(body, len))
    open_reason = msg(MSG_OPEN_BINARY);
  // Only a UTF-8 file starts behind its mark.
  if (encoding != TEXT_ENC_UTF8_BOM) *mark = 0;
  return encoding;
}

static const char* read_failure_reason(int err) {
  if (err == EACCES) return msg(MSG_OPEN_NO_PERMISSION);
  if (err == EISDIR) return msg(MSG_OPEN_DIRECTORY);
  return msg(MSG_OPEN_READ_ERROR);
}

// Reads the whole of fd; null when that fails or the file is too large
// (open_reason says which).
static char* read_all(int fd, size_t* size) {
  size_t room = 1 << 16, have = 0;
  char* data = static_cast<char*>(malloc(room));
  if (!data) memory_error_exit("入力ファイル領域");
  for (;;) {
    if (have == room) {
      room *= 2;
      char* grown = static_cast<char*>(realloc(data, room));
      if (!grown) memory_error_exit("入力ファイル領域");
      data = grown;
    }
    ssize_t n = read(fd, data + have, room - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      open_reason = read_failure_reason(errno);
      break;
    }
    if (n == 0) break;
    have += (size_t)n;
    if (have > TEXT_SIZE_LIMIT) {
      open_reason = msg(MSG_OPEN_TOO_LARGE);
      break;
    }
  }
  if (open_reason) {
    free(data);
    return nullptr;
  }
  *size = have;
  return data;
}

// The bytes of the named file, or of standard input for "-"; null when the
// file cannot be read, with open_reason set unless it does not exist. A
// terminal is not read: in raw mode it would never end.
static char* load_file(const char* name, size_t* size) {
  int from_stdin = strcmp(name, "-") == 0;
  int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) open_reason = read_failure_reason(errno);
    return nullptr;
  }
  struct stat st;
  char* data = nullptr;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    open_reason = msg(MSG_OPEN_DIRECTORY);
  else if (isatty(fd))
    open_reason = msg(MSG_OPEN_TERMINAL);
  else
    data = read_all(fd, size);
  if (!from_stdin) close(fd);
  return data;
}

static void store_slot(TextSlot* slot, FILE* stream, int encoding, const char* name,
                       const char* mode) {
  slot->stream = stream;
  slot->encoding = encoding;
  snprintf(slot->mode, sizeof slot->mode, "%s", mode);
  snprintf(slot->name, sizeof slot->name, "%s", name);
  slot->line_number = 0;
  slot->line_open = 0;
  slot->replaced_at = -1;
  slot->replaced_kind = TEXT_REPLACED_NONE;
}

static void clear_slot(TextSlot* slot) {
  free(slot->data);
  slot->data = nullptr;
  slot->mark = 0;
  slot->stream = nullptr;
  slot->encoding = TEXT_ENC_UNUSABLE;
  slot->mode[0] = 0;
  slot->name[0] = 0;
}

// Reopening a file held in memory starts it again behind its mark.
static FILE* reopen_slot(TextSlot* slot, const char* name, const char* mode) {
  if (slot->data) {
    fseek(slot->stream, (long)slot->mark, SEEK_SET);
    slot->line_number = 0;
    slot->line_open = 0;
    slot->replaced_at = -1;
    return slot->stream;
  }
  FILE* stream = freopen(name, mode, slot->stream);
  if (!stream) {
    clear_slot(slot);
    return nullptr;
  }
  slot->stream = stream;
  return stream;
}

// A file for reading: read whole, classified, and read on from memory.
static FILE* open_for_reading(TextSlot* slot, const char* name, const char* mode) {
  size_t size = 0;
  char* data = load_file(name, &size);
  if (!data) return nullptr;
  size_t mark = 0;
  int encoding = size == 0 ? TEXT_ENC_UNUSABLE : classify_file(data, size, &mark);
  if (size == 0) open_reason = msg(MSG_OPEN_EMPTY);
  FILE* stream = encoding == TEXT_ENC_UNUSABLE ? nullptr : fmemopen(data, size, "r");
  if (!stream) {
    free(data);
    return nullptr;
  }
  fseek(stream, (long)mark, SEEK_SET);
  store_slot(slot, stream, encoding, name, mode);
  slot->data = data;
  slot->mark = mark;
  return stream;
}

// A file for writing or appending takes the encoding of what it holds; a
// new file, one that cannot be read or one that is no plain file is
// Shift-JIS.
static FILE* open_for_writing(TextSlot* slot, const char* name, const char* mode) {
  size_t size = 0;
  struct stat st;
  char* data = stat(name, &st) == 0 && S_ISREG(st.st_mode) ? load_file(name, &size) : nullptr;
  int encoding = TEXT_ENC_SJIS;
  if (data) {
    size_t mark = 0;
    if (size > 0) encoding = classify_file(data, size, &mark);
    free(data);
  }
  if (encoding == TEXT_ENC_UNUSABLE) return nullptr;
  FILE* stream = fopen(name, mode);
  if (!stream) return nullptr;
  store_slot(slot, stream, encoding, name, mode);
  return stream;
}

const char* text_open_reason() { return open_reason; }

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
    con_eprintf(msg(MSG_FAULT_TEXT_FILES_OPEN));
    exit_program(1);
  }
  open_reason = nullptr;
  if (mode[0] == 'w' || mode[0] == 'a') return open_for_writing(free_slot, name, mode);
  return open_for_reading(free_slot, name, mode);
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

// Appends the substitute for one character that cannot be converted, and
// notes where the first one stands.
static void put_substitute(char** out, size_t* left, char* start, int kind, TextSlot* slot) {
  if (slot->replaced_at < 0) {
    slot->replaced_at = (int)(*out - start);
    slot->replaced_kind = kind;
  }
  if (*left < 2) return;
  memcpy(*out, TEXT_SUBSTITUTE, 2);
  *out += 2;
  *left -= 2;
}

// Skips a byte that starts no UTF-8 character, with the continuation
// bytes behind it.
static void skip_bad_utf8(char** in, size_t* left) {
  do {
    (*in)++;
    (*left)--;
  } while (*left > 0 && ((unsigned char)**in & 0xc0) == 0x80);
}

// Converts a UTF-8 line to Shift-JIS; every character that is not UTF-8 or
// has no Shift-JIS form becomes the substitute. Returns the length.
static size_t convert_line(const char* line, size_t len, char* out, size_t out_size,
                           TextSlot* slot) {
  iconv_t to_unicode = text_converter(0);
  iconv_t from_unicode = text_converter(1);
  if (to_unicode == (iconv_t)-1) conversion_error("from UTF-8 to Unicode");
  if (from_unicode == (iconv_t)-1) conversion_error("from Unicode to Shift-JIS");
  char* in_p = const_cast<char*>(line);
  size_t in_left = len;
  char* out_p = out;
  size_t out_left = out_size - 1;
  while (in_left > 0 && out_left > 0) {
    char point[4];
    char* point_p = point;
    size_t point_left = sizeof point;
    // One character at a time, so that each failure is placed exactly.
    size_t r = iconv(to_unicode, &in_p, &in_left, &point_p, &point_left);
    if (point_p == point) {
      if (r == (size_t)-1 && errno != E2BIG) {
        put_substitute(&out_p, &out_left, out, TEXT_REPLACED_NOT_UTF8, slot);
        skip_bad_utf8(&in_p, &in_left);
      }
      continue;
    }
    char* read_p = point;
    size_t count = sizeof point;
    if (iconv(from_unicode, &read_p, &count, &out_p, &out_left) == (size_t)-1) {
      if (errno == E2BIG) break;
      put_substitute(&out_p, &out_left, out, TEXT_REPLACED_NO_SJIS, slot);
    }
  }
  *out_p = 0;
  return (size_t)(out_p - out);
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
  if (slot) {
    if (!slot->line_open) slot->line_number++;
    slot->line_open = len == 0 || line[len - 1] != '\n';
    slot->replaced_at = -1;
    slot->replaced_kind = TEXT_REPLACED_NONE;
  }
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
  convert_line(line, len, buffer, (size_t)size, slot);
  return buffer;
}

int text_line_number(FILE* stream) {
  TextSlot* slot = find_slot(stream);
  return slot ? slot->line_number : 0;
}

const char* replaced_direction(int kind) {
  return kind == TEXT_REPLACED_NOT_UTF8 ? "from UTF-8 to Unicode" : "from Unicode to Shift-JIS";
}

int text_line_replaced(FILE* stream, int* kind) {
  TextSlot* slot = find_slot(stream);
  if (!slot || slot->replaced_at < 0) return -1;
  if (kind) *kind = slot->replaced_kind;
  return slot->replaced_at;
}

static void write_plain(FILE* stream, const char* text, size_t len) {
  if (stream == stdout || stream == stderr)
    con_write(stream == stdout ? 1 : 2, text, len);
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
  size_t len = (size_t)n < sizeof text ? (size_t)n : sjis_whole_prefix(text, sizeof text - 1);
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
