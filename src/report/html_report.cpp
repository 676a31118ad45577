// The HTML page of the report. The lines printed are kept as they are
// printed, each ply with its move text, its squares and its board; at the
// end of the run one page is written with these as a JSON block, the move
// lists as plain HTML and a small script that draws the board of the ply
// chosen. Every text of the program is Shift-JIS; the page is UTF-8.
#include "html_report.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "console.h"
#include "counters.h"
#include "line_report.h"
#include "messages.h"
#include "notation.h"
#include "pieces.h"
#include "progress.h"
#include "report.h"
#include "run_state.h"
#include "search.h"
#include "textfile.h"
#include "tree.h"
#include "usi.h"
#include "workareas.h"

std::string html_utf8(const char* sjis) {
  std::string out(strlen(sjis) * 3 + 1, '\0');
  const long n = sjis_to_utf8(sjis, strlen(sjis), out.data(), out.size());
  if (n < 0) return "?";
  out.resize((size_t)n);
  return out;
}

std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void html_write_file(const char* name, const std::string& page) {
  FILE* f = fopen(name, "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = fwrite(page.data(), 1, page.size(), f) == page.size();
    ok = fclose(f) == 0 && ok;
  }
  if (ok) return;
  con_eprintf(msg(MSG_FAULT_HTML_WRITE));
  exit_program(2);
}

