/*
 * Feeds a deck load with real decoded audio and scripted metadata. A request counts itself, waits
 * while held, then finds or builds the track for its path; the track owns one decoder and gives
 * out clones of it. Tests set the factory's flags before a path is first requested, because most
 * are copied into the track when it is made, and change a track's public fields directly
 * afterwards. The mutex guards the request gate and the track map, not the public flags.
 */
#pragma once

// A track-data object over a file opened with the player's own readers, and a factory that hands
// out one object per path. The factory can hold requests back, fail or throw, so that tests can
// drive every road of a load.

#include <engine/audiofile/veyAudioFormatReader.h>
#include <engine/deck/track/CueData.h>
#include <engine/deck/track/ITrackData.h>
#include <engine/deck/track/LoopData.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace decktest {

class TestTrackData : public ITrackData
{
public:
    explicit TestTrackData(const QString& path, std::unique_ptr<veyAudioFormatReader> decoder)
        : m_path(path), m_decoder(std::move(decoder)), m_grid(BeatGrid::makeDefault())
    {
        m_fileSize = QFileInfo(path).size();
    }

    QString path() const override { return m_path; }
    QString uri() const override { return m_path; }
    QString source() const override { return QStringLiteral("Local"); }
    std::unique_ptr<veyAudioFormatReader> reader(bool allowCreate) override
    {
        // Refuses only callers that may not create a reader. One that asks with allowCreate still
        // gets its clone, so a load can be prepared and fail later, when the deck itself asks.
        if (refuseDeckReader && !allowCreate)
            return nullptr;
        if (!m_decoder) {
            // Without a decoder, a caller that forbids creation gets an exception and one that
            // allows it gets null; nothing is created here in either case.
            if (!allowCreate)
                throw std::runtime_error("Reader creation not allowed here.");
            return nullptr;
        }
        return m_decoder->clone();
    }
    bool hasReaderSource() const override { return bool(m_decoder); }
    vey::refptr<BeatGrid> beatGrid() const override
    {
        noteGridAccess();
        return m_grid;
    }
    void setBeatGrid(const vey::refptr<BeatGrid>& grid, bool) override
    {
        noteGridAccess();
        m_grid = grid;
    }
    QString artist() const override { return QStringLiteral("Artist"); }
    QString title() const override { return title_; }
    QString genre() const override { return QStringLiteral("House"); }
    QString lightingShowId() const override { return {}; }
    double metadataBpm() const override { return 123.45; }
    bool hasAlbumArt() const override { return false; }
    qint64 albumArtId() const override { return 0; }
    QByteArray albumArt() const override { return {}; }
    int keyIndex() const override { return key; }
    void setKeyIndex(int k) override { key = k; }
    QString keyText() const override { return key < 0 ? QString() : QStringLiteral("key%1").arg(key); }
    int importedKeyIndex() const override { return -1; }
    double importedBpm() const override { return importedBpm_; }
    KeyInfo keyInfo(double) override { return {}; }
    int rating() const override { return rating_; }
    void setRating(int r) override { rating_ = r; }
    qint64 lengthInSamples() const override
    {
        // A length of zero or more overrides the decoder's frame count; the default of -1 means
        // the real length.
        if (length >= 0)
            return length;
        return m_decoder ? qint64(m_decoder->lengthInFrames()) : 0;
    }
    CueData* cueData() const override { return cues; }
    LoopData* loopData() const override { return loops.get(); }
    qint64 fileSize() const override { return m_fileSize; }
    double sampleRate() const override { return m_decoder ? double(m_decoder->sampleRate()) : 44100.0; }
    bool isAnalyzed() const override { return analysed; }
    bool isAnalyzing() const override { return analysing; }
    int analysisFailure() const override { return failure; }
    // The analysis ends without a result, for the reason given.
    void failAnalysis(int why)
    {
        // Both fields are set before the signal goes out, so a directly connected slot already
        // sees the ended analysis and its reason.
        analysing = false;
        failure = why;
        emit detectionError();
    }
    bool startAnalysis(const AnalysisRequest&) override
    {
        // No work is started: analysing stays on until failAnalysis or the test itself turns it
        // off.
        analysing = true;
        return true;
    }
    void setLoadedOnDeck(bool loaded) override { loadedOnDeck = loaded; }
    void setLastPlayed(qint64 seconds) override
    {
        lastPlayed = seconds;
        ++lastPlayedWrites;
    }
    void storePendingChanges() override {}

