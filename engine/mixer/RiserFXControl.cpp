/*
 * Runs a riser instrument on the main chain and drives it from properties. RiserFXNode copies the
 * mix through and lets its instance add to it, while RiserFXControl loads the patch into its
 * instance and turns property changes into notes, mutes, parameters and preset loads. The
 * constructor loads the patch before it binds the part, because pads, direction and presets act on
 * m_part, which stays null when loading fails. A pad's PadState records whether its note is
 * sounding; toggles and holds both consult it, so that a note started by either is released once.
 */
#include "engine/mixer/RiserFXControl.h"

#include "engine/mixer/MixerProps.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/units/dj/DJRiser.h"
#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

#include <QDir>

#include <algorithm>
#include <cstring>

using namespace mixerprops;

namespace {

// Upper limit for the block size announced to the instance, however large the chain's own blocks
// are.
constexpr int MaxBlock = 4096;
// Pads 1 to 3 play the consecutive notes 48, 49 and 50.
constexpr int FirstNote = 48;

} // namespace

RiserFXNode::RiserFXNode(const vey::refptr<RiserFXDSP>& instance) : m_instance(instance)
{
    // Gives the instance a stream to size itself for before the first setStreamInfo(), which then
    // replaces these starting values.
    prepare(44100.0f, 1024);
}

bool RiserFXNode::setStreamInfo(wzStreamInfo* info)
{
    const bool taken = vey::Dsp::setStreamInfo(info);
    // Without a usable rate the previous stream stays in force. The result returned is the base
    // class's and does not tell whether prepare() ran.
    if (info && info->sampleRate() > 0.0f)
        prepare(info->sampleRate(), std::clamp(info->blockSize(), 1, MaxBlock));
    return taken;
}

void RiserFXNode::prepare(float rate, int blockSize)
{
    m_stream.setSampleRate(rate);
    // Together with the clamp in setStreamInfo() this keeps the size between 1024 and 4096: a
    // block of 256 becomes 1024, 3000 stays, and 8192 becomes 4096.
    m_stream.setBlockSize(std::max(blockSize, 1024));
    m_stream.setInputChannels(2);
    m_stream.setOutputChannels(2);
    // The instance sizes its buffers here, off the audio thread; a larger block is rendered
    // in pieces of them.
    if (m_instance)
        m_instance->setStreamInfo(&m_stream);
}

void RiserFXNode::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                          int*, float**)
{
    if (!outputs || outputChannels < 1 || frames <= 0)
        return;
    // Buffers processed in place are skipped, since the mix is already there. An output with no
    // matching input is not written here and keeps its contents. The copy has to come before the
    // instance renders, or it would overwrite the riser.
    for (int c = 0; c < std::min(outputChannels, 2); ++c)
        if (inputs && c < inputChannels && inputs[c] != outputs[c])
            std::copy(inputs[c], inputs[c] + frames, outputs[c]);
    // The riser is added on top of the mix that passes through.
    m_instance->process(0, nullptr, outputChannels, outputs, frames, nullptr, nullptr);
}

void RiserFXDSP::keyInfoChanged(const vey::SyncInfo::KeyInfo& key)
{
    // The acquire load pairs with the release store in setRiserPart(), so a part seen here is
    // fully set up. Until one is set, a key change has no effect here.
    if (DJRiser* riser = riserPart())
        riser->setHostTuning(key.key, key.mode, key.tune);
}

// ---------------------------------------------------------------------------------------------

