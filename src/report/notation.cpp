// Texts of squares, moves and numbers.
#include "notation.h"

#include <cstdio>
#include <cstring>

#include "run_state.h"

bool attacker_moves_at_ply(int k) { return ((mate_length + k) & 1) == 0; }

char* square_text(int square, char* buffer) {
  snprintf(buffer, 3, "%x%X", square / 12 + 1, square % 12 + 1);
  return buffer;
}

char* format_count(long high, long low, char* buffer) {
  char digits[32];
  if (high == 0)
    snprintf(digits, sizeof digits, "%ld", low);
  else
    snprintf(digits, sizeof digits, "%ld%06ld", high, low);
  int len = (int)strlen(digits);
  char* out = buffer;
  for (int i = 0; i < len; i++) {
    if (i > 0 && (len - i) % 3 == 0) *out++ = ',';
    *out++ = digits[i];
  }
  *out = 0;
  return buffer;
}