    int key = -1;
    qint64 length = -1;
    // The track's own cues, as a library track has them; a test may point elsewhere or at none.
    std::unique_ptr<CueData> ownCues = std::make_unique<CueData>();
    // A plain pointer that owns nothing. It must stay declared after ownCues, since members are
    // initialised in declaration order.
    CueData* cues = ownCues.get();
    std::unique_ptr<LoopData> loops = std::make_unique<LoopData>();
    int rating_ = 0;
    double importedBpm_ = -1.0;
    bool analysed = true;
    bool analysing = false;
    int failure = NoAnalysisFailure;
    bool loadedOnDeck = false;
    bool refuseDeckReader = false;
    qint64 lastPlayed = 0;
    int lastPlayedWrites = 0;
    QString title_ = QStringLiteral("Title");
    // The grid is no more guarded than the library's, which lives on the main thread: set when
    // it was read or replaced on another thread.
    mutable std::atomic<bool> gridTouchedOffMainThread{false};

private:
    void noteGridAccess() const
    {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            gridTouchedOffMainThread = true;
    }

    QString m_path;
    std::unique_ptr<veyAudioFormatReader> m_decoder;
    vey::refptr<BeatGrid> m_grid;
    qint64 m_fileSize = 0;
};

class TestTrackDataFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    vey::refptr<ITrackData> createTrackData(const QString& path) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Counted on arrival, before any waiting, so requests() also includes the ones still
            // held.
            ++m_requests;
            m_wake.notify_all();
            // Held requests wait until the test lets them go (bounded, so a failing test ends).
            m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_released > 0 || !m_holding; });
            // Each release lets one held request through: with two waiting, two calls of
            // releaseOne raise m_released by two and the two requests take it back down. Releases
            // are not used up while holding is off.
            if (m_holding && m_released > 0)
                --m_released;
        }
        if (throwing)
            throw std::runtime_error("broken track data");
        // The lock stays until the function returns, decoder creation included, so two decks
        // asking for one path at once get the same object instead of two.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_tracks.find(path);
        if (found != m_tracks.end())
            return found->second;
        std::unique_ptr<veyAudioFormatReader> decoder = createAudioReader(m_formats, path);
        // A file without a decoder leaves no entry in the map, so track() returns null for it and
        // a later request tries again.
        if (!decoder)
            return nullptr;
        auto track = vey::makeRefcounted<TestTrackData>(path, std::move(decoder));
        // Copied once, at creation: changing a factory flag later does not affect a path already
        // in the map.
        track->key = keyForNewTracks;
        track->analysed = analysedTracks;
        track->refuseDeckReader = refuseDeckReader;
        m_tracks[path] = track;
        return track;
    }

    void hold(bool holding)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = holding;
        m_wake.notify_all();
    }
    void releaseOne()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_released;
        m_wake.notify_all();
    }
    int requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    vey::refptr<TestTrackData> track(const QString& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_tracks.find(path);
        return found == m_tracks.end() ? nullptr : found->second;
    }

    bool throwing = false;
    bool refuseDeckReader = false;
    bool analysedTracks = true;
    int keyForNewTracks = -1;

private:
    // Keeps the files' shared lock records, which readers and their clones use.
    veyFileFormats m_formats;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Keeps each track alive after a deck has let go of it. Declared after m_formats, so the map's
    // references go first at destruction.
    std::map<QString, vey::refptr<TestTrackData>> m_tracks;
    bool m_holding = false;
    int m_released = 0;
    int m_requests = 0;
};

} // namespace decktest
