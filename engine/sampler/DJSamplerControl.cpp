#include "sampler/DJSamplerControl.h"

#include "deck/track/ITrackData.h"
#include "preferences/LocationControl.h"
#include "root/TesselTimer.h"
#include "sampler/SamplerPadControl.h"

#include "deck/controls/PropertyAccess.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include "util/ApplicationProperties.h"
#include "util/LoggingCategories.h"

#include <dsp/wzDSP.h>

#include <QUuid>

#include <string>

using namespace deckprops;

DJSamplerControl::DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                                   const vey::refptr<LocationControl>& locations, vey::INode* parent,
                                   const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& timer,
                                   const vey::refptr<SpeedSliderControl>&)
    : Deck(parent, "Sampler", stateMap),
      DJPadDeckSaveAndRestore(deckIndex, PadCount, QStringLiteral(".jclipset"), QStringLiteral(".clipset"),
                              applicationVersion(), QStringLiteral("SamplerSetsPath"),
                              QStringLiteral("ClipDeck"), this),
      m_deckIndex(deckIndex), m_locations(locations), m_factory(factory), m_timer(timer)
{
    // Only the set's own values are kept: they go into set files. Triggers and indicators are
    // not, so a restored set never presses a button.
    m_uniqueStateId = createProperty("UniqueStateID", StateValue::makeStringValueFlagged("0"), Keep);
    createProperty("GlobalPlay", StateValue::makeActionTriggerValue("Off", "On"), ForceDefault);
    createProperty("GlobalPlayState", StateValue::makeTwoStateValue("Off", "On", false), ForceDefault);
    createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "On"), ForceDefault);
    m_globalStop = createProperty("GlobalStop", StateValue::makeActionTriggerValue("Stop", "Stop"),
                                  Observe | ForceDefault);
    for (int i = 0; i < BusCount; ++i) {
        const std::string row = "Row" + std::to_string(i + 1);
        m_rowPlay[size_t(i)] = createProperty(
            row + "Play", StateValue::makeActionTriggerValue("Stop", "Play"), Observe | ForceDefault);
        m_rowPlayState[size_t(i)] = createProperty(
            row + "PlayState", StateValue::makeTwoStateValue("Stop", "Play", false), ForceDefault);
        const std::string bus = "Bus" + std::to_string(i + 1);
        m_busSolo[size_t(i)] = createProperty(bus + "Solo", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
        m_busMute[size_t(i)] = createProperty(bus + "Mute", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
        m_busStop[size_t(i)] = createProperty(bus + "Stop", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
    }
    m_saveAll = createProperty("SaveAll", StateValue::makeStringValueFlagged(""), Observe | ForceDefault);
    m_saveToLibrarian = createProperty("SaveToLibrarian", StateValue::makeActionTriggerValue("Yes", "No"), 0);
    m_samplerFilename = createProperty("SamplerFilename", StateValue::makeString(""), Keep);
    m_loadAll = createProperty("LoadAll", StateValue::makeString(""), Observe);
    m_exportSet = createProperty("ExportSet", StateValue::makeString(""), Observe | ForceDefault);
    m_setName = createProperty(
        "SetName", StateValue::makeString(QStringLiteral("Clip Launch Set %1").arg(deckIndex + 1)),
        Observe | Keep);
    createProperty("SetArtist", StateValue::makeString(""), Observe | Keep);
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
                       StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f),
                       ForceDefault);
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
        for (int p = 0; p < PadCount; ++p) {
            m_pads.push_back(
                vey::makeRefcounted<SamplerPadControl>(this, stateMap(), p, self, unit, m_factory, m_timer));
            // Listed, so that the pads go into the deck's set files and come back from them.
            addChild(m_pads.back().get());
        }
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
    if (handleSetProperty(property))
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

bool DJSamplerControl::handleSetProperty(Property* property)
{
    StateMap* map = stateMap().get();
    if (!map)
        return false;
    // A set file names values, never file work: one that carries these requests (written by
    // hand or damaged) neither saves, exports nor loads anything.
    if (loadingSet() &&
        (property == m_saveAll.get() || property == m_exportSet.get() || property == m_loadAll.get()))
        return true;
    if (property == m_saveAll.get()) {
        const QString name = text(property);
        if (name.isEmpty())
            return true;
        updateSamplerFilename(name);
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        if (saveSet(name))
            setOn(m_saveToLibrarian.get(), true);
        setOn(m_saveToLibrarian.get(), false);
        return true;
    }
    if (property == m_exportSet.get()) {
        const QString path = text(property);
        if (path.isEmpty())
            return true;
        setText(property, QString());
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        if (!exportSet(path))
            qCWarning(lcEngine).noquote() << "Unable to export clip set" << path;
        return true;
    }
    if (property == m_loadAll.get()) {
        // The engine's own start-up restore is not a request to load a set.
        if (map->deserializer())
            return true;
        const QString name = text(property);
        const Property* lock =
            map->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck").get();
        if ((isOn(lock) || displayText(lock) == QLatin1String("On")) && isPlaying()) {
            if (!name.isEmpty())
                setText(property, QString());
            return true;
        }
        if (!name.isEmpty()) {
            setText(property, QString());
            if (!loadSet(name)) {
                if (!m_rejectedContentFlash)
                    m_rejectedContentFlash = map->findProperty(
                        QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(m_deckIndex + 1));
                setOn(m_rejectedContentFlash.get(), true);
            }
            updateSamplerFilename(name);
        }
        return true;
    }
    if (property == m_setName.get()) {
        if (!map->deserializer() && restoreCountdown() <= 0)
            updateSamplerFilename(text(property));
        return true;
    }
    return false;
}

void DJSamplerControl::updateSamplerFilename(const QString& name)
{
    const QString file = setFileFor(name);
    if (text(m_samplerFilename.get()) != file)
        setText(m_samplerFilename.get(), file);
}
