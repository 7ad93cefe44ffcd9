#include "sampler/DJSamplerControl.h"

#include "deck/track/ITrackData.h"
#include "preferences/LocationControl.h"
#include "root/TesselTimer.h"
#include "sampler/SamplerPadControl.h"

#include "deck/controls/PropertyAccess.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <dsp/wzDSP.h>
#include <dsp/wzStreamInfo.h>
#include <patch/X7PartTable.h>
#include <patch/X7Patch.h>
#include <units/dj/DJSampler.h>

#include <QLoggingCategory>

#include <cstring>
#include <string>

using namespace deckprops;

const char DJSamplerControl::PatchText[] =
    "<?xml version='1.0'?><X7Patch><LevelTrim>1.6</LevelTrim><X7Part id='synth' Type='DJSampler'  "
    "Children='20' /><X7Part id='Pad1' Type='DJStretcher'/><X7Part id='Pad2' Type='DJStretcher'/><X7Part "
    "id='Pad3' Type='DJStretcher'/><X7Part id='Pad4' Type='DJStretcher'/><X7Part id='Pad5' "
    "Type='DJStretcher'/><X7Part id='Pad6' Type='DJStretcher'/><X7Part id='Pad7' Type='DJStretcher'/><X7Part "
    "id='Pad8' Type='DJStretcher'/><X7Part id='Pad9' Type='DJStretcher'/><X7Part id='Pad10' "
    "Type='DJStretcher'/><X7Part id='Pad11' Type='DJStretcher'/><X7Part id='Pad12' "
    "Type='DJStretcher'/><X7Part id='Pad13' Type='DJStretcher'/><X7Part id='Pad14' "
    "Type='DJStretcher'/><X7Part id='Pad15' Type='DJStretcher'/><X7Part id='Pad16' "
    "Type='DJStretcher'/><X7Part id='Bus1' Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part "
    "id='Bus2' Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part id='Bus3' "
    "Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part id='Bus4' "
    "Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part></X7Patch>";
static_assert(sizeof(DJSamplerControl::PatchText) == DJSamplerControl::PatchSize, "the patch text's size");

DJSamplerControl::DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                                   const vey::refptr<LocationControl>& locations, vey::INode* parent,
                                   const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& timer,
                                   const vey::refptr<SpeedSliderControl>&)
    : Deck(parent, "Sampler", stateMap), m_deckIndex(deckIndex), m_locations(locations), m_factory(factory),
      m_timer(timer)
{
    createProperty("GlobalPlay", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("GlobalPlayState", StateValue::makeTwoStateValue("Off", "On", false), Keep);
    createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("LoadAll", StateValue::makeEmptyString(), Keep);
    m_globalStop =
        createProperty("GlobalStop", StateValue::makeActionTriggerValue("Stop", "Stop"), Observe | Keep);
    for (int i = 0; i < BusCount; ++i) {
        const std::string row = "Row" + std::to_string(i + 1);
        m_rowPlay[size_t(i)] =
            createProperty(row + "Play", StateValue::makeActionTriggerValue("Stop", "Play"), Observe | Keep);
        m_rowPlayState[size_t(i)] =
            createProperty(row + "PlayState", StateValue::makeTwoStateValue("Stop", "Play", false), Keep);
        const std::string bus = "Bus" + std::to_string(i + 1);
        m_busSolo[size_t(i)] =
            createProperty(bus + "Solo", StateValue::makeTwoStateValue("Off", "On", false), Observe | Keep);
        m_busMute[size_t(i)] =
            createProperty(bus + "Mute", StateValue::makeTwoStateValue("Off", "On", false), Observe | Keep);
        m_busStop[size_t(i)] =
            createProperty(bus + "Stop", StateValue::makeTwoStateValue("Off", "On", false), Observe | Keep);
    }
    createProperty("SetName", StateValue::makeString(QStringLiteral("Clip Launch Set %1").arg(deckIndex + 1)),
                   Keep);
    createProperty(
        "Key",
        StateValue::fromQStringListWithIndex(0, 0, {"-",  "C",   "Db", "D",   "Eb", "E",   "F",  "F#",  "G",
                                                    "Ab", "A",   "Bb", "B",   "Cm", "C#m", "Dm", "D#m", "Em",
                                                    "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"},
                                             false),
        Keep);
    {
        float tempoMin = 60.0f, tempoMax = 180.0f;
        if (stateMap) {
            tempoMin = float(number(stateMap->findProperty("/Client/Preferences/TempoMinLimit").get(), 60.0));
            tempoMax =
                float(number(stateMap->findProperty("/Client/Preferences/TempoMaxLimit").get(), 180.0));
        }
        if (!(tempoMax > tempoMin)) {
            tempoMin = 60.0f;
            tempoMax = 180.0f;
        }
        const float n = (120.0f - tempoMin) / (tempoMax - tempoMin);
        createProperty("BaseTempo",
                       StateValue::makeNormalizedFloat("%.2f", 0, 0, n, n, tempoMin, tempoMax, 0.0f), Keep);
    }
    for (int bus = 1; bus <= BusCount; ++bus) {
        const std::string name = "Bus" + std::to_string(bus);
        createProperty(name + "Level",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f), Keep);
        createProperty(name + "Cutoff",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f), Keep);
        createProperty(name + "Meter",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), Keep);
    }
    if (stateMap)
        hostPatch();
}

