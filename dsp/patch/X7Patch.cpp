#include "dsp/patch/X7Patch.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7StreamManager.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The patch's note records are as long as the longest 0x10 form (a sequencer's slice trigger,
// 44 bytes), zero past the fields it sets, so that every unit may read the form it knows.
static constexpr int kNoteRecordBytes = PartEvent::kSliceTriggerBytes;

namespace {

wzParameterTypeString noteValues("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
wzParameterTypeBiSquared semitones("%+.2f", "semi", -12.0f, 12.0f);
wzParameterTypePercent percent;
wzParameterTypeFloat bipolar("%+.0f", "%", -100.0f, 100.0f);

// LFO rows: rate, its sync switch, depth, its destination ("-|Pitch|..."; 1 is Pitch).
struct LfoRows
{
    int rate;
    int sync;
    int depth;
    int destination;
};
constexpr LfoRows kLfo[2] = {{50, 49, 59, 58}, {63, 62, 72, 71}};
constexpr int PitchDestination = 1;

// Render flag bits.
constexpr int HoldsInput = 0x01;
constexpr int NoOutput = 0x02;
constexpr int ChannelBits = 0x00f00000;

int channelsOf(int flags)
{
    if (!(flags & ChannelBits))
        return 2;
    if (flags & 0x00800000)
        return 8;
    if (flags & 0x00400000)
        return 6;
    if (flags & 0x00200000)
        return 5;
    return 4;
}

int channelBits(int channels)
{
    if (channels >= 7)
        return 0x00f00000;
    if (channels == 6)
        return 0x00700000;
    if (channels == 5)
        return 0x00300000;
    if (channels >= 3)
        return 0x00100000;
    return 0;
}

bool isPrefixed(const char* name, const char* prefix, int& number)
{
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0)
        return false;
    const char* digits = name + n;
    number = -1;
    if (*digits >= '0' && *digits <= '9')
        number = std::atoi(digits);
    return true;
}

bool isTextChunk(uint32_t id)
{
    return id == 101 || id == 103 || (id >= 105 && id <= 111);
}

float meterOutput(float value)
{
    return value < 0.000001f ? 0.0f : 1.0f + 0.14f * std::log(value);
}

} // namespace

X7Patch::X7Patch(vey::INode* parent, wzStreamInfo* streamInfo, X7StreamManager* streamManager,
                 X7VoiceManager* voiceManager)
    : wzDSP(parent, streamInfo), m_knobDisplay{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f},
                                               {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}},
      m_streamManager(streamManager)
{
    const wzUnitTable& table = UnitTables::X7Patch;
    for (int k = 0; k < SmartKnobs; ++k) {
        const wzParameterType* types[KnobForms] = {&percent, &bipolar, &m_knobDisplay[k]};
        for (int f = 0; f < KnobForms; ++f) {
            m_knobRows[k][f] = table.rows[FirstSmartKnobRow + k];
            m_knobRows[k][f].type = types[f];
        }
    }
    for (int l = 0; l < 2; ++l) {
        for (int f = 0; f < 2; ++f) {
            m_lfoRows[2 * l][f] = table.rows[kLfo[l].rate];
            m_lfoRows[2 * l + 1][f] = table.rows[kLfo[l].depth];
        }
        m_lfoRows[2 * l][1].type = &noteValues;
        m_lfoRows[2 * l + 1][1].type = &semitones;
    }
    installUnitTable(*this, table);
    // The patch's own record: its value parameters are slots like a part's.
    m_own.unit = this;
    m_own.typeName = "X7Patch";
    m_own.initValues();
    m_voices.pool = voiceManager;
    m_mod[0] = ModulatorParams(UnitTables::X7Patch.rows[Mod1Rate].type);
    m_mod[1] = ModulatorParams(UnitTables::X7Patch.rows[Mod2Rate].type);
    for (int k = 0; k < SmartKnobs; ++k)
        m_settings.edit[k] = value(Edit1 + k);
    m_settings.currentKeyswitch = step(CurrentKeyswitch);
    m_soloWas = value(Solo) >= 0.5f;
    // Derived state from the start values.
    for (int i = 0; i < ParameterCount; ++i)
        if (wzDSP::parameterInfo(i) && wzDSP::parameterInfo(i)->type)
            setParameterValue(i, value(i));
    m_structureSeen = m_structureChanges.load(std::memory_order_relaxed);
    m_changed.store(true, std::memory_order_relaxed);
    m_router.streamManager = m_streamManager;
    m_renderContext.streams = m_streamManager;
    applyRouterSettings();
    m_router.snapToTargets();
    x7DebugPrintf(X7DebugLevel::Lifecycle, "patch %p", static_cast<void*>(this));
}

X7Patch::~X7Patch()
{
    x7DebugPrintf(X7DebugLevel::Lifecycle, "~patch %p", static_cast<void*>(this));
    m_own.unit = nullptr; // that is this patch
    // Links first: the tables' records they point at go next.
    for (int g = 0; g < SourceGroups; ++g)
        for (int s = 0; s < SourceCounts[g]; ++s)
            delete *sourceSlot(g, s);
    delete m_pendingLearn.exchange(nullptr);
    delete m_partTable.exchange(nullptr);
    freeRetiredLinks();
    delete[] m_document;
    delete m_pending.exchange(nullptr);
    delete m_current.exchange(nullptr);
    delete m_retired.exchange(nullptr);
    // Units left outside the tables must not count voices into a patch that is gone.
    for (X7Voice* v = m_voices.activeHead; v; v = v->nextInPatch)
        if (v->owner)
            v->owner->patch = nullptr;
    m_voices.activeHead = nullptr;
}

void X7Patch::setSmartKnobTarget(int knob, veyPlugin::IDSPInterface* unit, int index)
{
    if (knob < 0 || knob >= SmartKnobs)
        return;
    m_knobIndex[knob].store(index, std::memory_order_relaxed);
    m_knobUnit[knob].store(unit, std::memory_order_release);
}

const wzParameterDescription* X7Patch::parameterInfo(int index)
{
    const wzParameterDescription* base = wzDSP::parameterInfo(index);
    if (!base)
        return nullptr;
    if (index >= FirstSmartKnobRow && index < FirstSmartKnobRow + SmartKnobs) {
        const int k = index - FirstSmartKnobRow;
        const wzParameterType* modeType = UnitTables::X7Patch.rows[FirstKnobDisplayRow + k].type;
        const int mode = modeType ? modeType->toIndex(value(FirstKnobDisplayRow + k)) : 1;
        if (mode == 1)
            return &m_knobRows[k][KnobPercent];
        if (mode == 2)
            return &m_knobRows[k][KnobBipolar];
        veyPlugin::IDSPInterface* unit = m_knobUnit[k].load(std::memory_order_acquire);
        if (!unit)
            return &m_knobRows[k][KnobPercent];
        // The text request that follows reads the target stored here.
        const int target = m_knobIndex[k].load(std::memory_order_relaxed);
        m_knobDisplay[k].setTarget(unit, target, unit->getParameterValue(target));
        return &m_knobRows[k][KnobValue];
    }
    for (int l = 0; l < 2; ++l) {
        if (index == kLfo[l].rate)
            return &m_lfoRows[2 * l][value(kLfo[l].sync) >= 0.5f ? 1 : 0];
        if (index == kLfo[l].depth) {
            const wzParameterType* destinationType = UnitTables::X7Patch.rows[kLfo[l].destination].type;
            const bool pitch =
                destinationType && destinationType->toIndex(value(kLfo[l].destination)) == PitchDestination;
            return &m_lfoRows[2 * l + 1][pitch ? 1 : 0];
        }
    }
    return base;
}

float X7Patch::baseValue(int index) const
{
    // A slot's value is what was set before its relative links add their offsets.
    return index >= 0 && index < PublicCount && m_own.values ? m_own.values[index].value : value(index);
}

float X7Patch::shown(int index) const
{
    const wzParameterType* type = UnitTables::X7Patch.rows[index].type;
    return type ? type->fromNormalized(value(index)) : value(index);
}

int X7Patch::step(int index) const
{
    const wzParameterType* type = UnitTables::X7Patch.rows[index].type;
    return type ? type->toIndex(value(index)) : 0;
}

