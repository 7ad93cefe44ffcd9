#pragma once

#include "dsp/units/X7Randomizer.h"

#include <gtest/gtest.h>

#include <initializer_list>

// A new randomiser offers its groups in order, numbered from 0 and all switched on.
inline void expectGroupsEnabledInOrder(const AbstractRandomizerModel& randomizer,
                                       std::initializer_list<const char*> names)
{
    const std::vector<RandomizerGroup> groups = randomizer.groups();
    ASSERT_EQ(groups.size(), names.size());
    int g = 0;
    for (const char* name : names) {
        EXPECT_EQ(groups[size_t(g)].name, QString(name));
        EXPECT_EQ(groups[size_t(g)].id, g);
        EXPECT_EQ(groups[size_t(g)].enabled, 1);
        ++g;
    }
}
