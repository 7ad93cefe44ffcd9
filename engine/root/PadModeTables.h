#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// What the performance pads of a deck drive in each pad mode: for every deck type and mode,
// the engine property each pad role redirects to. The GUI's pad-mode models read the same
// path tables through their own descriptors. Constant data, fixed at build time.
namespace padtables {

// Templates of property paths, one per pad, "%1" standing for the 1-based deck number; an
// empty entry names nothing.
struct PathTable
{
    std::vector<QString> entries;
};

enum Role
{
    Action,
    ShiftAction,
    State,
    Flash,
    Label,
    Color,
    Icon,
    BackgroundActive,
    Rejected,
    RoleCount
};

struct PadModeDescriptor
{
    // A table per role, or null where the role has none (apart from an all-empty table).
    std::array<const PathTable*, RoleCount> tables{};
    // Where the mode starts in its tables (the sampler's second half starts at pad 9).
    int32_t firstEntry = 0;
    int32_t indexOffset = 0;
    uint32_t padCount = 8;
};

struct DeckTypePadModes
{
    std::vector<PadModeDescriptor> descriptors;
    QStringList modeNames;
};

enum DeckType
{
    TrackDeck = 0,
    ClipDeck = 1,
    BpcDeck = 2,
};

// The modes of deck type `type` ("Type" list index); null for any other value.
const DeckTypePadModes* deckTypePadModes(int type);
// Null unless the type exists and `mode` indexes its mode names.
const PadModeDescriptor* padModeDescriptor(int type, int mode);
// The largest pad count of any mode: the number of pads a pad control makes.
uint32_t padCount();

// The nine targets of pad `pad` (0-based) of deck `deckNumber` (1-based) under a mode, and its
// real pad index; without a descriptor, or past its pads, no targets and -1. State and Flash
// follow the Action path where their table holds nothing for the pad.
struct PadBinding
{
    std::array<QString, RoleCount> paths;
    int32_t realPadIndex = -1;
};
PadBinding bindPad(const PadModeDescriptor* descriptor, int pad, int deckNumber);

// The GUI's pad-mode models, one descriptor each; their pads bind without any fall-back.
enum GuiPadModel
{
    PadsControlModelCues,
    PadsControlModelLoopRegions,
    PadsControlModelManualLoops,
    PadsControlModelAutoLoops,
    PadsControlModelLoopRoll,
    PadsControlModelSlicer,
    GuiPadModelCount
};
const PadModeDescriptor& guiPadModeDescriptor(GuiPadModel model);
// The paths of pad `pad` of deck index `deckIndex` (0-based) for a GUI model; empty where the
// role has no table or entry.
std::array<QString, RoleCount> guiPadPaths(GuiPadModel model, int pad, int deckIndex);
// The GUI's pad-mode groups, in order.
const QStringList& padModeGroupNames();

} // namespace padtables