void X7Patch::setParameterValue(int index, float x)
{
    if (index < 0 || index >= ParameterCount)
        return;
    X7ValueSlot* own = index < PublicCount && m_own.values ? &m_own.values[index] : nullptr;
    // The key window cannot turn inside out.
    if (m_own.values && index == KeyLow)
        x = std::min(x, m_own.values[KeyHigh].value);
    else if (m_own.values && index == KeyHigh)
        x = std::max(x, m_own.values[KeyLow].value);
    if (own) {
        own->value = x;
        if (own->assignments) {
            for (const X7Assignment* a = own->assignments; a; a = a->nextInChain)
                x += 2.0f * (a->min + a->value * (a->max - a->min)) - 1.0f;
            x = std::min(std::max(x, 0.0f), 1.0f);
        }
    }
    wzDSP::setParameterValue(index, x);
    const int s = step(index);
    auto routingChanged = [this] {
        m_changed.store(true, std::memory_order_relaxed);
        m_routingChanges.fetch_add(1, std::memory_order_relaxed);
    };
    auto structureChanged = [this] {
        m_changed.store(true, std::memory_order_relaxed);
        m_structureChanges.fetch_add(1, std::memory_order_relaxed);
    };
    switch (index) {
    case Solo:
        if (m_soloWas != (x >= 0.5f)) {
            m_soloWas = x >= 0.5f;
            if (auto* host = dynamic_cast<veyPlugin::IDSPParentInterface*>(parentDsp()))
                host->setChunk(x7Tag("X7so"), nullptr, 0);
        }
        [[fallthrough]];
    case Mute:
    case SoloActive:
        applyMute();
        break;
    case LevelTrim:
    case Level:
        applyRouterSettings();
        routingChanged();
        break;
    case PartSends:
    case PartOutputs:
        applyRouterSettings();
        routingChanged();
        break;
    case MidiChannel: {
        const int channel = s - UnitTables::X7Patch.rows[index].type->indexOffset();
        if (channel != m_channelFilter) {
            m_channelFilter = channel;
            if (channel != 0) {
                m_changed.store(true, std::memory_order_relaxed);
                m_releasePending.store(true, std::memory_order_relaxed);
            }
        }
        break;
    }
    case MidiBus:
        if (s != m_midiBus) {
            m_midiBus = s;
            m_changed.store(true, std::memory_order_relaxed);
            m_releasePending.store(true, std::memory_order_relaxed);
        }
        break;
    case Octave:
    case Transpose:
    case MasterTranspose:
        m_transpose =
            static_cast<int>(std::lround(shown(Octave) * 12.0f + shown(Transpose) + shown(MasterTranspose)));
        break;
    case LiveTranspose:
    case FineTune:
    case MasterFineTune: {
        const wzParameterType* live = UnitTables::X7Patch.rows[LiveTranspose].type;
        const float offset =
            static_cast<float>(live->toIndex(value(LiveTranspose)) - live->indexOffset() - 12) +
            2.0f * (value(FineTune) + value(MasterFineTune)) - 2.0f;
        // The parts hear of it only when the tuning they were told has changed.
        if (offset != m_pitchOffset) {
            m_pitchOffset = offset;
            structureChanged();
        }
        break;
    }
    case BendRangeUp:
    case BendRangeDown:
        if (s != m_bendRange[index - BendRangeUp]) {
            m_bendRange[index - BendRangeUp] = s;
            structureChanged();
        }
        break;
    case KeyLow:
        m_keyWindow.low = s;
        break;
    case KeyHigh:
        m_keyWindow.high = s;
        break;
    case VelLow:
        m_velWindow.low = s;
        break;
    case VelHigh:
        m_velWindow.high = s;
        break;
    case KeyLowFade:
        m_keyWindow.lowRecip = 1.0f / static_cast<float>(s + 1);
        break;
    case KeyHighFade:
        m_keyWindow.highRecip = 1.0f / static_cast<float>(s + 1);
        break;
    case VelLowFade:
        m_velWindow.lowRecip = 1.0f / static_cast<float>(s + 1);
        break;
    case VelHighFade:
        m_velWindow.highRecip = 1.0f / static_cast<float>(s + 1);
        break;
    case MonoMode:
        m_settings.monoMode = s;
        routingChanged();
        break;
    case GlideMode:
        m_settings.glideMode = s;
        routingChanged();
        break;
    case GlideTime: {
        float glide = std::exp(6.1f * (x - 0.5f));
        if (x <= 0.04f)
            glide *= 25.0f * x;
        m_settings.glideTime = glide;
        routingChanged();
        break;
    }
    case MaxPoly:
        m_maxPoly = s;
        m_voices.voiceLimit = s;
        break;
    case Priority:
        m_priority = s;
        m_voices.priorityOffset = s;
        break;
    case Mod1Source:
    case Mod2Source: {
        const int m = index == Mod1Source ? 0 : 1;
        const int a = m == 0 ? 1 : 2;
        const int b = m == 0 ? 10 : 8;
        int32_t* sources = m == 0 ? m_settings.mod1Sources : m_settings.mod2Sources;
        float& mix = m == 0 ? m_settings.mod1Mix : m_settings.mod2Mix;
        sources[0] = x < 0.5f ? a : b;
        sources[1] = x < 0.5f ? b : a;
        mix = x < 0.5f ? x + 0.5f : 1.5f - x;
        routingChanged();
        break;
    }
    case Mod1Dest:
    case Mod2Dest: {
        const int m = index == Mod1Dest ? 0 : 1;
        (m == 0 ? m_settings.mod1DestKind : m_settings.mod2DestKind) = s >= 1 && s <= 5 ? s + 1 : 0;
        modulatorDepth(m);
        routingChanged();
        // Observers see the depth anew: its row shows another unit for another destination.
        wzDSP::setParameterValue(m == 0 ? Mod1Depth : Mod2Depth, value(m == 0 ? Mod1Depth : Mod2Depth));
        break;
    }
    case Mod1Depth:
    case Mod2Depth:
        modulatorDepth(index == Mod1Depth ? 0 : 1);
        routingChanged();
        break;
    case MasterVolume:
        applyRouterSettings();
        routingChanged();
        break;
    case SendAllCCsToParts:
        m_sendAllCCs = s != 0;
        break;
    case KeyswitchStartNote:
        m_keyswitchStart = s;
        break;
    case KeyswitchMidiEnable:
        m_keyswitchMidiEnable = s != 0;
        break;
    case CurrentKeyswitch:
        if (s != m_settings.currentKeyswitch) {
            // The keyswitch that was current lets go of what its links hold.
            const int old = m_settings.currentKeyswitch;
            if (old >= 0 && old < 32) {
                for (X7Assignment* a = m_keyswitch[old]; a; a = a->next) {
                    if (!a->enabled || a->mode != X7Assignment::Current)
                        continue;
                    a->value = 0.0f;
                    if (a->min == -1.0f || !a->target)
                        continue;
                    if (a->target->unit == this && a->targetIndex < static_cast<uint32_t>(ParameterCount))
                        setParameterValue(static_cast<int>(a->targetIndex), a->min);
                    else
                        setPartParameter(*a->target, a->targetIndex, a->min);
                }
            }
            m_settings.currentKeyswitch = s;
            routingChanged();
        }
        break;
    case SoloSafe:
        m_soloSafe = s != 0 || m_routing != 0;
        setParameterValue(SoloActive, value(SoloActive));
        break;
    case AuxEffectPatch:
        m_routing = s;
        m_soloSafe = value(SoloSafe) >= 0.5f || s != 0;
        applyMute();
        break;
    case AuxMasterSend:
        m_masterSendTarget = 2.0f * x * x;
        break;
    case BypassAllFX:
        m_bypassEffects = s != 0;
        break;
    case Disabled:
        m_inputDisabled.store(s != 0, std::memory_order_relaxed);
        if (s != 0)
            sendToParts(x7Tag("X7zz"), nullptr, 0, false);
        break;
    default:
        if (index >= FirstPartTableRow && index < FirstPartTableRow + PartTableColumns) {
            applyPartTableParameter(index, x);
            break;
        }
        if (index >= 4 && index <= 17) {
            applyRouterSettings();
        } else if (index >= Edit1 && index < Edit1 + SmartKnobs) {
            // A knob drives its links once the patch is prepared; an unchanged position
            // does not send them again.
            const int k = index - Edit1;
            if (x != m_settings.edit[k]) {
                m_settings.edit[k] = x;
                ++m_settings.editChangeCount;
                if (m_prepared)
                    applySource(m_edit[k], x);
                routingChanged();
            }
        } else if ((index >= Mod1On && index < Mod1Source) || (index >= Mod2On && index < Mod2Source)) {
            const int m = index < Mod2On ? 0 : 1;
            m_mod[m].setParameter(index - (m == 0 ? Mod1On : Mod2On), x);
            routingChanged();
            if (index == Mod1Sync || index == Mod2Sync)
                wzDSP::setParameterValue(index + 1, value(index + 1));
        } else if (index >= FirstKnobDisplayRow && index < FirstKnobDisplayRow + SmartKnobs) {
            m_displaySteps[index - FirstKnobDisplayRow] = s;
        } else if (index >= 93 && index <= 100) {
            // The steps count voices, 1 to 32: the units' voice allocation reads them as the
            // exclusive groups' limits.
            m_voices.groupLimits[index - 93] = s;
        }
        break;
    }
}

void X7Patch::modulatorDepth(int m)
{
    const int kind = m == 0 ? m_settings.mod1DestKind : m_settings.mod2DestKind;
    const float d = value(m == 0 ? Mod1Depth : Mod2Depth);
    float depth;
    if (kind == 2) {
        depth = (d - 0.5f) * 2.7725887f * std::fabs(d - 0.5f);
    } else if (kind == 3) {
        const float y = 2.0f * d - 1.0f;
        const float y4 = y * y * y * y;
        depth = 3.80045f * (y + (y < 0.0f ? -y4 : y > 0.0f ? y4 : 0.0f));
    } else {
        depth = 2.0f * d - 1.0f;
    }
    (m == 0 ? m_settings.mod1Depth : m_settings.mod2Depth) = depth;
}

