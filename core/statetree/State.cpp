/*
 * Allocates and frees the blocks behind shared values: one heap block holds a header with count
 * and capacity, then the payload, and the last release frees it. The static builders only forward
 * to StateValue with some arguments fixed. Code that fills a payload itself uses the allocate
 * functions, which return a value with a count of one and a pointer to write through before the
 * value is shared.
 */
#include "core/statetree/State.h"

#include "core/statetree/StateValue.h"

#include <QUrl>

#include <algorithm>
#include <new>

struct StateBufferAccess
{
    // The count sits in a block of its own alignment in front of the payload, so that doubles
    // in the payload stay aligned.
    static constexpr size_t HeaderSize = alignof(std::max_align_t);
    static_assert(sizeof(State::Buffer) <= HeaderSize, "buffer header does not fit");

    // Size 0 allocates nothing, whatever the capacity: data comes back null and the value carries
    // only its tag. A capacity below the size is raised to it. The size must not be negative,
    // which both allocating functions below check first.
    static State make(int32_t type, int32_t size, uint8_t** data, int32_t capacity = 0)
    {
        State value;
        value.type = type;
        capacity = std::max(capacity, size);
        if (size > 0) {
            void* raw = ::operator new(HeaderSize + size_t(capacity));
            value.m_owner = new (raw) State::Buffer{{1}, capacity};
            value.data = static_cast<uint8_t*>(raw) + HeaderSize;
            value.size = size;
        }
        if (data)
            *data = value.data;
        return value;
    }

    // Bytes the payload can still grow by in place: with a capacity of 64 and 40 bytes used from
    // the start, 24 are left.
    static int32_t roomAfter(const State& value)
    {
        if (!value.m_owner)
            return 0;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(value.m_owner) + HeaderSize;
        return int32_t(begin + value.m_owner->capacity - (value.data + value.size));
    }

    // The header was built by placement new at the start of the raw block, so it is destroyed by
    // hand and its address is the one to give back.
    static void free(State::Buffer* b) noexcept
    {
        b->~Buffer();
        ::operator delete(static_cast<void*>(b));
    }
};

void State::destroy(Buffer* b) noexcept
{
    StateBufferAccess::free(b);
}

State State::copy(const State& value)
{
    uint8_t* bytes = nullptr;
    State result = StateBufferAccess::make(value.type, value.data ? value.size : 0, &bytes);
    if (bytes)
        std::memcpy(bytes, value.data, size_t(value.size));
    return result;
}

State State::fromString(const char* text)
{
    return StateValue::makeString(text);
}

State State::fromCString(const char* text)
{
    return StateValue::makeString(text);
}

State State::fromName(const char* label0, const char* label1, bool wrap)
{
    return StateValue::makeTwoState(false, false, label0, label1, wrap);
}

// The same record as the three-argument form without wrap; only the tag differs.
State State::fromName(const char* label0, const char* label1)
{
    State value = StateValue::makeTwoState(false, false, label0, label1, false);
    value.type = StateTag::ActionTrigger;
    return value;
}

State State::fromNamePair(const char* label0, const char* label1)
{
    return StateValue::makeTwoState(true, true, label0, label1, false);
}

State State::fromFormattedDouble(const char* format, int32_t extra, float value, float defaultValue,
                                 float minimum, float maximum, float grid)
{
    return StateValue::makeNormalizedFloat(format, 0, extra, value, defaultValue, minimum, maximum, grid);
}

State State::fromUrl(const QUrl& url, bool resend, bool editable)
{
    return StateValue::makeUrlState(url, resend, editable);
}

namespace StateValue {

State allocate(int32_t type, int32_t size, uint8_t** data)
{
    if (size < 0) {
        if (data)
            *data = nullptr;
        return State();
    }
    return StateBufferAccess::make(type, size, data);
}

State allocateReserved(int32_t type, int32_t size, int32_t capacity, uint8_t** data)
{
    if (size < 0) {
        if (data)
            *data = nullptr;
        return State();
    }
    return StateBufferAccess::make(type, size, data, capacity);
}

int32_t roomAfter(const State& value)
{
    return StateBufferAccess::roomAfter(value);
}

void allocate(State& out, int32_t type, int32_t size, uint8_t*& data)
{
    out = allocate(type, size, &data);
}

State makeEmpty(int32_t type)
{
    State value;
    value.type = type;
    return value;
}

} // namespace StateValue
