// Search counters shared by the search, the progress display and the stop
// routine.
#pragma once

#include <cstdint>

extern int32_t generated_count;     // below 1,000,000 after each statistics line
extern int32_t generated_millions;
extern int32_t max_ply_reached;
extern uint32_t expansion_count;
extern int32_t solution_count;
// Entry and bucket counts of the attacker [0] and defender [1] escape tables.
extern uint64_t escape_entries[2];
extern uint64_t escape_buckets[2];
