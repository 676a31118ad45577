// Counts as the report and the messages print them.
#include "numbers.h"

#include <cstdio>
#include <cstring>

// Joins both parts, padding low to six digits, then groups by threes from the right: high 12 and
// low 345 give 12,000,345.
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
