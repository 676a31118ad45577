// The node pool (blocks that only grow, a LIFO free list), the child-list
// operations of the search tree and the turning of the generators' move
// lists into child nodes.
#include "huge_pages.h"
#include "movegen.h"
#include "node.h"
#include "run_state.h"

Node* node_free_list = nullptr;
Node* fresh_nodes = nullptr;
Node* fresh_nodes_end = nullptr;
Node* retained_list = nullptr;
Node* rescued_list = nullptr;
bool (*node_pool_sweep)(char* note, size_t size) = nullptr;

namespace {

// The first block is mapped at start-up (map_first_node_block) and filled
// by the search itself: its first huge page's worth of nodes lies on small
// pages, and only once the search has taken NODES_BEFORE_HELPERS of them
// do the helper threads fault in the rest of the block and gather the first
// huge page into a huge page (the nodes near the root are read all the time,
// and small pages cost them TLB misses); the second block goes to them when
// half the first is used. From the second block
// on, the next block is mapped one block ahead and faulted in by the
// helpers before the search reaches it. A search that stays small thus
// touches a few small pages and starts no helper.
constexpr int NODES_ON_SMALL_PAGES = int(HUGE_PAGE_BYTES / sizeof(Node));
constexpr int NODES_BEFORE_HELPERS = NODES_ON_SMALL_PAGES / 2;
constexpr int NODES_BEFORE_SECOND_BLOCK = NODE_BLOCK / 2;

Node* block_ahead = nullptr;
// The fresh node at which the first block asks for more (see note_growth).
Node* node_watch = nullptr;

Node* map_node_block(size_t small_bytes) {
  return static_cast<Node*>(map_aligned_area(NODE_BLOCK * sizeof(Node), small_bytes));
}

void map_block_ahead() {
  block_ahead = map_node_block(0);
  if (block_ahead) prefault_in_background(block_ahead, NODE_BLOCK * sizeof(Node));
}

// With a sweep to fall back on, the nodes leave the positions room for
// RESERVED_POSITION_BLOCKS blocks, since only nodes can be reclaimed.
constexpr int RESERVED_POSITION_BLOCKS = 4;

bool node_block_fits(int blocks) {
  int positions = position_blocks;
  if (node_pool_sweep && positions < RESERVED_POSITION_BLOCKS) positions = RESERVED_POSITION_BLOCKS;
  return pool_bytes(blocks, positions) <= usable_memory;
}

// Maps the block after the newest one ahead when the budget holds both.
void prepare_block_ahead() {
  if (block_ahead || !node_block_fits(node_blocks + 1)) return;
  map_block_ahead();
}

// The first block has grown to the watch: first the rest of the block and
// its first huge page go to the helpers, then the second block is mapped
// ahead.
void note_growth() {
  Node* const block = fresh_nodes_end - NODE_BLOCK;
  if (node_watch == block + NODES_BEFORE_HELPERS) {
    prefault_in_background(block + NODES_ON_SMALL_PAGES,
                           (NODE_BLOCK - NODES_ON_SMALL_PAGES) * sizeof(Node));
    gather_in_background(block);
    node_watch = block + NODES_BEFORE_SECOND_BLOCK;
  } else {
    node_watch = nullptr;
    prepare_block_ahead();
  }
}

// A new block, or when none may be had, a sweep that refills the free list.
void take_node_block() {
  const uint64_t required = pool_bytes(node_blocks + 1, position_blocks);
  Node* block = nullptr;
  if (node_block_fits(node_blocks + 1)) {
    block = block_ahead ? block_ahead : map_node_block(node_blocks ? 0 : HUGE_PAGE_BYTES);
    block_ahead = nullptr;
  }
  if (!block && node_pool_sweep) {
    char note[160];
    if (node_pool_sweep(note, sizeof note)) return;
    budget_exceeded("ノード構造体領域", required, note);
  }
  if (!block) budget_exceeded("ノード構造体領域", required);
  fresh_nodes = block;
  fresh_nodes_end = block + NODE_BLOCK;
  node_watch = node_blocks ? nullptr : block + NODES_BEFORE_HELPERS;
  node_blocks++;
  if (node_blocks > 1) prepare_block_ahead();
}

}  // namespace

void map_first_node_block() {
  if (block_ahead || node_blocks) return;
  block_ahead = map_node_block(HUGE_PAGE_BYTES);
}

int64_t node_free_count = 0;