void X7Patch::applyMute()
{
    const bool was = m_muted;
    updateSilenced();
    m_muted = m_silenced.load(std::memory_order_relaxed);
    if (m_muted != was) {
        // Whatever the parts were sounding stops with the patch.
        const uint8_t soundOff[3] = {0xB0, 0x78, 0x00};
        queueMidi(soundOff);
    }
    applyRouterSettings();
    m_changed.store(true, std::memory_order_relaxed);
    m_routingChanges.fetch_add(1, std::memory_order_relaxed);
}

void X7Patch::updateSilenced()
{
    const bool mute = value(Mute) >= 0.5f;
    const bool soloOff = value(Solo) < 0.5f;
    m_silenced.store(mute || (soloOff && value(SoloActive) >= 0.5f && !m_soloSafe),
                     std::memory_order_relaxed);
}

void X7Patch::applyRouterSettings()
{
    // Level and trim together; a silenced patch is cut, except one that renders aux effects,
    // whose returns keep the default level. The master volume reaches buses the master patch
    // does not apply it to.
    const bool silenced = m_silenced.load(std::memory_order_relaxed);
    const float l = silenced ? (m_routing == 1 ? 0.7072f : 0.0f) : value(Level);
    const float trimmed = value(LevelTrim) * l;
    m_router.level = 8.0f * trimmed * trimmed;
    const float master = value(MasterVolume);
    m_router.gainB = 4.0f * master * master;
    m_router.pan = value(Pan);
    m_router.outputBus = step(OutputBus);
    for (int s = 0; s < 4; ++s) {
        m_router.sendOn[s] = value(6 + 3 * s) >= 0.5f;
        m_router.sendPre[s] = value(7 + 3 * s) >= 0.5f;
        m_router.sendLevel[s] = value(8 + 3 * s);
    }
    m_router.sendsEnabled = value(PartSends) >= 0.5f;
    m_router.updateGains();
    m_settings.levelGain = m_router.level;
    m_settings.masterGain = m_router.gainB;
    m_settings.partSendsGain = silenced ? 0.0f : value(PartSends);
    m_settings.partOutputsGain = silenced ? 0.0f : value(PartOutputs);
}

float X7Patch::zoneGain(int note, int velocity) const
{
    return keyZoneWeight(note, m_keyWindow.low, m_keyWindow.high, m_keyWindow.lowRecip,
                         m_keyWindow.highRecip) *
           keyZoneWeight(velocity, m_velWindow.low, m_velWindow.high, m_velWindow.lowRecip,
                         m_velWindow.highRecip);
}

void X7Patch::sendToParts(uint32_t id, const void* data, int size, bool current)
{
    const X7PartTable* table = current ? currentTable() : newestTable();
    for (int i = 0; table && i < table->size && table->elements[i].record; ++i)
        if (wzDSP* unit = table->elements[i].record->unit)
            unit->setChunk(id, data, size);
}

// Each part answers with a list of the content it uses; a later part's list goes in front, so
// the caller walks them newest part first. The caller owns the records.
const void* X7Patch::collectContentReferences(uint32_t id, int& size)
{
    X7ContentReference* collected = nullptr;
    const X7PartTable* table = newestTable();
    for (int i = 0; table && i < table->size; ++i) {
        const X7PartRecord* record = table->elements[i].record;
        wzDSP* unit = record ? record->unit : nullptr;
        if (!unit)
            continue;
        int answerSize = 0;
        auto* list = static_cast<X7ContentReference*>(const_cast<void*>(unit->getChunk(id, answerSize)));
        if (!list)
            continue;
        X7ContentReference* last = list;
        while (last->next)
            last = last->next;
        last->next = collected;
        collected = list;
    }
    size = collected ? 4 : 0;
    return collected;
}

void X7Patch::queueMidi(const uint8_t* message)
{
    const uint32_t w = m_ringWrite.load(std::memory_order_relaxed);
    std::memcpy(m_ring[w], message, 3);
    m_ringWrite.store((w + 1) % MidiRingSize, std::memory_order_release);
    m_changed.store(true, std::memory_order_relaxed);
}

void X7Patch::flushPendingState()
{
    m_changed.store(false, std::memory_order_relaxed);
    const int structure = m_structureChanges.load(std::memory_order_relaxed);
    if (structure != m_structureSeen) {
        m_structureSeen = structure;
        broadcastPartEvent();
    }
    const int routing = m_routingChanges.load(std::memory_order_relaxed);
    if (routing != m_routingSeen) {
        m_routingSeen = routing;
        float pitch = 0.0f;
        const int kinds[2] = {m_settings.mod1DestKind, m_settings.mod2DestKind};
        for (int m = 0; m < 2; ++m) {
            if (kinds[m] != 6)
                continue;
            const float source = value(m == 0 ? Mod1Source : Mod2Source);
            if (source > 0.5f)
                pitch += 2.0f * (source - 0.5f) * (0.5f - value(m == 0 ? Mod1Depth : Mod2Depth));
        }
        m_settings.staticPitch = pitch;
        m_settings.mod1Aux = kinds[0] == 5 ? (m_settings.mod1Sources[0] == 10 ? 4 : 3) : 0;
        m_settings.mod2Aux = kinds[1] == 5 ? (m_settings.mod2Sources[0] == 8 ? 4 : 3) : 0;
        sendToParts(x7Tag("X7ps"), &m_settings, sizeof m_settings, true);
    }
    if (m_releasePending.exchange(false, std::memory_order_relaxed)) {
        const uint8_t channel = static_cast<uint8_t>(m_channelFilter > 0 ? m_channelFilter - 1 : 0);
        // Bounded by the record's size; each note leaves the record here, whatever the input
        // does with the note-off.
        for (int guard = 0; m_held.count > 0 && guard < 128; ++guard) {
            const uint8_t note = m_held.notes[m_held.count - 1];
            m_held.remove(note);
            const uint8_t off[3] = {static_cast<uint8_t>(0x80 | channel), note, 64};
            midiEvent(off);
        }
        // On the patch's own channel: its channel filter would refuse channel 1, and the parts
        // get it with the channel cleared either way.
        const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | channel), 0x40, 0x00};
        midiEvent(sustainOff);
    }
    uint32_t r = m_ringRead.load(std::memory_order_relaxed);
    const uint32_t w = m_ringWrite.load(std::memory_order_acquire);
    for (; r != w; r = (r + 1) % MidiRingSize)
        playQueued(m_ring[r]);
    m_ringRead.store(r, std::memory_order_release);
}

int X7Patch::keyswitchNote(int note, int velocity)
{
    const int k = note - m_keyswitchStart;
    if (k < 0 || k > 31 || (!m_keyswitch[k] && m_keyNames[k].empty()))
        return 0;
    if (velocity > 0) {
        setParameterValue(CurrentKeyswitch, static_cast<float>(k + 1) / 32.0f);
        if (m_keyswitch[k])
            applySource(m_keyswitch[k], (velocity - 1) / 126.0f);
    }
    return 1;
}

void X7Patch::playQueued(const uint8_t* entry)
{
    uint8_t m[3] = {entry[0], entry[1], entry[2]};
    if (m[0] >= m_partCount) {
        if (m_channelFilter > 0 && m[0] >= 0x80 && m[0] < 0xF0)
            m[0] = static_cast<uint8_t>((m[0] & 0xF0) + m_channelFilter - 1);
        const int type = m[0] & 0xF0;
        if (!m_keyswitchMidiEnable && (type == 0x80 || type == 0x90))
            keyswitchNote(m[1], type == 0x80 ? 0 : m[2]);
        midiEvent(m);
        return;
    }
    const int partIndex = m[0];
    m[0] = static_cast<uint8_t>(0x90 + (m_channelFilter > 0 ? m_channelFilter - 1 : 0));
    commitPendingParts();
    const X7PartTable* table = currentTable();
    if (!table || partIndex >= m_partCount || partIndex >= table->size || m_midiBus == 8)
        return;
    const X7PartRecord* r = table->elements[partIndex].record;
    if (!r)
        return;
    ++m_midiActivity;
    if (m[2] == 0) {
        m_held.remove(m[1]);
        if (r->takesMidi && r->unit)
            r->unit->processMidi(x7Event(m), 0);
        return;
    }
    m_held.add(m[1]);
    if (m_inputDisabled.load(std::memory_order_relaxed) || m_silenced.load(std::memory_order_relaxed))
        return;
    const float gain = zoneGain(m[1], m[2]);
    if (gain < 0.001f || !r->takesMidi || r->muted || !r->unit)
        return;
    uint8_t record[kNoteRecordBytes] = {};
    record[0] = 16;
    record[1] = m[1];
    record[2] = m[2];
    const int32_t transpose = m_transpose;
    std::memcpy(record + 4, &transpose, 4);
    std::memcpy(record + 12, &gain, 4);
    r->unit->processMidi(x7Event(record), 0);
}

// --- part table --------------------------------------------------------------------------

void X7Patch::publishPartArray(X7PartTable* table)
{
    freeRetiredPartArrays();
    delete m_pending.exchange(table, std::memory_order_acq_rel);
}

