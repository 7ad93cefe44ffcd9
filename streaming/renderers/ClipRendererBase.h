#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>

class StateMap;

// A one-shot job that renders a clip and hands it to QML for a pad; QML takes a fresh one from
// the script root for each render and listens to its signals.
class ClipRendererBase : public QObject
{
    Q_OBJECT

public:
    explicit ClipRendererBase(const vey::refptr<StateMap>& stateMap);
    ~ClipRendererBase() override;

    const vey::refptr<StateMap>& stateMap() const { return m_stateMap; }

signals:
    void renderingProgress(double progress);
    void loadClip(QString filePath, float tempo);
    void unloadClip();
    void setClipName(QString clipName);

private:
    vey::refptr<StateMap> m_stateMap;
};
