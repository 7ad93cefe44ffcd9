/*
 * Drives a sampler instance from outside and checks what it leaves in the objects around it: sync
 * info, stream info, audio buffers, receivers and files on disk. Tempo and beat go both ways
 * between the instance's own connector and a sync group. Sound runs from a generated WAV through
 * the loaded patch's pads and buses into three stereo pairs. Storage variables are resolved
 * against folders named in a state map. The tests share no objects, so they can run in whatever
 * order. Within a test, the objects an instance points to must outlive it or be detached first.
 */
#include <engine/sampler/X7TesselInstance.h>

#include "core/tests/StateTreeTestSupport.h"

#include <dsp/content/X7ContentCache.h>
#include <engine/nodes/SideChainDsp.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <engine/sampler/DJSamplerControl.h>
#include <dsp/units/dj/DJSampler.h>
#include <dsp/units/dj/DJStretcher.h>

#include "core/statetree/StateValue.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(X7TesselInstance, WritesItsTempoOnlyBeyondRounding)
{
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance);
    instance->setInstanceTempo(120.0);
    // The gap is 0.0001 on a tempo of 120, about 8.3e-7 of it, so the 1e-5 below holds as a
    // relative tolerance. As an absolute one it would be exceeded and the connector would be set
    // back to 120.0.
    instance->connector()->syncInfo()->tempo = 120.0001;
    instance->connector()->syncInfo()->setCurrentBeat(3.5);
    vey::refptr<vey::SyncInfo> group(new vey::SyncInfo);
    // The group receives the connector's values, not the instance tempo: 120.0001 and beat 3.5
    // arrive, although the instance was told 120.0. The tempo step therefore has to settle the
    // connector before the copy.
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
    // Declared before the instance, so it is destroyed after it. The instance keeps using this
    // stream in later calls, as the checks on its tempo and beat show.
    wzStreamInfo stream;
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance(&stream));
    vey::refptr<vey::SyncInfo> group(new vey::SyncInfo);
    group->tempo = 128.0;
    group->setCurrentBeat(8.0);
    // The pending beat wins over the group's 8.0 and is written back into the group, so
    // readSyncInfo changes the very object it reads from.
    instance->setPendingBeat(2.0);
    instance->readSyncInfo(group, true, 0.0);
    EXPECT_EQ(group->currentBeat, 2.0);
    EXPECT_EQ(instance->connector()->syncInfo()->currentBeat, 2.0);
    EXPECT_EQ(instance->instanceTempo(), 120.0); // beat only: the tempo is not taken
    EXPECT_EQ(stream.tempo(), 128.0);            // the stream follows the group

    // 9.0 differs from both the pending 2.0 and the earlier 8.0, so a second use of the pending
    // beat or a stale value would show up. This call passes false, and now the instance takes the
    // group's 128.0 as its tempo too.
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
        // Reached when the call returns normally. FAIL also leaves the test function, so the
        // second call is not tried after that.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
    EXPECT_THROW(unit->childOperation(nullptr, 1), std::runtime_error);
}

namespace {

// A stereo 16-bit WAV of a constant level.
QString writeLevelWav(const QString& path, int frames, int16_t level)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QDataStream s(&f);
    // RIFF numbers are little-endian, whereas QDataStream writes big-endian by default.
    s.setByteOrder(QDataStream::LittleEndian);
    // The tags go straight to the file because streaming a C string through QDataStream would put
    // a length in front of it. The stream has no buffer of its own, so the two ways of writing
    // keep their order.
    f.write("RIFF");
    // The size field counts what follows it: 4 bytes of WAVE, 24 of the format chunk, 8 of the
    // data header, then 4 bytes per stereo frame. For 44100 frames that is 36 + 176400 = 176436.
    s << quint32(36 + frames * 4);
    f.write("WAVEfmt ");
    // Format 1 is PCM. The byte rate follows from the frame size: 44100 frames of 4 bytes are
    // 176400 bytes a second.
    s << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(176400) << quint16(4)
      << quint16(16);
    f.write("data");
    s << quint32(frames * 4);
    for (int i = 0; i < 2 * frames; ++i)
        s << qint16(level);
    // The file is closed and flushed as the locals go out of scope, so the caller can hand the
    // path on at once.
    return path;
}

} // namespace