void X7Patch::commitPendingParts()
{
    X7PartTable* pending = m_pending.exchange(nullptr, std::memory_order_acq_rel);
    if (!pending)
        return;
    X7PartTable* old = m_current.exchange(pending, std::memory_order_acq_rel);
    if (old) {
        // A retired table the maintenance step has not freed yet stays queued behind: the
        // audio thread never frees. One pending table per hand-over keeps this a single slot.
        X7PartTable* expected = nullptr;
        if (!m_retired.compare_exchange_strong(expected, old, std::memory_order_acq_rel)) {
            // Cannot happen with one publisher that frees retired tables before publishing;
            // keep the old table current rather than lose it.
            m_current.store(old, std::memory_order_release);
            m_pending.store(pending, std::memory_order_release);
            return;
        }
    }
    for (int i = 0; i < pending->size; ++i)
        if (X7PartRecord* r = pending->elements[i].record)
            if (r->unit)
                r->unit->setChunk(x7Tag("X7pc"), &pending->elements[i], 12);
}

void X7Patch::freeRetiredPartArrays()
{
    delete m_retired.exchange(nullptr, std::memory_order_acq_rel);
}

const X7PartTable* X7Patch::newestTable() const
{
    if (const X7PartTable* pending = m_pending.load(std::memory_order_acquire))
        return pending;
    return m_current.load(std::memory_order_acquire);
}

const X7PartRecord* X7Patch::part(int index) const
{
    const X7PartTable* table = newestTable();
    return table && index >= 0 && index < m_partCount && index < table->size ? table->elements[index].record
                                                                             : nullptr;
}

bool X7Patch::setPartAttribute(int index, uint32_t code, float value)
{
    const X7PartRecord* record = part(index);
    if (!record)
        return false;
    // The records are the patch's own; part() only hands them out read-only.
    setPartParameter(const_cast<X7PartRecord&>(*record), code, value);
    return true;
}

int X7Patch::indexOfPart(const wzDSP* unit) const
{
    const X7PartTable* table = newestTable();
    if (!table)
        return -1;
    for (int i = 0; i < table->size && table->elements[i].record; ++i)
        if (table->elements[i].record->unit == unit)
            return i;
    return -1;
}

void X7Patch::setPartParameter(X7PartRecord& record, uint32_t index, float v)
{
    const int n = record.numParams;
    int slot;
    if (index < static_cast<uint32_t>(n))
        slot = static_cast<int>(index);
    else if (index == MuteCode)
        slot = n;
    else if (index == SoloCode)
        slot = n + 1;
    else {
        if (record.unit)
            record.unit->setParameterValue(static_cast<int>(index), v);
        return;
    }
    if (!record.values)
        return;
    record.values[slot].value = v;
    for (const X7Assignment* a = record.values[slot].assignments; a; a = a->nextInChain)
        v += 2.0f * (a->min + a->value * (a->max - a->min)) - 1.0f;
    if (slot < n) {
        if (record.unit)
            record.unit->setParameterValue(slot, std::min(std::max(v, 0.0f), 1.0f));
        return;
    }
    (slot == n ? record.muted : record.soloed) = v >= 0.5f;
    if (record.unit)
        if (wzObserver* o = record.unit->observer())
            o->notify(record.unit, 1, static_cast<int>(index), v, 0, 0);
}

X7ValueSlot* X7Patch::slotOf(X7PartRecord& record, uint32_t index)
{
    if (!record.values)
        return nullptr;
    if (index < static_cast<uint32_t>(record.numParams))
        return &record.values[index];
    if (index == MuteCode)
        return &record.values[record.muteSlot()];
    if (index == SoloCode)
        return &record.values[record.soloSlot()];
    return nullptr;
}

void X7Patch::reapply(X7PartRecord& record, uint32_t index)
{
    X7ValueSlot* slot = slotOf(record, index);
    if (!slot)
        return;
    if (record.unit == this && index < static_cast<uint32_t>(PublicCount)) {
        setParameterValue(static_cast<int>(index), slot->value); // adds the slot's offsets
    } else {
        setPartParameter(record, index, slot->value);
    }
}

void X7Patch::addAssignment(X7Assignment*& list, X7Assignment* a)
{
    if (!a)
        return;
    if (!list) {
        list = a;
    } else if (list->temporary) {
        // A list that was never applied is a temporary one: the new assignment replaces it.
        detachAssignments(list);
        delete list;
        list = a;
    } else {
        list->append(a);
    }
    if (a->mode == X7Assignment::Relative && a->target) {
        if (X7ValueSlot* slot = slotOf(*a->target, a->targetIndex)) {
            a->nextInChain = slot->assignments;
            slot->assignments = a;
            reapply(*a->target, a->targetIndex);
        }
    }
}

void X7Patch::detachAssignments(X7Assignment* list)
{
    for (X7Assignment* a = list; a; a = a->next) {
        if (a->mode != X7Assignment::Relative || !a->target)
            continue;
        X7ValueSlot* slot = slotOf(*a->target, a->targetIndex);
        if (!slot)
            continue;
        for (X7Assignment** link = &slot->assignments; *link; link = &(*link)->nextInChain) {
            if (*link == a) {
                *link = a->nextInChain;
                break;
            }
        }
    }
}

void X7Patch::applySource(X7Assignment* list, float x)
{
    for (X7Assignment* a = list; a; a = a->next) {
        if (!a->target || a->paused)
            continue;
        if (a->mode == X7Assignment::Relative) {
            if (a->enabled) {
                a->value = x;
                a->temporary = false;
            }
            reapply(*a->target, a->targetIndex);
            continue;
        }
        if (!a->enabled)
            continue;
        a->temporary = false;
        float v = -1.0f;
        switch (a->mode) {
        case X7Assignment::Absolute:
            v = a->min + x * (a->max - a->min);
            a->value = x;
            break;
        case X7Assignment::Switch:
            v = x < 0.5f ? a->min : a->max;
            break;
        case X7Assignment::Current:
            if (x >= 0.0f) {
                v = a->max;
                a->value = 1.0f;
            }
            break;
        case X7Assignment::Trigger:
            if (x >= 0.0f) {
                v = a->max;
                a->value = 1.0f;
            } else {
                a->value = 0.0f;
            }
            break;
        case X7Assignment::Toggle:
            if (x >= 0.0f) {
                // From any other state (a fresh link holds 0.5) the first press turns it on.
                a->value = a->value == 1.0f ? 0.0f : 1.0f;
                v = a->value == 1.0f ? a->max : a->min;
            }
            break;
        case X7Assignment::Held:
            v = x < 0.0f ? a->min : a->max;
            a->value = x < 0.0f ? 0.0f : 1.0f;
            break;
        case X7Assignment::Velocity:
            if (x < 0.0f) {
                a->value = 0.0f;
            } else {
                v = a->min + x * (a->max - a->min);
                a->value = 1.0f;
            }
            break;
        default:
            v = x;
            break;
        }
        if (v == -1.0f)
            continue;
        if (a->target->unit == this && a->targetIndex < static_cast<uint32_t>(ParameterCount))
            setParameterValue(static_cast<int>(a->targetIndex), v);
        else
            setPartParameter(*a->target, a->targetIndex, v);
    }
}

float X7Patch::getPartParameter(int index, uint32_t id)
{
    const X7PartRecord* r = part(index);
    if (!r)
        return 0.0f;
    if (id < static_cast<uint32_t>(r->numParams))
        return r->values[id].value;
    if (id == MuteCode)
        return r->values[r->muteSlot()].value;
    if (id == SoloCode)
        return r->values[r->soloSlot()].value;
    return r->unit ? r->unit->getParameterValue(static_cast<int>(id)) : 0.0f;
}

// --- documents ---------------------------------------------------------------------------

int X7Patch::setParameterFromNode(X7PartRecord& record, const X7XmlNode* node, int& hint)
{
    wzDSP* unit = record.unit;
    if (!unit || !node || !node->name)
        return 0;
    const int index = unit->findParameter(node->name, hint + 1);
    if (index < 0)
        return 0;
    hint = index;
    const wzParameterDescription* row = unit->parameterInfo(index);
    if (!row)
        return 0;
    const char* text = node->value;
    if (const wzParameterType* type = row->type) {
        float v = row->defaultValue;
        int names = 0;
        type->valueNames(names);
        if (type->steps() > 0 && names > 0)
            v = type->fromText(text, row->defaultValue);
        else if (type->steps() > 0)
            v = type->fromIndex(type->indexOffset() + (text ? std::atoi(text) : 0));
        else if (text)
            x7ParseNumber(text, v);
        if (index < record.numParams && record.values)
            record.values[index].value = v;
        if (unit == this)
            setParameterValue(index, v);
        else
            setPartParameter(record, static_cast<uint32_t>(index), v);
        x7DebugPrintf(X7DebugLevel::Loading, "  %s = %s (%.4f)", node->name, text ? text : "", v);
        return 1;
    }
    bool handled;
    if (row->kind == wzParameterDescription::TextKind) {
        handled = unit->setChunk(static_cast<uint32_t>(index), text ? text : "",
                                 text ? static_cast<int>(std::strlen(text)) + 1 : 0);
    } else {
        const std::size_t length = text ? std::strlen(text) : 0;
        if (length < 2) {
            handled = unit->setChunk(static_cast<uint32_t>(index), nullptr, 0);
        } else {
            std::string bytes(length / 2, '\0');
            auto nibble = [](char c) { return c > '9' ? c - 55 : c - '0'; };
            for (std::size_t i = 0; i + 1 < length; i += 2)
                bytes[i / 2] = static_cast<char>((nibble(text[i]) << 4) | (nibble(text[i + 1]) & 0x0f));
            handled =
                unit->setChunk(static_cast<uint32_t>(index), bytes.data(), static_cast<int>(bytes.size()));
        }
    }
    if (!handled)
        return 0;
    x7DebugPrintf(X7DebugLevel::Loading, "  %s = %s", node->name, text ? text : "");
    return 1;
}

