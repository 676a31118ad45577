// The helpmate-family walk: every line of exactly mate_length plies that
// ends in mate (協力詰) or in a stalemate of the defender (協力ステイルメイト),
// found depth first and printed the moment it is found.
#pragma once

struct Node;

// King steps between two squares.
int king_distance(int a, int b);

// The whole run on the root made by the problem set-up; its chain holds the
// problem position, path_positions[0].
void solve_help(Node* root);
// One node of the walk, its position in chain and on path_positions; 1 when
// the node's own position was printed as a solution.
int help_attacker_node(Node* n);
int help_defender_node(Node* n);