TEST(X7TesselInstance, TheSamplerPatchsSixChannelsGoOutTheChainThePostFaderPointAndTheCue)
{
    QTemporaryDir dir;
    const QByteArray wav = writeLevelWav(dir.filePath("level.wav"), 44100, 16384).toUtf8();
    wzStreamInfo chain;
    chain.setSampleRate(44100.0f);
    chain.setBlockSize(256);
    vey::refptr<X7TesselInstance> instance(new X7TesselInstance);
    X7Patch* patch = instance->loadPatch(DJSamplerControl::PatchText, DJSamplerControl::PatchSize);
    ASSERT_TRUE(patch);
    instance->setPatchAt(0, patch);
    instance->setStreamInfo(&chain);
    // The cast gives null if the patch's first part holds some other unit, and the check after it
    // stops the test before the pointer is used.
    auto* unit = dynamic_cast<DJSampler*>(patch->part(0)->unit);
    ASSERT_TRUE(unit);
    auto postFader = vey::makeRefcounted<vey::SideChainDsp>();
    auto cue = vey::makeRefcounted<vey::SideChainDsp>(2);
    postFader->setStreamInfo(&chain);
    cue->setStreamInfo(&chain);

    // Pad 1 on bus 1 (FX on, cue on); pad 2 on bus 2 with its FX off.
    unit->setParameterValue(DJSampler::BusExclusive, 0.0f);
    unit->setParameterValue(DJSampler::BusCue, 1.0f);
    // Parameters of the buses follow one another, so + 1 addresses bus 2, just as Play + p and
    // LoadFresh + p address the pads below.
    unit->setParameterValue(DJSampler::BusFXOn + 1, 0.0f);
    for (int p : {0, 1}) {
        // The chunk is the path as text. The extra byte in the size takes in the terminating zero
        // that QByteArray keeps behind its data.
        ASSERT_TRUE(unit->setChunk(DJSampler::LoadFresh + uint32_t(p), wav.constData(), wav.size() + 1));
        unit->setParameterValue(DJSampler::Play + p, 1.0f);
    }
    // The WAV's level of 16384 out of 32768 is 0.5 at full scale, and the pad's default level then
    // scales it.
    const float pad = 0.5f * DJStretcher::levelGain(DJSampler::DefaultLevel);
    std::vector<float> left(256), right(256);
    float* out[2] = {left.data(), right.data()};
    int block = 0;

    // Without a post-fader point the dry pair joins the first one. The patch's own level
    // (its LevelTrim reads as the top of its range) scales all three pairs alike. The bus
    // filters at their middle pass the pads unchanged from their second block on.
    for (int i = 0; i < 2; ++i) {
        std::fill(left.begin(), left.end(), 0.0f);
        instance->process(2, nullptr, 2, out, 256, &block, nullptr);
    }
    // Both pads sum on the first pair here, pad 1 through the FX and pad 2 dry, hence the division
    // by two pads. Sample 128 is the middle of the block.
    const float patchGain = left[128] / (2 * pad);
    EXPECT_NEAR(patchGain, 4.0f, 0.01f);

    instance->setSideChainTarget(postFader.get());
    instance->setReceiver(cue.get(), 1);
    // The cue fades in; the receivers clear their inputs when they run.
    std::vector<float> sinkL(256), sinkR(256);
    float* sink[2] = {sinkL.data(), sinkR.data()};
    // The order inside the loop matters. The receivers clear their inputs first and the instance
    // fills them last, so the final block is still there to be checked afterwards. Forty blocks of
    // 256 samples are 10240, about 232 ms at 44.1 kHz, which leaves the cue time to reach its
    // level.
    for (int i = 0; i < 40; ++i) {
        postFader->process(2, sink, 2, sink, 256, &block, nullptr);
        cue->process(2, sink, 2, sink, 256, &block, nullptr);
        std::fill(left.begin(), left.end(), 0.0f);
        instance->process(2, nullptr, 2, out, 256, &block, nullptr);
    }
    // Pad 2 has moved to the post-fader point, so the first pair now carries one pad, half of what
    // was measured before.
    EXPECT_NEAR(left[128], patchGain * pad, 1e-3);
    EXPECT_NEAR(postFader->input(0).channel(0)[128], patchGain * pad, 1e-3);
    EXPECT_NEAR(cue->input(1).channel(1)[128], patchGain * 0.5f * pad, 1e-3);
    // The instance was attached to input 1 of the cue, so input 0 must hold exact silence, not
    // merely a small value.
    EXPECT_EQ(cue->input(0).channel(0)[128], 0.0f);
}

namespace {

// A patch unit that keeps the chunk ids it receives.
class TransportUnit : public wzDSP
{
public:
    TransportUnit() : wzDSP(nullptr, nullptr) {}
    bool setChunk(uint32_t id, const void*, int size) override
    {
        ids.push_back(id);
        sizes.push_back(size);
        return true;
    }
    // One entry per call in both lists, so the same index describes the same chunk.
    std::vector<uint32_t> ids;
    std::vector<int> sizes;
};

} // namespace

TEST(X7TesselInstance, TransportChunksReachTheReceiverAsPlayAndStop)
{
    X7TesselInstance instance;
    // The ids are four ASCII characters with the first in the highest byte: 0x70 0x6c 0x78 0x37
    // reads plx7.
    const uint32_t plx7 = 0x706c7837, stx7 = 0x73747837, play = 0x706c6179, stop = 0x73746f70;
    EXPECT_TRUE(instance.setChunk(plx7, nullptr, 0)) << "taken without a receiver";
    EXPECT_TRUE(instance.setChunk(stx7, nullptr, 0));
    TransportUnit unit;
    instance.setTransportReceiver(&unit);
    const char junk[4] = {1, 2, 3, 4};
    // The four junk bytes must not travel on: the receiver sees size 0. The two chunks sent before
    // it was attached are not replayed either, which is why its list has two entries and not four.
    EXPECT_TRUE(instance.setChunk(plx7, junk, 4));
    EXPECT_TRUE(instance.setChunk(stx7, nullptr, 0));
    EXPECT_EQ(unit.ids, (std::vector<uint32_t>{play, stop}));
    EXPECT_EQ(unit.sizes, (std::vector<int>{0, 0}));
    // The unit is declared after the instance and so is destroyed first. Detaching it keeps the
    // instance from holding a dangling pointer while it is torn down.
    instance.setTransportReceiver(nullptr);
}

