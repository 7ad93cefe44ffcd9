/*
 * Holds the property paths behind the performance pads and resolves them for one pad of one deck.
 * Path tables list one entry per pad with the deck number left open; descriptors pick a table for
 * each role, such as action, state or label, and are grouped by deck type and mode or by a fixed
 * GUI model. A caller gets a descriptor and passes it to bindPad(), or asks guiPadPaths()
 * directly, and entry() fills in the deck number. Everything is built once and only read
 * afterwards.
 */
#include "engine/root/PadModeTables.h"

#include <algorithm>

namespace padtables {
namespace {

// "/Engine/Deck%1/<pattern>" for pads 1..count, "#" standing for the pad number (plus `shift`).
PathTable numbered(const char* pattern, int count = 8, int shift = 0)
{
    PathTable table;
    // Only the pad number is put in here; "%1" stays in the text for entry() to fill. With a shift
    // of 3, "Track/SetAutoLoop#" runs from SetAutoLoop4 for the first pad to SetAutoLoop11 for the
    // eighth.
    for (int n = 1; n <= count; ++n)
        table.entries.push_back(
            QStringLiteral("/Engine/Deck%1/") +
            QString::fromLatin1(pattern).replace(QLatin1Char('#'), QString::number(n + shift)));
    return table;
}

PathTable listed(std::initializer_list<const char*> relative)
{
    PathTable table;
    // An empty string stays in the list as an empty entry, because the position in the list is the
    // pad; leaving it out would move all later pads by one.
    for (const char* r : relative)
        table.entries.push_back(*r ? QStringLiteral("/Engine/Deck%1/") + QLatin1String(r) : QString());
    return table;
}

// The descriptors point at the path tables inside this same object. A copied or moved Tables would
// still point into the old one, so the single instance in tables() has to stay where it was built.
struct Tables
{
    PathTable quickCueAction = numbered("Track/QuickCue#");
    PathTable quickCueDelete = numbered("Track/DeleteQuickCue#");
    PathTable quickCueExists = numbered("Track/QuickCue#Exists");
    PathTable quickCueName = numbered("Track/QuickCue#Name");
    PathTable quickCueColor = numbered("Track/QuickCue#Color");
    PathTable quickCueIcon = numbered("Track/QuickCue#Icon");
    PathTable regionActivate = numbered("Track/LoopRegionActivate#");
    PathTable regionDelete = numbered("Track/LoopRegionDelete#");
    PathTable regionState = numbered("Track/LoopRegionState#");
    PathTable regionName = numbered("Track/LoopRegionName#");
    PathTable regionColor = numbered("Track/LoopRegion#Color");
    PathTable regionIcon = numbered("Track/LoopRegion#Icon");
    PathTable regionBackground = numbered("Track/LoopRegion#BackgroundActive");
    PathTable manualAction =
        listed({"Track/HalveLoop", "Track/DoubleLoop", "Track/ShiftLoopLeft", "Track/ShiftLoopRight",
                "Track/LoopIn", "Track/LoopOut", "Track/LoopEnable", "Track/Reloop"});
    // Differs from manualAction in the fifth pad alone, where shift deletes the loop-in point
    // instead of setting it.
    PathTable manualShift =
        listed({"Track/HalveLoop", "Track/DoubleLoop", "Track/ShiftLoopLeft", "Track/ShiftLoopRight",
                "Track/DeleteLoopIn", "Track/LoopOut", "Track/LoopEnable", "Track/Reloop"});
    // The six pads without a state of their own are left empty, and bindPad() then shows their
    // action property instead.
    PathTable manualState = listed({"", "", "", "", "Track/LoopInState", "", "Track/LoopEnableState", ""});
    PathTable manualLabel = listed({"Track/HalveLoopLabel", "Track/DoubleLoopLabel", "Track/ShiftLeftLabel",
                                    "Track/ShiftRightLabel", "Track/LoopInLabel", "Track/LoopOutLabel",
                                    "Track/LoopEnableLabel", "Track/ReloopLabel"});
    // Pad n drives auto-loop slot n + 3.
    PathTable autoSet = numbered("Track/SetAutoLoop#", 8, 3);
    PathTable autoShift = numbered("Track/SetAutoLoopShift#", 8, 3);
    PathTable autoState = numbered("Track/SetAutoLoopState#", 8, 3);
    PathTable autoLabel = numbered("Track/AutoLoopLabel#", 8, 3);
    PathTable quickLoop = numbered("Track/Loop/QuickLoop#");
    PathTable quickLoopLabel = numbered("Track/Loop/QuickLoop#Label");
    PathTable slice = numbered("Track/Slicer/Slice#");
    PathTable sliceActive = numbered("Track/Slicer/SliceActive#");
    PathTable sliceLabel = numbered("Track/Slicer/Slice#Label");
    PathTable sliceColor = numbered("Track/Slicer/SliceColor#");
    // Sixteen entries for two modes of the clip deck, the second of which starts reading at entry
    // 8.
    PathTable samplerPlay = numbered("Sampler/Pad#/Play", 16);
    PathTable samplerPreparePlay = numbered("Sampler/Pad#/PreparePlay", 16);
    PathTable samplerFilled = numbered("Sampler/Pad#/Filled", 16);
    PathTable samplerName = numbered("Sampler/Pad#/Name", 16);
    PathTable samplerColor = numbered("Sampler/Pad#/PadColor", 16);
    PathTable samplerPlayState = numbered("Sampler/Pad#/PlayState", 16);
    PathTable samplerRejected = numbered("Sampler/Pad#/RejectedContentFlash", 16);
    PathTable drumTrigger = numbered("BPC/Pad#/TriggerPad");
    PathTable drumClearLane = numbered("BPC/Pad#/ClearLane");
    PathTable drumLoaded = numbered("BPC/Pad#/SampleLoaded");
    PathTable drumTriggered = numbered("BPC/Pad#/SampleTriggered");
    PathTable drumName = numbered("BPC/Pad#/Name");
    PathTable drumColor = numbered("BPC/Pad#/CombinedPadColor");
    PathTable drumRejected = numbered("BPC/Pad#/RejectedContentFlash");
    PathTable drumMute = numbered("BPC/Pad#/Mute");
    PathTable drumRepeat = numbered("BPC/Pad#/Repeat");
    PathTable drumShiftRepeat = numbered("BPC/Pad#/ShiftRepeat");
    PathTable patternPlay = numbered("BPC/Pad#/PlayPattern");
    PathTable patternClear = numbered("BPC/Pad#/ClearPattern");
    PathTable patternActive = numbered("BPC/Pad#/PatternActive");
    PathTable patternName = numbered("BPC/Pad#/PatternName");
    PathTable patternColor = numbered("BPC/Pad#/PatternColor");
    // Not the same as passing no table: as a Flash table it makes bindPad() fall back to the
    // action path for each pad, while a null table leaves the flash path empty.
    PathTable allEmpty{std::vector<QString>(8)};

