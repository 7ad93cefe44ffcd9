/*
 * Turns the patch's normalized parameter values into the settings, gains, windows and voice limits
 * used elsewhere, and answers chunk requests about its state, meters and keys. A set value passes
 * from setParameterValue, which takes the link hold or defers, to setParameterHeld, which stores
 * the base value, adds link offsets and updates what depends on the index. Changes are announced
 * through m_changed and two counters, one for routing and one for structure. The parts are reached
 * through the part tables, and forwardToObserver frees retired data before it passes the call on
 * to them.
 */
#include "dsp/patch/X7Patch.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7PatchDetail.h"
#include "dsp/patch/X7StreamManager.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows hold only a pointer to their type, so these stateless types serve all patches.
// m_knobDisplay is a member instead, because each one carries the target of one patch's knob.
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

// 102 and 104 are left out because they carry the modulators' shapes.
bool isTextChunk(uint32_t id)
{
    return id == 101 || id == 103 || (id >= 105 && id <= 111);
}

float meterOutput(float value)
{
    // A logarithmic scale: a peak of 1.0 gives 1, 0.1 about 0.68 and 0.01 about 0.36. The cutoff
    // keeps zero away from the logarithm.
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
    // Each knob row is kept in three copies that differ only in type, so parameterInfo can switch
    // the display by returning another pointer and leave the shared table unchanged.
    for (int k = 0; k < SmartKnobs; ++k) {
        const wzParameterType* types[KnobForms] = {&percent, &bipolar, &m_knobDisplay[k]};
        for (int f = 0; f < KnobForms; ++f) {
            m_knobRows[k][f] = table.rows[FirstSmartKnobRow + k];
            m_knobRows[k][f].type = types[f];
        }
    }
    // Entries 0 and 1 are the first LFO's rate and depth, 2 and 3 the second's. Form 0 keeps the
    // table's own type; form 1 shows note values or semitones.
    for (int l = 0; l < 2; ++l) {
        for (int f = 0; f < 2; ++f) {
            m_lfoRows[2 * l][f] = table.rows[kLfo[l].rate];
            m_lfoRows[2 * l + 1][f] = table.rows[kLfo[l].depth];
        }
        m_lfoRows[2 * l][1].type = &noteValues;
        m_lfoRows[2 * l + 1][1].type = &semitones;
    }
    installUnitTable(*this, table);
    // The deferred slots are marked empty before the loop further down calls setParameterValue,
    // which may store into them.
    for (auto& d : m_deferredParameter)
        d.store(NothingDeferred, std::memory_order_relaxed);
    for (auto& d : m_deferredController)
        d.store(NothingDeferred, std::memory_order_relaxed);
    for (auto& d : m_deferredDrive)
        d.store(NothingDeferred, std::memory_order_relaxed);
    for (auto& d : m_deferredPause)
        d.store(-1, std::memory_order_relaxed);
    // The patch's own record: its value parameters are slots like a part's.
    m_own.unit = this;
    m_own.typeName = "X7Patch";
    // initValues reads the parameter count and values back from this patch, so it has to follow
    // installUnitTable.
    m_own.initValues();
    m_voices.pool = voiceManager;
    m_mod[0] = ModulatorParams(UnitTables::X7Patch.rows[Mod1Rate].type);
    m_mod[1] = ModulatorParams(UnitTables::X7Patch.rows[Mod2Rate].type);
    // Knobs, keyswitch and solo state take the start values first, so the loop below finds them
    // unchanged and neither drives links nor tells the host.
    for (int k = 0; k < SmartKnobs; ++k)
        m_settings.edit[k] = value(Edit1 + k);
    m_settings.currentKeyswitch = step(CurrentKeyswitch);
    m_soloWas = value(Solo) >= 0.5f;
    // Derived state from the start values.
    for (int i = 0; i < ParameterCount; ++i)
        if (wzDSP::parameterInfo(i) && wzDSP::parameterInfo(i)->type)
            setParameterValue(i, value(i));
    // The loop above may have counted structure changes; they are taken as seen already.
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
    // The record's destructor releases its unit, which here would release the patch in the middle
    // of its own destruction.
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
    // The index is stored before the unit. The release below pairs with the acquire in
    // parameterInfo, so whoever sees the new unit also sees its index.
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
        // Mode 1 shows percent and mode 2 bipolar; any other mode borrows the display of the
        // knob's target and falls back to percent while there is none. A missing mode type counts
        // as percent.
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
    // The rate reads as note values while its sync switch is on, and the depth as semitones while
    // its destination is Pitch. The description therefore depends on other rows, and must be asked
    // for again when those change.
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
    // Rows without a type give 0, so setParameterHeld can ask for the step of any index before it
    // knows whether it needs one.
    const wzParameterType* type = UnitTables::X7Patch.rows[index].type;
    return type ? type->toIndex(value(index)) : 0;
}