void X7Patch::createPart(const X7XmlNode* element, X7PartSlot*& cursor)
{
    auto* record = new X7PartRecord;
    const char* typeValue = nullptr;
    const char* pendingId = nullptr;
    const X7XmlNode* c = element->firstChild;
    for (; c && c->isAttribute && c->value; c = c->next) {
        if (xmlNameEqualsNoCase(c->name, "Name")) {
            delete[] record->name;
            record->name = new char[std::strlen(c->value) + 1];
            std::strcpy(record->name, c->value);
        } else if (xmlNameEqualsNoCase(c->name, "Type")) {
            typeValue = c->value;
            if (record->unit)
                continue;
            ::createUnit(*record, c->value, this, streamInfo());
            if (!record->unit)
                continue;
            if (pendingId)
                record->unit->setName(pendingId);
            record->initValues();
            record->unit->setChunk(x7Tag("X7pc"), cursor, 12);
            record->unit->setChunk(x7Tag("X7ps"), &m_settings, sizeof m_settings);
        } else if (xmlNameEqualsNoCase(c->name, "id")) {
            if (record->unit)
                record->unit->setName(c->value);
            else
                pendingId = c->value;
        } else if (xmlNameEqualsNoCase(c->name, "Mute") || xmlNameEqualsNoCase(c->name, "Solo")) {
            if (record->unit)
                setPartParameter(*record, xmlNameEqualsNoCase(c->name, "Mute") ? MuteCode : SoloCode,
                                 x7TextIsTrue(c->value) ? 1.0f : 0.0f);
        } else if (xmlNameEqualsNoCase(c->name, "Children")) {
            cursor->descendants = std::max(0, std::atoi(c->value));
        } else {
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored attribute: %s = %s", c->name, c->value);
        }
    }
    const char* partName = record->name ? record->name : "";
    if (!record->unit) {
        x7DebugPrintf(X7DebugLevel::Always, "  failed to create %s \"%s\"", typeValue ? typeValue : "",
                      partName);
        x7DebugPrintf(X7DebugLevel::Always, " ");
        cursor->descendants = 0;
        delete record;
        return;
    }
    cursor->record = record;
    cursor->owned = true;
    ++cursor;
    x7DebugPrintf(X7DebugLevel::Loading, "  created %s \"%s\"", typeValue, partName);
    int hint = -1;
    for (; c; c = c->next) {
        if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Assign")) {
            readAssign(c, *record, false);
            continue;
        }
        if (!setParameterFromNode(*record, c, hint))
            x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
    }
    x7DebugPrintf(X7DebugLevel::Loading, " ");
}

int X7Patch::setState(const char* text, int length, bool parametersOnly)
{
    x7DebugPrintf(X7DebugLevel::Loading, "patch setState:");
    if (!text || length <= 0)
        return 0;
    if (!parametersOnly && newestTable()) {
        x7DebugPrintf(X7DebugLevel::Always, "X7Patch::setState should not be called if parts already exist!");
        return 0;
    }
    X7XmlNode* root = x7ParseDocument(text, static_cast<std::size_t>(length));
    if (!root)
        return 0;
    if (!xmlNameEqualsNoCase(root->name, "X7Patch")) {
        delete root;
        return 0;
    }
    static const int kKept[] = {Mute, Solo, Level, Pan, OutputBus, MidiChannel, MidiBus, 76};
    float kept[8] = {};
    X7PartSlot* cursor = nullptr;
    X7PartTable* table = nullptr;
    if (parametersOnly) {
        for (int k = 0; k < 8; ++k)
            kept[k] = value(kKept[k]);
        for (int i = 0; i <= SoloSafe; ++i)
            if (std::find(std::begin(kKept), std::end(kKept), i) == std::end(kKept))
                if (const wzParameterDescription* row = wzDSP::parameterInfo(i))
                    setParameterValue(i, row->defaultValue);
    } else {
        m_partCount = 0;
        int parts = 0;
        for (const X7XmlNode* c = root->firstChild; c; c = c->next)
            if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Part"))
                ++parts;
        table = new X7PartTable(parts);
        publishPartArray(table);
        cursor = table->elements;
    }
    int hint = -1;
    for (const X7XmlNode* c = root->firstChild; c; c = c->next) {
        int n = -1;
        if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Part")) {
            if (!parametersOnly)
                createPart(c, cursor);
        } else if (xmlNameEqualsNoCase(c->name, "id")) {
            if (c->value)
                setName(c->value);
        } else if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7Assign")) {
            // Links belong to the structure, which a parameters-only load leaves alone.
            if (!parametersOnly)
                readAssign(c, m_own, false);
        } else if (!c->isAttribute && xmlNameEqualsNoCase(c->name, "X7System")) {
            for (const X7XmlNode* s = c->firstChild; s; s = s->next) {
                if (xmlNameEqualsNoCase(s->name, "Debug")) {
                    uint32_t mask = 0;
                    if (s->value) {
                        char* end = nullptr;
                        const long parsed = std::strtol(s->value, &end, 10);
                        mask = end != s->value ? static_cast<uint32_t>(parsed) : 0xFFFF;
                    }
                    x7SetDebugMask(mask);
                    x7DebugPrintf(X7DebugLevel::Always, "  Enabled X7 debug text output (level %d)",
                                  static_cast<int>(mask));
                } else if (xmlNameEqualsNoCase(s->name, "FactoryPatch") && s->value &&
                           (std::strcmp(s->value, "1") == 0 || std::strcmp(s->value, "2") == 0)) {
                    if (auto* instance = dynamic_cast<X7Instance*>(parentDsp())) {
                        const int note = instance->keyswitchStart(s->value[0] == '2');
                        const wzParameterType* type = UnitTables::X7Patch.rows[KeyswitchStartNote].type;
                        const int first = type->indexOffset();
                        const int steps = type->steps();
                        const float v = note <= first           ? 0.0f
                                        : note >= first + steps ? 1.0f
                                                                : float(note - first) / float(steps);
                        setParameterValue(KeyswitchStartNote, v);
                    }
                }
            }
        } else if (isPrefixed(c->name, "CCName", n)) {
            if (n >= 0 && n <= 131 && c->value)
                m_ccNames[n] = c->value;
        } else if (isPrefixed(c->name, "KnobName", n)) {
            if (n >= 1 && n <= 6 && c->value) {
                const bool justNumber = c->value[0] == char('0' + n) && c->value[1] == '\0';
                m_knobNames[n - 1] = justNumber ? std::string() : std::string(c->value);
            }
        } else if (isPrefixed(c->name, "KeyName", n)) {
            if (n >= 1 && n <= 32 && c->value) {
                if (!*c->value && !m_keyswitch[n - 1] && step(80) == n - 1)
                    setParameterValue(80, 0.0f);
                m_keyNames[n - 1] = c->value;
            }
        } else if (!c->isAttribute || c->value) {
            if (!setParameterFromNode(m_own, c, hint))
                x7DebugPrintf(X7DebugLevel::Loading, "  ignored: %s = %s", c->name, c->value ? c->value : "");
        }
    }
    if (parametersOnly) {
        for (int k = 0; k < 8; ++k)
            setParameterValue(kKept[k], kept[k]);
    } else {
        m_partCount = static_cast<int>(cursor - table->elements);
        if (m_partTableEnabled && !m_partTable.load(std::memory_order_acquire))
            buildPartParameterTable();
    }
    delete root;
    return 1;
}

// --- chunks ------------------------------------------------------------------------------

namespace {

// The part parameter that each of the patch's part-table rows scales, in row order.
constexpr uint32_t kPartTableTargets[X7Patch::PartTableColumns] = {46, 47, 48, 52, 56, 60, 64, 67,
                                                                   69, 82, 86, 90, 93, 95, 100};

} // namespace

void X7Patch::storePartTable(std::vector<uint32_t>* table)
{
    std::vector<uint32_t>* old = m_partTable.exchange(table, std::memory_order_acq_rel);
    m_partTableRetired.reset(old);
}

void X7Patch::buildPartParameterTable()
{
    const X7PartTable* parts = newestTable();
    const int count = parts ? std::min(m_partCount, parts->size) : 0;
    auto* table = new std::vector<uint32_t>(2 + static_cast<size_t>(count) * PartTableColumns, 0u);
    (*table)[0] = 1u;
    (*table)[1] = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        const X7PartRecord* r = parts->elements[i].record;
        for (int c = 0; c < PartTableColumns; ++c) {
            const uint32_t id = kPartTableTargets[c];
            const float base =
                r && r->values && id < static_cast<uint32_t>(r->numParams) ? r->values[id].value : -1.0f;
            std::memcpy(&(*table)[2 + static_cast<size_t>(i) * PartTableColumns + static_cast<size_t>(c)],
                        &base, 4);
        }
    }
    m_partTableBytes = static_cast<int>(table->size() * 4);
    storePartTable(table);
}