    std::array<DeckTypePadModes, 3> deckTypes;
    std::array<PadModeDescriptor, GuiPadModelCount> gui;
    QStringList groupNames{QStringLiteral("Cue"), QStringLiteral("Loop1"), QStringLiteral("Loop2"),
                           QStringLiteral("Slicer")};

    Tables()
    {
        using T = const PathTable*;
        // The arguments go into the array by position and are read back by role number, so their
        // order has to match the role enumeration. `first` serves twice: as the table entry where
        // pad 0 starts and as the offset added to the reported pad index.
        auto mode = [](T action, T shift, T state, T flash, T label, T color, T icon, T background,
                       T rejected, int32_t first = 0) {
            PadModeDescriptor d;
            d.tables = {action, shift, state, flash, label, color, icon, background, rejected};
            d.firstEntry = first;
            d.indexOffset = first;
            return d;
        };
        const T none = nullptr;
        // Shared by the SLICER and FIXED modes, which use the same paths and differ in name only.
        // The slice path serves as both action and flash.
        const PadModeDescriptor sliced =
            mode(&slice, none, &sliceActive, &slice, &sliceLabel, &sliceColor, none, none, none);
        // Descriptors and names are matched by position, and that position is the mode number
        // callers pass in. Add, remove or reorder both lists together.
        deckTypes[TrackDeck] = {
            {mode(&quickCueAction, &quickCueDelete, &quickCueExists, &allEmpty, &quickCueName, &quickCueColor,
                  &quickCueIcon, none, none),
             mode(&regionActivate, &regionDelete, &regionState, &allEmpty, &regionName, &regionColor,
                  &regionIcon, &regionBackground, none),
             mode(&manualAction, &manualShift, &manualState, &allEmpty, &manualLabel, none, none, none, none),
             mode(&autoSet, &autoShift, &autoState, &allEmpty, &autoLabel, none, none, &autoState, none),
             mode(&quickLoop, &quickLoop, none, &allEmpty, &quickLoopLabel, none, none, none, none), sliced,
             sliced},
            {QStringLiteral("CUES"), QStringLiteral("LOOPS"), QStringLiteral("MANUAL"),
             QStringLiteral("AUTO"), QStringLiteral("ROLL"), QStringLiteral("SLICER"),
             QStringLiteral("FIXED")}};
        // Both modes use the same tables. With a start of 8, pad 0 of BOTTOM reads entry 8, which
        // is "Sampler/Pad9", and reports index 8.
        deckTypes[ClipDeck] = {
            {mode(&samplerPlay, &samplerPreparePlay, &samplerFilled, &allEmpty, &samplerName, &samplerColor,
                  none, &samplerPlayState, &samplerRejected),
             mode(&samplerPlay, &samplerPreparePlay, &samplerFilled, &allEmpty, &samplerName, &samplerColor,
                  none, &samplerPlayState, &samplerRejected, 8)},
            {QStringLiteral("TOP"), QStringLiteral("BOTTOM")}};
        // The modes drive the same eight pads. MUTE and REPEAT also share the loaded, triggered,
        // name and colour tables of SAMPLES and replace only what a press does.
        deckTypes[BpcDeck] = {
            {mode(&drumTrigger, &drumClearLane, &drumLoaded, &drumTriggered, &drumName, &drumColor, none,
                  none, &drumRejected),
             mode(&patternPlay, &patternClear, &patternActive, &allEmpty, &patternName, &patternColor, none,
                  none, none),
             mode(&drumMute, none, &drumLoaded, &drumTriggered, &drumName, &drumColor, none, none, none),
             mode(&drumRepeat, &drumShiftRepeat, &drumLoaded, &drumTriggered, &drumName, &drumColor, none,
                  none, none)},
            {QStringLiteral("SAMPLES"), QStringLiteral("PATTERNS"), QStringLiteral("MUTE"),
             QStringLiteral("REPEAT")}};
        // The GUI models pass no table where the deck modes pass allEmpty, since guiPadPaths() has
        // no fallback to the action path; manual loops go without labels here as well.
        gui[PadsControlModelCues] = mode(&quickCueAction, &quickCueDelete, &quickCueExists, none,
                                         &quickCueName, &quickCueColor, &quickCueIcon, none, none);
        gui[PadsControlModelLoopRegions] =
            mode(&regionActivate, &regionDelete, &regionState, none, &regionName, &regionColor, &regionIcon,
                 &regionBackground, none);
        gui[PadsControlModelManualLoops] =
            mode(&manualAction, &manualShift, &manualState, none, none, none, none, none, none);
        gui[PadsControlModelAutoLoops] =
            mode(&autoSet, &autoShift, &autoState, none, &autoLabel, none, none, &autoState, none);
        gui[PadsControlModelLoopRoll] =
            mode(&quickLoop, &quickLoop, none, none, &quickLoopLabel, none, none, none, none);
        gui[PadsControlModelSlicer] =
            mode(&slice, none, &sliceActive, &slice, &sliceLabel, &sliceColor, none, none, none);
    }
};

const Tables& tables()
{
    // Built on the first call, which the language makes safe against several threads arriving at
    // once. Pointers and references handed out below lead into this object and stay valid until
    // the program shuts down.
    static const Tables built;
    return built;
}

// Entry `pad` of a mode's table with the number put in; empty for an absent table or entry.
QString entry(const PadModeDescriptor& d, int role, int pad, int number)
{
    const PathTable* table = d.tables[size_t(role)];
    // Callers have already turned away negative pads. The upper end is checked against the table
    // itself, whose length is independent of the descriptor's pad count.
    const size_t at = size_t(d.firstEntry + pad);
    if (!table || at >= table->entries.size() || table->entries[at].isEmpty())
        return QString();
    // Deck 2 turns "/Engine/Deck%1/Track/QuickCue1" into "/Engine/Deck2/Track/QuickCue1".
    return table->entries[at].arg(number);
}

} // namespace

const DeckTypePadModes* deckTypePadModes(int type)
{
    if (type < 0 || type > BpcDeck)
        return nullptr;
    return &tables().deckTypes[size_t(type)];
}

const PadModeDescriptor* padModeDescriptor(int type, int mode)
{
    const DeckTypePadModes* modes = deckTypePadModes(type);
    // The list of names decides how many modes a type has: ClipDeck has two, so mode 2 gives null.
    // An unknown type gives null too, and bindPad() accepts that.
    if (!modes || mode < 0 || mode >= modes->modeNames.size())
        return nullptr;
    return &modes->descriptors[size_t(mode)];
}

// The largest pad count among the deck type modes; the GUI models are not looked at.
uint32_t padCount()
{
    uint32_t most = 0;
    for (const DeckTypePadModes& type : tables().deckTypes)
        for (const PadModeDescriptor& d : type.descriptors)
            most = std::max(most, d.padCount);
    return most;
}

PadBinding bindPad(const PadModeDescriptor* d, int pad, int deckNumber)
{
    PadBinding binding;
    // A null descriptor or a pad out of range yields the untouched default binding, so the result
    // of padModeDescriptor() can be passed in unchecked.
    if (!d || pad < 0 || uint32_t(pad) >= d->padCount)
        return binding;
    // Every role is resolved before the fallback below runs, because that copies the finished
    // action path. For BOTTOM, pad 2 on deck 3, the action becomes
    // "/Engine/Deck3/Sampler/Pad11/Play".
    for (int role = 0; role < RoleCount; ++role)
        binding.paths[size_t(role)] = entry(*d, role, pad, deckNumber);
    // An empty State or Flash entry of a present table shows the Action property.
    for (int role : {State, Flash})
        if (d->tables[size_t(role)] && binding.paths[size_t(role)].isEmpty())
            binding.paths[size_t(role)] = binding.paths[Action];
    // The pad's place in the whole table, not in the mode: pad 2 of BOTTOM gives 2 + 8 = 10.
    binding.realPadIndex = pad + d->indexOffset;
    return binding;
}

// The model is used as an index without a check, so it must be a real model and not
// GuiPadModelCount.
const PadModeDescriptor& guiPadModeDescriptor(GuiPadModel model)
{
    return tables().gui[size_t(model)];
}

std::array<QString, RoleCount> guiPadPaths(GuiPadModel model, int pad, int deckIndex)
{
    std::array<QString, RoleCount> paths;
    const PadModeDescriptor& d = guiPadModeDescriptor(model);
    if (pad < 0 || uint32_t(pad) >= d.padCount)
        return paths;
    // The deck index counts from 0 here while bindPad() takes the number used in the path, hence
    // the + 1: index 1 leads to "/Engine/Deck2/". Roles without a table stay empty.
    for (int role = 0; role < RoleCount; ++role)
        paths[size_t(role)] = entry(d, role, pad, deckIndex + 1);
    return paths;
}

const QStringList& padModeGroupNames()
{
    return tables().groupNames;
}

} // namespace padtables
