#pragma once

// Small helpers shared by the translator kinds: building command values and editing private
// copies of payloads.

#include "core/statetree/State.h"
#include "core/statetree/StateValue.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace translators {

template <typename T> void put(uint8_t* payload, int32_t offset, T value)
{
    std::memcpy(payload + offset, &value, sizeof(T));
}

template <typename T> T get(const uint8_t* payload, int32_t offset)
{
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// A command whose payload is the fields packed back to back in their native form.
template <typename... Fields> State makeCommand(int32_t tag, Fields... fields)
{
    constexpr int32_t size = int32_t((0 + ... + sizeof(Fields)));
    uint8_t* p = nullptr;
    State command = StateValue::allocate(tag, size, &p);
    int32_t offset = 0;
    ((put(p, offset, fields), offset += int32_t(sizeof(Fields))), ...);
    return command;
}

// A command, or a whole value, carrying raw bytes.
inline State makeByteCommand(int32_t tag, const void* bytes, int32_t size)
{
    uint8_t* p = nullptr;
    State command = StateValue::allocate(tag, size, &p);
    if (size > 0)
        std::memcpy(p, bytes, size_t(size));
    return command;
}

// The header flags set by one-byte commands, as the controller kinds apply them: the command's
// byte, and the change kind that reports that flag.
inline void applyFlashing(uint8_t* record, const uint8_t* command)
{
    record[ControllerHeader::Flashing] = command[0];
    put<int32_t>(record, ControllerHeader::ChangeKind, 8);
}
inline void applyEditable(uint8_t* record, const uint8_t* command)
{
    record[ControllerHeader::Editable] = command[0];
    put<int32_t>(record, ControllerHeader::ChangeKind, 5);
}
inline void applyShowSoft(uint8_t* record, const uint8_t* command)
{
    record[ControllerHeader::ShowSoft] = command[0];
    put<int32_t>(record, ControllerHeader::ChangeKind, 6);
}

// Setters take NaN as 0: a broken controller or script must not poison a stored value.
inline float finiteOrZero(float v)
{
    return std::isnan(v) ? 0.0f : v;
}
inline double finiteOrZero(double v)
{
    return std::isnan(v) ? 0.0 : v;
}

// Into [0, 1]; NaN gives 0.
inline float clampUnit(float v)
{
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

// Truncation toward zero that saturates at the integer's range (NaN gives 0).
template <typename Int> Int saturatingTruncate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (v <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return Int(v);
}

inline int32_t saturate32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// A private copy of a value, the only kind of buffer a transform may write.
inline State privateCopy(const State& value)
{
    return State::copy(value);
}

} // namespace translators
