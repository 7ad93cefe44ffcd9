#pragma once

#include <QObject>
#include <QString>

#include <memory>

class veyAudioFormatReader;

// Renders a stretch of a track, from a start to an end frame position, into a 24-bit WAV file
// on a thread of its own. Positions before the track's start or past its end render as
// silence. Only ".wav" destinations have a writer; any other ends on the invalid-job path.
class TrackRenderingJob : public QObject
{
    Q_OBJECT
public:
    TrackRenderingJob(QString destinationPath, std::shared_ptr<veyAudioFormatReader> reader, double start,
                      double end);
    ~TrackRenderingJob() override;

    bool hasWriter() const { return m_hasWriter; }

    // Frames read and written per step; progress is reported after each.
    static constexpr int ChunkFrames = 44100;

public slots:
    void render();

signals:
    void renderingStarted();
    void renderingProgress(double progress);
    void renderingFinished();
    void renderingError();
    void finished();

private:
    // False after a failure that it has reported; true when done or interrupted.
    bool writeRegion(bool& interrupted);

    QString m_destinationPath;
    bool m_hasWriter = false;
    std::shared_ptr<veyAudioFormatReader> m_reader;
    double m_start;
    double m_end;
};
