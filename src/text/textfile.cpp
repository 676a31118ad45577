// Provisional: replaced by the text-file layer.
#include "textfile.h"

#include <cstring>

long sjis_to_utf8(const char* in, size_t in_len, char* out, size_t out_size) {
  if (in_len + 1 > out_size) return -1;
  memcpy(out, in, in_len);
  out[in_len] = 0;
  return (long)in_len;
}
