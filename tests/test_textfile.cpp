// Text-file slots, encoding classification, line reading with UTF-8
// conversion and converting writes. String literals are Shift-JIS at run
// time; u8 literals give the UTF-8 form of a text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "textfile.h"
#include "vorn_run.h"

namespace {

using vorn_run::read_file;
using vorn_run::utf8;

// Escapes give raw bytes whatever the run-time character set, so this stays the UTF-8 byte-order
// mark although literals are Shift-JIS.
const std::string BOM = "\xEF\xBB\xBF";

// Gives a test its own new directory and removes it afterwards. The console encoding is set to
// UTF-8 because the exit tests match error messages in their UTF-8 form.
class TextFileTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vorn_textfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    con_select_encoding("UTF-8");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string make_file(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    vorn_run::write_file(path, bytes);
    return path;
  }

  // A physical line longer than the buffer comes back as several entries, so the size of the
  // result counts reads, not lines.
  static std::vector<std::string> read_lines(FILE* stream) {
    std::vector<std::string> lines;
    char buffer[TEXT_LINE_SIZE];
    while (read_text_line(buffer, sizeof buffer, stream)) lines.push_back(buffer);
    return lines;
  }
};

struct OpenCase {
  const char* label;
  std::string bytes;
  int encoding;  // 0: the open is refused
  std::vector<std::string> lines;
};

