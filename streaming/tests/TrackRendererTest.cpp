// The loop renderer over track data that records the rendering asked of it: the loop file it
// makes, the clip it offers and the end of the job.
#include "SilentWav.h"
#include "StateTreeTestSupport.h"
#include "TestSupport.h"
#include "TestTrackData.h"

#include "renderers/TrackRenderer.h"

#include "audiofile/veyAudioFormatReader.h"
#include "statetree/StateValue.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Records the rendering it is asked for; the test plays the rendering's signals.
class LoopTrackData : public decktest::TestTrackData
{
public:
    using TestTrackData::TestTrackData;
    void startRendering(const std::shared_ptr<veyAudioFormatReader>& reader, double in, double out) override
    {
        ++starts;
        withReader = bool(reader);
        from = in;
        to = out;
    }
    bool isRendered() const override { return rendered; }

    int starts = 0;
    bool withReader = false;
    double from = 0.0, to = 0.0;
    bool rendered = false;
};

// One object per path; files that decode get a decoder, others none.
class LoopFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    vey::refptr<ITrackData> createTrackData(const QString& path) override
    {
        if (refused.count(path))
            return nullptr;
        vey::refptr<LoopTrackData>& track = tracks[path];
        if (!track)
            track = vey::makeRefcounted<LoopTrackData>(path, createAudioReader(formats, path));
        return track;
    }
    LoopTrackData* track(const QString& path) { return tracks.count(path) ? tracks[path].get() : nullptr; }

    veyFileFormats formats;
    std::map<QString, vey::refptr<LoopTrackData>> tracks;
    std::set<QString> refused;
};

class Renderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        track = dir.filePath(QStringLiteral("music/Track.wav"));
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        qm25test::writeSilentWav(track);
        vey::refptr<ITrackData> source = factory->createTrackData(track);
        vey::refptr<BeatGrid> grid = BeatGrid::makeDefault();
        grid->anchors.setConstantTempo(124.0, 44100.0 * 60, 44100.0, 0.0);
        source->setBeatGrid(grid, true);
        tempo = float(grid->bpm());
        ASSERT_NEAR(tempo, 124.0f, 0.01f) << "apart from the loop file's own grid";
    }
    void setLoopsFolder(const QString& folder)
    {
        map->createProperty(QByteArray("/Client/Locations/RenderedLoopsLocation"),
                            StateValue::makeString(folder), true);
    }
    // Owned by the test until it deletes itself.
    QPointer<TrackRenderer> make() { return new TrackRenderer(map, factory); }
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir dir;
    QString track;
    float tempo = 0.0f;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<LoopFactory> factory = vey::makeRefcounted<LoopFactory>();
};

TEST_F(Renderer, ALoopBecomesAFileOfItsOwnAndIsOfferedAsAClipOnceRendered)
{
    const QString loops = dir.filePath(QStringLiteral("rendered/loops"));
    setLoopsFolder(loops);
    QPointer<TrackRenderer> renderer = make();
    QSignalSpy progress(renderer.data(), &ClipRendererBase::renderingProgress);
    QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
    QSignalSpy name(renderer.data(), &ClipRendererBase::setClipName);

    renderer->render(track, QStringLiteral("Intro: A/B?"), 1000.0, 5000.0);
    const QString file = loops + QStringLiteral("/Track.Intro_ A_B_.wav");
    ASSERT_TRUE(QFileInfo::exists(file)) << "the folder is made and the name keeps no separator";
    LoopTrackData* destination = factory->track(file);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->starts, 1);
    EXPECT_TRUE(destination->withReader);
    EXPECT_EQ(destination->from, 1000.0);
    EXPECT_EQ(destination->to, 5000.0);
    EXPECT_EQ(load.count(), 0) << "nothing to load before the rendering ends";

    emit destination->renderingStarted();
    emit destination->renderingProgress(0.5);
    emit destination->renderingFinished();
    ASSERT_EQ(progress.count(), 3);
    EXPECT_EQ(progress.at(0).at(0).toDouble(), 0.0);
    EXPECT_EQ(progress.at(1).at(0).toDouble(), 0.5);
    EXPECT_EQ(progress.at(2).at(0).toDouble(), 1.0);
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.at(0).at(0).toString(), file);
    EXPECT_FLOAT_EQ(load.at(0).at(1).toFloat(), tempo) << "the source track's tempo";
    ASSERT_EQ(name.count(), 1);
    EXPECT_EQ(name.at(0).at(0).toString(), QStringLiteral("Intro: A/B?")) << "the name as the user gave it";
    runDeferredDeletes();
    EXPECT_TRUE(renderer.isNull());
}

