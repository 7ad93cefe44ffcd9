// The loop renderer over track data that records the rendering asked of it: the loop file it
// makes, the clip it offers and the end of the job.
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"
#include "library/tests/SilentWav.h"

#include "streaming/renderers/TrackRenderer.h"

#include "engine/deck/track/TrackRenderingJob.h"

#include "core/statetree/StateValue.h"
#include "engine/audiofile/veyAudioFormatReader.h"

#include <QDataStream>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>

namespace {

// Records the rendering it is asked for; the test plays the rendering's signals.
class LoopTrackData : public decktest::TestTrackData
{
public:
    using TestTrackData::TestTrackData;
    // With runJob off this only records the request, and the test emits the signals by hand. With
    // runJob on, the real job writes the file before this call returns.
    void startRendering(const std::shared_ptr<veyAudioFormatReader>& reader, double in, double out) override
    {
        ++starts;
        withReader = bool(reader);
        from = in;
        to = out;
        if (!runJob)
            return;
        // The job the library's track data starts, run here on the test's thread.
        TrackRenderingJob job(path(), reader, in, out);
        // The job's signals are passed on as this object's own, so the renderer hears them as from
        // any track data. They must be connected before render(), which emits them while it runs.
        connect(&job, &TrackRenderingJob::renderingStarted, this, &ITrackData::renderingStarted);
        connect(&job, &TrackRenderingJob::renderingProgress, this, &ITrackData::renderingProgress);
        connect(&job, &TrackRenderingJob::renderingFinished, this, &ITrackData::renderingFinished);
        connect(&job, &TrackRenderingJob::renderingError, this, &ITrackData::renderingError);
        job.render();
    }
    // While this is false the renderer asks for a rendering; when a test sets it, the renderer
    // offers the file at once and startRendering() is not called.
    bool isRendered() const override { return rendered; }
    // Only a call that allows creating a decoder is noted, with the thread it came from. The field
    // is atomic because the renderer makes that call on another thread while the test reads it.
    std::unique_ptr<veyAudioFormatReader> reader(bool allowCreate) override
    {
        if (allowCreate)
            forcedOn.store(QThread::currentThread());
        return TestTrackData::reader(allowCreate);
    }

    // The thread that opened a decoder of its own.
    std::atomic<QThread*> forcedOn{nullptr};
    int starts = 0;
    bool withReader = false;
    double from = 0.0, to = 0.0;
    bool rendered = false;
    bool runJob = false;
};

// A mono 16-bit WAV file whose sample i is (i % 2000) * 16 - 16000.
void writeRampWav(const QString& path, quint32 samples)
{
    // ASSERT_TRUE returns from this helper alone, which is why the helper returns void; the
    // calling test goes on after a failure.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows it: 36 bytes of header and two bytes a sample, so 8000
    // samples give 16036. The byte rate below is 44100 * 2 = 88200.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    // The values climb from -16000 to 15984 (1999 * 16 - 16000) and start over every 2000 samples.
    // Neighbours always differ, so a copy shifted by one sample shows. The cast to int comes
    // before the subtraction, which would wrap round in unsigned arithmetic.
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(int(i % 2000) * 16 - 16000);
}

// One object per path; files that decode get a decoder, others none.
class LoopFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    // The same path gives the same object each time, so a test can prepare track data before the
    // renderer asks for it, or look up afterwards what the renderer was given. A refused path
    // gives null even if an object for it already exists.
    vey::refptr<ITrackData> createTrackData(const QString& path) override
    {
        if (refused.count(path))
            return nullptr;
        // The decoder is opened once, when the object is first made, so a source file must be
        // written before its path is first asked for here.
        vey::refptr<LoopTrackData>& track = tracks[path];
        if (!track)
            track = vey::makeRefcounted<LoopTrackData>(path, createAudioReader(formats, path));
        return track;
    }
    // Tests the count first because operator[] would insert an empty entry. The pointer is
    // borrowed: the map's reference keeps the object alive.
    LoopTrackData* track(const QString& path) { return tracks.count(path) ? tracks[path].get() : nullptr; }

    veyFileFormats formats;
    std::map<QString, vey::refptr<LoopTrackData>> tracks;
    std::set<QString> refused;
};

