/*
 * Hands the drawing of a shader effect over to the parent item: the normal paint path yields no
 * node, and effectNode supplies it on request.
 */
#include "gui/waveform/WaveFormSubItem.h"

#include "gui/waveform/WaveFormItem.h"

WaveFormSubItem::WaveFormSubItem(QQuickItem* parent) : QQuickShaderEffect(parent) {}

WaveFormSubItem::~WaveFormSubItem() = default;

QSGNode* WaveFormSubItem::effectNode(QSGNode* previous)
{
    // The qualified call bypasses the override below, which would return null.
    return QQuickShaderEffect::updatePaintNode(previous, nullptr);
}

QSGNode* WaveFormSubItem::updatePaintNode(QSGNode*, UpdatePaintNodeData*)
{
    // A change here shows once the parent repaints, so the update is passed on.
    if (QQuickItem* parent = parentItem())
        parent->update();
    return nullptr;
}

void WaveFormSubItem::setWaveForm(WaveFormItem* waveForm)
{
    m_waveForm = waveForm;
    emit waveFormChanged();
    update();
}

void WaveFormSubItem::setSamplePosition(double position)
{
    m_samplePosition = position;
    emit samplePositionChanged();
    update();
}

void WaveFormSubItem::setSampleLength(double length)
{
    m_sampleLength = length;
    emit sampleLengthChanged();
}

void WaveFormSubItem::setLayer(int layer)
{
    m_layer = layer;
    emit layerChanged();
}

void WaveFormSubItem::setItemAnchor(Anchor anchor)
{
    m_anchor = anchor;
    emit itemAnchorChanged();
}