void X7Patch::applyPartTableParameter(int index, float x)
{
    const std::vector<uint32_t>* table = m_partTable.load(std::memory_order_acquire);
    if (!table || table->size() < 2 || (*table)[0] != 1u || static_cast<int32_t>((*table)[1]) <= 0)
        return;
    const int column = index - FirstPartTableRow;
    // Entries that the stored words do not hold are not read, whatever the count says.
    const size_t entries = std::min(static_cast<size_t>((*table)[1]), (table->size() - 2) / PartTableColumns);
    const X7PartTable* parts = currentTable();
    for (size_t i = 0; i < entries; ++i) {
        float base;
        std::memcpy(&base, &(*table)[2 + i * PartTableColumns + static_cast<size_t>(column)], 4);
        if (base < 0.0f || !std::isfinite(base))
            continue;
        float v;
        if (index == FirstPartTableRow) {
            if (x > 0.99f)
                return;
            v = x;
        } else {
            v = x >= 0.5f ? base + (1.0f - base) * 2.0f * (x - 0.5f) : 2.0f * base * x;
        }
        if (!parts || static_cast<int>(i) >= m_partCount || static_cast<int>(i) >= parts->size)
            continue;
        if (X7PartRecord* r = parts->elements[i].record)
            setPartParameter(*r, kPartTableTargets[column], v);
    }
}

bool X7Patch::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("chnk"))
        return setState(static_cast<const char*>(data), size, false) != 0;
    if (id == x7Tag("para"))
        return setState(static_cast<const char*>(data), size, true) != 0;
    if (id == x7Tag("X7sd") || id == x7Tag("X7sr")) {
        // To every part, subtrees included; the answer is the last part's that took it.
        bool taken = false;
        const X7PartTable* table = newestTable();
        for (int i = 0; table && i < table->size && table->elements[i].record; ++i)
            if (wzDSP* unit = table->elements[i].record->unit)
                if (unit->setChunk(id, data, size))
                    taken = true;
        return taken;
    }
    if (id == PartTableChunk) {
        if (!m_partTableEnabled)
            return true;
        auto* table = new std::vector<uint32_t>();
        if (data && size >= 2) {
            table->resize(static_cast<size_t>(size + 3) / 4, 0u);
            std::memcpy(table->data(), data, static_cast<size_t>(size));
            // A table stored by a host of the other byte order is turned word by word.
            if ((*table)[0] != 1u)
                for (size_t w = 0; w < static_cast<size_t>(size) / 4; ++w)
                    x7ReverseBytes(&(*table)[w], 4);
            m_partTableBytes = size;
        } else {
            m_partTableBytes = 0;
        }
        storePartTable(table);
        return true;
    }
    if (id == QueueMidiChunk) {
        if (data && size >= 3)
            queueMidi(static_cast<const uint8_t*>(data));
        return true;
    }
    if (id == 102 || id == 104) {
        m_mod[id == 104].setShape(data, size);
        m_changed.store(true, std::memory_order_relaxed);
        m_routingChanges.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (isTextChunk(id)) {
        if (data && size == 0)
            m_texts[id].assign(static_cast<const char*>(data));
        else if (data && size > 0)
            m_texts[id].assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
        else
            m_texts[id].clear();
        return true;
    }
    return false;
}

X7ContentCache* X7Patch::contentCache()
{
    auto* instance = dynamic_cast<X7Instance*>(parentDsp());
    return instance ? instance->contentCache() : nullptr;
}

const void* X7Patch::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("X7pp")) {
        size = 4;
        return this;
    }
    if (id == VoiceCountChunk) {
        m_voicePair[0] = m_voices.activeCount;
        m_voicePair[1] = m_voices.voiceLimit;
        size = 8;
        return m_voicePair;
    }
    if (id == SoloFlagChunk) {
        size = 1;
        return &m_soloSeen;
    }
    if (id == x7Tag("chnk"))
        return writeDocument(size);
    if (id == x7Tag("X7ls") || id == x7Tag("X7ms"))
        return collectContentReferences(id, size);
    if (id == 102 || id == 104)
        return m_mod[id == 104].shape(size);
    if (id == MidiCountChunk) {
        size = 4;
        return &m_midiActivity;
    }
    if (id == StateChangedChunk) {
        if (m_settings.stateChanged) {
            m_settings.stateChanged = 0;
            size = 4;
            return &m_stateChangedAnswer;
        }
        size = 0;
        return nullptr;
    }
    if (id == LastControllerChunk) {
        size = 12;
        return &m_lastController;
    }
    if (id == KeyswitchStateChunk) {
        for (int k = 0; k < 32; ++k)
            m_keyswitchStates[k] = !m_keyswitch[k] ? 0 : m_keyswitch[k]->value == 1.0f ? 3 : 1;
        size = 128;
        return m_keyswitchStates;
    }
    if (id == MonoMeterChunk) {
        float m = 0.0f;
        for (auto& p : m_peak)
            m = std::max(m, p.exchange(0.0f, std::memory_order_relaxed));
        m_meterOut[0] = meterOutput(m);
        size = 4;
        return m_meterOut;
    }
    if (id == StereoMeterChunk) {
        const float p = value(Pan);
        const float l = m_peak[0].exchange(0.0f, std::memory_order_relaxed);
        const float r = m_peak[1].exchange(0.0f, std::memory_order_relaxed);
        const float common = m_peak[2].exchange(0.0f, std::memory_order_relaxed);
        m_meterOut[0] = meterOutput(std::max((1.0f - p) * l, common));
        m_meterOut[1] = meterOutput(std::max(p * r, common));
        size = 8;
        return m_meterOut;
    }
    if (id == HeldNotesChunk) {
        // The stored layout is that of a 32-bit host, whose first word held the object's
        // type pointer; it is kept as 0 so that every field sits where readers expect it.
        const int32_t words[3] = {0, m_held.changeCount, std::min(std::max(m_held.count, 0), 128)};
        std::memcpy(m_heldNotesOut, words, sizeof words);
        std::memcpy(m_heldNotesOut + sizeof words, m_held.notes, sizeof m_held.notes);
        size = HeldNotesChunkSize;
        return m_heldNotesOut;
    }
    if (id == PartTableChunk) {
        const std::vector<uint32_t>* table = m_partTable.load(std::memory_order_acquire);
        size = m_partTableEnabled && table && !table->empty() ? m_partTableBytes : 0;
        return size ? table->data() : nullptr;
    }
    if (isTextChunk(id)) {
        size = static_cast<int>(m_texts[id].size());
        return size ? m_texts[id].data() : nullptr;
    }
    size = 0;
    return nullptr;
}

// --- render path -------------------------------------------------------------------------

bool X7Patch::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    m_held.clear();
    for (int i = 0; i < ParameterCount; ++i)
        if (wzDSP::parameterInfo(i) && wzDSP::parameterInfo(i)->type)
            setParameterValue(i, baseValue(i));
    wzStreamInfo* stream = streamInfo();
    // Called while the audio thread does not render this patch: a table it has not taken
    // over yet is prepared too.
    if (auto* table = const_cast<X7PartTable*>(newestTable())) {
        for (int i = 0; i < table->size; ++i) {
            X7PartRecord* r = table->elements[i].record;
            if (!r || !r->unit)
                continue;
            r->unit->setStreamInfo(stream);
            r->fadeState = r->muted ? 3 : r->soloed == bool(m_soloSeen) ? 0 : 3;
            r->fadeGain = r->fadeState == 0 ? 0.0f : 1.0f;
        }
    }
    m_fadeDone = false;
    if (stream) {
        const float rate = stream->sampleRate() > 0 ? stream->sampleRate() : 44100.0f;
        const int block = std::max(stream->blockSize(), 1);
        m_rampStep = 32.0f / rate;
        if (m_rampStep * block > 1.0f)
            m_rampStep = 1.0f / block;
    }
    m_router.streamManager = m_streamManager;
    m_router.rampStep = m_rampStep;
    m_router.directOutput = m_streamManager ? !m_streamManager->preMasterActive : true;
    m_router.updateGains();
    m_router.snapToTargets();
    for (auto& p : m_peak)
        p.store(0.0f, std::memory_order_relaxed);
    m_masterSendCurrent = m_masterSendTarget;
    m_prepared = stream != nullptr;
    return true;
}

void X7Patch::tempoChanged(unsigned flags)
{
    commitPendingParts();
    if (const X7PartTable* table = currentTable())
        for (int i = 0; i < table->size; ++i)
            if (X7PartRecord* r = table->elements[i].record)
                if (r->unit)
                    r->unit->tempoChanged(flags);
}

void X7Patch::forwardToParts()
{
    if (const X7PartTable* table = currentTable())
        for (int i = 0; i < table->size && table->elements[i].record; ++i)
            if (wzDSP* unit = table->elements[i].record->unit)
                unit->reset();
}

