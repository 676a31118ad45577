// The message catalogue and the choice of the language.
#include "messages.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Builds a table of Japanese and English text pairs from messages.def and settles the language
// from a code or the environment, with Japanese as the fallback.
uint8_t ui_language = LANG_JA;

constexpr MessageText message_table[MSG_COUNT] = {
#define MSG(id, ja, en) {ja, en},
#include "messages.def"
#undef MSG
};

const char* msg_of_japanese(const char* ja, MessageId first, MessageId last) {
  for (int id = first; id <= last; id++)
    if (strcmp(message_table[id].ja, ja) == 0) return msg((MessageId)id);
  return ja;
}

int language_of_code(const char* code) {
  if (strcmp(code, "ja") == 0) return LANG_JA;
  if (strcmp(code, "en") == 0) return LANG_EN;
  if (strcmp(code, "auto") == 0) return LANG_FROM_LOCALE;
  return -1;
}

uint8_t language_of_locale(const char* name) {
  return name && strncmp(name, "en", 2) == 0 ? LANG_EN : LANG_JA;
}

// The first variable that is set and not empty decides alone: LC_ALL=C with LANG=en_US gives
// Japanese, since LANG is not reached.
uint8_t locale_language() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return language_of_locale(value);
  }
  return LANG_JA;
}