// Each test gets a new fixture, and with it an empty folder, state map and factory, so the
// numbering of loop files starts afresh. The folder is declared first and so removed last, after
// the track data that may hold files open in it.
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
        // Read back from the grid, so that later checks compare with the value the renderer itself
        // can see, after any rounding.
        tempo = float(grid->bpm());
        ASSERT_NEAR(tempo, 124.0f, 0.01f) << "apart from the loop file's own grid";
    }
    void setLoopsFolder(const QString& folder)
    {
        // Tests that skip this call get their loops in the folder of the source track, as does one
        // that passes an empty string.
        map->createProperty(QByteArray("/Client/Locations/RenderedLoopsLocation"),
                            StateValue::makeString(folder), true);
    }
    // Owned by the test until it deletes itself.
    QPointer<TrackRenderer> make() { return new TrackRenderer(map, factory); }
    // No event loop runs in these tests, and processEvents() leaves deferred deletes waiting.
    // Sending them explicitly lets a renderer that called deleteLater() go, which turns the
    // QPointer null.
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
    // The name is the source's base name, a dot and the clip name, in which the colon, slash and
    // question mark each become an underscore while the space stays.
    const QString file = loops + QStringLiteral("/Track.Intro_ A_B_.wav");
    ASSERT_TRUE(QFileInfo::exists(file)) << "the folder is made and the name keeps no separator";
    LoopTrackData* destination = factory->track(file);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->starts, 1);
    EXPECT_TRUE(destination->withReader);
    EXPECT_EQ(destination->from, 1000.0);
    EXPECT_EQ(destination->to, 5000.0);
    EXPECT_EQ(load.count(), 0) << "nothing to load before the rendering ends";

    // The start is reported as progress 0.0 and the end as 1.0, so three signals from the track
    // data give three progress values. Only the last of them also brings loadClip and setClipName.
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
        // An empty entry is passed as a null string and not as a path inside the temporary folder,
        // so the renderer sees no location at all.
        setLoopsFolder(*c.location ? dir.filePath(QLatin1String(c.location)) : QString());
        for (const QString& expected : c.expected) {
            QPointer<TrackRenderer> renderer = make();
            renderer->render(track, QStringLiteral("Loop"), 0.0, 100.0);
            // The factory knows a path only if the renderer asked for it. Each render leaves its
            // file on disk, so the next one finds the name taken and tries (1), then (2); in
            // another folder the count begins again.
            EXPECT_TRUE(factory->track(dir.filePath(expected))) << expected.toStdString();
            // No finished or error signal is played here, so the renderer would not delete itself.
            delete renderer;
        }
    }
}