RiserFXControl::RiserFXControl(int index, vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                               const vey::refptr<RiserFXDSP>& instance)
    : RefcountedStateNode(parent, "RiserFX" + std::to_string(index + 1), stateMap), X7ParamWrapper(this),
      m_instance(instance), m_index(index)
{
    if (m_instance) {
        // The order matters: the patch is placed in the instance and its parts committed before
        // part 0 is asked for. If that unit is not a DJRiser, the cast leaves m_part null and the
        // patch stays loaded without a part to play.
        m_patch = m_instance->loadPatch(DJRiser::PatchXml, int(std::strlen(DJRiser::PatchXml)));
        if (m_patch) {
            m_instance->setPatchAt(0, m_patch);
            m_patch->commitPendingParts();
            m_part = dynamic_cast<DJRiser*>(m_patch->partUnit(0));
            m_instance->setRiserPart(m_part);
            m_instance->setupPathHandler();
            if (m_part)
                m_part->setChunk(DJRiser::Setup, nullptr, 0);
        }
    }
    // Also reached with a null part. The properties are created all the same, and the pad,
    // direction and preset branches of stateChanged() then return without doing anything.
    setParameter(m_part);
    StateMap* map = stateMap.get();
    if (map)
        m_presetPath = map->findProperty("/Client/Locations/RiserPresetPath");

    const int listed = Observe | Keep;
    const int pad = Observe | ForceDefault;
    m_active = createProperty("Active", StateValue::makeTwoState(false, false, "Off", "On", false), listed);
    m_direction =
        createProperty("Direction", StateValue::makeTwoState(false, false, "Rise", "Fall", true), listed);
    for (int i = 0; i < 3; ++i)
        m_toggles[size_t(i)] = createProperty("Toggle" + std::to_string(i + 1),
                                              StateValue::makeTwoState(false, false, "Off", "On", true), pad);
    for (int i = 0; i < 3; ++i)
        m_holds[size_t(i)] = createProperty("Hold" + std::to_string(i + 1),
                                            StateValue::makeActionHold("Off", "On", true), pad);
    // These have no branch in stateChanged(). The toggle and hold branches write them when they
    // start or release a note, and read them back to learn whether the pad is sounding.
    for (int i = 0; i < 3; ++i)
        m_padStates[size_t(i)] =
            createProperty("PadState" + std::to_string(i + 1),
                           StateValue::makeTwoState(false, false, "Off", "On", false), ForceDefault);
    createParameters();

    // The folder is listed here, once, at construction. Choosing an entry later builds the file
    // path from the folder property's value at that moment.
    const QString folder = m_presetPath ? deckprops::text(m_presetPath.get()) : QString();
    m_presetList = createProperty("PresetList", StateValue::fromQStringList(presetNames(folder)), listed);
    // Reads the property back instead of assuming the false passed to createProperty(), so the
    // instance starts in the state the property really holds.
    if (m_instance)
        m_instance->setSwitchedOn(deckprops::isOn(m_active.get()));
}

RiserFXControl::~RiserFXControl()
{
    // Off the riser part while the instance (and with it the part) is still held.
    setParameter(nullptr);
}

void RiserFXControl::createParameters()
{
    struct Row
    {
        int index;
        const char* name;
        int kind;
        bool follow;
    };
    // The reports only show the riser; the settings are the DJ's and are kept.
    const int report = ForceDefault | ReadOnly;
    const int setting = Observe | Keep;
    // Length1 to Length3 are reached as Speed11 plus 0, 1 and 2, so those three indices must stay
    // consecutive in DJRiser.
    static const Row rows[] = {
        {DJRiser::Speed11, "Length1", ValueList, true},
        {DJRiser::Speed11 + 1, "Length2", ValueList, true},
        {DJRiser::Speed11 + 2, "Length3", ValueList, true},
        {DJRiser::RiserActive1, "RiserActive", OnOff, true},
        {DJRiser::RiserPos1, "Position", Percent6, true},
        {DJRiser::RiserAbsoluteLength1, "AbsolutLength", Percent2, true},
        {DJRiser::RiserTimeSinceEnd1, "TimeSinceEnd", Percent2, true},
        {DJRiser::Level1, "Level", Decibel, false},
        {DJRiser::ReverbLevel, "ReverbLevel", Percent0, false},
        {DJRiser::ReverbTime, "ReverbTime", Percent0, false},
        {DJRiser::DelayLevel, "DelayLevel", Percent0, false},
        {DJRiser::DelayTime, "DelayTime", ValueList, false},
        {DJRiser::PumperDepth, "PumperDepth", Percent0, false},
        {DJRiser::PumperRate, "PumperRate", ValueList, false},
    };
    // Display texts by position, in rising length up to "4/4": a 1/16 triplet (1/24) therefore
    // stands between 1/32 and the dotted 1/32 (3/64). Reordering them would mislabel the values.
    const QStringList delayTimes{"1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",
                                 "1/4T", "1/8D",  "1/4",   "1/2T", "1/4D", "2/4",   "5/8",
                                 "3/4",  "7/8",   "4/4",   "---",  "---",  "---"};
    for (const Row& row : rows) {
        // The numbering in DJRiser decides the flags: an index from RiserActive1 upwards is
        // created as a read-only report. A new setting numbered above it would need a different
        // test.
        const bool isReport = row.index >= DJRiser::RiserActive1;
        createParameterState(row.index, row.name, isReport ? report : setting, UnitDefault, row.follow,
                             row.kind, row.index == DJRiser::DelayTime ? delayTimes : QStringList());
    }
    createStateProperty(DJRiser::KeyLabelFirst, "CurrentKey", false, false);
}

QStringList RiserFXControl::presetNames(const QString& folder)
{
    QStringList names;
    // An empty path must stop here, because QDir would take it for the current directory and list
    // whatever is there.
    if (folder.isEmpty())
        return names;
    const QDir dir(folder);
    // Sorted by name without regard to case. "Big Rise.tfx" is listed as "Big Rise", and
    // stateChanged() puts the folder and ".tfx" back around the chosen text to find the file.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        names << entry.fileName().remove(QStringLiteral(".tfx"));
    return names;
}

