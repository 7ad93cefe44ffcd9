/*
 * Plays the engine's part for a pattern renderer by writing render progress, tempo, rendered path
 * and sample path into a state map and recording the signals that come back. A render switches on
 * the trigger of the source pad, reports progress, and ends when the target sampler pad holds the
 * rendered file. The tests cover that whole course, a trigger that is missing or of the wrong
 * kind, and progress written on another thread.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/scriptroot/DrumPatternRenderer.h"
#include "gui/scriptroot/TesselScriptRoot.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "translators/DoubleTranslator.h"
#include "translators/NormalizedFloatTranslator.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {

// The drum deck's render properties and a sampler pad's sample path, as the engine has them.
class DrumPatternRendering : public ::testing::Test
{
protected:
    DrumPatternRendering()
    {
        trigger = make("/Engine/Deck1/BPC/Pad3/OfflineRenderPattern", StateValue::makeEmptyActionTrigger());
        progress = make("/Engine/Deck1/BPC/RenderProgress",
                        StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
        tempo = make("/Engine/Deck1/BPC/RenderTempo", StateValue::makeDouble());
        // The rendered path and the pad's sample path start out equal, so a renderer that compared
        // the old values would take the render as finished before it began.
        rendered = make("/Engine/Deck1/BPC/RenderedDrumLoopPath", StateValue::makeString("/old/Stale.wav"));
        sample = make("/Engine/Deck2/Sampler/Pad5/SamplePath", StateValue::makeString("/old/Stale.wav"));
        // Observed after its starting state is set, so the recorder sees the writes that follow.
        trigger->addObserver(triggerWrites.get());
    }
    ~DrumPatternRendering() override { trigger->removeObserver(triggerWrites.get()); }
    // Fetches the property at the path and gives it a state, which also decides the kind of
    // translator it has.
    vey::refptr<Property> make(const char* path, const State& value)
    {
        vey::refptr<Property> p = map->findProperty(path);
        p->setState(value);
        return p;
    }
    void setText(const vey::refptr<Property>& p, const char* text)
    {
        p->setState(StateValue::makeString(text));
    }
    void setProgress(float v) { translatorCast<NormalizedFloatTranslator>(progress)->setValue(v); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> trigger, progress, tempo, rendered, sample;
    vey::refptr<statetreetest::RecordingObserver> triggerWrites =
        vey::makeRefcounted<statetreetest::RecordingObserver>();
};

TEST_F(DrumPatternRendering, TriggersTheRenderAndFinishesWhenTheSamplerPadHoldsTheLoop)
{
    TesselScriptRoot root(map, nullptr, nullptr);
    // Held by a QPointer because the renderer deletes itself after finishing; the pointer turns
    // null then instead of dangling.
    QPointer<DrumPatternRenderer> renderer = root.createDrumPatternRenderer();
    ASSERT_TRUE(renderer);
    std::vector<std::string> order;
    QObject::connect(renderer, &ClipRendererBase::renderingProgress,
                     [&](double p) { order.push_back("progress " + std::to_string(p)); });
    QObject::connect(renderer, &ClipRendererBase::loadClip, [&](const QString& path, float t) {
        order.push_back("load " + path.toStdString() + " " + std::to_string(int(t)));
    });
    QObject::connect(renderer, &ClipRendererBase::setClipName,
                     [&](const QString& name) { order.push_back("name " + name.toStdString()); });

    // Changes before the render count for nothing.
    setProgress(0.1f);
    EXPECT_TRUE(order.empty());

    // Deck 1, pad 3 is the pattern to render; deck 2, pad 5 is the sampler pad meant to receive
    // the loop.
    renderer->render(1, 3, 2, 5);
    EXPECT_TRUE(renderer->isRendering());
    EXPECT_GE(triggerWrites->kinds().count(QLatin1Char('s')), 1) << "pad 3's render trigger is switched on";
    EXPECT_TRUE(order.empty()) << "subscribing delivers nothing";

    setProgress(0.25f);
    setProgress(0.5f);
    translatorCast<DoubleTranslator>(tempo)->setValue(124.0);
    setText(rendered, "/media/Drums/Loop.01.wav");
    setText(sample, "/media/Drums/Other.wav"); // not the rendered file: still waiting
    ASSERT_TRUE(renderer);
    setText(sample, "/media/Drums/Loop.01.wav");
    // The list pins the order as well as the values. The load carries the tempo 124, and the final
    // progress of 1 comes with the end of the render, not from the engine's property, which stands
    // at 0.5. The name is the file name without its last suffix, so "Loop.01.wav" gives "Loop.01".
    EXPECT_EQ(order, (std::vector<std::string>{"progress 0.250000", "progress 0.500000",
                                               "load /media/Drums/Loop.01.wav 124", "progress 1.000000",
                                               "name Loop.01"}));
    EXPECT_FALSE(renderer->isRendering());

    // Finished: later changes emit nothing, and the renderer goes with the event loop.
    setProgress(0.75f);
    EXPECT_EQ(order.size(), 5u);
    EXPECT_TRUE(qm25test::waitUntil([&] { return renderer.isNull(); }));
}

TEST_F(DrumPatternRendering, AMissingOrMistypedTriggerRendersNothing)
{
    // The text encodes deck and pad: "9/BPC/Pad1" becomes render(9, 1, ...), for which the fixture
    // made no trigger, and "1/BPC/Pad3" becomes render(1, 3, ...), whose trigger is turned into a
    // plain number first.
    for (const char* deckPad : {"9/BPC/Pad1", "1/BPC/Pad3"}) {
        SCOPED_TRACE(deckPad);
        DrumPatternRenderer renderer(map);
        QSignalSpy progressSpy(&renderer, &ClipRendererBase::renderingProgress);
        if (QByteArray(deckPad) == "1/BPC/Pad3")
            trigger->setState(StateValue::makeDouble()); // a trigger of the wrong kind
        renderer.render(QByteArray(deckPad).startsWith('9') ? 9 : 1,
                        QByteArray(deckPad).endsWith('1') ? 1 : 3, 2, 5);
        EXPECT_FALSE(renderer.isRendering());
        setProgress(0.5f);
        EXPECT_EQ(progressSpy.count(), 0);
    }
}

TEST_F(DrumPatternRendering, ProgressFromAnEngineThreadArrivesOnTheRenderersThread)
{
    DrumPatternRenderer renderer(map);
    std::vector<QThread*> threads;
    // Connected without a receiver object, the lambda runs on whichever thread emits, so it
    // records the thread the renderer itself signals from.
    QObject::connect(&renderer, &ClipRendererBase::renderingProgress,
                     [&](double) { threads.push_back(QThread::currentThread()); });
    renderer.render(1, 3, 2, 5);
    std::thread engine([&] { setProgress(0.5f); });
    // The write is complete after the join; the signal still needs the event loop, which waitUntil
    // runs.
    engine.join();
    ASSERT_TRUE(qm25test::waitUntil([&] { return !threads.empty(); }));
    EXPECT_EQ(threads, std::vector<QThread*>{QThread::currentThread()});
}

} // namespace
