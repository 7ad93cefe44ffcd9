#include "sampler/DJSamplerControl.h"

#include "deck/track/ITrackData.h"
#include "preferences/LocationControl.h"
#include "root/TesselTimer.h"
#include "sampler/SamplerPadControl.h"

#include "deck/controls/PropertyAccess.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <dsp/wzDSP.h>

#include <string>

using namespace deckprops;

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
}

DJSamplerControl::~DJSamplerControl()
{
    for (const auto& pad : m_pads)
        pad->detach(false);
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
