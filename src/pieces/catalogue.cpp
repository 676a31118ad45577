// The built-in piece table, the per-code piece information built from it,
// and the display texts of every cell content.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "pieces.h"

// Turns one constant table of piece kinds into the records and texts that the rest of the program
// looks up by piece code. The displacement lists are built and order-checked at compile time, and
// the table rows hold pointers into them, which the move-table code later walks. At run time
// build_piece_catalogue copies each row from 1 up into the record of its code and writes its
// display texts. The records must already be attached to piece_info, which prepare_move_tables
// does through allocate_areas first. The glyph-set functions then overwrite some texts, so they
// have to run after the build, which puts the first alias back.
PieceInfo* piece_info[CODE_COUNT];
const char* cell_text[256];
int set_count[CODE_COUNT];
// The board text of the defender's king is not taken from these two strings: write_display_texts
// reads the third entry of A_KING, so a change of glyph has to be made in both places.
const char* defender_king_name = "玉将";
const char* defender_king_abbrev = "玉";

// Codes that own a PieceInfo record, closed by 255. allocate_areas gives the i-th code the i-th
// record; a code left out, such as 30 or 53, keeps a null piece_info entry. Rows 1 to 38 skip
// codes 22 to 29, so those have a record that row_of_code reports as -1 until something defines
// it.
const uint8_t info_codes[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 33, 34, 35, 36,
    37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 52, 54, 55, 56,
    57, 58, 59, 60, 61, 62, 63, 255};

// Codes that get destination lists and rays. Compared with info_codes, 0, 62 and 63 are absent:
// they have a record but no share of the move-table areas.
const uint8_t table_codes[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 33, 34, 35, 36, 37,
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 52, 54, 55, 56, 57,
    58, 59, 60, 61, 255};

// The elements are single bytes, so sizeof counts them, and the extra one is the closing 255. The
// static areas in the move-table code are sized by these two constants, so a longer list would
// make allocate_areas hand out pointers past their end.
static_assert(sizeof info_codes == INFO_CODE_COUNT + 1);
static_assert(sizeof table_codes == TABLE_CODE_COUNT + 1);

