/*
 * Wraps the State factories in short builders and holds the option tables that the preference
 * nodes share. Most of it is plain forwarding; selectableList is the exception, since it writes a
 * bit mask of chosen entries into the value's own memory. The tables are function-local statics
 * handed out by reference, so they are built on first use and callers share one copy. Their order
 * matters, because preferences refer to entries by index.
 */
#include "engine/preferences/PreferenceValues.h"

#include "core/statetree/StateValue.h"

#include <cstring>

namespace prefvalues {

State list(const QStringList& entries, int index)
{
    return StateValue::fromQStringListWithIndex(index, index, entries, true);
}

State twoState(const char* off, const char* on, bool state)
{
    return StateValue::makeTwoState(state, state, off, on, false);
}

State actionHold(const char* idle, const char* active)
{
    return StateValue::makeActionHold(idle, active, false);
}

State trigger(const char* idle, const char* active)
{
    return StateValue::makeActionTriggerValue(idle, active);
}

State number(const char* format, float value, float minimum, float maximum, float step, int curve)
{
    // One value fills both value arguments, so the two cannot differ in a new State.
    return StateValue::makeNormalizedFloat(format, curve, 0, value, value, minimum, maximum, step);
}

State selectableList(const QStringList& entries, int index, std::initializer_list<int> chosen)
{
    // One bit per entry, rounded up to whole bytes: 10 entries need (10 + 7) / 8 = 2 bytes.
    const int32_t maskBytes = int32_t((entries.size() + 7) / 8);
    State value = StateValue::makeStringList(index, index, entries, 8 + maskBytes, true);
    // Without a buffer there is nowhere to put the mask, so the value goes back before its type is
    // changed.
    if (!value.data)
        return value;
    value.type = StateTag::SelectableStringList;
    uint8_t* p = value.data;
    const int32_t extra = StringListLayout::Extra;
    // Clears the 8-byte header and the mask, because the loop below only sets bits and never
    // clears them.
    std::memset(p + extra, 0, size_t(8 + maskBytes));
    const int32_t maskOffset = extra + 8;
    // The mask's offset, counted from the start of the data, goes into the second half of the
    // header. memcpy is used because the address need not be aligned for an int32_t.
    std::memcpy(p + extra + 4, &maskOffset, sizeof maskOffset);
    // Indexes outside the list are skipped, which keeps writes inside the mask. Entries 3, 6, 8
    // and 9 set bits 3 and 6 of the first byte (0x48) and bits 0 and 1 of the second (0x03).
    for (int entry : chosen)
        if (entry >= 0 && entry < entries.size())
            p[maskOffset + entry / 8] |= uint8_t(1u << (entry % 8));
    return value;
}

QStringList plusMinus(std::initializer_list<int> numbers)
{
    // The explicit QVector selects the other overload; passing the initializer list on as it is
    // would call this function again without end.
    return plusMinus(QVector<int>(numbers));
}

QStringList plusMinus(const QVector<int>& numbers)
{
    QStringList entries;
    for (int number : numbers)
        entries << QChar(0x00B1) + QString::number(number);
    return entries;
}

const QVector<int>& bpmToleranceValues()
{
    static const QVector<int> values{0, 1, 2, 3, 5, 10, 15};
    return values;
}

int bpmToleranceDefaultIndex()
{
    // Looks up the value 3, which also happens to sit at index 3; the two would part if the table
    // changed.
    return bpmToleranceValues().indexOf(3);
}

const QVector<int>& speedRangeValues()
{
    static const QVector<int> values{4, 8, 10, 20, 50};
    return values;
}

const QVector<int>& loopSizeValues()
{
    static const QVector<int> values{1, 2, 4, 8, 16};
    return values;
}

QStringList loopSizeEntries()
{
    QStringList entries;
    for (int size : loopSizeValues())
        entries << QString::number(size);
    return entries;
}

const QStringList& bpmRangeEntries()
{
    static const QStringList entries{QString(),          QStringLiteral("58-115"), QStringLiteral("68-135"),
                                     QStringLiteral("78-155"), QStringLiteral("88-175"), QStringLiteral("98-195")};
    return entries;
}

const QStringList& keyCompatibilityEntries()
{
    static const QStringList entries{QStringLiteral("Match"), QStringLiteral("Compatible")};
    return entries;
}

int compatibleIndex()
{
    static const int index = keyCompatibilityEntries().indexOf(QStringLiteral("Compatible"));
    return index;
}

const QStringList& onOffEntries()
{
    // "On" comes first, so index 0 means on, the reverse of a twoState value.
    static const QStringList entries{QStringLiteral("On"), QStringLiteral("Off")};
    return entries;
}

const QStringList& productEntries()
{
    static const QStringList entries{QStringLiteral("TX500/M | TX600/M"), QStringLiteral("ZENITH FOUR"),
                                     QStringLiteral("ZENITH TWO | ZENITH GO")};
    return entries;
}

const QStringList& layerViewModes()
{
    static const QStringList modes{QStringLiteral("Dynamic"), QStringLiteral("2 Decks"), QStringLiteral("4 Decks")};
    return modes;
}

QColor playerColour(int deck, char layer)
{
    static const QColor layerA(QStringLiteral("#2b84ef"));
    static const QColor layerB(QStringLiteral("#02c63e"));
    if (layer == 'A')
        return layerA;
    if (layer == 'B')
        return layerB;
    // Reached for a layer other than 'A' or 'B': decks up to 2 take the first colour and higher
    // decks the second. With a named layer the deck number plays no part.
    return deck <= 2 ? layerA : layerB;
}

} // namespace prefvalues
