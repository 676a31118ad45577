// Sweeps of the node pool. What a sweep frees: the subtree below a
// disproved node, below a proved attacker node the subtrees of its children
// that are not its shortest proofs, and when these are not enough, the
// subtrees of unresolved nodes away from the path. The nodes at the top of
// what is freed keep their numbers and their table entries. Nothing later
// reads below the settled ones: the completion, the solution builder and
// the cook search walk the shortest proofs only and search any other child
// anew from its numbers, as the search does with an unresolved one. What a
// sweep keeps: the nodes on the path being searched and every node above
// them (a frame of the search may hold any of them), the lines marked for
// the report, and every subtree that holds one of these.
#include "reclaim.h"

#include <cstdio>

#include "callouts.h"
#include "counters.h"
#include "messages.h"
#include "movegen.h"
#include "node.h"
#include "numbers.h"
#include "search.h"
#include "workareas.h"

int32_t sweep_count = 0;
int64_t swept_nodes = 0;

namespace {

// A sweep that frees less than this share of the pool would be followed by
// another one almost at once.
constexpr int64_t RECLAIM_SHARE = 32;
constexpr int SEARCH_ROOTS_MAX = 8;
// Unresolved subtrees are freed farthest from the path first: reach
// FIRST_REACH plies off it, then one ply nearer, down to LAST_REACH (the
// children of the path's children keep theirs), until WANTED_SHARE of the
// pool is free.
constexpr int FIRST_REACH = 10;
constexpr int LAST_REACH = 2;
constexpr int64_t WANTED_SHARE = 8;
constexpr int FAR_OFF_PATH = 1 << 20;
constexpr uint16_t KEPT_FLAGS = NF_SWEEP_GUARD | NF_PRINTED_LINE | NF_EARLIER_LINE;

int sweeps_held = 0;
Node* search_roots[SEARCH_ROOTS_MAX];
int search_root_depth = 0;

void set_path_guards(bool set) {
  const size_t entries = per_ply_entries(ply_capacity);
  for (size_t i = 0; i < entries; i++) {
    Node* n = path_nodes[i];
    if (!n || (n->flags & NF_FREE)) continue;
    if (set) n->flags |= NF_SWEEP_GUARD;
    else n->flags &= (uint16_t)~NF_SWEEP_GUARD;
  }
}

void free_children(Node* n) {
  release_subtree(n->first_child, RELEASE_DISCARD);
  n->first_child = nullptr;
}

// Below a proved attacker node only the proofs of the shortest distance
// count: every other child keeps its numbers and loses its subtree. Once a
// solution has been printed its table holds the nodes of every line
// collected, which a shorter proof found later may leave off the shortest
// ones, so from then on proofs keep their subtrees.
void free_off_proof(Node* n) {
  uint16_t shortest = DISTANCE_UNKNOWN;
  for (Node* k = n->first_child; k; k = k->next_sibling)
    if (node_proved(k) && k->distance < shortest) shortest = k->distance;
  for (Node* k = n->first_child; k; k = k->next_sibling)
    if (k->first_child && !(node_proved(k) && k->distance == shortest)) free_children(k);
}

// Frees what the search no longer reads in n's subtree, n lying off plies
// below the nearest node of the path (0 on the path); true when n or a node
// below it must be kept. With a reach, an unresolved node at least that far
// off the path loses its subtree too: the search expands it anew from its
// numbers if it comes back to it.
bool sweep_below(Node* n, int off, int reach) {
  bool kept = (n->flags & KEPT_FLAGS) != 0;
  if (n->flags & NF_SWEEP_GUARD) off = 0;
  for (Node* k = n->first_child; k; k = k->next_sibling) kept |= sweep_below(k, off + 1, reach);
  if (kept || !n->first_child) return kept;
  if (node_disproved(n)) {
    free_children(n);
  } else if (node_proved(n)) {
    if (attacker_to_move(n->ply) && solution_count == 0) free_off_proof(n);
  } else if (reach && off >= reach) {
    free_children(n);
  }
  return false;
}

// Sweeps the tree below the root and every search root; reach as above, 0
// for settled subtrees only.
void sweep_roots(int reach) {
  for (Node* r = root_node; r; r = r->next_sibling) sweep_below(r, FAR_OFF_PATH, reach);
  const int depth = search_root_depth < SEARCH_ROOTS_MAX ? search_root_depth : SEARCH_ROOTS_MAX;
  for (int i = 0; i < depth; i++)
    if (!(search_roots[i]->flags & NF_FREE)) sweep_below(search_roots[i], FAR_OFF_PATH, reach);
}

int64_t needed_nodes() {
  const int64_t share = (int64_t)node_blocks * NODE_BLOCK / RECLAIM_SHARE;
  return share > CHILD_LIST_CAPACITY ? share : CHILD_LIST_CAPACITY;
}

// What the sweeps of unresolved subtrees aim at: enough to last a while.
int64_t wanted_nodes() { return (int64_t)node_blocks * NODE_BLOCK / WANTED_SHARE; }

}  // namespace

void arm_reclaim() { node_pool_sweep = sweep_node_pool; }

void without_reclaim(void (*step)()) {
  sweeps_held++;
  step();
  sweeps_held--;
}

void enter_search_root(Node* n) {
  if (search_root_depth < SEARCH_ROOTS_MAX) search_roots[search_root_depth] = n;
  search_root_depth++;
}

void leave_search_root() { search_root_depth--; }

bool sweep_node_pool(char* note, size_t size) {
  const int64_t before = node_free_count;
  if (sweeps_held == 0 && root_node) {
    set_path_guards(true);
    // A pass over a large tree takes a good part of a second: the time
    // limit, Ctrl+C and the keys are heard between the passes.
    search_callouts.checkpoint();
    sweep_roots(0);
    for (int reach = FIRST_REACH; reach >= LAST_REACH && node_free_count - before < wanted_nodes(); reach--) {
      search_callouts.checkpoint();
      sweep_roots(reach);
    }
    set_path_guards(false);
    sweep_count++;
    swept_nodes += node_free_count - before;
  }
  const int64_t freed = node_free_count - before;
  const int64_t needed = needed_nodes();
  if (freed >= needed) return true;
  char have[32], want[32];
  format_count(0, (long)freed, have);
  format_count(0, (long)needed, want);
  snprintf(note, size, msg(MSG_RECLAIM_TOO_LITTLE), have, want);
  return false;
}
