#pragma once

#include "streaming/renderers/ClipRendererBase.h"

#include "engine/deck/track/ITrackData.h"

#include <QMutex>
#include <QString>

#include <memory>

class veyAudioFormatReader;

// Renders the audio between a loop's in and out positions of a track into a WAV file of its
// own in the rendered-loops folder and offers it as a clip with the track's tempo. It deletes
// itself once the rendering has ended.
class TrackRenderer : public ClipRendererBase
{
    Q_OBJECT

public:
    TrackRenderer(const vey::refptr<StateMap>& stateMap,
                  const vey::refptr<ITrackDataFactory>& trackDataFactory);
    ~TrackRenderer() override;

    // loopIn and loopOut are sample positions in the file. The clip is named after the loop.
    Q_INVOKABLE void render(const QString& filePath, const QString& loopName, double loopIn, double loopOut);

private slots:
    void onRenderingStarted();
    void onRenderingFinished();
    void onRenderingError();

private:
    void renderFrom(const std::shared_ptr<veyAudioFormatReader>& reader, const QString& filePath,
                    const QString& loopName, double loopIn, double loopOut);
    // "<folder>/<file's base name>.<loop name>.wav", or with " (n)" before ".wav" while a file
    // of that name exists; the folder is the rendered-loops location, else the track's own.
    // Created empty; empty when none could be made.
    QString createLoopFile(const QString& filePath, const QString& loopName);
    float sourceTempo() const;

    // Members go in the reverse of their release order.
    QMutex m_mutex;
    QString m_loopName;
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    vey::refptr<ITrackData> m_sourceTrackData;
    vey::refptr<ITrackData> m_destinationTrackData;
    // Counts render calls: a decoder opened for an earlier one is dropped.
    int m_renderCall = 0;
};
