#pragma once

#include "engine/audiofile/BeatGrid.h"
#include "core/refcount/Refcounted.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class CueData;
class LoopData;
class veyAudioFormatReader;
class veyFileFactory;
struct WaveformData;

// What the engine needs of a track's shared data object. The track-data layer of the library
// implements it (the library depends on the engine, never the reverse); the deck holds it through
// vey::refptr and follows its signals on the main thread.
//
// The operations past the deck's own have plain defaults here (an object that knows no library
// track), so that light implementations only answer what they hold.
class ITrackData : public QObject, public vey::refcounted
{
    Q_OBJECT
    Q_PROPERTY(CueData* cueData READ cueData NOTIFY cueDataChanged)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(qulonglong lengthInSamples READ lengthInSamplesProperty CONSTANT)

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
    // allowed here."). Only the deck's reader preparation passes true: opening and probing a
    // file is slow, every later consumer takes a clone.
    virtual std::unique_ptr<veyAudioFormatReader> reader(bool allowCreate);
    virtual bool hasReaderSource() const;
    // The shared decoder, opened through the file factory on first use; empty without a file
    // factory or when the file does not open (the next call tries again).
    std::shared_ptr<veyAudioFormatReader> createReader();
    // Forgets the shared decoder: the next forced reader opens the (changed) path anew.
    void dropSharedDecoder();
    // Replaces the opening of decoders by file extension (tests give readers of their own);
    // an empty function restores it.
    using DecoderOpener = std::function<std::unique_ptr<veyAudioFormatReader>(const QString& path)>;
    static void setDecoderOpener(DecoderOpener opener);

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

    // From the shared decoder (opened on demand); 0 and 44100 when none can be had.
    virtual qint64 lengthInSamples() const;
    virtual qint64 fileSize() const = 0;
    virtual double sampleRate() const;

    virtual bool isAnalyzed() const = 0;
    virtual bool isAnalyzing() const = 0;
    // Why the last analysis ended without a result (reported with detectionError).
    enum AnalysisFailure : int
    {
        NoAnalysisFailure = 0,
        // No analyser program could run.
        AnalyzerMissing = 1,
        // The analyser failed on the track or died while analysing it.
        AnalyzerFailed = 2,
    };
    virtual int analysisFailure() const { return NoAnalysisFailure; }
    // Starts an analysis job; true when one was started.
    virtual bool startAnalysis(const AnalysisRequest& request) = 0;

    virtual void setLoadedOnDeck(bool loaded) = 0;
    virtual void setLastPlayed(qint64 secondsSinceEpoch) = 0;
    virtual void storePendingChanges() = 0;

    // The library's side of the track.
    // -1 when the file is not a stored library track.
    virtual qint64 universalId() const { return -1; }
    virtual QString category17Text() const { return {}; }
    virtual void setTitle(const QString&) {}
    virtual void setArtist(const QString&) {}
    virtual void setGenre(const QString&) {}
    // The lighting-control identifier of the file's tags, or the all-zero identifier.
    virtual QString fileIdentifier() const { return nullIdentifier(); }
    // The key 0-23 stored in the library, -1 none.
    virtual int key() const { return -1; }
    virtual void setKey(int) {}
    // The tempo stored in the library, -1 none.
    virtual double tagBpm() const { return -1.0; }
    virtual int played() const { return 0; }
    virtual void setPlayed(int) {}
    virtual int lengthInSeconds() const { return 0; }
    virtual const WaveformData* overviewWaveform() const { return nullptr; }
    virtual const WaveformData* highResolutionWaveform() const { return nullptr; }
    virtual std::pair<double, double> tempoLimits() const { return {0.0, 0.0}; }
    virtual CueData* cueData() const { return nullptr; }
    virtual LoopData* loopData() const { return nullptr; }
    virtual void stopAnalysis() {}
    virtual bool isLoadedOnDeck() const { return false; }
    virtual float averageLevel() const { return 0.0f; }
    virtual double highResolutionScale() const { return 0.0; }
    // Samples covered by one high-resolution waveform entry (the waveform's stored scale).
    virtual double samplesPerWaveformEntry() const { return highResolutionScale(); }
    // The detection finished with beat data.
    virtual bool isDetectionFinished() const { return isAnalyzed(); }
    // The analysed key as a pitch class (-1 none) and its mode (1 or 2) in mode.
    virtual int keyPitchClass(int* mode) const
    {
        if (mode)
            *mode = 0;
        return 0;
    }
    virtual void startRendering(const std::shared_ptr<veyAudioFormatReader>&, double, double) {}
    virtual void stopRendering() {}
    virtual bool isRendering() const { return false; }
    virtual bool isRendered() const { return false; }
    virtual void clearKeyIndex() {}
    virtual void resetAnalysis() {}
    // The track's record is bound to a live library.
    virtual bool isBound() const { return false; }
    virtual void storeAnalysisResults() {}
    // The file size recorded in the library; 0 when unknown.
    virtual qint64 fileBytes() const { return 0; }

    static QString nullIdentifier() { return QStringLiteral("{00000000-0000-0000-0000-000000000000}"); }

signals:
    void detectionStarted();
    void detectionStopped();
    void detectionFinished(double bpm);
    void detectionProgress(double progress);
    void detectionError();
    void waveformDataChanged();
    void beatDataChanged();
    void cueDataChanged();
    void loopDataChanged();
    void renderingStarted();
    void renderingProgress(double progress);
    void renderingFinished();
    void renderingError();
    void beatDataUpdated(QByteArray chunk);
    void trackDataUpdated(QByteArray chunk);
    void overviewWaveUpdated(QByteArray chunk);
    void highResolutionWaveUpdated(QByteArray chunk);
    void trackChanged();

protected:
    // The handle through which the shared decoder opens the file; none means no decoder.
    void setFileFactory(std::shared_ptr<veyFileFactory> factory);

private:
    qulonglong lengthInSamplesProperty() const { return qulonglong(lengthInSamples()); }

    std::shared_ptr<veyFileFactory> m_fileFactory;
    // A forced creation may race the factory dropping the decoder of a streaming object.
    mutable std::mutex m_decoderMutex;
    std::shared_ptr<veyAudioFormatReader> m_sharedDecoder;
};

// Re-emits one track's detection signals with its library id and path, so that one receiver
// can follow many tracks.
class ITrackDataSignalMapper : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    explicit ITrackDataSignalMapper(const vey::refptr<ITrackData>& trackData);
    ~ITrackDataSignalMapper() override;

    const vey::refptr<ITrackData>& trackData() const { return m_trackData; }

signals:
    void detectionStarted(QString trackPath);
    void detectionStopped(qint64 trackId, QString trackPath);
    void detectionFinished(qint64 trackId, QString trackPath, double bpm);
    void detectionProgress(qint64 trackId, QString trackPath, double progress);
    void detectionError(qint64 trackId, QString trackPath);

public slots:
    void onDetectionStarted();
    void onDetectionStopped();
    void onDetectionFinished(double bpm);
    void onDetectionProgress(double progress);
    void onDetectionError();

private:
    vey::refptr<ITrackData> m_trackData;
};

// Hands out the one shared track-data object of a path.
class ITrackDataFactory : public virtual vey::Irefcounted
{
public:
    // Null when the path names no track that can be read.
    virtual vey::refptr<ITrackData> createTrackData(const QString& path) = 0;
    // Writes every live object's data; false when one could not be written.
    virtual bool saveAllTrackData() { return true; }
};