namespace {

// Nodes given back come first, then the fresh nodes of the newest block in
// address order, so that a block's pages are touched only as it fills.
Node* take_node() {
  Node* n = node_free_list;
  if (!n && fresh_nodes == fresh_nodes_end) {
    take_node_block();
    n = node_free_list;
  }
  if (n) {
    node_free_list = n->first_child;
    node_free_count--;
    // The next node starts loading now, so that the next call finds its link.
    if (node_free_list) __builtin_prefetch(node_free_list, 1);
  } else {
    if (fresh_nodes == node_watch) note_growth();
    n = fresh_nodes++;
  }
  n->first_child = nullptr;
  n->next_sibling = nullptr;
  n->attacker_key = 0;
  n->defender_key = 0;
  n->pn = 1;
  n->dn = 1;
  n->ply = 0;
  n->distance = DISTANCE_UNKNOWN;
  n->flags = 0;
  return n;
}

}  // namespace

Node* alloc_node() {
  Node* n = take_node();
  n->chain = alloc_position();
  return n;
}

namespace {

// Proved (0, INFINITE_PN) or disproved (INFINITE_PN, 0).
inline bool resolved(const Node* n) {
  return (n->pn == 0 && n->dn == INFINITE_PN) || (n->pn == INFINITE_PN && n->dn == 0);
}

}  // namespace

void release_node(Node* n, int mode) {
  if (n->flags & NF_FREE) return;
  if (n->flags & NF_KEEP_MASK) {
    if (mode == RELEASE_KEEP_RESOLVED && resolved(n)) {
      n->first_child = retained_list;
      retained_list = n;
      return;
    }
    leave_position_table(n);
  }
  n->first_child = node_free_list;
  node_free_list = n;
  node_free_count++;
  n->flags = NF_FREE;
}

void release_subtree(Node* n, int mode) {
  while (n && !(n->flags & NF_FREE)) {
    if (n->first_child) release_subtree(n->first_child, mode);
    n->first_child = nullptr;
    Node* next = n->next_sibling;
    n->next_sibling = nullptr;
    release_node(n, mode);
    n = next;
  }
}

namespace {

ChildList child_list;

// The entries the pool can turn into nodes before it has to grow.
void set_room(ChildList* list) {
  const int64_t spare = node_free_count + (fresh_nodes_end - fresh_nodes);
  list->room = spare < CHILD_LIST_CAPACITY ? (int)spare : CHILD_LIST_CAPACITY;
}

void link_entries(ChildList* list) {
  Node* const owner = list->owner;
  for (int i = 0; i < list->count; i++) {
    const ChildEntry& e = list->entry[i];
    Node* child = take_node();
    child->chain = e.position;
    child->move = e.position->last_move;
    child->ply = e.position->ply;
    if (e.quiet_last) child->flags = NF_QUIET_LAST;
    add_child(owner, child);
  }
  list->count = 0;
  set_room(list);
}

void take_and_give_back(ChildList* list) {
  release_node(take_node(), RELEASE_DISCARD);
  set_room(list);
}

ChildList* open_child_list(Node* owner) {
  child_list.owner = owner;
  child_list.count = 0;
  set_room(&child_list);
  return &child_list;
}

}  // namespace

void (*const drain_child_list)(ChildList* list) = link_entries;
void (*const grow_node_pool)(ChildList* list) = take_and_give_back;

void generate_attacker_moves(Node* node, Position* p) {
  ChildList* list = open_child_list(node);
  list_attacker_moves(list, p);
  link_entries(list);
}

void generate_defender_moves(Node* node, Position* p) {
  ChildList* list = open_child_list(node);
  list_defender_moves(list, p);
  link_entries(list);
}

void add_child(Node* parent, Node* child) {
  child->next_sibling = parent->first_child;
  parent->first_child = child;
}

void unlink_child(Node* child, Node* parent) {
  for (Node** link = &parent->first_child; *link; link = &(*link)->next_sibling)
    if (*link == child) {
      *link = child->next_sibling;
      break;
    }
  child->first_child = nullptr;
  child->next_sibling = nullptr;
}

namespace {

inline int order_of(const Node* n) { return n->move.order_class & 0x0f; }

}  // namespace

// Insertion into the sorted part behind every child of the same or a lower
// class keeps the sort stable.
void sort_children(Node* parent) {
  Node* sorted = nullptr;
  Node* tail = nullptr;
  Node* n = parent->first_child;
  while (n) {
    Node* next = n->next_sibling;
    const int order = order_of(n);
    if (!tail || order_of(tail) <= order) {
      n->next_sibling = nullptr;
      if (tail) tail->next_sibling = n; else sorted = n;
      tail = n;
    } else {
      Node** link = &sorted;
      while (order_of(*link) <= order) link = &(*link)->next_sibling;
      n->next_sibling = *link;
      *link = n;
    }
    n = next;
  }
  parent->first_child = sorted;
}