namespace {

struct PlyRecord {
  std::string text;   // the short move text, UTF-8
  std::string usi;    // the move in USI
  int from, via, to;  // squares of the move; via NO_SQUARE for one step
  std::string board;  // the board after the move, as JSON
};

// A remark of the report, or a line of the intended-line check, with the
// whole line it stands for.
struct RemarkRecord {
  std::string text;  // the remark as printed, UTF-8
  int ply;           // the ply it is about
  std::vector<PlyRecord> plies;
  bool link;         // the text links to the line (else it heads the line)
  bool whole;        // the line goes to its end (else it stops at the finding)
};

std::string page_name;
std::vector<std::vector<PlyRecord>> page_lines;
std::vector<RemarkRecord> page_remarks;
// The intended-line check: its lines and findings, and its verdict.
std::vector<RemarkRecord> page_checks;
std::string page_check_verdict;
// The closing lines of the search, kept as it ends, and the stop of a run
// that did not end.
std::string page_caption, page_verdict, page_statistics, page_stop;

// Text for a JSON string: quotes, backslashes and control bytes escaped,
// and "<" so that the block cannot close its script element.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == '<') {
      char code[8];
      snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// The glyph of a cell: its kanji, the display text without the side mark
// before it; in English a piece's abbreviation in capitals (the board turns
// the defender's pieces) and the terrain's cell text.
std::string cell_glyph(uint8_t cell) {
  if (ui_language == LANG_EN) {
    const char* text = (cell & SIDE_MASK) ? english_abbreviation(cell & CODE_MASK) : english_cell_text(cell);
    if (!text) return "?";
    return html_utf8(text + strspn(text, " "));
  }
  const char* text = cell_text[cell];
  if (!text) return "?";
  return html_utf8(text[0] == ' ' || text[0] == 'v' || text[0] == '_' || text[0] == '~' ? text + 1
                                                                                      : text);
}

// One cell as [square, kind, kanji, withheld]: kind "a" attacker,
// "d" defender, "r" rock, "p" pit.
std::string cell_json(int sq, uint8_t cell) {
  const char* kind = "p";
  if (cell & SIDE_ATTACKER)
    kind = "a";
  else if (cell & SIDE_DEFENDER)
    kind = "d";
  else if (cell == CELL_ROCK)
    kind = "r";
  const PieceInfo* info = piece_info[cell & CODE_MASK];
  const int withheld = (cell & SIDE_MASK) && info && (info->piece_flags & KF_WITHHELD) ? 1 : 0;
  char head[32];
  snprintf(head, sizeof head, "[%d,\"%s\",", sq, kind);
  return head + json_string(cell_glyph(cell)) + "," + (withheld ? "1]" : "0]");
}

// Appends an item of a JSON list, with a comma after the first.
void append_item(std::string* out, size_t index, const std::string& item) {
  if (index) *out += ',';
  *out += item;
}

std::string board_json(const Position* p) {
  std::string out = "[";
  for (int sq = 0; sq < BOARD_SQUARES; sq++) {
    if (!p->board[sq]) continue;
    append_item(&out, out.size() > 1, cell_json(sq, p->board[sq]));
  }
  return out + "]";
}

// A diagram label without its blanks.
std::string label_text(const char* text, size_t n) {
  std::string label(text, n);
  label.erase(0, label.find_first_not_of(' '));
  return html_utf8(label.c_str());
}

// The labels of the diagrams: the files from the header line, where each
// two-byte label of file 12 .. 1 stands after the margin and a space.
std::string labels_json() {
  const char* header = diagram_file_header();
  std::string out = "\"files\":[";
  for (int x = 0; x < BOARD_FILES; x++)
    append_item(&out, (size_t)x, json_string(label_text(header + 4 + (BOARD_FILES - 1 - x) * 3, 2)));
  out += "],\"ranks\":[";
  for (int y = 0; y < BOARD_RANKS; y++) {
    const char* rank = diagram_rank_label(y);
    append_item(&out, (size_t)y, json_string(label_text(rank, strlen(rank))));
  }
  return out + "]";
}

std::string line_json(const std::vector<PlyRecord>& line) {
  std::string out = "{\"moves\":[";
  for (size_t k = 0; k < line.size(); k++) {
    const PlyRecord& r = line[k];
    char squares[64];
    snprintf(squares, sizeof squares, ",\"from\":%d,\"via\":%d,\"to\":%d,\"board\":", r.from,
             r.via == NO_SQUARE ? -1 : r.via, r.to);
    append_item(&out, k, "{\"text\":" + json_string(r.text) + ",\"usi\":" + json_string(r.usi) +
                             squares + r.board + "}");
  }
  return out + "]}";
}

std::string caption_text() {
  char caption[128], count[32], line[192];
  build_rule_caption(caption);
  snprintf(line, sizeof line, msg(MSG_KIND_LENGTH), caption, format_count(0, mate_length, count));
  return html_utf8(line);
}

// "不詰" without a solution, else the count and the word of the status line.
std::string verdict_text() {
  if (solution_count == 0) return html_utf8(msg(MSG_STATUS_NO_MATE_WORD));
  char text[96];
  snprintf(text, sizeof text, msg(MSG_STATS_SOLUTIONS_PAGE), solution_count, status_word());
  std::string verdict = html_utf8(text);
  while (!verdict.empty() && verdict.back() == '\n') verdict.pop_back();
  return verdict;
}

// The time and the positions of the search, as the statistics line counts them.
std::string statistics_text() {
  char time_part[64], count[48], text[160];
  format_elapsed(time_part, sizeof time_part);
  const long positions = (long)generated_millions * 1000000L + generated_count;
  format_count(positions / 1000000L, positions % 1000000L, count);
  const bool help = (mate_kind & MATE_BEST_FAMILY) == 0;
  const char* label = help ? msg(MSG_STATS_VISITED) : msg(MSG_STATS_EXPANDED);
  snprintf(text, sizeof text, msg(MSG_STATS_PAGE), time_part, label, count);
  return html_utf8(text);
}

std::string data_json() {
  std::string out = "{\"title\":" + json_string(html_utf8(problem_title));
  out += ",\"caption\":" + json_string(page_caption) + "," + labels_json();
  out += ",\"start\":" + board_json(path_positions[0]) + ",\"lines\":[";
  size_t items = 0;
  for (const std::vector<PlyRecord>& line : page_lines) append_item(&out, items++, line_json(line));
  for (const RemarkRecord& r : page_remarks) append_item(&out, items++, line_json(r.plies));
  for (const RemarkRecord& r : page_checks) append_item(&out, items++, line_json(r.plies));
  return out + "]}";
}

// The move list of line i of the page as links to its plies, each with
// its USI beside it, after the heading given in HTML; a whole line closes
// with its length, a finding's line stops at its move.
std::string moves_html(size_t i, const std::string& heading, const std::vector<PlyRecord>& plies,
                       bool whole = true) {
  std::string out = "<section class=\"line\"><h2>" + heading + "</h2><ol class=\"moves\">";
  for (size_t k = 0; k < plies.size(); k++) {
    char anchor[96];
    snprintf(anchor, sizeof anchor, "<li><a id=\"m-%zu-%zu\" href=\"#line=%zu&amp;ply=%zu\">", i,
             k + 1, i, k + 1);
    out += anchor + html_escaped(plies[k].text) + "</a> <code class=\"usi\">" +
           html_escaped(plies[k].usi) + "</code></li>";
  }
  if (!whole) return out + "</ol></section>\n";
  char count[24], closing[64];
  snprintf(count, sizeof count, "%zu", plies.size());
  snprintf(closing, sizeof closing, msg(plies.size() == 1 ? MSG_LIST_CLOSING_ONE : MSG_LIST_CLOSING), count);
  return out + "</ol><p class=\"end\">" + html_utf8(closing) + "</p></section>\n";
}

// A printed line: the main line (手順) of a best-play problem, a solution
// (解 n) of a helpmate.
std::string line_html(size_t i) {
  const bool help = (mate_kind & MATE_BEST_FAMILY) == 0;
  char heading[64];
  if (help)
    snprintf(heading, sizeof heading, msg(MSG_PAGE_SOLUTION), i + 1);
  else if (i == 0)
    snprintf(heading, sizeof heading, "%s", msg(MSG_PAGE_MAIN_LINE));
  else
    snprintf(heading, sizeof heading, msg(MSG_PAGE_LINE), i + 1);
  return moves_html(i, html_utf8(heading), page_lines[i]);
}

// A remark or a finding of the check, line i of the page: its text links
// to its own line at its ply, its move just made; a line of the check that
// is no finding has its text as the heading.
std::string remark_html(size_t i, const RemarkRecord& r) {
  if (!r.link) return moves_html(i, html_escaped(r.text), r.plies);
  char anchor[96];
  snprintf(anchor, sizeof anchor, "<a class=\"remark\" href=\"#line=%zu&amp;ply=%d\">", i, r.ply);
  return moves_html(i, anchor + html_escaped(r.text) + "</a>", r.plies, r.whole);
}

// The section of the intended-line check, its lines after the remarks'.
std::string check_html() {
  if (page_checks.empty() && page_check_verdict.empty()) return "";
  std::string out = "<section class=\"check\"><h2>" + html_utf8(msg(MSG_PAGE_CHECK_HEADING)) + "</h2>\n";
  const size_t first = page_lines.size() + page_remarks.size();
  for (size_t c = 0; c < page_checks.size(); c++) out += remark_html(first + c, page_checks[c]);
  return out + "<p class=\"check-verdict\">" + html_escaped(page_check_verdict) + "</p></section>\n";
}

// The closing lines of the search: its verdict and statistics.
std::string closing_html() {
  std::string out;
  if (!page_verdict.empty()) out += "<p class=\"verdict\">" + html_escaped(page_verdict) + "</p>\n";
  if (!page_statistics.empty())
    out += "<p class=\"statistics\">" + html_escaped(page_statistics) + "</p>\n";
  return out;
}

const char* const BOARD_VIEW =
    "viewBox=\"0 0 532 532\" role=\"img\" aria-label=\"board\" xmlns=\"http://www.w3.org/2000/svg\"";

// English abbreviations of up to three letters fit a square in a smaller
// type than a kanji.
const char* const ENGLISH_PIECE_STYLE = "<style>.piece{font-size:17px;font-family:sans-serif;font-weight:bold}</style>\n";

const char* const PAGE_STYLE = R"CSS(<style>
body{font-family:sans-serif;margin:1em;color:#222;background:#fff}
.view{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}
#board{width:520px;max-width:100%;height:auto}
.side{flex:1 1 18em;min-width:0}
.cell{fill:#f3d9a4;stroke:#7a5a2a;stroke-width:1}
.last{fill:#f6b26b}.via{fill:#f9e08a}
.rock{fill:#777}.pit{fill:#222}
.label{font-size:14px;fill:#444;text-anchor:middle;dominant-baseline:central}
.piece{font-size:26px;text-anchor:middle;dominant-baseline:central;fill:#000}
.terrain{font-size:20px;text-anchor:middle;dominant-baseline:central;fill:#fff}
.withheld{fill:#c00}
.controls button{font-size:1.2em;min-width:2.5em}
ol.moves{list-style:none;counter-reset:ply;padding:0;margin:.3em 0;max-width:30em}
ol.moves li{display:inline-block;margin:0 .8em .2em 0}
ol.moves li::before{counter-increment:ply;content:counter(ply) ". ";color:#777}
ol.moves a{color:inherit;text-decoration:none;padding:0 .2em}
ol.moves a.current{background:#f6b26b;outline:1px solid #7a5a2a}
ol.moves code.usi{font-size:.8em;color:#666}
h2{font-size:1em;margin:.8em 0 .2em}
.paper{display:none}
.paper figure{margin:0 1em 1em 0;width:45%}
.paper svg{width:100%;height:auto}
@media print{.paper{display:flex;flex-wrap:wrap}#board,.controls{display:none}ol.moves a.current{background:none;outline:none}}
</style>
)CSS";

// The page's script: it draws the board of the chosen line and ply from the
// data block. A link of a move or a remark is followed on its click as well
// as on the change of the address, which a link to the fragment already in
// the address does not make; keys held with Alt, Control or Meta stay the
// browser's own (history, scrolling).
const char* const PAGE_SCRIPT = R"JS(<script>
(function(){
var D=JSON.parse(document.getElementById('vorn-data').textContent);
var C=40,M=26,N=12,line=0,ply=0;
function plies(){return D.lines.length?D.lines[line].moves.length:0;}
function cells(){return ply===0?D.start:D.lines[line].moves[ply-1].board;}
function left(sq){return M+(N-1-Math.floor(sq/N))*C;}
function top(sq){return M+(sq%N)*C;}
function name(sq){return (Math.floor(sq/N)+1).toString(16)+((sq%N)+1).toString(16).toUpperCase();}
function rect(sq,cls){return '<rect class="'+cls+'" data-square="'+name(sq)+'" x="'+left(sq)+'" y="'+top(sq)+'" width="'+C+'" height="'+C+'"/>';}
function label(x,y,t){return '<text class="label" x="'+x+'" y="'+y+'">'+t+'</text>';}
function picture(list,m){
  var s='',i,sq;
  for(sq=0;sq<N*N;sq++){
    var c='cell';
    if(m&&(sq===m.from||sq===m.to))c+=' last';
    else if(m&&sq===m.via)c+=' via';
    s+=rect(sq,c);
  }
  for(i=0;i<N;i++){
    var x=M+(N-1-i)*C+C/2,y=M+i*C+C/2;
    s+=label(x,M/2,D.files[i])+label(x,M*1.5+N*C,D.files[i]);
    s+=label(M/2,y,D.ranks[i])+label(M*1.5+N*C,y,D.ranks[i]);
  }
  list.forEach(function(p){
    var sq=p[0],x=left(sq)+C/2,y=top(sq)+C/2,a=' data-square="'+name(sq)+'" data-side="'+p[1]+'"';
    if(p[1]==='r'||p[1]==='p'){
      s+=rect(sq,p[1]==='r'?'rock':'pit')+'<text class="terrain"'+a+' x="'+x+'" y="'+y+'">'+p[2]+'</text>';
      return;
    }
    var turn=p[1]==='d'?' transform="rotate(180 '+x+' '+y+')"':'';
    s+='<text class="piece '+(p[1]==='d'?'defender':'attacker')+'"'+a+turn+' x="'+x+'" y="'+y+'">'+p[2]+'</text>';
    if(p[3])s+='<circle class="withheld" data-square="'+name(sq)+'" cx="'+(left(sq)+C-6)+'" cy="'+(top(sq)+6)+'" r="3"/>';
  });
  return s;
}
function draw(){
  var i,old,now,m=ply>0?D.lines[line].moves[ply-1]:null;
  document.getElementById('board').innerHTML=picture(cells(),m);
  old=document.querySelectorAll('ol.moves a.current');
  for(i=0;i<old.length;i++)old[i].classList.remove('current');
  now=document.getElementById('m-'+line+'-'+ply);
  if(now)now.classList.add('current');
  document.getElementById('where').textContent=ply+' / '+plies();
}
function go(l,p){
  line=Math.max(0,Math.min(l,D.lines.length-1));
  ply=D.lines.length?Math.max(0,Math.min(p,plies())):0;
  draw();
}
function show(h){
  var l=/line=(\d+)/.exec(h),p=/ply=(\d+)/.exec(h);
  go(l?+l[1]:0,p?+p[1]:0);
}
function fromHash(){show(location.hash);}
document.getElementById('first').onclick=function(){go(line,0);};
document.getElementById('back').onclick=function(){go(line,ply-1);};
document.getElementById('next').onclick=function(){go(line,ply+1);};
document.getElementById('last').onclick=function(){go(line,plies());};
document.addEventListener('click',function(e){
  var a=e.target.closest('a[href^="#line="]');
  if(a)show(a.getAttribute('href'));
});
document.addEventListener('keydown',function(e){
  if(e.altKey||e.ctrlKey||e.metaKey)return;
  if(e.key==='ArrowLeft')go(line,ply-1);
  else if(e.key==='ArrowRight')go(line,ply+1);
  else if(e.key==='Home')go(line,0);
  else if(e.key==='End')go(line,plies());
  else return;
  e.preventDefault();
});
window.addEventListener('hashchange',fromHash);
document.getElementById('print-start').innerHTML=picture(D.start,null);
if(D.lines.length&&D.lines[0].moves.length){
  var end=D.lines[0].moves[D.lines[0].moves.length-1];
  document.getElementById('print-final').innerHTML=picture(end.board,end);
}
fromHash();
})();
</script>
)JS";

// A board of the printed page: the mate position or the problem position.
std::string paper_figure(const char* id, const char* caption) {
  return std::string("<figure><svg id=\"") + id + "\" " + BOARD_VIEW + "></svg><figcaption>" +
         html_utf8(caption) + "</figcaption></figure>";
}

std::string page_text() {
  const std::string title = html_utf8(problem_title[0] ? problem_title : PROGRAM_NAME);
  std::string page = std::string("<!DOCTYPE html>\n<html lang=\"") + msg(MSG_PAGE_LANGUAGE) +
                     "\"><head><meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + html_escaped(title) + "</title>\n" + PAGE_STYLE;
  if (ui_language == LANG_EN) page += ENGLISH_PIECE_STYLE;
  page += "</head><body>\n";
  if (problem_title[0]) page += "<h1>" + html_escaped(title) + "</h1>\n";
  page += "<p class=\"caption\">" + html_escaped(page_caption) + "</p>\n<div class=\"view\">\n";
  page += std::string("<svg id=\"board\" ") + BOARD_VIEW + "></svg>\n<div class=\"side\">\n";
  page += "<p class=\"controls\"><button id=\"first\" aria-label=\"start\">|&#x25C0;</button>"
          "<button id=\"back\" aria-label=\"back\">&#x25C0;</button>"
          "<button id=\"next\" aria-label=\"next\">&#x25B6;</button>"
          "<button id=\"last\" aria-label=\"end\">&#x25B6;|</button> <span id=\"where\"></span></p>\n";
  for (size_t i = 0; i < page_lines.size(); i++) page += line_html(i);
  for (size_t r = 0; r < page_remarks.size(); r++)
    page += remark_html(page_lines.size() + r, page_remarks[r]);
  page += closing_html() + check_html();
  if (!page_stop.empty()) page += "<p class=\"stop\">" + html_escaped(page_stop) + "</p>\n";
  page += "</div></div>\n";
  page += "<div class=\"paper\">" + paper_figure("print-final", msg(MSG_DIAGRAM_FINAL)) +
          paper_figure("print-start", msg(MSG_DIAGRAM_START)) + "</div>\n";
  page += "<script type=\"application/json\" id=\"vorn-data\">" + data_json() + "</script>\n";
  return page + PAGE_SCRIPT + "</body></html>\n";
}

}  // namespace

void html_request(const char* name) { page_name = name; }

int html_requested() { return page_name.empty() ? 0 : 1; }

const char* html_page_name() { return page_name.c_str(); }

namespace {

PlyRecord ply_record(const Position* p) {
  char text[SHORT_TEXT_SIZE] = {0}, usi[USI_MOVE_SIZE] = {0};
  if (move_text_short(p, text) <= 0) text[0] = '\0';
  if (usi_move_text(&p->last_move, usi) <= 0) usi[0] = '\0';
  return {html_utf8(text), usi, p->last_move.from, p->last_move.via, p->last_move.to,
          board_json(p)};
}

// The plies of moves[0..n-1] made from the problem position on positions
// of their own, so that the search's path stays as it is.
std::vector<PlyRecord> plies_of(const Move* moves, int n) {
  std::vector<PlyRecord> plies;
  Position before = *path_positions[0], after;
  for (int k = 1; k <= n; k++) {
    if (attacker_moves_at_ply(k))
      make_attacker_move(&before, &moves[k - 1], &after);
    else
      make_defender_move(&before, &moves[k - 1], &after);
    plies.push_back(ply_record(&after));
    before = after;
  }
  return plies;
}

// A text of the program's report as the page shows it: UTF-8, without
// the line end.
std::string report_line(const std::string& sjis) {
  std::string text = html_utf8(sjis.c_str());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void write_page_file() { html_write_file(page_name.c_str(), page_text()); }

}  // namespace

void html_add_line(const Position* final_position) {
  if (page_name.empty()) return;
  std::vector<PlyRecord> line;
  for (int k = 1; k <= final_position->ply; k++) line.push_back(ply_record(path_positions[k]));
  page_lines.push_back(std::move(line));
}

void html_add_remark(int line, int ply, const char* text) {
  if (page_name.empty()) return;
  std::vector<Move> moves;
  for (int k = 1; const Node* n = line_node(&mate_seq_table[line], k); k++)
    moves.push_back(n->move);
  page_remarks.push_back(
      {report_line(text), ply, plies_of(moves.data(), (int)moves.size()), true, true});
}

void html_add_line_check(const LineCheck* check, const Move* line, int n) {
  if (page_name.empty()) return;
  page_checks.push_back({html_utf8(msg(MSG_PAGE_INTENDED)), 0, plies_of(line, n), false, true});
  for (const LineFinding& f : check->findings) {
    // A finding's line is the intended line up to its ply, where the other
    // move is made; a final position that is no mate is the line itself.
    std::vector<Move> moves(line, line + n);
    if (f.kind != LF_NOT_MATE) {
      moves.resize(f.ply);
      moves[f.ply - 1] = f.move;
    }
    page_checks.push_back({report_line(line_finding_line(check, f, line)), f.ply,
                           plies_of(moves.data(), (int)moves.size()), true, f.kind == LF_NOT_MATE});
  }
  for (size_t d = 0; d < check->duals.size(); d++) {
    char heading[32];
    snprintf(heading, sizeof heading, msg(MSG_PAGE_DUAL), d + 1);
    const std::vector<Move>& dual = check->duals[d];
    page_checks.push_back({html_utf8(heading), 0, plies_of(dual.data(), (int)dual.size()), false, true});
  }
  page_check_verdict = report_line(line_verdict_line(check, line));
}

void html_keep_result() {
  if (page_name.empty()) return;
  page_caption = caption_text();
  page_verdict = verdict_text();
  page_statistics = statistics_text();
}

void html_write_page() {
  if (!page_name.empty()) write_page_file();
}

void html_write_stopped_page(const char* reason) {
  if (page_name.empty()) return;
  if (page_caption.empty()) {
    page_caption = caption_text();
    page_statistics = statistics_text();
  }
  char text[96];
  snprintf(text, sizeof text, msg(MSG_STOP_SIGNAL_PAGE), reason);
  page_stop = html_utf8(text);
  write_page_file();
}
