#pragma once

#include "gui/waveform/WaveFormItem.h"

#include <QtQuick/private/qquickshadereffect_p.h>

// A shader-effect overlay tied to the track timeline (a cue marker, a loop region, the loop-roll
// range). It does not draw itself: its parent waveform places the effect's node in its own
// subtree, in one of five layers.
class WaveFormSubItem : public QQuickShaderEffect
{
    Q_OBJECT
    Q_PROPERTY(WaveFormItem* waveForm READ waveForm WRITE setWaveForm NOTIFY waveFormChanged)
    Q_PROPERTY(double samplePosition READ samplePosition WRITE setSamplePosition NOTIFY samplePositionChanged)
    Q_PROPERTY(double sampleLength READ sampleLength WRITE setSampleLength NOTIFY sampleLengthChanged)
    Q_PROPERTY(Anchor itemAchor READ itemAnchor WRITE setItemAnchor NOTIFY itemAnchorChanged)
    Q_PROPERTY(int layer READ layer WRITE setLayer NOTIFY layerChanged)

public:
    enum Anchor
    {
        Left = 0,
        Center = 1,
        Right = 2,
    };
    Q_ENUM(Anchor)
    enum Layer
    {
        None = -1,
        TopmostUnscaled = 0,
        BottomScaled = 1,
        LoopRollScaled = 2,
        TopUnscaled = 3,
        TopScaled = 4,
    };
    Q_ENUM(Layer)

    explicit WaveFormSubItem(QQuickItem* parent = nullptr);
    ~WaveFormSubItem() override;

    WaveFormItem* waveForm() const { return m_waveForm; }
    double samplePosition() const { return m_samplePosition; }
    double sampleLength() const { return m_sampleLength; }
    Anchor itemAnchor() const { return m_anchor; }
    int layer() const { return m_layer; }

    // The shader effect's own node, made or refreshed from the previous one (render thread,
    // during synchronisation).
    QSGNode* effectNode(QSGNode* previous);

signals:
    void waveFormChanged();
    void samplePositionChanged();
    void sampleLengthChanged();
    void layerChanged();
    void itemAnchorChanged();

public slots:
    void setWaveForm(WaveFormItem* waveForm);
    void setSamplePosition(double position);
    void setSampleLength(double length);
    void setLayer(int layer);
    void setItemAnchor(Anchor anchor);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    WaveFormItem* m_waveForm = nullptr;
    double m_samplePosition = 0.0;
    double m_sampleLength = 0.0;
    Anchor m_anchor = Left;
    int m_layer = -1;
};
