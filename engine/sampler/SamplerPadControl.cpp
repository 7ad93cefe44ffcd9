#include "sampler/SamplerPadControl.h"

#include "deck/controls/PropertyAccess.h"
#include "deck/track/ITrackData.h"
#include "root/TesselTimer.h"
#include "sampler/DJSamplerControl.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <dsp/wzDSP.h>

#include <QFileInfo>

#include <QColor>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace deckprops;

namespace {

// Equal within float resolution or one part in 100 000 of the larger magnitude.
bool nearlyEqual(float a, float b)
{
    const float difference = std::fabs(a - b);
    if (difference < 1.1920929e-7f)
        return true;
    const float larger = std::max(std::fabs(a), std::fabs(b));
    return larger > 0.0f && difference / larger <= 1e-5f;
}

} // namespace

SamplerPadControl::SamplerPadControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int padIndex,
                                     const vey::refptr<DJSamplerControl>& sampler, const void* dsp,
                                     const vey::refptr<ITrackDataFactory>& factory,
                                     const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Pad" + std::to_string(padIndex + 1), stateMap), m_base(padIndex),
      m_dsp(dsp), m_sampler(sampler), m_factory(factory), m_timer(timer)
{
    if (stateMap) {
        m_tempoMin = float(number(stateMap->findProperty("/Client/Preferences/TempoMinLimit").get(), 60.0));
        m_tempoMax = float(number(stateMap->findProperty("/Client/Preferences/TempoMaxLimit").get(), 180.0));
    }
    m_play = createProperty("Play", StateValue::makeIntegerWithDefault(0, 0, 127), Observe);
    m_playState = createProperty("PlayState", StateValue::makeTwoStateValue("Stop", "Play", false), 0);
    m_filled = createProperty("Filled", StateValue::makeTwoStateValue("No", "Yes", false), 0);
    m_rejected = createProperty("RejectedContentFlash", StateValue::makeActionTriggerValue("Off", "On"), 0);
    m_stop = createProperty("Stop", StateValue::makeActionTriggerValue("Off", "On"), Observe);
    // Marks the pad for the sampler's next "GlobalPlay"; the sampler observes it.
    createProperty("PreparePlay", StateValue::makeActionTriggerValue("Off", "On"), 0);
    m_newSamplePath = createProperty("NewSamplePath", StateValue::makeString(""), Observe);
    m_padColor = createProperty("PadColor", StateValue::makeColor(QColor(Qt::transparent)), 0);
    m_originalTempo = createProperty(
        "OriginalTempo",
        StateValue::makeNormalizedFloat("%.2f", 0, 0, 0.5f, 0.5f, m_tempoMin, m_tempoMax, 0.01f), 0);
    m_barLength = createProperty(
        "BarLength", StateValue::makeNormalizedFloat("%.2f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), 0);
    m_length = createProperty("Length", StateValue::makeString(""), 0);
    m_samplePath = createProperty("SamplePath", StateValue::makeString(""), Observe);
}

SamplerPadControl::~SamplerPadControl() = default;

void SamplerPadControl::resetToDefaults(bool)
{
    m_pendingTrigger = false;
    RefcountedStateNode::resetToDefaults(true);
    setOn(m_stop.get(), true);
    setOn(m_stop.get(), false);
    setText(m_newSamplePath.get(), QString());
    setColor(m_padColor.get(), QColor(Qt::transparent));
}

void SamplerPadControl::dspParameterChanged(const void* source, int kind, int index, float value,
                                            const QString& text)
{
    if (kind != 1 || source != m_dsp)
        return;
    if (index == m_base + TempoParameter) {
        const vey::refptr<DJSamplerControl> sampler = m_sampler.lock();
        // Right after a set restore the patch reports its old tempi.
        if (!sampler || sampler->restoreCountdown() > 0)
            return;
        const float tempo = std::max(std::min(value * 1000.0f, m_tempoMax), m_tempoMin);
        if (!nearlyEqual(unnormalized(m_originalTempo.get()), tempo))
            setUnnormalized(m_originalTempo.get(), tempo);
    } else if (index == m_base + BarLengthParameter) {
        if (normalized(m_barLength.get()) != value)
            setUnnormalized(m_barLength.get(), value); // its range is 0..1
    } else if (index == m_base + LengthParameter) {
        setText(m_length.get(), text);
    }
}

void SamplerPadControl::updateTrackData(const QString& path)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        const vey::refptr<TesselTimer> timer = m_timer.lock();
        if (!timer)
            return;
        // The pad may go before the call runs: it is held weakly.
        vey::WeakRef<SamplerPadControl> weak(this);
        timer->post([weak, path] {
            if (const vey::refptr<SamplerPadControl> pad = weak.lock())
                pad->updateTrackData(path);
        });
        return;
    }
    if (path.isEmpty() || !m_factory)
        m_trackData = nullptr;
    else
        m_trackData = m_factory->createTrackData(path);
}

