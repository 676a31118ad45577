// The index page of a run of several problems. Each problem's child
// writes its own page; the driver gives out their names and, after each
// child, writes the index anew from the results the children left, so
// that a batch stopped half way has an index of what it ran.
#include "html_index.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

#include "html_report.h"
#include "messages.h"
#include "run_state.h"

namespace {

struct IndexEntry {
  std::string page;    // the page's name as given to the child
  std::string source;  // UTF-8
  std::string title, verdict, status;
  bool ran;            // the child has ended
};

std::deque<IndexEntry> index_entries;

// NAME-n.EXT for the n-th problem: the number before the extension of the
// last path component, or at the end when it has none.
std::string numbered_name(const std::string& name, size_t n) {
  const size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    dot = name.size();
  return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A string member of the result, empty when it is missing or no string.
std::string member(const nlohmann::json& result, const char* key) {
  auto it = result.find(key);
  return it != result.end() && it->is_string() ? it->get<std::string>() : "";
}

// The status word of a result (UTF-8, as the JSON has it) in the language
// of the run.
std::string status_shown(const std::string& status) {
  for (MessageId id : {MSG_SUMMARY_COOKS_CUT, MSG_SUMMARY_CHECKED, MSG_SUMMARY_FULL_SEARCH})
    if (status == html_utf8(message_table[id].ja)) return html_utf8(msg(id));
  return status;
}

// The problem's row: its number, its title linking to its page when the
// child wrote one, its source, verdict and status.
std::string row_html(size_t n, const IndexEntry& e) {
  std::string title = html_escaped(e.title.empty() ? base_name(e.page) : e.title);
  if (e.ran && access(e.page.c_str(), F_OK) == 0)
    title = "<a href=\"" + html_escaped(base_name(e.page)) + "\">" + title + "</a>";
  return "<tr><td>" + std::to_string(n) + "</td><td>" + title + "</td><td>" +
         html_escaped(e.source) + "</td><td>" + html_escaped(e.verdict) + "</td><td>" +
         html_escaped(status_shown(e.status)) + "</td></tr>\n";
}

const char* const INDEX_STYLE =
    "<style>body{font-family:sans-serif;margin:1em;color:#222;background:#fff}"
    "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .6em;text-align:left}"
    "</style>\n";

std::string index_text() {
  std::string page = std::string("<!DOCTYPE html>\n<html lang=\"") + msg(MSG_PAGE_LANGUAGE) +
                     "\"><head><meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += std::string("<title>") + PROGRAM_NAME + "</title>\n" + INDEX_STYLE + "</head><body>\n";
  page += std::string("<h1>") + PROGRAM_NAME + "</h1>\n<table class=\"problems\">\n";
  page += "<tr><th>#</th><th>" + html_utf8(msg(MSG_SUMMARY_HEADING_PROBLEM)) + "</th><th>" +
          html_utf8(msg(MSG_INDEX_INPUT)) + "</th><th>" + html_utf8(msg(MSG_SUMMARY_HEADING_RESULT)) +
          "</th><th>" + html_utf8(msg(MSG_INDEX_STATUS)) + "</th></tr>\n";
  for (size_t i = 0; i < index_entries.size(); i++) page += row_html(i + 1, index_entries[i]);
  return page + "</table>\n</body></html>\n";
}

}  // namespace

char* html_problem_page() {
  const std::string page = numbered_name(html_page_name(), index_entries.size() + 1);
  index_entries.push_back({page, "", "", "", "", false});
  return index_entries.back().page.data();
}

void html_index_add(const char* page, const char* source, const std::string& result) {
  if (!html_requested() || !page) return;
  for (IndexEntry& e : index_entries) {
    if (e.page != page) continue;
    const nlohmann::json parsed = nlohmann::json::parse(result, nullptr, false);
    e.source = html_utf8(source);
    if (parsed.is_object()) {
      e.title = member(parsed, "title");
      e.verdict = member(parsed, "verdict");
      e.status = member(parsed, "status");
    }
    e.ran = true;
  }
  html_write_file(html_page_name(), index_text());
}