TEST_F(TextFileTest, OpenClassifiesAndReadsLines) {
  // The NUL case gives its length, 6, because a plain literal would stop at the NUL. In "mark and
  // sjis" the text behind the mark settles on Shift-JIS, so the three mark bytes are delivered as
  // ordinary text, while the UTF-8 cases drop them. A CR is removed before an LF and kept
  // elsewhere. In "tie" the pair E0 A1 fits Shift-JIS and EUC-JP equally well, so the file is
  // refused.
  const OpenCase cases[] = {
      {"ascii", "abc\ndef", TEXT_ENC_SJIS, {"abc\n", "def"}},
      {"sjis", "漢字\n王将\n", TEXT_ENC_SJIS, {"漢字\n", "王将\n"}},
      {"utf8", utf8(u8"先手　玉\n後手\n"), TEXT_ENC_UTF8, {"先手　玉\n", "後手\n"}},
      {"utf8 mark", BOM + utf8(u8"漢字\n"), TEXT_ENC_UTF8_BOM, {"漢字\n"}},
      {"mark only", BOM, TEXT_ENC_UTF8_BOM, {}},
      {"mark and ascii", BOM + "abc\n", TEXT_ENC_UTF8_BOM, {"abc\n"}},
      {"mark and sjis", BOM + "漢字漢字\n", TEXT_ENC_SJIS, {BOM + "漢字漢字\n"}},
      {"crlf", "a\r\nb\r\n\r\n", TEXT_ENC_SJIS, {"a\n", "b\n", "\n"}},
      {"utf8 crlf", utf8(u8"漢字\r\n") + "x\r\n", TEXT_ENC_UTF8, {"漢字\n", "x\n"}},
      {"lone cr kept", "a\rb\n", TEXT_ENC_SJIS, {"a\rb\n"}},
      {"nul byte", std::string("ab\0cd\n", 6), 0, {}},
      {"emoji in utf8", utf8(u8"; 😀\n#3\n55金 , 51玉\n"), TEXT_ENC_UTF8,
       {"; 〓\n", "#3\n", "55金 , 51玉\n"}},
      {"euc-jp", "\xB4\xC1\xBB\xFA\xA4\xAB\xA4\xCA\n", 0, {}},
      {"iso-2022-jp", "\x1B$B4A;z\x1B(B\n", 0, {}},
      {"tie", "\xE0\xA1\n", 0, {}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = make_file("case.txt", c.bytes);
    FILE* stream = open_text_file(path.c_str(), "rt");
    if (c.encoding == 0) {
      EXPECT_EQ(stream, nullptr);
      if (stream) close_text_file(stream);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(text_file_encoding(stream), c.encoding);
    EXPECT_EQ(read_lines(stream), c.lines);
    close_text_file(stream);
    EXPECT_EQ(text_file_encoding(stream), -1);
  }
}

// An all-ASCII first kilobyte does not decide: the first bytes that are
// not ASCII do, wherever they stand.
TEST_F(TextFileTest, LongAsciiHeadDoesNotDecide) {
  struct Case {
    const char* label;
    std::string tail;
    int encoding;
    std::string last_line;
  };
  const Case cases[] = {
      {"utf8", utf8(u8"漢字\n"), TEXT_ENC_UTF8, "漢字\n"},
      {"sjis", "漢字\n", TEXT_ENC_SJIS, "漢字\n"},
      {"utf8 with an emoji", utf8(u8"😀 玉\n"), TEXT_ENC_UTF8, "〓 玉\n"},
      {"ascii only", "x\n", TEXT_ENC_SJIS, "x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string head;
    // One line is 2 + 66 + 1 = 69 bytes, so 30 of them put the tail well past the first kilobyte.
    for (int i = 0; i < 30; i++) head += "; " + std::string(66, 'a') + "\n";  // 2,070 bytes
    std::string path = make_file("late.txt", head + c.tail);
    FILE* stream = open_text_file(path.c_str(), "rt");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(text_file_encoding(stream), c.encoding);
    std::vector<std::string> lines = read_lines(stream);
    close_text_file(stream);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[30], c.last_line);
  }
  // Behind a byte-order mark as well; EUC-JP after the head is still refused.
  std::string head(1500, ' ');
  std::string path = make_file("marked.txt", BOM + head + "\n" + utf8(u8"漢\n"));
  FILE* stream = open_text_file(path.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(text_file_encoding(stream), TEXT_ENC_UTF8_BOM);
  EXPECT_EQ(read_lines(stream).back(), "漢\n");
  close_text_file(stream);
  path = make_file("euc.txt", head + "\n\xB4\xC1\xBB\xFA\xA4\xAB\xA4\xCA\n");
  EXPECT_EQ(open_text_file(path.c_str(), "rt"), nullptr);
  EXPECT_EQ(text_open_reason(), nullptr);
}

// Files that cannot be read as text, each with the reason its open error
// gives.
TEST_F(TextFileTest, RefusedFilesGiveTheirReason) {
  std::string late_nul(3000, 'a');
  late_nul[2500] = 0;
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::string path;
    const char* reason;
  };
  // A null reason means that the open fails with no reason text to show. /dev/zero has no end and
  // holds nothing but NUL bytes: the reader has to stop at the limit by itself, and the size is
  // reported ahead of the binary content.
  const Case cases[] = {
      {"empty", make_file("empty.txt", ""), "空のファイルです"},
      {"dev null", "/dev/null", "空のファイルです"},
      {"directory", dir + "/sub", "ディレクトリです"},
      {"nul after two kilobytes", make_file("nul.txt", late_nul), "バイナリファイルです"},
      {"control bytes", make_file("bin.txt", "#3\n\x01\x02\n"), "バイナリファイルです"},
      {"larger than 64 MiB", "/dev/zero", "64MiBを超えています"},
      {"missing", dir + "/missing.txt", nullptr},
      {"euc-jp", make_file("euc.txt", "\xB4\xC1\xBB\xFA\n"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FILE* stream = open_text_file(c.path.c_str(), "rt");
    EXPECT_EQ(stream, nullptr);
    if (stream) close_text_file(stream);
    if (c.reason)
      EXPECT_STREQ(text_open_reason(), c.reason);
    else
      EXPECT_EQ(text_open_reason(), nullptr);
  }
  // A terminal, by its name or as standard input, is never read: it would
  // not end.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // A pseudo-terminal stands in for a real one. grantpt() and unlockpt() must come before its
  // other end is opened.
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  EXPECT_EQ(open_text_file(terminal.c_str(), "rt"), nullptr);
  EXPECT_STREQ(text_open_reason(), "端末です");
  // The check runs in a child because dup2() replaces standard input for the whole process. The
  // exit codes 3, 4 and 5 tell a failed setup, an accepted terminal and a wrong reason apart.
  EXPECT_EXIT(
      {
        int fd = open(terminal.c_str(), O_RDONLY | O_NOCTTY);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) std::exit(3);
        if (open_text_file("-", "rt")) std::exit(4);
        std::exit(strcmp(text_open_reason(), "端末です") == 0 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  // The master stays open until here, as closing it would hang up the terminal that both checks
  // open.
  close(master);
}

// Standard input ("-") and a FIFO are read once, whole; reopening the name
// starts again at the first line instead of reading the pipe again.
TEST_F(TextFileTest, StandardInputAndFifoAreReadOnce) {
  // The write end is closed before the read, otherwise the reader would wait for more input. The
  // nine bytes fit in the pipe, so write() does not block with nobody reading. On the second open
  // the pipe is already drained, so the same stream and both lines must come from what was kept.
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::exit(3);
        std::string text = utf8(u8"漢字\nb\n");
        if (write(fds[1], text.data(), text.size()) != (ssize_t)text.size()) std::exit(3);
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        FILE* stream = open_text_file("-", "rt");
        if (!stream || text_file_encoding(stream) != TEXT_ENC_UTF8) std::exit(4);
        if (read_lines(stream) != std::vector<std::string>{"漢字\n", "b\n"}) std::exit(5);
        if (open_text_file("-", "rt") != stream) std::exit(6);
        if (read_lines(stream).size() != 2) std::exit(7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs a process of its
  // own.
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(fifo.c_str(), O_WRONLY);
    ssize_t n = write(fd, "#3\n55KI\n", 8);
    // _exit() leaves without running the exit handlers or flushing the stdio buffers inherited
    // from the test process.
    _exit(n == 8 ? 0 : 1);
  }
  FILE* stream = open_text_file(fifo.c_str(), "rt");
  ASSERT_NE(stream, nullptr) << (text_open_reason() ? text_open_reason() : "");
  EXPECT_EQ(read_lines(stream), (std::vector<std::string>{"#3\n", "55KI\n"}));
  close_text_file(stream);
  int status = 0;
  // Waiting reaps the child and brings in its exit code; a status of 0 means that it exited with
  // 0, so all 8 bytes were written.
  waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);
}

// Line numbers count physical lines, whatever the number of reads a long
// line takes.
TEST_F(TextFileTest, LineNumbersCountPhysicalLines) {
  std::string path = make_file("n.txt", "a\n" + std::string(1500, 'x') + "\nb\r\n\nc");
  FILE* stream = open_text_file(path.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  char buffer[TEXT_LINE_SIZE];
  std::vector<int> numbers;
  while (read_text_line(buffer, sizeof buffer, stream)) numbers.push_back(text_line_number(stream));
  close_text_file(stream);
  // The second line has 1,500 characters and takes two reads, so 2 stands twice; the empty line is
  // 4, and the last one, without a newline, still counts as 5.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 2, 3, 4, 5}));
}

TEST_F(TextFileTest, LongUtf8LineIsNotCutInsideACharacter) {
  // 1023 bytes end two bytes into the 341st character.
  std::string line = "a";
  std::string expected = "a";
  for (int i = 0; i < 400; i++) {
    line += utf8(u8"字");
    expected += "字";
  }
  std::string path = make_file("long.txt", line + "\n");
  FILE* stream = open_text_file(path.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  std::vector<std::string> lines = read_lines(stream);
  close_text_file(stream);
  // The line is 1 + 400 * 3 + 1 = 1,202 bytes in UTF-8 but 802 in Shift-JIS, which would fit the
  // buffer: the two reads show that the limit applies to the file's bytes. Joining them checks
  // that no character was lost at the cut, without fixing where it lies.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + lines[1], expected + "\n");
}

TEST_F(TextFileTest, MissingFileOpensOnlyForWriting) {
  std::string path = dir + "/missing.txt";
  EXPECT_EQ(open_text_file(path.c_str(), "rt"), nullptr);
  FILE* stream = open_text_file(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  // A new file has no text to classify and gets Shift-JIS, so write_text() stores the bytes as
  // they are.
  EXPECT_EQ(text_file_encoding(stream), TEXT_ENC_SJIS);
  write_text(stream, "%s%d\n", "玉", 5);
  close_text_file(stream);
  EXPECT_EQ(read_file(path), "玉5\n");
}

// The table has five slots. If the second open took a slot of its own, the four files below would
// bring the count to six and end the program.
TEST_F(TextFileTest, SameFileAndModeShareOneSlot) {
  std::string bom = make_file("bom.txt", BOM + utf8(u8"一\n二\n"));
  FILE* first = open_text_file(bom.c_str(), "rt");
  ASSERT_NE(first, nullptr);
  char buffer[TEXT_LINE_SIZE];
  ASSERT_NE(read_text_line(buffer, sizeof buffer, first), nullptr);
  ASSERT_NE(read_text_line(buffer, sizeof buffer, first), nullptr);
  // Reopening starts again behind the mark.
  FILE* again = open_text_file(bom.c_str(), "rt");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(text_file_encoding(again), TEXT_ENC_UTF8_BOM);
  ASSERT_NE(read_text_line(buffer, sizeof buffer, again), nullptr);
  EXPECT_STREQ(buffer, "一\n");
  // Four more files fill the table without the sixth-open error.
  std::vector<FILE*> others;
  for (int i = 0; i < 4; i++) {
    std::string path = make_file("f" + std::to_string(i), "x\n");
    others.push_back(open_text_file(path.c_str(), "rt"));
    EXPECT_NE(others.back(), nullptr);
  }
  // Closing one frees a slot for the next file.
  close_text_file(others[0]);
  std::string extra = make_file("extra", "y\n");
  others[0] = open_text_file(extra.c_str(), "rt");
  EXPECT_NE(others[0], nullptr);
  for (FILE* stream : others) close_text_file(stream);
  close_text_file(again);
}

TEST_F(TextFileTest, SixthOpenFileEndsTheProgram) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; i++) {
    std::string name = "s";
    name += std::to_string(i);
    paths.push_back(make_file(name, "x\n"));
  }
  // Five opens succeed and the sixth exits with code 1. The slots are taken in the child process,
  // so they do not count in the second check, where three files in two modes make six.
  EXPECT_EXIT(
      {
        for (const std::string& path : paths) open_text_file(path.c_str(), "rt");
      },
      ::testing::ExitedWithCode(1), utf8(u8"^★テキストファイル多重オープンエラー\\.\\.\\.\n\n$"));
  // The same file in another mode takes a slot of its own.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3; i++) open_text_file(paths[i].c_str(), "rt");
        for (int i = 0; i < 3; i++) open_text_file(paths[i].c_str(), "r");
      },
      ::testing::ExitedWithCode(1), utf8(u8"多重オープンエラー"));
}

// Bytes that are not UTF-8 and characters without a Shift-JIS form become
// the substitute 〓; the reader learns where the first one stands and why.
TEST_F(TextFileTest, UnconvertibleCharactersBecomeSubstitutes) {
  std::string text;
  // Ten well-formed pairs, 60 bytes, come first so that the file scores as UTF-8 in spite of the
  // broken bytes further down; the scores decide because the file is not valid UTF-8 as a whole.
  for (int i = 0; i < 10; i++) text += utf8(u8"漢字");
  struct Case {
    const char* label;
    std::string line;
    std::string delivered;
    int offset;
    int kind;
  };
  // The offset is a byte position, and -1 means that nothing was replaced. In the last case the
  // two stray 80 bytes make one substitute, at offset 1; the cut E3 and the later A1 make one
  // each, and the "(" between them survives because it cannot continue E3.
  const Case cases[] = {
      {"converted whole", utf8(u8"王将\n"), "王将\n", -1, TEXT_REPLACED_NONE},
      {"emoji", utf8(u8"; 😀 x\n"), "; 〓 x\n", 2, TEXT_REPLACED_NO_SJIS},
      {"diaeresis", utf8(u8"; Zoë, Zoë\n"), "; Zo〓, Zo〓\n", 4, TEXT_REPLACED_NO_SJIS},
      {"cut character", "\xE6\xBC\n", "〓\n", 0, TEXT_REPLACED_NOT_UTF8},
      {"stray continuation bytes", "a\x80\x80" "b\xE3\x28\xA1\n", "a〓b〓(〓\n", 1,
       TEXT_REPLACED_NOT_UTF8},
  };
  std::string all = text + "\n";
  for (const Case& c : cases) all += c.line;
  std::string path = make_file("bad.txt", all);
  FILE* stream = open_text_file(path.c_str(), "rt");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(text_file_encoding(stream), TEXT_ENC_UTF8);
  char buffer[TEXT_LINE_SIZE];
  ASSERT_NE(read_text_line(buffer, sizeof buffer, stream), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(read_text_line(buffer, sizeof buffer, stream), nullptr);
    EXPECT_EQ(std::string(buffer), c.delivered);
    int kind = -5;
    EXPECT_EQ(text_line_replaced(stream, &kind), c.offset);
    // The kind is compared just for lines with a substitute, so its value for an untouched line is
    // left open.
    if (c.offset >= 0) {
      EXPECT_EQ(kind, c.kind);
    }
  }
  close_text_file(stream);
}

TEST_F(TextFileTest, WriteTextConvertsForUtf8Slots) {
  std::string plain = make_file("plain.txt", utf8(u8"漢字\n"));
  FILE* stream = open_text_file(plain.c_str(), "a");
  ASSERT_NE(stream, nullptr);
  // Appending takes over the encoding found in the file, so the Shift-JIS text is converted on its
  // way out.
  EXPECT_EQ(text_file_encoding(stream), TEXT_ENC_UTF8);
  write_text(stream, "%s %d\n", "☆王手", 12);
  close_text_file(stream);
  EXPECT_EQ(read_file(plain), utf8(u8"漢字\n☆王手 12\n"));

  std::string marked = make_file("marked.txt", BOM + utf8(u8"一\n"));
  stream = open_text_file(marked.c_str(), "a");
  ASSERT_NE(stream, nullptr);
  write_text(stream, "二\n");
  close_text_file(stream);
  EXPECT_EQ(read_file(marked), BOM + utf8(u8"一\n二\n"));

  // Opening for writing empties the file; nothing is left before the text.
  stream = open_text_file(marked.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  write_text(stream, "三\n");
  close_text_file(stream);
  // The emptied file still gets UTF-8, the encoding of its former text, unlike a new file, but
  // loses its mark.
  EXPECT_EQ(read_file(marked), utf8(u8"三\n"));
}

TEST_F(TextFileTest, WriteTextRefusesInvalidShiftJis) {
  // The file holds UTF-8 so that write_text() has to convert; 85 40 has the form of a pair but no
  // character assigned, which ends the program with code 1.
  std::string path = make_file("w.txt", utf8(u8"漢字\n"));
  EXPECT_EXIT(
      {
        FILE* stream = open_text_file(path.c_str(), "a");
        write_text(stream, "a\x85\x40\n");
      },
      ::testing::ExitedWithCode(1),
      utf8(u8"^★コード変換エラー \\(from Shift-JIS to Unicode\\)\\.\\.\\.\n\n$"));
}

// A stream from plain fopen() has no slot, so the UTF-8 bytes come through unconverted, yet CR LF
// still becomes LF and close_text_file() takes the stream.
TEST_F(TextFileTest, StreamOutsideTheTableIsReadUnconverted) {
  std::string path = make_file("raw.txt", utf8(u8"漢\r\n"));
  FILE* stream = fopen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(text_file_encoding(stream), -1);
  EXPECT_EQ(read_lines(stream), std::vector<std::string>{utf8(u8"漢\n")});
  close_text_file(stream);
}

// A mark of 1 stands for a byte-order mark in front of the bytes, which do not include it.
struct ClassifyCase {
  std::string bytes;
  int mark;
  int expected;
};

TEST(TextClassify, ScoresAndRefusals) {
  // The scores s, e and u count the bytes that fit Shift-JIS, EUC-JP and UTF-8 as characters of
  // more than one byte. The highest decides, but a win for EUC-JP is refused, and so is a tie of s
  // and e. Plain ASCII text gives Shift-JIS even with a mark, so the TEXT_ENC_UTF8_BOM expected
  // for "mark and ascii" above is not this function's result.
  const ClassifyCase cases[] = {
      {"", 0, TEXT_ENC_SJIS},
      {"abc\t\x07\n", 0, TEXT_ENC_SJIS},
      {"abc", 1, TEXT_ENC_SJIS},
      {std::string("a\0b", 3), 0, TEXT_ENC_UNUSABLE},
      {"a\x06", 0, TEXT_ENC_UNUSABLE},
      {"a\x7F", 0, TEXT_ENC_UNUSABLE},
      {"漢字\xFF", 0, TEXT_ENC_UNUSABLE},
      {"\x1B$@", 0, TEXT_ENC_UNUSABLE},
      {"\x1B$B", 0, TEXT_ENC_UNUSABLE},
      {"\x1B(B", 0, TEXT_ENC_UNUSABLE},
      {"漢\x1B(I", 0, TEXT_ENC_UNUSABLE},
      {"\x1B(J", 0, TEXT_ENC_UNUSABLE},
      {"\x1B$(D", 0, TEXT_ENC_UNUSABLE},
      {"\x1B&@\x1B$B", 0, TEXT_ENC_UNUSABLE},
      {"\x1B[1m", 0, TEXT_ENC_UNUSABLE},      // an ESC that designates nothing: all scores 0
      {"\x1B[1m漢字", 0, TEXT_ENC_SJIS},      // ... but Shift-JIS text still wins
      {"漢字", 0, TEXT_ENC_SJIS},             // s 4, e 0, u 0
      {utf8(u8"漢字"), 0, TEXT_ENC_UTF8},     // u 6 beats s 4
      {utf8(u8"漢字"), 1, TEXT_ENC_UTF8_BOM},
      {"\xD0\x96\xD0\x96", 0, TEXT_ENC_UTF8}, // two-byte UTF-8: u 4, s 2
      {"\xB4\xC1\xBB\xFA", 0, TEXT_ENC_UNUSABLE},  // EUC-JP: e 4
      {"\x8F\xA1\xA1", 0, TEXT_ENC_UNUSABLE},      // EUC-JP three-byte: e 3, s 2
      {"\x8F\xA1", 0, TEXT_ENC_SJIS},              // the three-byte form needs its third byte
      {"\x8E\xB1\x8E\xB2", 0, TEXT_ENC_UNUSABLE},  // s 4 ties e 4
      {"\xE0\xA1", 0, TEXT_ENC_UNUSABLE},          // s 2 ties e 2
      {"\xE6\xBC", 0, TEXT_ENC_UNUSABLE},          // cut UTF-8: s 2 ties e 2, u 0
      // A four-byte character scores as two Shift-JIS pairs: well-formed
      // UTF-8 holding one is UTF-8.
      {utf8(u8"😀"), 0, TEXT_ENC_UTF8},
      {utf8(u8"😀"), 1, TEXT_ENC_UTF8_BOM},
      {utf8(u8"; 😀\n金 , 玉"), 0, TEXT_ENC_UTF8},  // s 8 beats u 6 by the scores alone
      {utf8(u8"金😀").substr(0, 5), 0, TEXT_ENC_UTF8},  // cut by the end of the sample
      {"\xF0\x9F\x98\x80\x8A\xBF", 0, TEXT_ENC_SJIS},  // not UTF-8 as a whole: scores
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(classify_text(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                            c.mark),
              c.expected);
  }
}

TEST(TextConvert, BothDirections) {
  // The results are byte lengths without the terminating NUL: 8 in Shift-JIS and 12 in UTF-8. The
  // backslash and tilde keep their ASCII codes both ways instead of becoming the yen sign and
  // overline.
  char out[64];
  std::string sjis = "漢字ｱ\\~a";
  std::string u = utf8(u8"漢字ｱ\\~a");
  ASSERT_EQ(sjis_to_utf8(sjis.data(), sjis.size(), out, sizeof out), (long)u.size());
  EXPECT_EQ(std::string(out), u);
  ASSERT_EQ(utf8_to_sjis(u.data(), u.size(), out, sizeof out), (long)sjis.size());
  EXPECT_EQ(std::string(out), sjis);
  EXPECT_EQ(sjis_to_utf8("\x85\x40", 2, out, sizeof out), -1);  // unassigned pair
  EXPECT_EQ(sjis_to_utf8("\x88", 1, out, sizeof out), -1);      // lead byte alone
  EXPECT_EQ(utf8_to_sjis("\xC0\xAF", 2, out, sizeof out), -1);  // overlong form
  std::string emoji = utf8(u8"😀");
  // Unlike the line reader, this conversion refuses a character without a Shift-JIS form instead
  // of putting in a substitute.
  EXPECT_EQ(utf8_to_sjis(emoji.data(), emoji.size(), out, sizeof out), -1);
  EXPECT_EQ(sjis_to_utf8(sjis.data(), sjis.size(), out, 5), -1);  // no room
}

}  // namespace
