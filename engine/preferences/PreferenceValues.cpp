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
    return StateValue::makeNormalizedFloat(format, curve, 0, value, value, minimum, maximum, step);
}

State selectableList(const QStringList& entries, int index, std::initializer_list<int> chosen)
{
    const int32_t maskBytes = int32_t((entries.size() + 7) / 8);
    State value = StateValue::makeStringList(index, index, entries, 8 + maskBytes, true);
    if (!value.data)
        return value;
    value.type = StateTag::SelectableStringList;
    uint8_t* p = value.data;
    const int32_t extra = StringListLayout::Extra;
    std::memset(p + extra, 0, size_t(8 + maskBytes));
    const int32_t maskOffset = extra + 8;
    std::memcpy(p + extra + 4, &maskOffset, sizeof maskOffset);
    for (int entry : chosen)
        if (entry >= 0 && entry < entries.size())
            p[maskOffset + entry / 8] |= uint8_t(1u << (entry % 8));
    return value;
}

QStringList plusMinus(std::initializer_list<int> numbers)
{
    QStringList entries;
    for (int number : numbers)
        entries << QChar(0x00B1) + QString::number(number);
    return entries;
}

} // namespace prefvalues