namespace {

// ---- Displacement lists ----------------------------------------------------
// Each list is written for the attacker; the defender's list is derived by
// negating dy and re-sorting, so the two can never disagree.

constexpr Displacement LIST_END = {0, 0, 0};

// Orders by dx, then dy. A target square is square + 12 * dx + dy, so with dy this small the order
// is also that of ascending squares: (-1, 1) gives -11 and comes before (0, -1), which gives -1.
constexpr bool displacement_before(const Displacement& a,
                                   const Displacement& b) {
  return a.dx != b.dx ? a.dx < b.dx : a.dy < b.dy;
}

// The extra slot holds the terminator, so a list of no moves still has one element to stop at.
template <std::size_t N>
using DisplacementList = std::array<Displacement, N + 1>;

// N is deduced from the braces, so no count has to be kept in step with the entries. The third
// member, the limit, is 0, which ray_length treats as up to 12 squares; step lists ignore it. An
// entry of (0, 0) would end the list early, since readers stop at the first one.
template <std::size_t N>
constexpr DisplacementList<N> pairs(const int (&xy)[N][2]) {
  DisplacementList<N> list{};
  for (std::size_t i = 0; i < N; i++) list[i] = {xy[i][0], xy[i][1], 0};
  list[N] = LIST_END;
  return list;
}

// Flipping dy alone amounts to a half turn of the board only because each list here is symmetric
// from left to right; a lopsided one would need dx negated as well. The sort stops before the
// terminator, which would otherwise land in the middle. GOLD's (-1, -1), (-1, 0) become (-1, 1),
// (-1, 0) and are sorted to (-1, 0), (-1, 1).
template <std::size_t N>
constexpr DisplacementList<N> mirrored(DisplacementList<N> list) {
  for (std::size_t i = 0; i < N; i++) list[i].dy = -list[i].dy;
  std::sort(list.begin(), list.begin() + N, displacement_before);
  return list;
}

// Both lists are stored by value, and PieceRow keeps bare pointers to their data, so an object
// handed to row() must live as long as the table. The constexpr objects at namespace scope do.
template <std::size_t N>
struct SidedList {
  DisplacementList<N> attacker;
  DisplacementList<N> defender;
};

template <std::size_t N>
constexpr SidedList<N> sided(const int (&xy)[N][2]) {
  DisplacementList<N> list = pairs(xy);
  return {list, mirrored<N>(list)};
}

// Checks the attacker's list alone, because mirrored() sorts the defender's. Equal neighbours
// pass, so a square entered twice is not caught.
template <std::size_t N>
constexpr bool ascending(const SidedList<N>& list) {
  return std::is_sorted(list.attacker.begin(), list.attacker.begin() + N,
                        displacement_before);
}

// Every square within two steps in both directions, in ascending order.
constexpr SidedList<24> lion_area() {
  // The loops run dx outside and dy inside, which already yields the required order. Five by five
  // squares less the centre make 24 entries, the size given in the type.
  DisplacementList<24> list{};
  std::size_t n = 0;
  for (int dx = -2; dx <= 2; dx++)
    for (int dy = -2; dy <= 2; dy++)
      if (dx != 0 || dy != 0) list[n++] = {dx, dy, 0};
  list[24] = LIST_END;
  return {list, mirrored<24>(list)};
}

// Used where a kind has no steps or no slides, so a row's list pointers are never null and a walk
// over them ends at once.
constexpr SidedList<0> NONE = {{LIST_END}, {LIST_END}};
// For the attacker, forward is dy -1, towards rank index 0, the top of the board.
constexpr auto FORWARD = sided({{0, -1}});
constexpr auto FORWARD_BACK = sided({{0, -1}, {0, 1}});
constexpr auto SIDEWAYS = sided({{-1, 0}, {1, 0}});
constexpr auto LEOPARD = sided({{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}});
constexpr auto COPPER = sided({{-1, -1}, {0, -1}, {0, 1}, {1, -1}});
constexpr auto SILVER = sided({{-1, -1}, {-1, 1}, {0, -1}, {1, -1}, {1, 1}});
constexpr auto GOLD = sided({{-1, -1}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 0}});
constexpr auto TIGER =
    sided({{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}});
constexpr auto DIAGONALS = sided({{-1, -1}, {-1, 1}, {1, -1}, {1, 1}});
constexpr auto ORTHOGONALS = sided({{-1, 0}, {0, -1}, {0, 1}, {1, 0}});
constexpr auto KIRIN = sided(
    {{-2, 0}, {-1, -1}, {-1, 1}, {0, -2}, {0, 2}, {1, -1}, {1, 1}, {2, 0}});
constexpr auto PHOENIX = sided(
    {{-2, -2}, {-2, 2}, {-1, 0}, {0, -1}, {0, 1}, {1, 0}, {2, -2}, {2, 2}});
constexpr auto ALL_EIGHT = sided(
    {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}});
constexpr auto LION = lion_area();
constexpr auto ELEPHANT =
    sided({{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}});
