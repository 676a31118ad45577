// Provisional pass-through console layer; replaced by the terminal layer.
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void init_console_posix() {}
void reset_console_posix() {}
int get_console_screen_buffer_info_posix() { return 80; }
void clear_line_posix() {}
void carriage_return_posix() {}
void erase_eos_posix() {}
void cursor_on_posix() {}
void cursor_off_posix() {}
int console_is_terminal() { return 0; }
int console_key_waiting() { return 0; }
int console_read_key() { return -1; }

void con_write(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= (size_t)n;
  }
}

static int con_vprintf(int fd, const char* format, va_list args) {
  char text[4096];
  int n = vsnprintf(text, sizeof text, format, args);
  if (n > 0) con_write(fd, text, strlen(text));
  return n;
}

int con_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = con_vprintf(1, format, args);
  va_end(args);
  return n;
}

int con_eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = con_vprintf(2, format, args);
  va_end(args);
  return n;
}
