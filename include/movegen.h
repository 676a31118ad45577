// Move generation for both sides: the per-piece handlers of slots 9-16, the
// drivers that turn every accepted move into a child node, and the Lion-type
// two-step walks.
#pragma once

#include "board.h"
#include "records.h"

// Wires the sixteen handler slots of every defined piece code.
void assign_handlers();

// Appends every accepted attacker (defender) child of p to node's child list;
// the list ends up in reverse order of generation.
void generate_attacker_moves(Node* node, Position* p);
void generate_defender_moves(Node* node, Position* p);

// Tries one destination, non-promoting and promoting as the rules allow; m is
// used as scratch (flags, captured and captured_via change).
void try_attacker_move(Node* node, Position* p, Move* m);
void try_defender_move(Node* node, Position* p, Move* m);

// The squares the attacker piece on from reaches where the check pre-filter
// passes its plain (or promoting) move; a filtered generation pass walks no
// other destination of its step and slide moves.
SquareSet attacker_filter_targets(const Position* p, int from, int promoting);

// Slots 9-12: plain step and slide generators.
void attacker_step_moves(Node* node, Position* p, const Move* tmpl);
void attacker_slide_moves(Node* node, Position* p, const Move* tmpl);
void defender_step_moves(Node* node, Position* p, const Move* tmpl);
void defender_slide_moves(Node* node, Position* p, const Move* tmpl);

// Slots 13-16: 1 as soon as the piece has one legal move.
int attacker_step_any(Position* p, const Move* tmpl);
int attacker_slide_any(Position* p, const Move* tmpl);
int defender_step_any(Position* p, const Move* tmpl);
int defender_slide_any(Position* p, const Move* tmpl);

// Step slots of the Lion-type kinds (Lions, Horned Falcon, Soaring Eagle).
void lion_attacker_step_moves(Node* node, Position* p, const Move* tmpl);
void lion_defender_step_moves(Node* node, Position* p, const Move* tmpl);
int lion_attacker_step_any(Position* p, const Move* tmpl);
int lion_defender_step_any(Position* p, const Move* tmpl);

// Handlers of kinds without steps or without slides.
void noop_moves(Node* node, Position* p, const Move* tmpl);
int noop_any(Position* p, const Move* tmpl);
