// The best-play driver: the main search at the problem's length and the
// announcement of the mate it proves.
#include <cstdio>

#include "board.h"
#include "counters.h"
#include "progress.h"
#include "reader.h"
#include "run_state.h"
#include "search.h"

uint8_t shorter_found = 0;
uint16_t shorter_length = 0;
uint16_t solution_length = 0;
int32_t cook_count = 0;
uint8_t restart_armed = 0;
uint16_t last_restart_length = 0;
Node* root = nullptr;

bool attacker_to_move(int ply) { return attacker_moves_at_ply(ply + 1); }

void replay_move(Node* x) {
  int k = x->ply;
  if (k == 0) return;
  path_nodes[k] = x;
  if (attacker_moves_at_ply(k)) {
    make_attacker_move(path_positions[k - 1], &x->move, path_positions[k]);
    update_keys_after_attacker_move(path_positions[k - 1], path_positions[k]);
  } else {
    make_defender_move(path_positions[k - 1], &x->move, path_positions[k]);
    update_keys_after_defender_move(path_positions[k - 1], path_positions[k]);
  }
}

void expand(Node* n) {
  pn_threshold[n->ply] = INFINITE_PN;
  dn_threshold[n->ply] = INFINITE_PN;
  path_nodes[n->ply] = n;
  if (attacker_to_move(n->ply))
    expand_attacker_node(n);
  else
    expand_defender_node(n);
}

// Messages of the driver: erased line, the statistics line before them on
// the console only.
static void driver_message(const char* text, int to_file) {
  report_message(text, 1, 2, to_file);
}

void announce_mate(Node* r) {
  int m = r->distance + r->ply;
  char text[80];
  if (m == mate_length) {
    snprintf(text, sizeof text, "%d手詰を検出しました...\n\n", m);
    driver_message(text, 0);
  } else {
    mate_length = (uint16_t)m;
    shorter_length = (uint16_t)m;
    snprintf(text, sizeof text, "%d手の早詰を検出しました...\n\n", m);
    driver_message(text, 1);
  }
}

// The main search from the restart point: 1 when the root is proved.
static int main_search(Node* r) {
  restart_armed = 1;
  run_mode = RM_SEARCH;
  expand(r);
  run_mode = RM_IDLE;
  return node_proved(r);
}

void solve_best_play(Node* r) {
  root = r;
  fill_reach_sets();
  r->chain = nullptr;
  path_nodes[r->ply] = r;
  pn_threshold[r->ply] = INFINITE_PN;
  dn_threshold[r->ply] = INFINITE_PN;
  generated_count = 1;
  if (!main_search(r)) return;
  announce_mate(r);
}