constexpr auto WHALE = sided({{-1, 1}, {0, -1}, {0, 1}, {1, 1}});
constexpr auto STAG = sided({{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}});
// The falcon and eagle split the eight directions between jumps and slides. The falcon jumps one
// or two squares straight ahead and slides by TIGER, which lacks just that direction; the eagle
// jumps along the two forward diagonals, and EAGLE_SLIDES has the other six.
constexpr auto FALCON_JUMP = sided({{0, -2}, {0, -1}});
constexpr auto EAGLE_JUMP = sided({{-2, -2}, {-1, -1}, {1, -1}, {2, -2}});
constexpr auto EAGLE_SLIDES =
    sided({{-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {1, 1}});

// Covers the lists of two or more entries; NONE and FORWARD cannot be out of order. A new list has
// to be added here by hand to be checked.
static_assert(ascending(LEOPARD) && ascending(COPPER) && ascending(SILVER) &&
              ascending(GOLD) && ascending(TIGER) && ascending(DIAGONALS) &&
              ascending(ORTHOGONALS) && ascending(KIRIN) && ascending(PHOENIX) &&
              ascending(ALL_EIGHT) && ascending(LION) && ascending(ELEPHANT) &&
              ascending(WHALE) && ascending(STAG) && ascending(FALCON_JUMP) &&
              ascending(EAGLE_JUMP) && ascending(EAGLE_SLIDES) &&
              ascending(FORWARD_BACK) && ascending(SIDEWAYS));

// ---- Aliases -----------------------------------------------------------------

constexpr const char* NO_ALIASES[] = {nullptr};
// The position of an alias matters. Entry 0 is the glyph shown by default, entry 1 a short letter
// code (blanks for the empty square), and entries 2 and 3, where present, are picked by number for
// the glyph sets, so a new alias belongs at the end, before the null.
constexpr const char* A_PAWN[] = {"歩", "FU", nullptr};
constexpr const char* A_GO_BETWEEN[] = {"仲", "CN", nullptr};
constexpr const char* A_LANCE[] = {"香", "KY", nullptr};
constexpr const char* A_REVERSE_CHARIOT[] = {"反", "HE", nullptr};
constexpr const char* A_LEOPARD[] = {"猛", "MH", "豹", nullptr};
constexpr const char* A_COPPER[] = {"銅", "DO", nullptr};
constexpr const char* A_SILVER[] = {"銀", "GI", nullptr};
constexpr const char* A_GOLD[] = {"金", "KI", nullptr};
constexpr const char* A_TIGER[] = {"盲", "MK", "虎", nullptr};
constexpr const char* A_SIDE_MOVER[] = {"横", "OG", nullptr};
constexpr const char* A_VERTICAL_MOVER[] = {"竪", "JG", nullptr};
constexpr const char* A_BISHOP[] = {"角", "KA", nullptr};
constexpr const char* A_ROOK[] = {"飛", "HI", nullptr};
constexpr const char* A_HORSE[] = {"馬", "UM", nullptr};
constexpr const char* A_DRAGON[] = {"龍", "RY", nullptr};
constexpr const char* A_KIRIN[] = {"麒", "KR", nullptr};
constexpr const char* A_PHOENIX[] = {"鳳", "HO", nullptr};
constexpr const char* A_FREE_KING[] = {"奔", "HN", nullptr};
constexpr const char* A_LION[] = {"獅", "SS", nullptr};
constexpr const char* A_ELEPHANT[] = {"酔", "SZ", "象", "醉", nullptr};
// Entry 2 doubles as the glyph of the defender's king on the board and must stay in that place.
constexpr const char* A_KING[] = {"王", "OU", "玉", "GY", nullptr};
constexpr const char* A_TOKIN[] = {"と", "PTO", nullptr};
constexpr const char* A_PROMOTED_GO_BETWEEN[] = {"卆", "PSZ", "豕", "卒", nullptr};
constexpr const char* A_WHITE_HORSE[] = {"白", "PHK", "駒", nullptr};
constexpr const char* A_WHALE[] = {"鯨", "PKG", nullptr};
constexpr const char* A_PROMOTED_LEOPARD[] = {"ク", "PKA", nullptr};
constexpr const char* A_PROMOTED_COPPER[] = {"黄", "POG", nullptr};
constexpr const char* A_PROMOTED_SILVER[] = {"立", "PJG", nullptr};
constexpr const char* A_PROMOTED_GOLD[] = {"ヒ", "PHI", nullptr};
constexpr const char* A_STAG[] = {"鹿", "PHR", nullptr};
constexpr const char* A_BOAR[] = {"猪", "PHC", nullptr};
constexpr const char* A_OX[] = {"牛", "PHG", nullptr};
constexpr const char* A_PROMOTED_BISHOP[] = {"マ", "PUM", nullptr};
constexpr const char* A_PROMOTED_ROOK[] = {"リ", "PRY", nullptr};
constexpr const char* A_FALCON[] = {"鷹", "PTK", nullptr};
constexpr const char* A_EAGLE[] = {"鷲", "PHJ", nullptr};
constexpr const char* A_PROMOTED_KIRIN[] = {"師", "PSS", nullptr};
constexpr const char* A_PROMOTED_PHOENIX[] = {"本", "PHO", nullptr};
constexpr const char* A_PRINCE[] = {"太", "PTS", nullptr};
constexpr const char* A_EMPTY[] = {"・", "  ", "　", nullptr};
constexpr const char* A_ROCK[] = {"●", "RK", "岩", nullptr};
constexpr const char* A_PIT[] = {"○", "PT", "穽", nullptr};

// ---- Rows ------------------------------------------------------------------

constexpr uint32_t PIECE_PROMOTES = KF_PIECE | KF_CAN_PROMOTE;
constexpr uint32_t PIECE_PROMOTED = KF_PIECE | KF_PROMOTED;

// The kinds must agree with the lists: build_code_tables reads the steps only under MK_STEP or
// MK_LION and the slides only under MK_SLIDE, so a list without its bit has no effect.
template <std::size_t S, std::size_t L>
constexpr PieceRow row(const char* name, const char* const* aliases, EnglishName english,
                       const SidedList<S>& steps, const SidedList<L>& slides,
                       uint32_t flags, uint32_t kinds, int promoted_row,
                       int count) {
  return {name,
          aliases,
          english,
          steps.attacker.data(),
          steps.defender.data(),
          slides.attacker.data(),
          slides.defender.data(),
          flags,
          kinds,
          static_cast<int16_t>(promoted_row),
          static_cast<int16_t>(count)};
}

}  // namespace

