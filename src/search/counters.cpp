/*
 * Defines the counters that the search code shares, all starting at zero.
 */
#include "counters.h"

int32_t generated_count = 0;
int32_t generated_millions = 0;
int32_t max_ply_reached = 0;
uint32_t expansion_count = 0;
int32_t solution_count = 0;
uint64_t escape_entries[2] = {0, 0};
uint64_t escape_buckets[2] = {0, 0};
