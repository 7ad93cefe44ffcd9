/*
 * Checks that texts holding a whole decimal qint64 are kept in order and others dropped.
 */
#include "library/controllers/TrackIdVector.h"

#include <gtest/gtest.h>

TEST(TrackIdVector, NumbersKeptInOrderOthersSkipped)
{
    EXPECT_EQ(toTrackIdVector({"12", "x", "7"}), (QVector<qint64>{12, 7}));
    EXPECT_EQ(toTrackIdVector({"-3", "", "9223372036854775807", "1.5", "0x10"}),
              (QVector<qint64>{-3, 9223372036854775807LL}));
}