void X7Patch::setParameterValue(int index, float x)
{
    if (index < 0 || index >= ParameterCount)
        return;
    // A set value walks the slot's offset links, a knob or a keyswitch its source's links.
    LinkHold hold(*this, LinkHold::Try);
    // Try does not wait. The value is left in the slot of its index, where a later one replaces
    // it, and none of the derived state below changes yet.
    if (!hold.held()) {
        defer(m_deferredParameter[index], x);
        return;
    }
    setParameterHeld(index, x);
}

// The caller must hold the links, because the slot's offset chain and the knob and keyswitch lists
// are walked here. The slot keeps the base value while the unit's own value includes the offsets.
// Indexes from PublicCount up have no slot and take x as it is.
void X7Patch::setParameterHeld(int index, float x)
{
    X7ValueSlot* own = index < PublicCount && m_own.values ? &m_own.values[index] : nullptr;
    // The key window cannot turn inside out.
    if (m_own.values && index == KeyLow)
        x = std::min(x, m_own.values[KeyHigh].value);
    else if (m_own.values && index == KeyHigh)
        x = std::max(x, m_own.values[KeyLow].value);
    // The limits above compare base values, without link offsets: with KeyHigh at 0.5, setting
    // KeyLow to 0.7 stores 0.5.
    if (own) {
        own->value = x;
        if (own->assignments) {
            // A link's place in its range becomes an offset from -1 to 1 for a range within 0 to
            // 1. With min 0, max 1 and value 0.75 it adds 0.5, so a base of 0.4 becomes 0.9.
            // Clamping waits until all links are summed, so opposite offsets can cancel out.
            for (const X7Assignment* a = own->assignments; a; a = a->nextInChain)
                x += 2.0f * (a->min + a->value * (a->max - a->min)) - 1.0f;
            x = std::min(std::max(x, 0.0f), 1.0f);
        }
    }
    wzDSP::setParameterValue(index, x);
    // step reads the stored value, so it must come after the base class has taken x.
    const int s = step(index);
    // The two kinds of change are counted apart: settings and gains raise the routing count, while
    // tuning and bend range, which concern the parts, raise the structure count.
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
        // The host is told only when solo really flips. m_soloWas is updated before the call, so a
        // host that sets Solo to the same state in answer does not start another round.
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
        // A new filter can shut out the note-offs of keys already held, so a release is requested.
        // A change to 0 requests none.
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
        // Any change of bus asks for a release, since the note-offs of held keys may arrive on the
        // old one.
        if (s != m_midiBus) {
            m_midiBus = s;
            m_changed.store(true, std::memory_order_relaxed);
            m_releasePending.store(true, std::memory_order_relaxed);
        }
        break;
    case Octave:
    case Transpose:
    case MasterTranspose:
        // An octave of 1 and a transpose of -2 with no master transpose give 10. All three are
        // read again each time, so the order in which they are set does not matter.
        m_transpose =
            static_cast<int>(std::lround(shown(Octave) * 12.0f + shown(Transpose) + shown(MasterTranspose)));
        break;
    case LiveTranspose:
    case FineTune:
    case MasterFineTune: {
        const wzParameterType* live = UnitTables::X7Patch.rows[LiveTranspose].type;
        // Step 12 above the index offset is the centre, and two fine tunes at 0.5 add nothing.
        // Step 14 with one fine tune at 0.75 and the other at 0.5 gives 2 + 0.5 = 2.5.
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
        // The distance from BendRangeUp picks the entry, so the two rows must stay adjacent with
        // up first.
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
        // The reciprocal is stored so that its user can multiply rather than divide, and the added
        // 1 keeps a fade of 0 from dividing by zero: 0 gives 1, 3 gives 0.25.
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
        // Exponential around the middle: 0.5 gives 1 and 1.0 about 21. At or below 0.04 the factor
        // 25x pulls the time down to exactly 0; at 0.04 that factor is 1, so the curve does not
        // jump.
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
        // The source on the nearer side goes first. Either end gives a mix of 0.5 and the middle
        // gives 1: x at 0.25 puts a first with 0.75, and x at 0.75 puts b first with the same mix.
        sources[0] = x < 0.5f ? a : b;
        sources[1] = x < 0.5f ? b : a;
        mix = x < 0.5f ? x + 0.5f : 1.5f - x;
        routingChanged();
        break;
    }
    case Mod1Dest:
    case Mod2Dest: {
        // Steps 1 to 5 become kinds 2 to 6 and any other step 0. The depth is worked out again
        // afterwards because its curve depends on the kind.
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
            // The current step may lie outside the 32 keyswitches, in which case no links have to
            // let go.
            if (old >= 0 && old < 32) {
                for (X7Assignment* a = m_keyswitch[old]; a; a = a->next) {
                    // Only enabled links in Current mode follow the active keyswitch; the others
                    // keep their value.
                    if (!a->enabled || a->mode != X7Assignment::Current)
                        continue;
                    a->value = 0.0f;
                    // A min of -1 means that the link has no value to go back to, so its target
                    // stays as it is.
                    if (a->min == -1.0f || !a->target)
                        continue;
                    // Targets on the patch itself go through its own setter, so the derived state
                    // in this switch follows. Other targets are set on their part's record.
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
        // A patch with any aux routing counts as solo safe even with the switch off.
        m_soloSafe = s != 0 || m_routing != 0;
        // Setting SoloActive to its own value runs applyMute through the case above.
        setParameterValue(SoloActive, value(SoloActive));
        break;
    case AuxEffectPatch:
        m_routing = s;
        m_soloSafe = value(SoloSafe) >= 0.5f || s != 0;
        applyMute();
        break;
    case AuxMasterSend:
        // A square curve: 0.5 gives 0.5 and 1.0 gives 2.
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
        // Rows 6 to 17 are the four sends that applyRouterSettings reads, three rows each.
        if (index >= 4 && index <= 17) {
            applyRouterSettings();
        } else if (index >= Edit1 && index < Edit1 + SmartKnobs) {
            // A knob drives its links once the patch is prepared; an unchanged position
            // does not send them again.
            const int k = index - Edit1;
            if (x != m_settings.edit[k]) {
                m_settings.edit[k] = x;
                ++m_settings.editChangeCount;
                if (m_prepared && m_edit[k])
                    applySource(m_edit[k], x);
                routingChanged();
            }
        } else if ((index >= Mod1On && index < Mod1Source) || (index >= Mod2On && index < Mod2Source)) {
            // The modulator numbers its parameters from its own On row, so both blocks of rows
            // must have the same order.
            const int m = index < Mod2On ? 0 : 1;
            m_mod[m].setParameter(index - (m == 0 ? Mod1On : Mod2On), x);
            routingChanged();
            // The rate follows its sync switch directly, as kLfo shows. Setting it to its own
            // value makes observers read its text again; the base class is called because the
            // modulator's rate itself has not changed.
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

// Converts the normalized depth to the unit of the destination, with 0.5 as no modulation on each
// curve. It must run again when either the destination or the depth changes.
void X7Patch::modulatorDepth(int m)
{
    const int kind = m == 0 ? m_settings.mod1DestKind : m_settings.mod2DestKind;
    const float d = value(m == 0 ? Mod1Depth : Mod2Depth);
    float depth;
    if (kind == 2) {
        // A square that keeps its sign: 1.0 gives 0.693, the natural logarithm of 2, 0.75 gives
        // 0.173 and 0 gives -0.693. Small depths can be set finely this way.
        depth = (d - 0.5f) * 2.7725887f * std::fabs(d - 0.5f);
    } else if (kind == 3) {
        const float y = 2.0f * d - 1.0f;
        // The fourth power is never negative, so the sign of y is put back below. A d of 1.0 gives
        // about 7.6, and 0.75 gives 3.80045 * (0.5 + 0.0625), about 2.14.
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
    // Has to run first, because both the comparison here and applyRouterSettings read m_silenced.
    updateSilenced();
    m_muted = m_silenced.load(std::memory_order_relaxed);
    if (m_muted != was) {
        // Whatever the parts were sounding stops with the patch.
        // A flag rather than the queue: the control side is that queue's one writer, and a
        // full queue must not lose the sound-off.
        m_soundOffPending.store(true, std::memory_order_release);
        m_changed.store(true, std::memory_order_relaxed);
    }
    applyRouterSettings();
    m_changed.store(true, std::memory_order_relaxed);
    m_routingChanges.fetch_add(1, std::memory_order_relaxed);
}

void X7Patch::updateSilenced()
{
    // Mute wins over everything. Otherwise the patch is silent only while SoloActive is on and the
    // patch is neither soloed nor solo safe, so a soloed patch that is muted stays silent.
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
    // Trim and level are multiplied before squaring: a trim of 0.5 with a level of 0.7072 gives 8
    // * 0.125, about 1. The trim still applies to the fixed level of a silenced aux patch.
    const float trimmed = value(LevelTrim) * l;
    m_router.level = 8.0f * trimmed * trimmed;
    const float master = value(MasterVolume);
    // 0.5 is unity here, and 1.0 gives a gain of 4.
    m_router.gainB = 4.0f * master * master;
    m_router.pan = value(Pan);
    m_router.outputBus = step(OutputBus);
    // The on, pre and level rows follow each other for each send: send 2 reads rows 12, 13 and 14.
    for (int s = 0; s < 4; ++s) {
        m_router.sendOn[s] = value(6 + 3 * s) >= 0.5f;
        m_router.sendPre[s] = value(7 + 3 * s) >= 0.5f;
        m_router.sendLevel[s] = value(8 + 3 * s);
    }
    m_router.sendsEnabled = value(PartSends) >= 0.5f;
    // Called once all inputs above are in place, so the gains never mix old and new settings.
    m_router.updateGains();
    m_settings.levelGain = m_router.level;
    m_settings.masterGain = m_router.gainB;
    // The gains for the parts go to zero for every silenced patch, the aux patch with its kept
    // level included.
    m_settings.partSendsGain = silenced ? 0.0f : value(PartSends);
    m_settings.partOutputsGain = silenced ? 0.0f : value(PartOutputs);
}

void X7Patch::sendToParts(uint32_t id, const void* data, int size, bool current)
{
    const X7PartTable* table = current ? currentTable() : newestTable();
    // The walk ends at the first null record, which is the terminator, and passes over parts that
    // have no unit.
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
        // The tail of the answer is looked up so that what has been collected so far can hang
        // behind it. An empty answer is null and was skipped above, so there is a first record to
        // start from.
        X7ContentReference* last = list;
        while (last->next)
            last = last->next;
        last->next = collected;
        collected = list;
    }
    // The size only says that there is a list; its length is found by following next.
    size = collected ? 4 : 0;
    return collected;
}

// --- chunks ------------------------------------------------------------------------------

namespace {

// The part parameter that each of the patch's part-table rows scales, in row order.
constexpr uint32_t kPartTableTargets[X7Patch::PartTableColumns] = {46, 47, 48, 52, 56, 60, 64, 67,
                                                                   69, 82, 86, 90, 93, 95, 100};

} // namespace

void X7Patch::storePartTable(std::vector<uint32_t>* table)
{
    // A reader may have loaded the old table just before the exchange, so that table is kept in
    // m_partTableRetired and freed by the next store.
    std::vector<uint32_t>* old = m_partTable.exchange(table, std::memory_order_acq_rel);
    m_partTableRetired.reset(old);
}

// Writes the current base values as a flat word table: the mark 1, the number of parts, then one
// row of 15 floats for each part. Part 2, column 3, both counted from zero, is therefore word 2 +
// 2 * 15 + 3 = 35. applyPartTableParameter later scales from these values.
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
            // A parameter that the part does not have is stored as -1, which
            // applyPartTableParameter skips.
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
    // Only a table that begins with the mark 1 and has a positive count is used.
    if (!table || table->size() < 2 || (*table)[0] != 1u || static_cast<int32_t>((*table)[1]) <= 0)
        return;
    const int column = index - FirstPartTableRow;
    // Entries that the stored words do not hold are not read, whatever the count says.
    const size_t entries = std::min(static_cast<size_t>((*table)[1]), (table->size() - 2) / PartTableColumns);
    const X7PartTable* parts = currentTable();
    for (size_t i = 0; i < entries; ++i) {
        float base;
        std::memcpy(&base, &(*table)[2 + i * PartTableColumns + static_cast<size_t>(column)], 4);
        // Negative entries mark missing parameters, and values that are not finite could come from
        // a stored table; neither may reach a part.
        if (base < 0.0f || !std::isfinite(base))
            continue;
        float v;
        // The first column is not scaled: x itself goes to each part that has the parameter, and a
        // position above 0.99 leaves the parts as they are.
        if (index == FirstPartTableRow) {
            if (x > 0.99f)
                return;
            v = x;
        } else {
            // The middle keeps the base, the lower half scales it to 0 and the upper half moves it
            // to 1. A base of 0.4 gives 0.2 at 0.25, 0.4 at 0.5 and 0.7 at 0.75. Starting from the
            // stored base keeps repeated moves from adding up.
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
        // While the table is disabled, the chunk is accepted but its data is dropped.
        if (!m_partTableEnabled)
            return true;
        auto* table = new std::vector<uint32_t>();
        if (data && size >= 2) {
            // Rounded up to whole words with zero padding: 10 bytes take 3 words, of which only
            // the 2 complete ones are turned. m_partTableBytes keeps the 10, so getChunk answers
            // with the length that came in.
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
    if (id == QueueMidiChunk)
        return data && size >= 3 ? queueMidi(static_cast<const uint8_t*>(data)) : true;
    if (id == 102 || id == 104) {
        // 102 selects the first modulator and 104 the second.
        m_mod[id == 104].setShape(data, size);
        m_changed.store(true, std::memory_order_relaxed);
        m_routingChanges.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (isTextChunk(id)) {
        // Data with size 0 is read as a zero-terminated string, and a positive size counts the
        // bytes. Null data clears the text.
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

// Most answers point into members of this patch, and a later request of the same kind may
// overwrite them, so a caller that keeps one must copy it. Some requests also use up what they
// report: the meters restart their peaks and the state-changed flag goes down. An unknown id gives
// null and size 0.
const void* X7Patch::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("X7pp")) {
        size = 4;
        // The answer is the patch object itself, so the size does not measure what the pointer
        // leads to.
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
        // Answers once for each time the flag was raised; until it is raised again the request
        // gives null.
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
        // Links must not be freed while they are read, and a request has no slot to be deferred
        // into, so this one waits.
        LinkHold hold(*this, LinkHold::Wait);
        // 0 means no links, 3 that the first link's value is 1, and 1 any other value; later links
        // in the list are not looked at. The answer is 32 entries of 4 bytes.
        for (int k = 0; k < 32; ++k)
            m_keyswitchStates[k] = !m_keyswitch[k] ? 0 : m_keyswitch[k]->value == 1.0f ? 3 : 1;
        size = 128;
        return m_keyswitchStates;
    }
    if (id == MonoMeterChunk) {
        // Each peak is read and set to zero in one step, so a reading covers the time since the
        // last one and no peak stored in between is lost. Both meter requests draw on the same
        // peaks.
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
        // The first two peaks are weighted by the pan, while the third counts fully on both sides.
        // With a pan of 0.25, peaks of 0.8 left and right become 0.6 and 0.2.
        m_meterOut[0] = meterOutput(std::max((1.0f - p) * l, common));
        m_meterOut[1] = meterOutput(std::max(p * r, common));
        size = 8;
        return m_meterOut;
    }
    if (id == HeldNotesChunk) {
        // The render side changes the keys between blocks only briefly: the copy is retried
        // until it falls between two changes.
        for (;;) {
            // An odd count means that a change is under way, so the copy does not even start.
            const uint32_t before = m_heldSequence.load(std::memory_order_acquire);
            if (before & 1u)
                continue;
            for (int w = 0; w < HeldNotesWords; ++w) {
                const uint32_t word = m_heldWords[w].load(std::memory_order_relaxed);
                std::memcpy(m_heldNotesOut + 4 * w, &word, 4);
            }
            // Keeps the word loads above from moving past the second read of the count; otherwise
            // a half-changed copy could pass the check.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_heldSequence.load(std::memory_order_relaxed) == before)
                break;
        }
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

void X7Patch::forwardToObserver()
{
    freeRetiredPartArrays();
    freeRetiredLinks();
    X7PartTable* table = m_current.load(std::memory_order_acquire);
    // The flag is taken down before the walk, so a fade that ends meanwhile raises it again for
    // the next call. Without a table it stays up.
    if (table && m_fadeDone.exchange(false)) {
        for (int i = 0; i < table->size; ++i) {
            X7PartRecord* r = table->elements[i].record;
            // Only a part in state 2 is reset. State 3 is stored after the reset with release
            // order, so the render side cannot see it before the reset is finished.
            if (r && r->unit && r->fadeState.load(std::memory_order_acquire) == 2) {
                r->unit->setStreamInfo(static_cast<wzStreamInfo*>(nullptr));
                r->fadeState.store(3, std::memory_order_release);
            }
        }
    }
    if (table)
        for (int i = 0; i < table->size; ++i)
            if (X7PartRecord* r = table->elements[i].record)
                if (r->unit)
                    r->unit->forwardToObserver();
    // The patch's own pending notifications follow those of its parts.
    wzDSP::forwardToObserver();
}

bool X7Patch::PlayRelay::setChunk(uint32_t id, const void* data, int size)
{
    static constexpr uint32_t kPlay = 0x706c6179; // 'play'
    if (id != kPlay || !data || size < 1)
        return false;
    // Each part gets the message even after another has taken it: setChunk stands before the ||
    // below, so a true taken cannot skip the call.
    bool taken = false;
    if (const X7PartTable* table = m_patch.currentTable())
        for (int i = 0; i < table->size && table->elements[i].record; ++i)
            if (wzDSP* unit = table->elements[i].record->unit)
                taken = unit->setChunk(id, data, size) || taken;
    return taken;
}
