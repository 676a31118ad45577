// Completion of a proved tree into the solution, and the re-search of the
// variations for mates shorter than the main line.
#pragma once

#include <cstdint>

struct Node;

// Set by a completion step that grew the tree so that the pruning and the
// completion have to run once more.
extern uint8_t repeat_completion;
// 1 once the correction of the final lines has been announced.
extern uint8_t correction_announced;
// 1 once the variation re-search has been announced in the current step.
extern uint8_t variation_announced;
// Depth of the variation re-search: the length less two.
extern uint16_t variation_depth;

// Prunes the tree down to the solution and completes it, pass after pass,
// then sets solution_length from the root.
void finish_solution(Node* root);
// Re-searches the variations along the solution for mates at least two plies
// shorter and puts them in place of the longer proofs.
void remove_variation_shorter_mates(Node* root);

// A proved node on a line of the full current length.
bool main_line_child(const Node* k);

// The walks of the two steps.
// Keeps the shortest attacks and the longest defences below the node.
void prune_to_solution(Node* x);
// Searches the final nodes of full-length lines down to their mates.
void complete_terminal_lines(Node* x);
// Searches every defence along the solution that is not proved yet.
void complete_defences(Node* x);
// Re-searches the choices along the solution for shorter mates.
void variation_walk(Node* x);
// Searches the node again at the variation depth; true when a shorter mate
// was found and has replaced the node's subtree.
bool research_shorter(Node* k);
