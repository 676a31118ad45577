// Move generation for both sides: the per-piece handlers of slots 9-16, the
// drivers that append every accepted move to a child list, and the Lion-type
// two-step walks.
#pragma once

#include "board.h"
#include "positions.h"
#include "records.h"

// One accepted move: the child's position, taken from the pool, whose
// last_move and ply the child node keeps.
struct ChildEntry {
  Position* position;
  uint64_t quiet_last;  // a last move that gives no check
};

constexpr int CHILD_LIST_CAPACITY = 256;

struct Node;  // the tree's, opaque here

// The moves of one generation pass on their way to becoming child nodes of
// owner. The tree sets room to the entries it can turn into nodes without
// its node pool growing (at most the capacity); when the list holds that
// many, the tree turns them into nodes (drain_child_list) and sets room
// afresh, so that the pool grows, or runs out, at the move that needs a node
// the pool does not have, as when every candidate took one.
struct ChildList {
  Node* owner;
  int count;
  int room;
  ChildEntry entry[CHILD_LIST_CAPACITY];
};

// Provided by the tree: turns the entries into children of the owner and
// empties the list; and takes a node and gives it back, the pool growing
// when it has none. Both set room afresh.
extern void (*const drain_child_list)(ChildList* list);
extern void (*const grow_node_pool)(ChildList* list);

// The node pool has a node for one more child, once the entries so far are
// nodes.
inline bool child_node_free(ChildList* list) {
  if (list->count == list->room) drain_child_list(list);
  return list->count < list->room;
}
// A candidate, made or refused, takes a node: the pool grows when it has
// none.
inline void reserve_child_node(ChildList* list) {
  if (!child_node_free(list)) grow_node_pool(list);
}
// Both pools have a free member for one more child.
inline bool child_pools_have_free(ChildList* list) {
  return child_node_free(list) && position_pool_has_free();
}
// A candidate refused before it is made: the pools still grow (or run out)
// at this point, as they would for a child made and given back.
inline void refuse_child(ChildList* list) {
  reserve_child_node(list);
  if (!position_pool_has_free()) free_position(alloc_position());
}

// Wires the sixteen handler slots of every defined piece code.
void assign_handlers();

// Appends every accepted attacker (defender) move of p to list, in order of
// generation.
void list_attacker_moves(ChildList* list, Position* p);
void list_defender_moves(ChildList* list, Position* p);

// Tries one destination, non-promoting and promoting as the rules allow; m is
// used as scratch (flags, captured and captured_via change).
void try_attacker_move(ChildList* list, Position* p, Move* m);
void try_defender_move(ChildList* list, Position* p, Move* m);

// The squares the attacker piece on from reaches where the check pre-filter
// passes its plain (or promoting) move; a filtered generation pass walks no
// other destination of its step and slide moves.
SquareSet attacker_filter_targets(const Position* p, int from, int promoting);

// Slots 9-12: plain step and slide generators.
void attacker_step_moves(ChildList* list, Position* p, const Move* tmpl);
void attacker_slide_moves(ChildList* list, Position* p, const Move* tmpl);
void defender_step_moves(ChildList* list, Position* p, const Move* tmpl);
void defender_slide_moves(ChildList* list, Position* p, const Move* tmpl);

// Slots 13-16: 1 as soon as the piece has one legal move.
int attacker_step_any(Position* p, const Move* tmpl);
int attacker_slide_any(Position* p, const Move* tmpl);
int defender_step_any(Position* p, const Move* tmpl);
int defender_slide_any(Position* p, const Move* tmpl);

// Step slots of the Lion-type kinds (Lions, Horned Falcon, Soaring Eagle).
void lion_attacker_step_moves(ChildList* list, Position* p, const Move* tmpl);
void lion_defender_step_moves(ChildList* list, Position* p, const Move* tmpl);
int lion_attacker_step_any(Position* p, const Move* tmpl);
int lion_defender_step_any(Position* p, const Move* tmpl);

// Handlers of kinds without steps or without slides.
void noop_moves(ChildList* list, Position* p, const Move* tmpl);
int noop_any(Position* p, const Move* tmpl);
