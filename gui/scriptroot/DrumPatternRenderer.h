#pragma once

#include "core/statetree/QPropertyObserver.h"
#include "streaming/renderers/ClipRendererBase.h"

#include <QString>

class Property;

// Renders a drum pad's pattern offline into a loop through the drum deck, then waits until the
// chosen sampler pad holds the rendered file; it deletes itself when that is so.
class DrumPatternRenderer : public ClipRendererBase, public QPropertyObserver
{
    Q_OBJECT

public:
    explicit DrumPatternRenderer(const vey::refptr<StateMap>& stateMap);
    ~DrumPatternRenderer() override;

    // Decks and pads are numbered from 1, as in the state paths.
    Q_INVOKABLE void render(int deckIndex, int padIndex, int clipDeckIndex, int clipIndex);

    bool isRendering() const { return m_rendering; }

    void stateChanged(Property* property) override;

private:
    void watch(vey::refptr<Property>& slot, const QString& path);
    void unwatchAll();

    vey::refptr<Property> m_renderProgress;
    vey::refptr<Property> m_renderTempo;
    vey::refptr<Property> m_renderedPath;
    vey::refptr<Property> m_samplePath;
    QString m_renderedFile;
    double m_renderTempoValue = 0.0;
    bool m_rendering = false;
};
