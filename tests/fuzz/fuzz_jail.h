// Shared start of the fuzz harnesses. The fuzzed input may name any file
// (/O lines, /O and /I options), and the program appends to and removes
// files it names, so every run is shut into a directory of its own with
// chroot: the only files a run can touch are those of that directory. The
// converters and the memory figures are read before the door closes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "textfile.h"

// Opens every converter the program uses while /usr/lib is still in
// sight; a converter opened once stays open for the process.
inline void open_converters() {
  char out[16];
  sjis_to_utf8("\x82\xa0", 2, out, sizeof out);
  utf8_to_sjis("\xe3\x81\x82", 3, out, sizeof out);
  con_select_encoding("UTF-8");
  con_printf("\x82\xa0\n");
}

// Shuts the process into the directory; the directory must hold
// proc/meminfo (a copy, for the memory figures). A harness that cannot be
// shut in stops at once rather than run loose.
inline void enter_jail(const char* jail) {
  if (chroot(jail) != 0 || chdir("/") != 0) {
    perror("chroot");
    abort();
  }
}