TEST(X7TesselInstance, ThePathHandlerMapsTheStorageVariables)
{
    QTemporaryDir dir;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    const QString imported = dir.filePath("imported"), meta = dir.filePath("meta"),
                  rendered = dir.filePath("loops");
    for (const QString& folder : {imported, meta, rendered})
        ASSERT_TRUE(QDir().mkpath(folder));
    map->findProperty("/Client/Locations/ImportedAudioPath")->setState(StateValue::makeString(imported));
    map->findProperty("/Client/Locations/SampleMetaDataPath")->setState(StateValue::makeString(meta));
    map->findProperty("/Client/Locations/RenderedDrumLoopsPath")->setState(StateValue::makeString(rendered));
    {
        QFile f(imported + "/hit.wav");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    X7TesselPathHandler handler(map);
    // Takes ownership of the file it is given, so a check neither leaks it nor keeps it open. Null
    // means the handler refused the path.
    auto opens = [](X7File* file) {
        const bool ok = file != nullptr;
        delete file;
        return ok;
    };
    EXPECT_TRUE(opens(handler.openRead("$ImportedAudio/hit.wav")));
    EXPECT_FALSE(opens(handler.openRead("$importedaudio/hit.wav"))); // case matters
    // Metadata is written and read in its own folder; imported audio is never written.
    EXPECT_TRUE(opens(handler.openWrite("$SampleMetaData/key.bin")));
    EXPECT_TRUE(QFile::exists(meta + "/key.bin"));
    EXPECT_TRUE(opens(handler.openRead("$SampleMetaData/key.bin")));
    EXPECT_FALSE(opens(handler.openWrite("$ImportedAudio/new.wav")));
    EXPECT_FALSE(QFile::exists(imported + "/new.wav"));

    EXPECT_EQ(handler.expandVariable("/abs/loop.wav"), nullptr);
    // The result is a new[] array that belongs to the caller, hence the delete[] below. Null means
    // there was nothing to expand or the path was refused.
    char* expanded = handler.expandVariable("$RenderedDrumLoops/a.wav");
    ASSERT_TRUE(expanded);
    EXPECT_EQ(QString::fromUtf8(expanded), QDir(rendered).absolutePath() + "/a.wav");
    delete[] expanded;

    // A patch's path never leaves its location, however it climbs.
    {
        // The target really exists, so the refusals below come from the path check and not from a
        // missing file.
        QFile outside(dir.filePath("secret.wav"));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("x");
    }
    EXPECT_FALSE(opens(handler.openRead("$ImportedAudio/../secret.wav")));
    EXPECT_FALSE(opens(handler.openRead("$ImportedAudio/a/../../secret.wav")));
    // meta2 begins with the same letters as the allowed folder meta, so comparing plain string
    // prefixes would let it through. The next check makes sure the refused call did not create the
    // folder on its way.
    EXPECT_FALSE(opens(handler.openWrite("$SampleMetaData/../meta2/key.bin")));
    EXPECT_FALSE(QDir(dir.filePath("meta2")).exists());
    EXPECT_TRUE(opens(handler.openRead("$ImportedAudio/a/../hit.wav"))) << "a step back inside is fine";
    EXPECT_EQ(handler.expandVariable("$RenderedDrumLoops/../secret.wav"), nullptr);
    // The variable's name has to end at the slash; starting with a known name is not enough.
    EXPECT_EQ(handler.expandVariable("$RenderedDrumLoopsX/a.wav"), nullptr);

    // The instance's handler makes the metadata folder a fresh device lacks.
    const QString freshMeta = dir.filePath("fresh/meta");
    // Neither fresh nor fresh/meta exists yet, so the whole chain of folders has to be made.
    map->findProperty("/Client/Locations/SampleMetaDataPath")->setState(StateValue::makeString(freshMeta));
    X7TesselInstance instance(nullptr, map);
    instance.setupPathHandler();
    EXPECT_TRUE(QDir(freshMeta).exists());
    ASSERT_TRUE(instance.contentCache());
    EXPECT_TRUE(opens(instance.contentCache()->pathHandler()->openWrite("$SampleMetaData/k.bin")));

    // Without the location nothing opens, rather than a file at the device's root.
    X7TesselPathHandler unset;
    EXPECT_FALSE(opens(unset.openRead("$ImportedAudio/hit.wav")));
    EXPECT_EQ(unset.expandVariable("$RenderedDrumLoops/a.wav"), nullptr);
}
