// The pages of a run of several problems: with --html NAME each problem's
// child writes a page of its own, NAME-1.html, NAME-2.html, ... (the
// number before the extension), and NAME becomes the index that links
// them, with each problem's source, title and result.
#pragma once

#include <string>

// The page name of the next problem; it stays valid for the whole run.
char* html_problem_page();
// Adds the problem whose child wrote page (null: none, the index is left
// as it is), under source (a file, or a list line, in the program's code), with the
// JSON result it left, and writes the index again; a page that cannot be
// written ends the run with code 2.
void html_index_add(const char* page, const char* source, const std::string& result);
