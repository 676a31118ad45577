#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan in build-asan and runs
# the test suite there. The tests that run the built program check its
# messages and exit codes, so a sanitizer report in a child run fails them
# as well.
#
#   bash tools/ci-asan.sh        (JOBS=n for the parallelism, ASAN_SLOW=1
#                                 to run the tests labelled slow and
#                                 browser as well)
#
# The browser tests spend their time in Chromium, not in the program; the
# page writer runs under the sanitizers in the HtmlPage tests.
#
# -O1 with line tables only keeps the instrumented build about half as
# long as -O2 -g; the reports still name file and line. Leak checking
# stays off: the program allocates its work areas once and never frees
# them, and the unit tests set up many problems in one process.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-asan -DVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
skip=(-LE "slow|browser")
[ "${ASAN_SLOW:-0}" = 1 ] && skip=()
ctest --test-dir build-asan --output-on-failure -j"$jobs" "${skip[@]}"
