// The terminal layer and the console writer. Everything the program writes
// to standard output or standard error goes through con_printf/con_eprintf,
// which convert the program's Shift-JIS text to the terminal's encoding.
#pragma once

#include <cstddef>

// Takes the terminal into raw key mode when standard input and output are
// a terminal and the process is in its foreground; otherwise records that
// no keys will arrive. Signals that end the process restore the terminal
// first; a stop (SIGTSTP) restores it and a continue (SIGCONT) takes it
// again. Standard descriptors left closed are held on /dev/null.
void init_console_posix();
// Restores the terminal mode and shows the cursor; safe to call repeatedly.
void reset_console_posix();
// Returns the terminal's width in columns. When standard output is not a
// terminal: the width COLUMNS gives, else one wide enough for every line.
int get_console_screen_buffer_info_posix();
// A width written as COLUMNS: a decimal number from 1 to 65535, else 0.
int columns_width(const char* text);
void clear_line_posix();
void carriage_return_posix();
void erase_eos_posix();
void cursor_on_posix();
void cursor_off_posix();

// 1 when standard input and output are both a terminal.
int console_is_terminal();
// 1 while keys can be read: the terminal is in raw key mode (the process
// is in the foreground) and its input has not ended.
int console_keys_available();
// The error number of the first failed write to standard output, else 0.
// After a failure nothing more is written there.
int console_output_failed();
// Whole seconds spent stopped by job control since the last call.
int console_stopped_seconds();
// 1 when a key is waiting (never on a non-terminal).
int console_key_waiting();
// Reads one key byte, waiting for it; -1 on a non-terminal or end of input.
int console_read_key();

// Formatted output in Shift-JIS to standard output / standard error.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int con_eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text of the first con_eprintf of the run (cut to 255 bytes), or "".
extern char first_error_text[256];
// Writes Shift-JIS bytes to fd 1 or 2 through the converting writer.
void con_write(int fd, const char* bytes, size_t count);

// 1 when a locale codeset name (as nl_langinfo(CODESET) gives it) is
// Shift-JIS, whose terminals take the program's bytes unchanged.
int codeset_is_sjis(const char* codeset);
// Fixes the writer's output encoding from a codeset name: Shift-JIS names
// pass bytes through, every other codeset gets UTF-8. Without a call the
// writer takes the codeset of the user's locale on its first write.
void con_select_encoding(const char* codeset);
