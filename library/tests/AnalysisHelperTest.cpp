/*
 * Checks when the helper puts track ids on the analysis queue: it needs a map, both properties and
 * AutoAnalysis set to On. The cases run in order on one map, so the queue property stays empty
 * until the last call fills it.
 */
#include "library/analysis/AnalysisHelper.h"

#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/StateValue.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

TEST(AnalysisHelper, AddsTracksOnlyWithAutoAnalysisOn)
{
    registerMappingTranslators();
    auto map = statetreetest::makeMap();
    const QByteArray addPath = "/Client/Librarian/Analyzer/AddTrackToAnalysisQueue";
    const QVector<int64_t> ids{7, 9};
    // Looks the property up on each call, so it may run only after the AddTrackToAnalysisQueue
    // property has been created below.
    auto added = [&] { return Int64ArrayTranslator::elementsOf(map->findProperty(addPath)->currentValue()); };

    // Without a map, or before the properties exist, nothing happens (and nothing crashes).
    AnalysisHelper(nullptr).addTracks(ids);
    AnalysisHelper early(map.get());
    auto autoAnalysis = map->createProperty(QByteArray("/Client/Preferences/AutoAnalysis"),
                                            StateValue::makeTwoStateValue("Off", "On", false), true);
    map->createProperty(addPath, StateValue::makeEmpty(StateTag::Int64Array), true);
    early.addTracks(ids);
    EXPECT_TRUE(added().isEmpty());

    AnalysisHelper helper(map.get());
    helper.addTracks(ids); // AutoAnalysis off
    EXPECT_TRUE(added().isEmpty());

    autoAnalysis->setState(StateValue::makeTwoStateValueOn("Off", "On"));
    // With the switch on, an empty list still leaves the queue empty.
    helper.addTracks({});
    EXPECT_TRUE(added().isEmpty());
    helper.addTracks(ids);
    EXPECT_EQ(added(), ids);
}
