#pragma once

#include <QObject>
#include <QString>

#include <memory>

class veyAudioFormatReader;

// Renders a stretch of a track, from a start to an end sample position, into an audio file on
// a thread of its own. No audio file writer is registered, so every render ends on the invalid
// job path: renderingError(), then finished().
class TrackRenderingJob : public QObject
{
    Q_OBJECT
public:
    TrackRenderingJob(QString destinationPath, std::shared_ptr<veyAudioFormatReader> reader, double start,
                      double end);
    ~TrackRenderingJob() override;

    bool hasWriter() const { return false; }

public slots:
    void render();

signals:
    void renderingStarted();
    void renderingProgress(double progress);
    void renderingFinished();
    void renderingError();
    void finished();

private:
    QString m_destinationPath;
    std::shared_ptr<veyAudioFormatReader> m_reader;
    double m_start;
    double m_end;
};