// A name taken by a link to elsewhere, even a dangling one, is taken: the loop never writes
// through it.
TEST_F(Renderer, ALoopFileIsMadeOnlyWhereNothingHasItsName)
{
    // The target is never created, so the link dangles. QFileInfo::exists() follows links and
    // would call the name free, and opening it for writing would create elsewhere.wav.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.wav"));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("music/Track.Loop.wav"))));
    QPointer<TrackRenderer> renderer = make();
    renderer->render(track, QStringLiteral("Loop"), 0.0, 100.0);
    EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "nothing created through the link";
    EXPECT_EQ(factory->track(dir.filePath(QStringLiteral("music/Track.Loop.wav"))), nullptr);
    EXPECT_NE(factory->track(dir.filePath(QStringLiteral("music/Track.Loop (1).wav"))), nullptr);
    delete renderer;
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

    // Capturing starts after render(), so the log holds only what the error brings.
    qm25test::MessageCapture log;
    emit destination->renderingError();
    EXPECT_TRUE(
        log.contains(QStringLiteral("TrackRenderer::onRenderingError() Error occured during rendering!")));
    // No renderingStarted was played, so this single 0.0 comes from the error handling, which sets
    // the progress back.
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
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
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
    // The factory makes track data even for a path with no file, so a source without track data
    // has to be refused by name.
    factory->refused.insert(dir.filePath(QStringLiteral("music/Gone.wav")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Refused just before its own case. The earlier cases have other sources, so their loops
        // would carry other names.
        if (*c.refuse)
            factory->refused.insert(dir.filePath(QLatin1String(c.refuse)));
        QPointer<TrackRenderer> renderer = make();
        QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
        qm25test::MessageCapture log;
        renderer->render(c.source, QStringLiteral("Break"), 0.0, 100.0);
        // A decoder of its own is opened off the calling thread: its warning comes later.
        EXPECT_TRUE(qm25test::waitUntil([&] {
            // The result of the other thread arrives as a posted event, which is delivered only
            // when this thread processes events.
            QCoreApplication::processEvents();
            return log.contains(QStringLiteral("TrackRenderer::render() ") + QLatin1String(c.warning));
        }));
        EXPECT_EQ(load.count(), 0);
        // A renderer that had already deleted itself would have left the QPointer null, and
        // deleting null does nothing.
        delete renderer;
    }

    // Track data that reports its rendering finished is offered without rendering again, and
    // the renderer stays.
    QPointer<TrackRenderer> renderer = make();
    const QString file = dir.filePath(QStringLiteral("music/Track.Verse.wav"));
    // Only the track data exists, not the file, so the name is still free on disk and the renderer
    // is handed this very object.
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
    // Delivers any deferred delete, so the next check shows that the renderer posted none; the
    // test must delete it.
    runDeferredDeletes();
    EXPECT_FALSE(renderer.isNull());
    delete renderer;
}

TEST_F(Renderer, ALoopOfATrackNoDeckHoldsRendersToAFileThatReadsBackSampleExact)
{
    const QString source = dir.filePath(QStringLiteral("music/Ramp.wav"));
    writeRampWav(source, 8000);
    vey::refptr<ITrackData> sourceData = factory->createTrackData(source);
    // No deck holds the track: the unforced reader gives none.
    factory->track(source)->refuseDeckReader = true;
    const QString file = dir.filePath(QStringLiteral("music/Ramp.Hook.wav"));
    // Made ahead of the render so that runJob is already set when the renderer calls
    // startRendering() on it.
    factory->createTrackData(file);
    factory->track(file)->runJob = true;

    QPointer<TrackRenderer> renderer = make();
    QSignalSpy load(renderer.data(), &ClipRendererBase::loadClip);
    renderer->render(source, QStringLiteral("Hook"), 1500.0, 6500.0);
    EXPECT_EQ(load.count(), 0) << "the file is not read on the calling thread";
    // Events must be processed for the decoder opened on the other thread to reach the renderer;
    // the job then runs on this thread and its end brings loadClip.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return load.count() == 1;
    }));
    // Null would mean that no decoder was ever forced, and the next check would pass without
    // proving anything.
    ASSERT_NE(factory->track(source)->forcedOn.load(), nullptr);
    EXPECT_NE(factory->track(source)->forcedOn.load(), QThread::currentThread())
        << "the decoder was opened off the calling thread";
    EXPECT_EQ(load.at(0).at(0).toString(), file);

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A plain PCM header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
    // the head of the data chunk. The bit depth lies at offset 34, its low byte first.
    const QByteArray header = written.read(44);
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(uint8_t(header[34]), 24) << "bits per sample";
    // The range 1500 to 6500 holds 5000 samples of three bytes, so the file has 44 + 15000 = 15044
    // bytes.
    EXPECT_EQ(written.size(), 44 + 5000 * 3) << "mono, 24 bits, no pad for an even byte count";
    written.close();

    std::unique_ptr<veyAudioFormatReader> rendered = createAudioReader(factory->formats, file);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->numChannels(), 1u);
    EXPECT_EQ(rendered->sampleRate(), 44100u);
    ASSERT_EQ(rendered->lengthInFrames(), 5000u);
    std::vector<float> samples(5000);
    ASSERT_EQ(rendered->readInterleaved(samples.data(), 0, 5000), 5000u);
    int mismatches = 0;
    // Sample i of the loop is sample i + 1500 of the source: the first should be 1500 * 16 - 16000
    // = 8000, and at i = 500 the ramp starts over at -16000. Multiplying by 32768 undoes the
    // scaling to float. Counting the mismatches gives one failure instead of thousands.
    for (int i = 0; i < 5000; ++i)
        mismatches += int(std::lround(samples[i] * 32768.0f)) != int((i + 1500) % 2000) * 16 - 16000;
    EXPECT_EQ(mismatches, 0) << "every sample of the source, at the source's resolution";
    runDeferredDeletes();
    EXPECT_TRUE(renderer.isNull());
}

} // namespace
