/*
 * Pins the eight-byte Move and two sentinel fields of NO_MOVE.
 */
#include <gtest/gtest.h>

#include "records.h"

TEST(Records, MoveIsEightBytes) {
  EXPECT_EQ(sizeof(Move), 8u);
  EXPECT_EQ(NO_MOVE.piece, 255);
  EXPECT_EQ(NO_MOVE.via, NO_SQUARE);
}
