// Reclaiming the node pool during a best-play run: when the pool is empty and
// the memory limit allows no further block, a sweep frees the children of
// every disproved node that the search no longer walks, and the search goes
// on with the nodes it freed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Node;

// Sweeps made and nodes they freed in this run.
extern int32_t sweep_count;
extern int64_t swept_nodes;

// Lets the node pool sweep from now on.
void arm_reclaim();
// Runs the step with sweeps held off (a step that walks the tables while it
// takes nodes from the pool).
void without_reclaim(void (*step)());
// The node at the top of a search that is not in the tree below the root
// (a copy searched in another's place) is swept as well while it is searched.
void enter_search_root(Node* n);
void leave_search_root();

// One sweep; true when it freed enough to go on, else the reason in note.
bool sweep_node_pool(char* note, size_t size);