void SamplerPadControl::attachUnit(wzDSP* unit)
{
    m_unit = unit;
    if (!unit)
        return;
    const auto unitFloat = [unit](int number, const char* format) {
        const float v = unit->getParameterValue(number);
        return StateValue::makeNormalizedFloat(format, 0, 0, v, v, 0.0f, 1.0f, 0.0f);
    };
    if (!m_level) {
        m_level = createProperty("Level", unitFloat(LevelParameter + m_base, "%.3f"), Observe);
        m_pitch = createProperty("Pitch", unitFloat(PitchParameter + m_base, "%.3f"), Observe);
        m_loop = createProperty("Loop", StateValue::makeTwoStateValueOn("Oneshot", "Loop"), Observe);
        m_name = createProperty("Name", StateValue::makeString(""), Keep);
    }
}

void SamplerPadControl::idle()
{
    if (!m_unit)
        return;
    const bool playing = m_unit->getParameterValue(PlayParameter + m_base) > 0.5f;
    if (isOn(m_playState.get()) != playing)
        setOn(m_playState.get(), playing);
}

void SamplerPadControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_samplePath.get()) {
        updateTrackData(text(property));
        return;
    }
    if (!m_unit)
        return;
    if (property == m_play.get()) {
        const int velocity = integer(property);
        m_unit->setParameterValue(PlayParameter + m_base, velocity > 0 ? float(velocity) / 127.0f : 0.0f);
        idle();
    } else if (property == m_stop.get()) {
        if (isOn(property)) {
            m_unit->setChunk(StopChunk + uint32_t(m_base), nullptr, 0);
            idle();
        }
    } else if (property == m_newSamplePath.get()) {
        const QString path = text(property);
        if (path.isEmpty())
            return;
        const QByteArray bytes = path.toUtf8();
        if (m_unit->setChunk(NewSampleChunk + uint32_t(m_base), bytes.constData(), bytes.size() + 1)) {
            setText(m_samplePath.get(), path);
            setOn(m_filled.get(), true);
            if (m_name)
                setText(m_name.get(), QFileInfo(path).completeBaseName());
            if (m_level) {
                // The fresh load reset the pad's level and pitch on the unit; show them.
                setUnnormalized(m_level.get(), m_unit->getParameterValue(LevelParameter + m_base));
                setUnnormalized(m_pitch.get(), m_unit->getParameterValue(PitchParameter + m_base));
            }
        } else {
            // The pad keeps what it had; the screen flashes why nothing changed.
            setOn(m_rejected.get(), true);
            setOn(m_rejected.get(), false);
            setText(m_newSamplePath.get(), QString());
        }
    } else if (property == m_level.get()) {
        m_unit->setParameterValue(LevelParameter + m_base, normalized(property));
    } else if (property == m_pitch.get()) {
        m_unit->setParameterValue(PitchParameter + m_base, normalized(property));
    } else if (property == m_loop.get()) {
        m_unit->setParameterValue(LoopParameter + m_base, isOn(property) ? 1.0f : 0.0f);
    }
}

QString extractUniqueStateId(const QString& text, const QString& fallback)
{
    static const QString key = QStringLiteral("UniqueStateID");
    const int at = text.lastIndexOf(key);
    if (at <= 0)
        return fallback;
    const int brace = text.indexOf(QLatin1Char('{'), at + 19);
    if (brace < 0 || text.size() - (brace + 1) < 36)
        return fallback;
    return text.mid(brace + 1, 36);
}

QDir rootDirectory()
{
    return QDir::root();
}
