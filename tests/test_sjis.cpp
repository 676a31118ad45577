// The Shift-JIS helpers: every routine steps by characters with the same
// rule, so a second byte that looks like ASCII (a quote, a backslash, a
// blank, a letter) is never taken for one. String literals are Shift-JIS
// at run time; the cases spell their bytes out in hex.
#include <gtest/gtest.h>

#include <string>

#include "sjis.h"

namespace {

enum SjisOp { OP_CAPITALS, OP_FIND, OP_FIND_LAST, OP_CLOSING_QUOTE, OP_SKIP_TO_BLANK, OP_SKIP_BLANKS,
              OP_WHOLE_PREFIX, OP_LEAD_POSITION };

struct SjisCase {
  SjisOp op;
  const char* text;
  const char* arg;       // the text searched for, or a byte count
  const char* expected;  // the capitals, or an offset ("-" for none)
};

std::string offset_in(const char* text, const char* at) {
  return at ? std::to_string(at - text) : "-";
}

std::string apply(const SjisCase& c) {
  std::string buffer = c.text;
  switch (c.op) {
    case OP_CAPITALS:
      sjis_capitals(buffer.data());
      return buffer;
    case OP_FIND:
      return offset_in(c.text, sjis_find(c.text, c.arg));
    case OP_FIND_LAST:
      return offset_in(c.text, sjis_find_last(c.text, c.arg[0]));
    case OP_CLOSING_QUOTE:
      return offset_in(c.text, sjis_closing_quote(c.text));
    case OP_SKIP_TO_BLANK:
      return offset_in(c.text, skip_to_blank(c.text));
    case OP_SKIP_BLANKS:
      return offset_in(c.text, skip_blanks(c.text));
    case OP_WHOLE_PREFIX:
      return std::to_string(sjis_whole_prefix(c.text, std::stoul(c.arg)));
    case OP_LEAD_POSITION:
      return std::to_string(is_lead_position(c.text, std::stoul(c.arg)));
  }
  return "?";
}

// 表 is 95 5C and ソ 83 5C (second byte a backslash), Ｂ is 82 61 (second
// byte "a"), 「 and 」 are 81 75 and 81 76, the full-width blank 81 40;
// ｱ (B1) and ｲ (B2) are half-width katakana, one byte each. 81 22 and
// 81 20 are a lead byte followed by a quote and by a blank.
const SjisCase SJIS_CASES[] = {
    {OP_CAPITALS, "abc xyz", "", "ABC XYZ"},
    {OP_CAPITALS, "a\"bc\"d", "", "A\"bc\"D"},
    {OP_CAPITALS, "a\"bc", "", "A\"BC"},
    {OP_CAPITALS, "\x82\x61" "a", "", "\x82\x61" "A"},
    {OP_CAPITALS, "\"\x81\"x\"y", "", "\"\x81\"x\"Y"},
    {OP_CAPITALS, "\x95\x5c" "\"a\"b", "", "\x95\x5c" "\"a\"B"},
    {OP_CAPITALS, "\x81 a", "", "\x81 A"},
    {OP_CAPITALS, "\xb1" "a", "", "\xb1" "A"},
    {OP_CAPITALS, "\"\xb1\"a", "", "\"\xb1\"A"},
    {OP_CAPITALS, "a\x81", "", "A\x81"},
    {OP_CAPITALS, "\"a\x81", "", "\"A\x81"},

    {OP_FIND, "\x95\x5c\\", "\\", "2"},
    {OP_FIND, "\x83\x5c" "a\\", "\\", "3"},
    {OP_FIND, "\x82\x61" "a", "a", "2"},
    {OP_FIND, "\x81\"\"", "\"", "2"},
    {OP_FIND, "\x81 x y", " ", "3"},
    {OP_FIND, "\x81\x75" "ab\x81\x76", "\x81\x76", "4"},
    {OP_FIND, "\x88\x81\x40", "\x81\x40", "-"},
    {OP_FIND, "\xb1\xb2;", ";", "2"},
    {OP_FIND, "a\x81", "\x81", "1"},
    {OP_FIND, "\x81", "x", "-"},

    {OP_FIND_LAST, "a#b#", "#", "3"},
    {OP_FIND_LAST, "a#\x81#", "#", "1"},
    {OP_FIND_LAST, "#\x95\x5c", "\\", "-"},
    {OP_FIND_LAST, "\xb1#", "#", "1"},

    {OP_CLOSING_QUOTE, "\"ab\"", "", "3"},
    {OP_CLOSING_QUOTE, "\"\x95\x5c\"", "", "3"},
    {OP_CLOSING_QUOTE, "\"\x81\"\"", "", "3"},
    {OP_CLOSING_QUOTE, "\"\xb1\"", "", "2"},
    {OP_CLOSING_QUOTE, "\"ab\x81", "", "-"},
    {OP_CLOSING_QUOTE, "\"", "", "-"},

    {OP_SKIP_TO_BLANK, "\x81 x y", "", "3"},
    {OP_SKIP_TO_BLANK, "\x95\x5c x", "", "2"},
    {OP_SKIP_TO_BLANK, "ab\x81\x40" "c", "", "2"},
    {OP_SKIP_TO_BLANK, "\xb1 x", "", "1"},
    {OP_SKIP_TO_BLANK, "\xa0 x", "", "1"},
    {OP_SKIP_TO_BLANK, "a\x81", "", "2"},
    {OP_SKIP_BLANKS, " \x81\x40\tab", "", "4"},
    {OP_SKIP_BLANKS, "\x81\x41 ", "", "0"},

    {OP_WHOLE_PREFIX, "ab\x95\x5c", "3", "2"},
    {OP_WHOLE_PREFIX, "ab\x95\x5c", "4", "4"},
    {OP_WHOLE_PREFIX, "ab\x95\x5c", "2", "2"},
    {OP_WHOLE_PREFIX, "\x88\x88\x88\x88", "3", "2"},
    {OP_WHOLE_PREFIX, "\xb1\xb2", "1", "1"},
    {OP_WHOLE_PREFIX, "a\x81", "2", "1"},
    {OP_WHOLE_PREFIX, "x", "0", "0"},

    {OP_LEAD_POSITION, "a\x95\x5c" "b\x81", "1", "1"},
    {OP_LEAD_POSITION, "a\x95\x5c" "b\x81", "2", "2"},
    {OP_LEAD_POSITION, "a\x95\x5c" "b\x81", "3", "0"},
    {OP_LEAD_POSITION, "a\x95\x5c" "b\x81", "4", "1"},
    {OP_LEAD_POSITION, "\xb1\x81\x40", "1", "1"},
    {OP_LEAD_POSITION, "\xb1\x81\x40", "2", "2"},
};

TEST(SjisHelpers, CharactersAreSteppedOverWhole) {
  for (const SjisCase& c : SJIS_CASES)
    EXPECT_EQ(apply(c), c.expected) << "case " << (&c - SJIS_CASES) << " (operation " << c.op << ")";
}

TEST(SjisHelpers, SkipBlanksAndSkipToBlank) {
  const char* text = " \t\n　　abc";
  EXPECT_STREQ(skip_blanks(text), "abc");
  EXPECT_STREQ(skip_blanks("　"), "");
  EXPECT_STREQ(skip_blanks("漢 "), "漢 ");

  const char* word = "漢字 x";
  EXPECT_EQ(skip_to_blank(word) - word, 4);
  const char* wide = "ab　cd";
  EXPECT_EQ(skip_to_blank(wide) - wide, 2);
  // 0x81 0x40 is a trail byte pair inside "\x88\x81", not a blank.
  const char* inside = "\x88\x81\x40 x";
  EXPECT_EQ(skip_to_blank(inside) - inside, 3);
  // A two-byte step never passes the terminator.
  const char* cut = "a\x88";
  EXPECT_EQ(skip_to_blank(cut) - cut, 2);
  // A lead byte takes the next byte with it, even an ASCII blank.
  const char* odd = "\x81 b c";
  EXPECT_EQ(skip_to_blank(odd) - odd, 3);
}

TEST(SjisHelpers, IsLeadPosition) {
  const char* text = "a漢b";  // 61 8A BF 62
  EXPECT_EQ(is_lead_position(text, 0), 0);
  EXPECT_EQ(is_lead_position(text, 1), 1);
  EXPECT_EQ(is_lead_position(text, 2), 2);
  EXPECT_EQ(is_lead_position(text, 3), 0);
  // Trail bytes in the lead range are told apart by walking from the start.
  const char* pairs = "\x88\x88\x88\x88";
  EXPECT_EQ(is_lead_position(pairs, 1), 2);
  EXPECT_EQ(is_lead_position(pairs, 2), 1);
  EXPECT_EQ(is_lead_position(pairs, 3), 2);
  EXPECT_EQ(is_lead_position("a", 5), 0);
}

}  // namespace
