#include <sampler/X7TesselInstance.h>

#include <dsp/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(X7TesselInstance, WritesItsTempoOnlyBeyondRounding)
{
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance);
    instance->setInstanceTempo(120.0);
    instance->connector()->syncInfo()->tempo = 120.0001;
    instance->connector()->syncInfo()->setCurrentBeat(3.5);
    vey::refptr<vey::SyncInfo> group(new vey::SyncInfo);
    instance->writeSyncInfo(group);
    EXPECT_EQ(instance->connector()->syncInfo()->tempo, 120.0001); // within 1e-5: left alone
    EXPECT_EQ(group->tempo, 120.0001);
    EXPECT_EQ(group->currentBeat, 3.5);
    instance->setInstanceTempo(121.0);
    instance->writeSyncInfo(group);
    EXPECT_EQ(instance->connector()->syncInfo()->tempo, 121.0);
    EXPECT_EQ(group->tempo, 121.0);
    instance->setInstanceTempo(0.0); // a zero compares exactly
    instance->writeSyncInfo(group);
    EXPECT_EQ(group->tempo, 0.0);
}

TEST(X7TesselInstance, ReadsThePendingBeatOnce)
{
    wzStreamInfo stream;
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance(&stream));
    vey::refptr<vey::SyncInfo> group(new vey::SyncInfo);
    group->tempo = 128.0;
    group->setCurrentBeat(8.0);
    instance->setPendingBeat(2.0);
    instance->readSyncInfo(group, true, 0.0);
    EXPECT_EQ(group->currentBeat, 2.0);
    EXPECT_EQ(instance->connector()->syncInfo()->currentBeat, 2.0);
    EXPECT_EQ(instance->instanceTempo(), 120.0); // beat only: the tempo is not taken
    EXPECT_EQ(stream.tempo(), 128.0);            // the stream follows the group

    group->setCurrentBeat(9.0);
    instance->readSyncInfo(group, false, 0.0);
    EXPECT_EQ(group->currentBeat, 9.0); // the pending beat was applied once
    EXPECT_EQ(instance->connector()->syncInfo()->currentBeat, 9.0);
    EXPECT_EQ(instance->instanceTempo(), 128.0);
    EXPECT_EQ(stream.beatPosition(), 9.0);
}

TEST(X7TesselInstance, RefusesWhatItDoesNotSupport)
{
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance);
    veyPlugin::IDSPInterface* unit = static_cast<wzDSP*>(instance.get());
    try {
        unit->setChildParameterValue(nullptr, 0, 0.0f);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
    EXPECT_THROW(unit->childOperation(nullptr, 1), std::runtime_error);
}
