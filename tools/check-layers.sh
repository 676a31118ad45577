#!/usr/bin/env bash
# Checks the direction of every #include "..." in src/ and include/: a file
# may include its own module's headers and those of the modules below it,
# never one above. The modules, bottom to top:
#
#   text -> pieces -> board -> tree -> search -> report -> input -> run
#
# and records.h and run_state.h are shared by all (they include nothing but
# each other). A source file's module is its folder under src/; the headers
# in include/ are named for their sources, and the table below gives each
# one's module. A header in include/ that the table does not name is an
# error too, so that a new header is placed on purpose.
#
#   tools/check-layers.sh [ROOT]
#
# ROOT is the source tree (default: the one holding this script). Prints
# every upward include and exits 1 when there is one, else exits 0.
set -u

ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
LAYERS=(text pieces board tree search report input run)

declare -A HEADER_MODULE=(
  [records.h]=shared [run_state.h]=shared
  [console.h]=text [textfile.h]=text [numbers.h]=text [sjis.h]=text
  [messages.h]=text [messages.def]=text
  [pieces.h]=pieces
  [board.h]=board [movegen.h]=board [positions.h]=board
  [node.h]=tree [huge_pages.h]=tree
  [search.h]=search [hash.h]=search [escape.h]=search [completion.h]=search [reclaim.h]=search
  [help.h]=search [line_check.h]=search [counters.h]=search [workareas.h]=search
  [callouts.h]=search
  [notation.h]=report [report.h]=report [progress.h]=report [solution.h]=report
  [tree.h]=report [outfile.h]=report [usi.h]=report [summary.h]=report
  [json_report.h]=report [html_report.h]=report [html_index.h]=report
  [line_report.h]=report
  [reader.h]=input [sfen.h]=input
  [options.h]=run [formats.h]=run [batch.h]=run [interrupt.h]=run
  [intended_line.h]=run [setup.h]=run
)

rank_of() {
  local module=$1 i
  [ "$module" = shared ] && { echo -1; return; }
  for i in "${!LAYERS[@]}"; do
    [ "${LAYERS[$i]}" = "$module" ] && { echo "$i"; return; }
  done
  echo ""
}

# The module of a file given relative to ROOT; empty when it has none.
module_of() {
  local file=$1
  case "$file" in
    include/*) echo "${HEADER_MODULE[${file#include/}]:-}" ;;
    src/*/*) local rest=${file#src/}; echo "${rest%%/*}" ;;
    *) echo "" ;;
  esac
}

cd "$ROOT" || exit 2
failures=0
while IFS= read -r file; do
  module=$(module_of "$file")
  rank=$(rank_of "$module")
  if [ -z "$module" ] || [ -z "$rank" ]; then
    echo "$file: no module (add the header to the table in tools/check-layers.sh)"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r name; do
    if [ -f "$(dirname "$file")/$name" ]; then
      target="$(dirname "$file")/$name"
    else
      target="include/$name"
    fi
    [ -f "$target" ] || continue
    target_module=$(module_of "$target")
    target_rank=$(rank_of "$target_module")
    [ -z "$target_rank" ] && continue
    if [ "$target_rank" -gt "$rank" ]; then
      echo "$file ($module) includes $name ($target_module)"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src include -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures upward include(s)"
  exit 1
fi
exit 0
