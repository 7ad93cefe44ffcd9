// A clip-deck pad as the sampler's patch drives it: tempo, bar length and length follow the
// patch's parameters, the pad's track data follows its sample, and a reset clears it.

#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/root/DeckControl.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/SamplerPadControl.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// Builds a pad control by hand on top of a running engine, so a test can call its parameter
// callback directly, with no audio block rendered.
struct PadRig : enginetest::EngineRig
{
    PadRig() : EngineRig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, {}})
    {
        // The sampler has to be fetched first, since the pad's constructor takes it.
        sampler = engine->decks()[0]->sampler();
        pad = vey::makeRefcounted<SamplerPadControl>(sampler.get(), map, 0, sampler, &patch, factory, timer);
    }
    ~PadRig()
    {
        // A test may already have detached and released its pad. Otherwise the pad is detached
        // here, while the sampler and the engine in the base rig still exist.
        if (pad)
            pad->detach(false);
    }
    float tempo() const { return unnormalized(pad->property("OriginalTempo")); }

    // Only its address matters: the pad compares it with the sender of each parameter change.
    int patch = 0; // stands for the sampler's patch object
    vey::refptr<DJSamplerControl> sampler;
    vey::refptr<SamplerPadControl> pad;
};

} // namespace

TEST(SamplerPadControlTest, ThePatchTempoBecomesTheOriginalTempoWithinTheLimits)
{
    PadRig rig;
    ASSERT_TRUE(rig.sampler);
    const int tempo = SamplerPadControl::TempoParameter;
    // The parameter carries the tempo in thousandths, so 0.128 reads as 128 bpm. Below, 0.3 would
    // be 300 and is held at 180, and 0.01 would be 10 and is raised to 60.
    rig.pad->dspParameterChanged(&rig.patch, 1, tempo, 0.128f);
    EXPECT_NEAR(rig.tempo(), 128.0f, 1e-3);
    rig.pad->dspParameterChanged(&rig.patch, 1, tempo, 0.3f);
    EXPECT_NEAR(rig.tempo(), 180.0f, 1e-3);
    rig.pad->dspParameterChanged(&rig.patch, 1, tempo, 0.01f);
    EXPECT_NEAR(rig.tempo(), 60.0f, 1e-3);
    // Another patch, another kind: not this pad's.
    int other = 0;
    // Both calls carry 128 bpm, so a tempo still at 60 shows that each was ignored: the first for
    // its sender, the second for its kind.
    rig.pad->dspParameterChanged(&other, 1, tempo, 0.128f);
    rig.pad->dspParameterChanged(&rig.patch, 2, tempo, 0.128f);
    EXPECT_NEAR(rig.tempo(), 60.0f, 1e-3);

    // Three idle ticks after a set restore the patch's tempi are its old ones.
    rig.sampler->setRestored();
    for (int tick = 0; tick < DJSamplerControl::RestoreTicks; ++tick) {
        // The change is sent before the tick is counted, so the last pass still falls inside the
        // restore window. The same value is taken once the loop has ended.
        rig.pad->dspParameterChanged(&rig.patch, 1, tempo, 0.128f);
        EXPECT_NEAR(rig.tempo(), 60.0f, 1e-3) << "tick " << tick;
        rig.sampler->idleTick();
    }
    rig.pad->dspParameterChanged(&rig.patch, 1, tempo, 0.128f);
    EXPECT_NEAR(rig.tempo(), 128.0f, 1e-3);

    rig.pad->dspParameterChanged(&rig.patch, 1, SamplerPadControl::BarLengthParameter, 0.25f);
    EXPECT_NEAR(normalized(rig.pad->property("BarLength")), 0.25f, 1e-6);
    // The length property shows the text passed along, not the value 0.5.
    rig.pad->dspParameterChanged(&rig.patch, 1, SamplerPadControl::LengthParameter, 0.5f, "4 Bars");
    EXPECT_EQ(text(rig.pad->property("Length")), "4 Bars");
}

TEST(SamplerPadControlTest, TrackDataFollowsTheSampleOnTheMainThreadAndResetClearsThePad)
{
    PadRig rig;
    const QString kick = rig.folder.path() + "/kick.flac", snare = rig.folder.path() + "/snare.flac";
    ASSERT_TRUE(fixtures::writeFlac(kick, 2, 4410));
    ASSERT_TRUE(fixtures::writeFlac(snare, 2, 4410));
    setText(rig.pad->property("SamplePath"), kick);
    ASSERT_TRUE(rig.pad->trackData());
    EXPECT_EQ(rig.pad->trackData()->path(), kick);
    setText(rig.pad->property("SamplePath"), "");
    EXPECT_FALSE(rig.pad->trackData());

    // From another thread the update waits for the main thread.
    QThread* worker = QThread::create([&] { rig.pad->updateTrackData(snare); });
    worker->start();
    worker->wait();
    delete worker;
    // The worker has finished by now, so the update is queued but has not run: nothing has
    // serviced the main thread since.
    EXPECT_FALSE(rig.pad->trackData());
    EXPECT_TRUE(qm25test::waitUntil([&] {
        rig.timer->serviceMainThread();
        return bool(rig.pad->trackData());
    }));

    setText(rig.pad->property("NewSamplePath"), "/samples/new.flac");
    setColor(rig.pad->property("PadColor"), QColor(Qt::red));
    rig.pad->setPendingTrigger(true);
    rig.pad->resetToDefaults(false);
    EXPECT_FALSE(rig.pad->pendingTrigger());
    EXPECT_TRUE(text(rig.pad->property("NewSamplePath")).isEmpty());
    // Red is opaque, so an alpha of 0 shows that the colour was cleared.
    EXPECT_EQ(color(rig.pad->property("PadColor")).alpha(), 0);

    // A pad that goes before its posted update runs is left alone.
    QThread* late = QThread::create([&] { rig.pad->updateTrackData(kick); });
    late->start();
    late->wait();
    delete late;
    rig.pad->detach(false);
    rig.pad = nullptr;
    // Runs the queued update after the pad was detached and released. There is no expectation to
    // check: the test passes if the stale update does no harm.
    rig.timer->serviceMainThread();
}

TEST(SamplerPadControlTest, TheSetsUniqueIdOrTheFallback)
{
    const QString id = "0123456789abcdef0123456789abcdef0123";
    struct Case
    {
        QString text, expected;
    };
    // The id has 36 characters and follows the second brace after the key. The third case expects
    // the id after the later key, and needs no closing brace. Too short a text yields the
    // fallback.
    const Case cases[] = {
        {"xxxxxxxxxxUniqueStateID :{   {" + id + "}", id},
        {"xxxxxxxxxxUniqueStateID {zz:{  {" + id + "}", id}, // a brace close to the key is skipped
        {"a UniqueStateID :{ old} b UniqueStateID :{   {" + id, id},
        {"UniqueStateID :{  {" + id + "}", "fallback"}, // at position 0
        {"no key here", "fallback"},
        {"xxxxxxxxxxUniqueStateID : no brace at all", "fallback"},
        {"xxxxxxxxxxUniqueStateID :{  {short}", "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractUniqueStateId(c.text, "fallback"), c.expected) << c.text.toStdString();
    EXPECT_EQ(rootDirectory().path(), "/");
}