void X7Patch::process(float**, float** channels, int frames, int* flagsOut, int offset)
{
    commitPendingParts();
    if (m_changed.load(std::memory_order_relaxed))
        flushPendingState();
    m_renderContext.beginBlock();
    if (frames < 1 || !channels)
        return;
    int flags = 7;
    m_blockBypass = m_bypassEffects;
    int channelCount = 2;
    if (m_routing == 1 || m_routing >= 2) {
        if (m_silenced)
            m_blockBypass = true;
        if (m_streamManager && m_routing == 1) {
            channels = m_streamManager->outputBus(0, 0);
            channelCount = m_streamManager->preMasterChannels;
        } else if (m_streamManager && m_routing - 2 < X7StreamManager::AuxBuses) {
            X7StreamManager::AuxBus& aux = m_streamManager->aux[m_routing - 2];
            channels = aux.channels;
            channelCount = std::max(aux.channelsUsed, 0);
            float target = m_masterSendTarget;
            if (std::fabs(m_masterSendCurrent - target) < 0.001f)
                m_masterSendCurrent = target;
            const float start = m_masterSendCurrent;
            const float delta = (target - start) * m_rampStep;
            if (start != target || target != 1.0f) {
                for (int c = 0; c < channelCount; ++c) {
                    float g = start;
                    for (int i = offset; i < offset + frames; ++i) {
                        if (start != target)
                            g += delta;
                        channels[c][i] *= g;
                    }
                }
                if (start != target)
                    m_masterSendCurrent = start + delta * frames;
            }
        }
        if (channelCount >= 1)
            flags = (flags & ~HoldsInput) | channelBits(channelCount);
        if (!channels)
            return;
    }
    m_soloSeenNow = false;
    m_partsProcessed = 0;
    if (const X7PartTable* table = currentTable()) {
        for (int i = 0; i < table->size && table->elements[i].record && table->elements[i].record->unit;
             i += table->elements[i].descendants + 1)
            processPart(channels, frames, &flags, offset, &table->elements[i]);
    }
    m_soloSeenLast = m_soloSeenNow;
    m_soloSeen = m_soloSeenNow ? 1 : 0;
    if (flagsOut)
        *flagsOut = flags;
    if (flags & NoOutput) {
        m_router.snapToTargets();
        return;
    }
    const int c = channelsOf(flags);
    m_router.process(channels, frames, offset, c);
    meterAndClear(channels, c, frames, offset);
}

void X7Patch::meterAndClear(float** channels, int count, int frames, int offset)
{
    static const int kMeter[8] = {0, 1, 0, 1, 2, 2, 0, 1};
    for (int ch = 0; ch < count; ++ch) {
        float* data = channels[ch];
        if (!data)
            continue;
        if (frames > 2) {
            float peak = m_peak[kMeter[ch]].load(std::memory_order_relaxed);
            for (int pos = 2; pos < frames; pos *= 2)
                peak = std::max(peak, std::fabs(data[offset + pos]));
            m_peak[kMeter[ch]].store(peak, std::memory_order_relaxed);
        }
        std::memset(data + offset, 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
}

namespace {

#if defined(__GNUC__)
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}
#endif

// The whole groups of eight samples of one channel's crossfade; `base` starts at `start` and
// moves by eight steps per group. The vector form does the scalar form's operations per
// sample in the same order, so the samples are the same; left scalar, the compiler did not
// vectorise the loop and the fade cost twice what it needs to.
void fadeBlocks(float* __restrict wet, const float* __restrict d, int whole, float start, float step,
                const float (&ramp)[8])
{
    float base = start;
#if defined(__GNUC__)
    const Float4 lowRamp = load4(ramp);
    const Float4 highRamp = load4(ramp + 4);
    for (int i = 0; i < whole; i += 8, base += 8.0f * step) {
        const Float4 g0 = base + lowRamp;
        const Float4 g1 = base + highRamp;
        const Float4 w0 = load4(wet + i);
        const Float4 w1 = load4(wet + i + 4);
        if (d) {
            store4(wet + i, w0 + (load4(d + i) - w0) * g0);
            store4(wet + i + 4, w1 + (load4(d + i + 4) - w1) * g1);
        } else {
            store4(wet + i, w0 * (1.0f - g0));
            store4(wet + i + 4, w1 * (1.0f - g1));
        }
    }
#else
    for (int i = 0; i < whole; i += 8, base += 8.0f * step) {
        if (d) {
            for (int k = 0; k < 8; ++k)
                wet[i + k] += (d[i + k] - wet[i + k]) * (base + ramp[k]);
        } else {
            for (int k = 0; k < 8; ++k)
                wet[i + k] *= 1.0f - (base + ramp[k]);
        }
    }
#endif
}

} // namespace

void X7Patch::crossfade(float** channels, int c, int all, int frames, int offset, X7PartRecord& r,
                        bool rising)
{
    float** dry = m_streamManager ? m_streamManager->dry : nullptr;
    const float start = r.fadeGain;
    float step = m_rampStep;
    if (rising && start + step * frames > 1.0f)
        step = (1.0f - start) / frames;
    if (!rising && start - step * frames < 0.0f)
        step = start / frames;
    if (!rising)
        step = -step;
    // Eight samples at a time with a fixed ramp of gains: out = wet + (dry - wet) × g, extra
    // channels × (1 - g).
    float ramp[8];
    for (int k = 0; k < 8; ++k)
        ramp[k] = step * static_cast<float>(k + 1);
    const int whole = frames & ~7;
    for (int ch = 0; ch < all; ++ch) {
        if (!channels[ch])
            continue;
        float* __restrict wet = channels[ch] + offset;
        const float* __restrict d = ch < c && dry ? dry[ch] + offset : nullptr;
        fadeBlocks(wet, d, whole, start, step, ramp);
        for (int i = whole; i < frames; ++i) {
            const float g = start + step * static_cast<float>(i + 1);
            wet[i] = d ? wet[i] + (d[i] - wet[i]) * g : wet[i] * (1.0f - g);
        }
    }
    r.fadeGain = std::min(std::max(start + step * static_cast<float>(frames), 0.0f), 1.0f);
}

void X7Patch::processPart(float** channels, int frames, int* flags, int offset, const X7PartSlot* element)
{
    X7PartRecord* r = element->record;
    if (!r || !r->unit)
        return;
    const int kind = r->category;
    bool forced = false;
    if (kind == Effect && m_blockBypass)
        forced = true;
    if (kind == Instrument) {
        if (r->soloed) {
            m_soloSeen = 1;
            m_soloSeenNow = true;
        } else if (m_soloSeenLast) {
            forced = true;
        }
    }
    const bool off = r->muted || forced;
    auto counted = [&]() {
        if (!(*flags & NoOutput)) {
            *flags &= ~HoldsInput;
            ++m_partsProcessed;
        }
    };
    auto walkSubtree = [&](bool render) {
        const int end = element->descendants;
        for (int i = 1; i <= end; i += element[i].descendants + 1) {
            if (render)
                processPart(channels, frames, flags, offset, &element[i]);
            else if (element[i].record && element[i].record->soloed)
                m_soloSeenNow = true;
        }
    };
    if (off && (r->fadeState == 2 || r->fadeState == 3)) {
        if (!(*flags & HoldsInput))
            *flags &= ~NoOutput;
        if (kind == MidiChain && element->descendants > 0)
            walkSubtree(true);
        else if (kind == MidiContainer && element->descendants > 0)
            walkSubtree(false);
        counted();
        return;
    }
    if (!off && r->fadeState == 2)
        return;
    const int before = channelsOf(*flags);
    auto dryCopy = [&]() {
        if (!m_streamManager)
            return;
        for (int ch = 0; ch < before; ++ch)
            if (channels[ch])
                std::memcpy(m_streamManager->dry[ch] + offset, channels[ch] + offset,
                            sizeof(float) * static_cast<std::size_t>(frames));
    };
    if (off) {
        if (r->fadeState == 0) {
            r->fadeState = 1;
            r->fadeGain = 0.0f;
        }
        dryCopy();
        r->unit->process(channels, channels, frames, flags, offset);
        if (kind == MidiChain) {
            r->fadeGain = 1.0f;
            r->fadeState = 2;
            m_fadeDone = true;
        } else {
            crossfade(channels, before, channelsOf(*flags), frames, offset, *r, true);
            if (r->fadeGain > 0.999f) {
                r->fadeState = 2;
                m_fadeDone = true;
            }
        }
    } else if (r->fadeState == 3 || r->fadeState == 1) {
        if (r->fadeState == 3) {
            r->fadeState = 1;
            r->fadeGain = kind == MidiChain ? 0.0f : 1.0f;
        }
        dryCopy();
        r->unit->process(channels, channels, frames, flags, offset);
        crossfade(channels, before, channelsOf(*flags), frames, offset, *r, false);
        if (r->fadeGain < 0.001f)
            r->fadeState = 0;
    } else {
        r->unit->process(channels, channels, frames, flags, offset);
    }
    counted();
}

void X7Patch::deliverNote(const uint8_t* record)
{
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1) {
        const X7PartSlot& slot = table->elements[i];
        const X7PartRecord& r = *slot.record;
        if (!r.unit || !r.takesMidi)
            continue;
        if (r.muted) {
            if (r.category == MidiChain)
                X7MidiPart::forwardIntoBypassedPart(&slot, record);
            continue;
        }
        if (m_soloSeen && !r.soloed && r.category != MidiContainer)
            continue;
        r.unit->processMidi(x7Event(record), 0);
    }
}

