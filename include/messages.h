// The language of the texts the user reads and the message catalogue that
// holds every message in Japanese and in English (messages.def).
#pragma once

#include <cstdint>

// ui_language values
constexpr uint8_t LANG_JA = 0;
constexpr uint8_t LANG_EN = 1;
// What "--lang auto" asks for: the language of the user's locale, which
// is also the language of a run without --lang.
constexpr int LANG_FROM_LOCALE = 2;

// The language the messages are printed in: the locale's unless --lang
// chose (Japanese until the command line is read).
extern uint8_t ui_language;

enum MessageId : uint16_t {
#define MSG(id, ja, en) MSG_##id,
#include "messages.def"
#undef MSG
  MSG_COUNT
};

struct MessageText {
  const char* ja;
  const char* en;
};

extern const MessageText message_table[MSG_COUNT];

// The text of a message in the language of the run.
inline const char* msg(MessageId id) {
  const MessageText& text = message_table[id];
  return ui_language == LANG_EN ? text.en : text.ja;
}

// The text in the language of the run of the catalogue entry among first
// to last whose Japanese text is ja; ja itself when none is.
const char* msg_of_japanese(const char* ja, MessageId first, MessageId last);

// The language a --lang value names: LANG_JA ("ja"), LANG_EN ("en"),
// LANG_FROM_LOCALE ("auto"), else -1.
int language_of_code(const char* code);
// The language of a locale name: English for a name that starts with
// "en", else Japanese (so for "ja...", "C", "POSIX" and none).
uint8_t language_of_locale(const char* name);
// The language of the user's locale: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty names it.
uint8_t locale_language();