// A row's position is its number, which code_of_row and the promotion column both rely on, so
// inserting a row shifts everything behind it. The promotion column names the row a kind turns
// into, or -1. The last column counts both sides together: 24 pawns, 14 kinds of 4 and 6 kinds of
// 2 make 92 pieces, and terrain may fill all 144 squares.
const PieceRow piece_table[PIECE_ROWS] = {
    row("", NO_ALIASES, {"", ""}, NONE, NONE, 0, 0, -1, 0),
    row("歩兵", A_PAWN, {"P", "Pawn"},
        FORWARD, NONE, PIECE_PROMOTES | KF_PAWN_LIKE, MK_STEP, 22, 24),
    row("仲人", A_GO_BETWEEN, {"GB", "Go-Between"},
        FORWARD_BACK, NONE, PIECE_PROMOTES | KF_PAWN_LIKE, MK_STEP, 23, 4),
    row("香車", A_LANCE, {"L", "Lance"},
        NONE, FORWARD, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_SLIDE, 24, 4),
    row("反車", A_REVERSE_CHARIOT, {"RC", "Reverse Chariot"},
        NONE, FORWARD_BACK, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_SLIDE, 25, 4),
    row("猛豹", A_LEOPARD, {"FL", "Ferocious Leopard"},
        LEOPARD, NONE, PIECE_PROMOTES, MK_STEP, 26, 4),
    row("銅将", A_COPPER, {"C", "Copper General"}, COPPER, NONE, PIECE_PROMOTES, MK_STEP, 27, 4),
    row("銀将", A_SILVER, {"S", "Silver General"}, SILVER, NONE, PIECE_PROMOTES, MK_STEP, 28, 4),
    row("金将", A_GOLD, {"G", "Gold General"}, GOLD, NONE, PIECE_PROMOTES, MK_STEP, 29, 4),
    row("盲虎", A_TIGER, {"BT", "Blind Tiger"},
        TIGER, NONE, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_STEP, 30, 4),
    row("横行", A_SIDE_MOVER, {"SM", "Side Mover"},
        FORWARD_BACK, SIDEWAYS, PIECE_PROMOTES, MK_STEP | MK_SLIDE, 31, 4),
    row("竪行", A_VERTICAL_MOVER, {"VM", "Vertical Mover"},
        SIDEWAYS, FORWARD_BACK, PIECE_PROMOTES, MK_STEP | MK_SLIDE, 32, 4),
    row("角行", A_BISHOP, {"B", "Bishop"},
        NONE, DIAGONALS, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_SLIDE, 33, 4),
    row("飛車", A_ROOK, {"R", "Rook"},
        NONE, ORTHOGONALS, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_SLIDE, 34, 4),
    row("龍馬", A_HORSE, {"DH", "Dragon Horse"},
        ORTHOGONALS, DIAGONALS, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_STEP | MK_SLIDE, 35, 4),
    row("龍王", A_DRAGON, {"DK", "Dragon King"},
        DIAGONALS, ORTHOGONALS, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_STEP | MK_SLIDE, 36, 4),
    row("麒麟", A_KIRIN, {"Kr", "Kirin"},
        KIRIN, NONE, PIECE_PROMOTES | KF_LION_LIKE, MK_STEP, 37, 2),
    row("鳳凰", A_PHOENIX, {"Ph", "Phoenix"}, PHOENIX, NONE, PIECE_PROMOTES, MK_STEP, 38, 2),
    row("奔王", A_FREE_KING, {"FK", "Free King"}, NONE, ALL_EIGHT, KF_PIECE, MK_SLIDE, -1, 2),
    row("獅子", A_LION, {"Ln", "Lion"}, LION, NONE, KF_PIECE | KF_LION_LIKE, MK_LION, -1, 2),
    row("酔象", A_ELEPHANT, {"DE", "Drunk Elephant"},
        ELEPHANT, NONE, PIECE_PROMOTES | KF_PROMOTE_ALWAYS, MK_STEP, 39, 2),
    row("王将", A_KING, {"K", "King"}, ALL_EIGHT, NONE, KF_PIECE | KF_ROYAL, MK_STEP, -1, 2),
    row("と金", A_TOKIN, {"+P", "Tokin"}, GOLD, NONE, PIECE_PROMOTED, MK_STEP, -1, 0),
    row("酔象(成仲)", A_PROMOTED_GO_BETWEEN, {"+GB", "Drunk Elephant (promoted Go-Between)"},
        ELEPHANT, NONE, PIECE_PROMOTED, MK_STEP, -1, 0),
    row("白駒", A_WHITE_HORSE, {"WH", "White Horse"},
        NONE, COPPER, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("鯨鯢", A_WHALE, {"W", "Whale"}, NONE, WHALE, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("チョロ角", A_PROMOTED_LEOPARD, {"+FL", "Bishop (promoted Ferocious Leopard)"},
        NONE, DIAGONALS, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("横行(成銅)", A_PROMOTED_COPPER, {"+C", "Side Mover (promoted Copper)"},
        FORWARD_BACK, SIDEWAYS, PIECE_PROMOTED, MK_STEP | MK_SLIDE, -1, 0),
    row("竪行(成銀)", A_PROMOTED_SILVER, {"+S", "Vertical Mover (promoted Silver)"},
        SIDEWAYS, FORWARD_BACK, PIECE_PROMOTED, MK_STEP | MK_SLIDE, -1, 0),
    row("金飛車", A_PROMOTED_GOLD, {"+G", "Rook (promoted Gold)"},
        NONE, ORTHOGONALS, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("飛鹿", A_STAG, {"FS", "Flying Stag"},
        STAG, FORWARD_BACK, PIECE_PROMOTED, MK_STEP | MK_SLIDE, -1, 0),
    row("奔猪", A_BOAR, {"FB", "Free Boar"}, NONE, STAG, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("飛牛", A_OX, {"FO", "Flying Ox"}, NONE, LEOPARD, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("龍馬(成角)", A_PROMOTED_BISHOP, {"+B", "Dragon Horse (promoted Bishop)"},
        ORTHOGONALS, DIAGONALS, PIECE_PROMOTED, MK_STEP | MK_SLIDE, -1, 0),
    row("龍王(成飛)", A_PROMOTED_ROOK, {"+R", "Dragon King (promoted Rook)"},
        DIAGONALS, ORTHOGONALS, PIECE_PROMOTED, MK_STEP | MK_SLIDE, -1, 0),
    row("角鷹", A_FALCON, {"HF", "Horned Falcon"},
        FALCON_JUMP, TIGER, PIECE_PROMOTED, MK_LION | MK_SLIDE, -1, 0),
    row("飛鷲", A_EAGLE, {"SE", "Soaring Eagle"},
        EAGLE_JUMP, EAGLE_SLIDES, PIECE_PROMOTED, MK_LION | MK_SLIDE, -1, 0),
    row("獅子(成麒)", A_PROMOTED_KIRIN, {"+Kr", "Lion (promoted Kirin)"},
        LION, NONE, PIECE_PROMOTED | KF_LION_LIKE, MK_LION, -1, 0),
    row("奔王(成鳳)", A_PROMOTED_PHOENIX, {"+Ph", "Free King (promoted Phoenix)"},
        NONE, ALL_EIGHT, PIECE_PROMOTED, MK_SLIDE, -1, 0),
    row("太子", A_PRINCE, {"CP", "Crown Prince"},
        ALL_EIGHT, NONE, PIECE_PROMOTED | KF_ROYAL, MK_STEP, -1, 0),
    row("空", A_EMPTY, {".", "empty"}, NONE, NONE, KF_TERRAIN, 0, -1, 144),
    row("岩（着手、通過不可領域）", A_ROCK, {"##", "rock"}, NONE, NONE, KF_TERRAIN, 0, -1, 144),
    row("穽（着手不可、通過可能領域）", A_PIT, {"()", "pit"}, NONE, NONE, KF_TERRAIN, 0, -1, 144),
};

// Unpromoted rows are their own codes. Rows 22 to 38 move up by 11, which puts a promoted code 32
// above its base: the pawn, code 1, promotes to row 22, code 33. The prince leaves this run
// because its base is row 20, not 18, so it needs its own case.
int code_of_row(int row) {
  if (row <= 21) return row;
  if (row <= 38) return row + 11;
  if (row == 39) return CODE_PRINCE;
  if (row == 40) return CELL_EMPTY;
  return row == 41 ? CELL_ROCK : CELL_PIT;
}

namespace {

// The three display texts of each row: plain, attacker's, defender's.
char display_buffer[PIECE_ROWS][3][8];

// Writes the display texts of a code from one of its aliases and points
// cell_text at them; rewriting in place keeps shared pointers current.
void write_display_texts(int code, int alias_index) {
  // The row comes from the record, so fill_piece_info has to store table_index before calling
  // this. The alias index is not checked: a code passed with index 2 or 3 must have that many
  // aliases, or a null would be formatted.
  const int row = piece_info[code]->table_index;
  const PieceRow& entry = piece_table[row];
  const char* alias = entry.aliases[alias_index];
  char(*texts)[8] = display_buffer[row];
  if (entry.piece_flags & KF_TERRAIN) {
    std::snprintf(texts[0], sizeof texts[0], " %s", alias);
    cell_text[code] = texts[0];
    // Terrain belongs to neither side, so the sided entries are null rather than a second copy of
    // the text.
    cell_text[SIDE_ATTACKER | code] = nullptr;
    cell_text[SIDE_DEFENDER | code] = nullptr;
    return;
  }
  const bool royal = entry.piece_flags & KF_ROYAL;
  // The king's defender text ignores the alias index. The prince is royal too but shows the same
  // glyph for both sides.
  const char* defender_alias = code == CODE_KING ? entry.aliases[2] : alias;
  std::snprintf(texts[0], sizeof texts[0], "%s", alias);
  // A one-character prefix tells the sides apart: blank or "v" for ordinary pieces, "_" or "~" for
  // royal ones.
  std::snprintf(texts[1], sizeof texts[1], "%s%s", royal ? "_" : " ", alias);
  std::snprintf(texts[2], sizeof texts[2], "%s%s", royal ? "~" : "v",
                defender_alias);
  cell_text[code] = texts[0];
  cell_text[SIDE_ATTACKER | code] = texts[1];
  cell_text[SIDE_DEFENDER | code] = texts[2];
}

// The English display texts of each row, three columns wide with the
// abbreviation on the right: the attacker's in the table's capitals, the
// defender's in lower case; terrain has its one text in the first.
char english_cells[PIECE_ROWS][2][8];

void write_english_cells(int row) {
  char(*texts)[8] = english_cells[row];
  const char* abbreviation = piece_table[row].english.abbreviation;
  const size_t length = std::strlen(abbreviation);
  for (size_t i = 0; i < 3; i++) {
    // Counts from the right end. For "P", of length 1, i = 0 and 1 give blanks and i = 2 reads
    // index 0, making "  P"; "+Kr" fills all three columns. Comparing the sum with 3 avoids the
    // unsigned wrap that 3 - length would suffer on a longer abbreviation, of which the last three
    // characters would be kept.
    const char c = i + length < 3 ? ' ' : abbreviation[i + length - 3];
    texts[0][i] = c;
    texts[1][i] = (char)std::tolower((unsigned char)c);
  }
  texts[0][3] = texts[1][3] = 0;
}

// The code's record must exist already, since the pointer is used without a test. A name longer
// than the record's field is cut short, not written past its end.
void fill_piece_info(int row) {
  const int code = code_of_row(row);
  const PieceRow& entry = piece_table[row];
  PieceInfo* info = piece_info[code];
  info->table_index = static_cast<int16_t>(row);
  std::snprintf(info->name, sizeof info->name, "%s", entry.name);
  // A promoted kind is not a piece of its own in the set, so its entry in set_count is left
  // untouched.
  if (!(entry.piece_flags & KF_PROMOTED)) set_count[code] = entry.set_count;
  info->piece_flags = entry.piece_flags | KF_DEFINED;
  info->move_kinds = entry.move_kinds;
  write_display_texts(code, 0);
  write_english_cells(row);
}

}  // namespace

void build_piece_catalogue() {
  // Row 0 is a placeholder that lets the unpromoted rows equal their codes. It has no alias to
  // format, so the loop has to start at 1.
  for (int row = 1; row < PIECE_ROWS; row++) fill_piece_info(row);
}

// Glyph set Z: 豹, 虎, 象, 豕 and 駒, the third alias of their kinds.
void use_glyph_set_z() {
  // Codes 5 and 9 are the leopard and the tiger; 34 and 35 are rows 23 and 24, the promoted
  // go-between and the white horse.
  for (int code : {5, 9, CODE_DRUNK_ELEPHANT, 34, 35}) write_display_texts(code, 2);
}

// Glyph set K: 醉 and 卒, the fourth alias of their kinds.
void use_glyph_set_k() {
  // Both codes are in set Z as well, so whichever set is applied last decides their glyphs. After
  // Z and then K, the leopard, tiger and white horse keep their Z forms.
  for (int code : {CODE_DRUNK_ELEPHANT, 34}) write_display_texts(code, 3);
}

// The row of the kind a code stands for; a taken withheld slot carries the
// row of its true kind. -1 for a code without a record.
static int row_of_code(int code) {
  // The range is tested before the array is indexed. A record may exist without being filled,
  // hence the further test of KF_DEFINED: its table_index would otherwise read as row 0.
  const PieceInfo* info = code >= 0 && code < CODE_COUNT ? piece_info[code] : nullptr;
  return info && (info->piece_flags & KF_DEFINED) ? info->table_index : -1;
}

// Takes a whole board cell, side bit included, and masks it down to the code. Unlike the two
// functions below it returns null for an unknown code, so callers have to test for it. Terrain
// shows its first text even if a side bit is set.
const char* english_cell_text(uint8_t cell) {
  const int row = row_of_code(cell & CODE_MASK);
  if (row < 0) return nullptr;
  const bool defender = (cell & SIDE_DEFENDER) && !(piece_table[row].piece_flags & KF_TERRAIN);
  return english_cells[row][defender ? 1 : 0];
}

// Takes a bare code without side bits. An unknown one, negative or too large included, gives "?",
// so the result can be printed without a test.
const char* english_abbreviation(int code) {
  const int row = row_of_code(code);
  return row < 0 ? "?" : piece_table[row].english.abbreviation;
}

const char* english_piece_name(int code) {
  const int row = row_of_code(code);
  return row < 0 ? "?" : piece_table[row].english.name;
}