void RiserFXControl::sendNote(bool on, int note)
{
    if (!m_part)
        return;
    // The status bytes are preset in the two member arrays, so just the note and velocity are
    // filled in: the first pad sends 0x90, 48, 127 when pressed and 0x80, 48, 0 when released.
    uint8_t* m = on ? m_noteOn : m_noteOff;
    m[1] = uint8_t(note);
    m[2] = on ? 127 : 0;
    m_part->midiEvent(m);
}

void RiserFXControl::setPadState(int pad, bool on)
{
    deckprops::setOnIfChanged(m_padStates[size_t(pad)].get(), on);
}

void RiserFXControl::setToggle(int pad, bool on)
{
    deckprops::setOnIfChanged(m_toggles[size_t(pad)].get(), on);
}

void RiserFXControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    // Every change that reaches the patch wakes a resting riser; its reports do not.
    if (m_instance && !onlyReports(property))
        m_instance->wake();
    // Changes that belong to the wrapped riser parameters end here; what goes on is the control's
    // own switch, direction, preset list and pads.
    if (parameterChanged(property))
        return;
    const bool on = deckprops::isOn(property);
    if (property == m_active.get()) {
        // Switched on, it renders from the block that takes the change; switched off, only
        // after the reset has been asked for.
        if (on && m_instance)
            m_instance->setSwitchedOn(true);
        if (!m_patch)
            return;
        // Patch parameter 0 mutes the riser's output; the muted part also takes no MIDI and
        // renders nothing.
        m_patch->setParameterValue(0, on ? 0.0f : 1.0f);
        m_patch->setPartAttribute(0, X7Patch::MuteCode, on ? 0.0f : 1.0f);
        if (!on) {
            // Pads are released through their properties, so the toggle and hold branches below
            // also clear the pad states. Otherwise a pad could still count as sounding when the
            // riser is switched on again.
            for (int i = 0; i < 3; ++i) {
                setToggle(i, false);
                deckprops::setOnIfChanged(m_holds[size_t(i)].get(), false);
            }
            if (m_part)
                m_part->setChunk(x7Tag("X7zz"), nullptr, 0);
            // m_instance needs no check of its own: m_patch is set only from the instance's
            // loadPatch().
            m_instance->setSwitchedOn(false);
        }
        return;
    }
    if (property == m_direction.get()) {
        if (m_part)
            m_instance->setUnitParameter(m_part, DJRiser::Direction1, on ? 1.0f : 0.0f);
        return;
    }
    if (property == m_presetList.get()) {
        if (!m_part || !m_presetPath)
            return;
        const QByteArray path =
            (deckprops::text(m_presetPath.get()) + "/" + deckprops::displayText(property) + ".tfx").toUtf8();
        m_part->setChunk(DJRiser::PresetFirst, path.constData(), path.size());
        return;
    }
    for (int n = 0; n < 3; ++n) {
        if (property == m_toggles[size_t(n)].get()) {
            if (!m_part)
                return;
            if (on && deckprops::isOn(m_padStates[size_t(n)].get())) {
                // A second press of a latched pad lets it go.
                setToggle(n, false);
            } else if (on) {
                // The new note starts before the other pads let go. With pad 1 latched, pressing
                // pad 2 sends note 49 on, then clears Toggle1, whose change comes through this
                // method and sends note 48 off.
                sendNote(true, FirstNote + n);
                setPadState(n, true);
                for (int other = 0; other < 3; ++other)
                    if (other != n)
                        setToggle(other, false);
            } else if (deckprops::isOn(m_padStates[size_t(n)].get())) {
                // Reached only while the pad is marked as sounding, so clearing a toggle whose
                // note has already been released sends nothing.
                sendNote(false, FirstNote + n);
                setPadState(n, false);
            }
            return;
        }
        if (property == m_holds[size_t(n)].get()) {
            if (!m_part)
                return;
            if (on) {
                // Unlike a toggle press, a hold unlatches the other pads before its own note
                // starts. Its own toggle is left alone until the release.
                for (int other = 0; other < 3; ++other)
                    if (other != n)
                        setToggle(other, false);
                sendNote(true, FirstNote + n);
                setPadState(n, true);
            } else if (deckprops::isOn(m_padStates[size_t(n)].get())) {
                // The pad state is cleared before the toggle, so that the toggle's own change
                // finds the pad silent and sends no second note off. If the pad was already
                // released through its toggle during the hold, this branch is not entered.
                sendNote(false, FirstNote + n);
                setPadState(n, false);
                setToggle(n, false);
            }
            return;
        }
    }
}

void RiserFXControl::idle()
{
    if (m_instance)
        m_instance->idle();
}
