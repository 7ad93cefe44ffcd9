/*
 * Supplies the fixed table of effect types with their labels and beat lengths.
 */
#include "network/controllers/FxSlotTypes.h"

const std::vector<FxSlotTypeInfo>& fxSlotTypes()
{
    // The shared beat-length lists come first; each row holds its own copy.
    static const QStringList FxBeatLengths{"1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1", "2", "4", "8"};
    // The default has to match an entry's text exactly: "1" is the seventh of the ten shared
    // lengths.
    static const QString FxDefaultBeatLength = QStringLiteral("1");
    static const QStringList FxBitCrushBeatLengths{"8", "16", "32"};
    static const QString FxBitCrushDefaultBeatLength = QStringLiteral("8");
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The second value of each row repeats its position, 0 to 13; a row inserted in the
    // middle means renumbering those after it. "Beat Break" has neither a default nor lengths.
    static const std::vector<FxSlotTypeInfo> FxSlotTypes{
        {"Echo", 0, "Feedback", "Freeze", FxDefaultBeatLength, FxBeatLengths},
        {"Delay", 1, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Hall Echo", 2, "Decay", "Freeze", FxDefaultBeatLength, FxBeatLengths},
        {"Ping Pong", 3, "Pan", {}, FxDefaultBeatLength, FxBeatLengths},
        {"Auto Gate", 4, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Flanger", 5, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Filter LFO", 6, "Resonance", {}, FxDefaultBeatLength, FxBeatLengths},
        {"Phaser", 7, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Bit Crush", 8, "AVG", {}, FxBitCrushDefaultBeatLength, FxBitCrushBeatLengths},
        {"Roll", 9, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Rev. Roll", 10, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        {"Beat Break", 11, "Pattern", {}, {}, {}},
        {"Scratch", 12, {}, {}, FxDefaultBeatLength, FxBeatLengths},
        // A default with nothing to choose from: the slot offers an empty list all the same.
        {"Reverb", 13, "Decay", "Freeze", FxDefaultBeatLength, {}},
    };
    return FxSlotTypes;
}