void DJSamplerControl::hostPatch()
{
    // The instance keeps its six-channel stream (the FX pair, the dry pair and the cue) itself:
    // the mixer channel may hold it past this control. The chain's format replaces the rate
    // and block size when the instance becomes a channel's source.
    m_instance = vey::makeRefcounted<X7TesselInstance>(nullptr, stateMap());
    m_instance->setupPathHandler();
    X7Patch* patch = m_instance->loadPatch(PatchText, PatchSize);
    const X7PartRecord* first = patch ? patch->part(0) : nullptr;
    auto* unit = first ? dynamic_cast<DJSampler*>(first->unit) : nullptr;
    if (!unit) {
        qWarning("Clip deck %d: the sampler patch did not load", m_deckIndex + 1);
        if (patch)
            patch->release();
        return;
    }
    m_instance->setPatchAt(0, patch);
    m_patch = patch;
    // Binds the pads and bus filters and applies the sampler's start values.
    m_instance->setStreamInfo(m_instance->streamInfo());
    m_samplerUnit = unit;
    m_instance->setCallback(this);
    m_instance->setBaseTempo(unnormalized(propertyByName("BaseTempo").get()));
    attachSampler(unit);
}

double DJSamplerControl::instancePosition() const
{
    if (!m_samplerUnit)
        return 0.0;
    int size = 0;
    const void* data = m_samplerUnit->getChunk(x7Tag("crPs"), size);
    if (!data || size != 4)
        return 0.0;
    float beats = 0.0f;
    std::memcpy(&beats, data, 4);
    return beats;
}

bool DJSamplerControl::isPlaying() const
{
    return m_samplerUnit && m_samplerUnit->getParameterValue(DJSampler::GlobalPlay) > 0.5f;
}

void DJSamplerControl::idle()
{
    if (m_instance)
        m_instance->idle();
    if (m_samplerUnit)
        m_samplerUnit->idle();
    idlePads();
}

DJSamplerControl::~DJSamplerControl()
{
    for (const auto& pad : m_pads)
        pad->detach(false);
    if (m_instance)
        m_instance->setCallback(nullptr);
}

void DJSamplerControl::attachSampler(wzDSP* unit)
{
    if (m_pads.empty()) {
        const vey::refptr<DJSamplerControl> self(this);
        for (int p = 0; p < PadCount; ++p)
            m_pads.push_back(
                vey::makeRefcounted<SamplerPadControl>(this, stateMap(), p, self, unit, m_factory, m_timer));
    }
    m_unit = unit;
    for (const auto& pad : m_pads)
        pad->attachUnit(unit);
    applyMuteAndSolo();
}

void DJSamplerControl::idlePads()
{
    idleTick();
    for (const auto& pad : m_pads)
        pad->idle();
    for (int r = 0; r < BusCount; ++r) {
        bool any = false;
        for (int c = 0; c < BusCount; ++c)
            any = any || padPlaying(r * BusCount + c);
        if (isOn(m_rowPlayState[size_t(r)].get()) != any)
            setOn(m_rowPlayState[size_t(r)].get(), any);
    }
}

bool DJSamplerControl::padPlaying(int pad) const
{
    return m_unit && m_unit->getParameterValue(SamplerPadControl::PlayParameter + pad) > 0.5f;
}

void DJSamplerControl::stopPad(int pad)
{
    if (m_unit)
        m_unit->setChunk(SamplerPadControl::StopChunk + uint32_t(pad), nullptr, 0);
}

// Soloed buses sound and the rest fall silent; without a solo each bus follows its mute.
void DJSamplerControl::applyMuteAndSolo()
{
    if (!m_unit)
        return;
    bool anySolo = false;
    for (const auto& solo : m_busSolo)
        anySolo = anySolo || isOn(solo.get());
    for (int p = 0; p < PadCount; ++p) {
        const int bus = p % BusCount;
        const bool silent =
            anySolo ? !isOn(m_busSolo[size_t(bus)].get()) : isOn(m_busMute[size_t(bus)].get());
        m_unit->setParameterValue(SamplerPadControl::SilentParameter + p, silent ? 1.0f : 0.0f);
    }
}

void DJSamplerControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_globalStop.get()) {
        if (isOn(property))
            for (int p = 0; p < PadCount; ++p)
                stopPad(p);
        return;
    }
    for (int i = 0; i < BusCount; ++i) {
        if (property == m_rowPlay[size_t(i)].get()) {
            if (!isOn(property) || !m_unit)
                return;
            bool playing = false;
            for (int c = 0; c < BusCount; ++c)
                playing = playing || padPlaying(i * BusCount + c);
            // A playing row stops; a silent one launches every loaded pad of it.
            for (int c = 0; c < BusCount; ++c) {
                const int p = i * BusCount + c;
                if (playing)
                    stopPad(p);
                else if (!padPlaying(p))
                    m_unit->setParameterValue(SamplerPadControl::PlayParameter + p, 1.0f);
            }
            idlePads();
            return;
        }
        if (property == m_busStop[size_t(i)].get()) {
            for (int r = 0; r < BusCount; ++r)
                stopPad(r * BusCount + i);
            return;
        }
        if (property == m_busSolo[size_t(i)].get()) {
            if (isOn(property) && isOn(m_busMute[size_t(i)].get()))
                setOn(m_busMute[size_t(i)].get(), false);
            applyMuteAndSolo();
            return;
        }
        if (property == m_busMute[size_t(i)].get()) {
            applyMuteAndSolo();
            return;
        }
    }
}

vey::refptr<Property> DJSamplerControl::padProperty(const QString& padPath, const QString& name) const
{
    if (!stateMap())
        return {};
    return stateMap()->findProperty(padPath + QLatin1Char('/') + name);
}
