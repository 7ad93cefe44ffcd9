#pragma once

#include "audiofile/BeatGrid.h"
#include "refcount/Refcounted.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class CueData;
class veyAudioFormatReader;

// What the engine needs of a track's shared data object. The track-data layer of the library
// implements it (the library depends on the engine, never the reverse); the deck holds it through
// vey::refptr and follows its signals on the main thread.
class ITrackData : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    // What an analysis of the track should look for.
    struct AnalysisRequest
    {
        int minTempo = 0;
        int maxTempo = 0;
        bool importKeys = false;
        bool detectKey = false;
        bool always = true;
    };
    // Key information for the time stretcher, computed for a tempo.
    struct KeyInfo
    {
        int32_t key = -1;
        float value = 0.0f;
    };

    ~ITrackData() override;

    virtual QString path() const = 0;
    virtual QString uri() const = 0;
    virtual QString source() const = 0;

    // A reader of its own for the caller, cloned from the shared decoder. With allowCreate false
    // a track data that holds no decoder yet throws std::runtime_error ("Reader creation not
    // allowed here.").
    virtual std::unique_ptr<veyAudioFormatReader> reader(bool allowCreate) = 0;
    virtual bool hasReaderSource() const = 0;

    virtual vey::refptr<BeatGrid> beatGrid() const = 0;
    virtual void setBeatGrid(const vey::refptr<BeatGrid>& grid, bool quiet) = 0;

    virtual QString artist() const = 0;
    virtual QString title() const = 0;
    virtual QString genre() const = 0;
    virtual QString lightingShowId() const = 0;
    // Negative when the tags carry none.
    virtual double metadataBpm() const = 0;
    virtual bool hasAlbumArt() const = 0;
    virtual qint64 albumArtId() const = 0;
    virtual QByteArray albumArt() const = 0;

    // Key numbers in circle-of-fifths order, -1 for none.
    virtual int keyIndex() const = 0;
    virtual void setKeyIndex(int key) = 0;
    virtual QString keyText() const = 0;
    virtual int importedKeyIndex() const = 0;
    // -1 when the track carries none.
    virtual double importedBpm() const = 0;
    virtual KeyInfo keyInfo(double bpm) = 0;

    virtual int rating() const = 0;
    virtual void setRating(int rating) = 0;

    virtual qint64 lengthInSamples() const = 0;
    virtual qint64 fileSize() const = 0;
    virtual double sampleRate() const = 0;

    virtual bool isAnalyzed() const = 0;
    // The track's cue points; null when it has none.
    virtual CueData* cueData() const { return nullptr; }
    virtual bool isAnalyzing() const = 0;
    // Starts an analysis job; true when one was started.
    virtual bool startAnalysis(const AnalysisRequest& request) = 0;

    virtual void setLoadedOnDeck(bool loaded) = 0;
    virtual void setLastPlayed(qint64 secondsSinceEpoch) = 0;
    virtual void storePendingChanges() = 0;

signals:
    void detectionStarted();
    void detectionStopped();
    void detectionFinished(int result);
    void detectionError();
    void trackChanged();
};

// Hands out the one shared track-data object of a path.
class ITrackDataFactory : public virtual vey::Irefcounted
{
public:
    // Null when the path names no track that can be read.
    virtual vey::refptr<ITrackData> createTrackData(const QString& path) = 0;
};