void X7Patch::forward(const uint8_t* message)
{
    // Three bytes of MIDI, in a record as long as a note record, so that a part that reads the
    // record form reads zeros, never past the end.
    uint8_t m[kNoteRecordBytes] = {static_cast<uint8_t>(message[0] & 0xF0), message[1], message[2]};
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1) {
        const X7PartSlot& slot = table->elements[i];
        const X7PartRecord& r = *slot.record;
        if (!r.unit || !r.takesMidi)
            continue;
        if (!r.muted)
            r.unit->processMidi(x7Event(m), 0);
        else if (r.category == MidiChain)
            X7MidiPart::forwardIntoBypassedPart(&slot, m);
    }
}

int X7Patch::midiEventOnBus(const uint8_t* message, int bus, int)
{
    return bus == step(MidiBus) ? midiEvent(message) : 0;
}

int X7Patch::midiEvent(const uint8_t* m)
{
    commitPendingParts();
    if (!m)
        return 0;
    const int status = m[0];
    if (status >= 0xF0)
        return 0;
    if (m_channelFilter > 0 && (status & 0x0F) != m_channelFilter - 1)
        return 0;
    ++m_midiActivity;
    const int type = status & 0xF0;
    // Played keys select keyswitches when the patch lets MIDI do so; queued notes were offered
    // on their way in when it does not, so no note is offered twice. The note still plays.
    const bool note = type == 0x80 || type == 0x90;
    const int velocity = type == 0x90 ? m[2] : 0;
    if (note && noteInLearnMode(m[1], velocity)) {
        if (velocity > 0)
            m_held.add(m[1]);
        else
            m_held.remove(m[1]);
        return 1;
    }
    if (note && m_keyswitchMidiEnable)
        keyswitchNote(m[1], velocity);
    if (type == 0x90 && m[2] > 0) {
        m_held.add(m[1]);
        if (m_inputDisabled || m_silenced)
            return 0;
        const float gain = zoneGain(m[1], m[2]);
        if (gain < 0.001f)
            return 1;
        uint8_t record[kNoteRecordBytes] = {};
        record[0] = 16;
        record[1] = m[1];
        record[2] = m[2];
        const int32_t transpose = m_transpose;
        std::memcpy(record + 4, &transpose, 4);
        std::memcpy(record + 12, &gain, 4);
        deliverNote(record);
        return 1;
    }
    if (type == 0x80 || type == 0x90) {
        m_held.remove(m[1]);
        forward(m);
        return 1;
    }
    if (type == 0xE0) {
        const int v = m[1] + 128 * m[2];
        m_pitchBend = v > 16256 ? 1.0f : v <= 8192 ? (v - 8192) / 8192.0f : (v - 8192) / 8064.0f;
        broadcastPartEvent();
        if (m_cc[128])
            applySource(m_cc[128], m_pitchBend);
        if (m_cc[129])
            applySource(m_cc[129], std::max(m_pitchBend, 0.0f));
        if (m_cc[130])
            applySource(m_cc[130], std::max(-m_pitchBend, 0.0f));
        return 1;
    }
    if (type == 0xD0 && m_cc[131]) {
        applySource(m_cc[131], m[1] / 127.0f);
        return 1;
    }
    if (type == 0xB0) {
        switch (m[1]) {
        case 38:
            return 1;
        case 96:
        case 97:
            m_dataEntry = std::min(127, std::max(0, m_dataEntry + (m[1] == 96 ? 1 : -1)));
            applyRpn(m_rpn, m_dataEntry);
            return 1;
        case 98:
        case 99:
            m_rpn = 0x3fff;
            break;
        case 100:
            m_rpn = (m_rpn & ~0x7f) | m[2];
            return 1;
        case 101:
            m_rpn = (m_rpn & 0x7f) | (m[2] << 7);
            return 1;
        case 6:
            m_dataEntry = m[2];
            applyRpn(m_rpn, m_dataEntry);
            break;
        case 120:
        case 123:
            m_held.clear();
            break;
        case 121: {
            // Reset all controllers: the patch plays the resting values to itself.
            const uint8_t ch = static_cast<uint8_t>(m_channelFilter > 0 ? m_channelFilter - 1 : 0);
            const uint8_t resets[7][3] = {{uint8_t(0xB0 | ch), 1, 0},    {uint8_t(0xB0 | ch), 64, 0},
                                          {uint8_t(0xB0 | ch), 66, 0},   {uint8_t(0xB0 | ch), 67, 0},
                                          {uint8_t(0xB0 | ch), 11, 127}, {uint8_t(0xD0 | ch), 0, 0},
                                          {uint8_t(0xE0 | ch), 0, 64}};
            for (const auto& r : resets)
                midiEvent(r);
            m_rpn = 0x3fff;
            return 1;
        }
        case 126:
        case 127:
            setParameterValue(MonoMode, m[1] == 126 ? 1.0f : 0.5f);
            [[fallthrough]];
        case 124:
        case 125: {
            const uint8_t off[3] = {static_cast<uint8_t>(0xB0 | (status & 0x0F)), 123, 0};
            midiEvent(off);
            return 1;
        }
        default:
            if (controllerReceived(m[1], m[2] / 127.0f))
                return 1;
            break;
        }
    }
    forward(m);
    return 1;
}

void X7Patch::broadcastPartEvent()
{
    uint8_t record[12] = {48, static_cast<uint8_t>(step(BendRangeUp)),
                          static_cast<uint8_t>(step(BendRangeDown)), 0};
    const wzParameterType* live = UnitTables::X7Patch.rows[LiveTranspose].type;
    const float transpose =
        static_cast<float>(live->toIndex(value(LiveTranspose)) - live->indexOffset() - 12) +
        shown(FineTune) / 100.0f + shown(MasterFineTune) / 100.0f;
    std::memcpy(record + 4, &m_pitchBend, 4);
    std::memcpy(record + 8, &transpose, 4);
    const X7PartTable* table = currentTable();
    if (!table)
        return;
    for (int i = 0; i < table->size && table->elements[i].record; i += table->elements[i].descendants + 1)
        if (wzDSP* unit = table->elements[i].record->unit)
            unit->processMidi(x7Event(record), 0);
}

int X7Patch::applyRpn(int rpn, int v)
{
    if (rpn == 0) {
        const float range = v >= 25 ? 1.0f : v / 24.0f;
        setParameterValue(BendRangeUp, range);
        setParameterValue(BendRangeDown, range);
        return 1;
    }
    if (rpn == 1) {
        setParameterValue(FineTune, v / 128.0f);
        return 1;
    }
    return 0;
}

void X7Patch::forwardToObserver()
{
    freeRetiredPartArrays();
    freeRetiredLinks();
    X7PartTable* table = m_current.load(std::memory_order_acquire);
    if (table && m_fadeDone.exchange(false)) {
        for (int i = 0; i < table->size; ++i) {
            X7PartRecord* r = table->elements[i].record;
            if (r && r->unit && r->fadeState == 2) {
                r->unit->setStreamInfo(static_cast<wzStreamInfo*>(nullptr));
                r->fadeState = 3;
            }
        }
    }
    if (table)
        for (int i = 0; i < table->size; ++i)
            if (X7PartRecord* r = table->elements[i].record)
                if (r->unit)
                    r->unit->forwardToObserver();
    wzDSP::forwardToObserver();
}

float** X7Patch::RenderContext::outputBus(int bus, int channels)
{
    if (!streams || bus >= X7StreamManager::OutputBuses)
        return nullptr;
    // Buses no host channel carries keep their own buffers from block to block: a unit adds
    // into them, so the first writer of a block starts them silent.
    if (bus > 0) {
        X7StreamManager::Bus& b = streams->buses[bus];
        if (b.channelsWritten == 0 && !b.connected)
            for (auto& own : b.own)
                std::fill(own.begin(), own.end(), 0.0f);
    }
    return streams->outputBus(bus > 0 ? bus : 0, channels);
}

float** X7Patch::RenderContext::sendBus(int send, int channels)
{
    if (!streams || send < 1 || send > X7StreamManager::AuxBuses)
        return nullptr;
    X7StreamManager::AuxBus& aux = streams->aux[send - 1];
    if (aux.channelsUsed == 0)
        for (auto& b : aux.buffers)
            std::fill(b.begin(), b.end(), 0.0f);
    aux.channelsUsed = std::max(aux.channelsUsed, std::min(channels, X7StreamManager::Channels));
    return aux.channels;
}

void X7Patch::RenderContext::beginBlock()
{
    const bool input = streams && streams->deviceInputs && streams->deviceInputCount > 0;
    deviceInputs = input ? streams->deviceInputs : nullptr;
    deviceInputCount = input ? streams->deviceInputCount : 0;
    zeros = streams && !streams->zeros.empty() ? streams->zeros.data() : nullptr;
}

bool X7Patch::PlayRelay::setChunk(uint32_t id, const void* data, int size)
{
    static constexpr uint32_t kPlay = 0x706c6179; // 'play'
    if (id != kPlay || !data || size < 1)
        return false;
    bool taken = false;
    if (const X7PartTable* table = m_patch.currentTable())
        for (int i = 0; i < table->size && table->elements[i].record; ++i)
            if (wzDSP* unit = table->elements[i].record->unit)
                taken = unit->setChunk(id, data, size) || taken;
    return taken;
}
