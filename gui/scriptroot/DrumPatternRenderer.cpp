#include "gui/scriptroot/DrumPatternRenderer.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/DoubleTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QFileInfo>
#include <QThread>

namespace {

// The text of a string property; nothing for a property of another kind.
bool textOf(const Property* property, QString& text)
{
    const State value = property->currentValue();
    if (value.type != StateTag::String)
        return false;
    text = StateValue::stringText(value);
    return true;
}

} // namespace

DrumPatternRenderer::DrumPatternRenderer(const vey::refptr<StateMap>& stateMap) : ClipRendererBase(stateMap)
{
}

DrumPatternRenderer::~DrumPatternRenderer()
{
    stopForwarding();
    unwatchAll();
}

void DrumPatternRenderer::watch(vey::refptr<Property>& slot, const QString& path)
{
    if (slot)
        slot->removeObserver(forwarder());
    slot = stateMap()->findProperty(path);
    if (slot)
        slot->addObserver(forwarder());
}

void DrumPatternRenderer::unwatchAll()
{
    for (vey::refptr<Property>* slot : {&m_renderProgress, &m_renderTempo, &m_renderedPath, &m_samplePath}) {
        if (*slot)
            (*slot)->removeObserver(forwarder());
        *slot = nullptr;
    }
}

void DrumPatternRenderer::render(int deckIndex, int padIndex, int clipDeckIndex, int clipIndex)
{
    if (!stateMap())
        return;
    const vey::refptr<Property> trigger = stateMap()->findProperty(
        QStringLiteral("/Engine/Deck%1/BPC/Pad%2/OfflineRenderPattern").arg(deckIndex).arg(padIndex));
    const auto triggerTranslator = translatorCast<ActionTriggerTranslator>(trigger);
    if (!triggerTranslator)
        return;
    const QString bpc = QStringLiteral("/Engine/Deck%1/BPC/").arg(deckIndex);
    // The values subscribing delivers come while not rendering and count for nothing.
    watch(m_renderProgress, bpc + QStringLiteral("RenderProgress"));
    watch(m_renderTempo, bpc + QStringLiteral("RenderTempo"));
    watch(m_renderedPath, bpc + QStringLiteral("RenderedDrumLoopPath"));
    watch(m_samplePath,
          QStringLiteral("/Engine/Deck%1/Sampler/Pad%2/SamplePath").arg(clipDeckIndex).arg(clipIndex));
    m_rendering = true;
    triggerTranslator->toggle(true);
}

void DrumPatternRenderer::stateChanged(Property* property)
{
    if (!property)
        return;
    // The engine reports from its own threads; the renderer's state and signals belong to the
    // GUI thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, held = vey::refptr<Property>(property)] { stateChanged(held.get()); },
            Qt::QueuedConnection);
        return;
    }
    if (!m_rendering)
        return;
    if (property == m_renderedPath.get()) {
        QString path;
        if (!textOf(property, path))
            return;
        m_renderedFile = path;
        // The clip side loads it into the sampler pad; the sample path tells when it has.
        if (!m_renderedFile.isEmpty())
            emit loadClip(m_renderedFile, float(m_renderTempoValue));
    } else if (property == m_renderProgress.get()) {
        if (const auto progress = translatorCast<NormalizedFloatTranslator>(property))
            emit renderingProgress(double(progress->value()));
    } else if (property == m_renderTempo.get()) {
        if (const auto tempo = translatorCast<DoubleTranslator>(property))
            m_renderTempoValue = tempo->value();
    } else if (property == m_samplePath.get()) {
        QString path;
        if (!textOf(property, path) || path != m_renderedFile || m_renderedFile.isEmpty())
            return;
        emit renderingProgress(1.0);
        emit setClipName(QFileInfo(m_renderedFile).completeBaseName());
        m_rendering = false;
        unwatchAll();
        deleteLater();
    }
}