TEST_F(Renderer, RepeatedRendersGetNumberedNamesAndWithoutALocationTheTracksFolder)
{
    struct Case
    {
        const char* location;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"music/Track.Loop.wav", "music/Track.Loop (1).wav", "music/Track.Loop (2).wav"}},
        {"loops", {"loops/Track.Loop.wav", "loops/Track.Loop (1).wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        setLoopsFolder(*c.location ? dir.filePath(QLatin1String(c.location)) : QString());
        for (const QString& expected : c.expected) {
            QPointer<TrackRenderer> renderer = make();
            renderer->render(track, QStringLiteral("Loop"), 0.0, 100.0);
            EXPECT_TRUE(factory->track(dir.filePath(expected))) << expected.toStdString();
            delete renderer;
        }
    }
}

TEST_F(Renderer, AFailedRenderingUnloadsTheClipAndEndsTheJob)
{
    QPointer<TrackRenderer> renderer = make();
    QSignalSpy progress(renderer.data(), &ClipRendererBase::renderingProgress);
    QSignalSpy unload(renderer.data(), &ClipRendererBase::unloadClip);
    QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
    renderer->render(track, QStringLiteral("Drop"), 0.0, 100.0);
    LoopTrackData* destination = factory->track(dir.filePath(QStringLiteral("music/Track.Drop.wav")));
    ASSERT_NE(destination, nullptr);

    qm25test::MessageCapture log;
    emit destination->renderingError();
    EXPECT_TRUE(
        log.contains(QStringLiteral("TrackRenderer::onRenderingError() Error occured during rendering!")));
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toDouble(), 0.0);
    EXPECT_EQ(unload.count(), 1);
    EXPECT_EQ(load.count(), 0);
    runDeferredDeletes();
    EXPECT_TRUE(renderer.isNull());
}

TEST_F(Renderer, WhatItCannotRenderFromIsReportedAndAFinishedLoopIsOfferedAtOnce)
{
    // A file that does not decode gives track data without a reader.
    const QString undecodable = dir.filePath(QStringLiteral("music/Empty.wav"));
    ASSERT_TRUE(QFile(undecodable).open(QIODevice::WriteOnly));
    struct Case
    {
        QString source;
        const char* refuse; // a loop file the factory refuses
        const char* warning;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("music/Gone.wav")), "", "Couldn't get track data for the source file!"},
        {undecodable, "", "Couldn't get reader for the source file!"},
        {track, "music/Track.Break.wav", "Couldn't get track data for the destination file!"},
    };
    factory->refused.insert(dir.filePath(QStringLiteral("music/Gone.wav")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        if (*c.refuse)
            factory->refused.insert(dir.filePath(QLatin1String(c.refuse)));
        QPointer<TrackRenderer> renderer = make();
        QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
        qm25test::MessageCapture log;
        renderer->render(c.source, QStringLiteral("Break"), 0.0, 100.0);
        EXPECT_TRUE(log.contains(QStringLiteral("TrackRenderer::render() ") + QLatin1String(c.warning)));
        EXPECT_EQ(load.count(), 0);
        delete renderer;
    }

    // Track data that reports its rendering finished is offered without rendering again, and
    // the renderer stays.
    QPointer<TrackRenderer> renderer = make();
    const QString file = dir.filePath(QStringLiteral("music/Track.Verse.wav"));
    factory->createTrackData(file);
    factory->track(file)->rendered = true;
    QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
    QSignalSpy name(renderer.data(), &ClipRendererBase::setClipName);
    renderer->render(track, QStringLiteral("Verse"), 0.0, 100.0);
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.at(0).at(0).toString(), file);
    EXPECT_FLOAT_EQ(load.at(0).at(1).toFloat(), tempo);
    ASSERT_EQ(name.count(), 1);
    EXPECT_EQ(factory->track(file)->starts, 0);
    runDeferredDeletes();
    EXPECT_FALSE(renderer.isNull());
    delete renderer;
}

} // namespace
