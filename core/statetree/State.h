#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

class QUrl;

// The typed value of every property, command and attribute change of the state tree.
//
// A value is a type tag, a payload size and a shared, immutable byte buffer. Copies share the
// buffer (one atomic increment, no bytes copied); once a buffer has been handed to a property,
// a translator or a channel it is never written again while anyone else shares it: every
// change builds a new buffer, except that a translator holding the only share may edit it.
class State
{
public:
    // Tags that the state tree itself gives meaning to; the value kinds are in StateValue.h.
    enum : int32_t
    {
        NoValue = -1,
        AttributeRecord = -10,
        AttributeFilterDelta = 4001,
        AttributeFlags = 4002,
    };

    State() noexcept = default;
    State(const State& other) noexcept
        : type(other.type), size(other.size), data(other.data), m_owner(other.m_owner)
    {
        acquire(m_owner);
    }
    State(State&& other) noexcept
        : type(other.type), size(other.size), data(other.data), m_owner(other.m_owner)
    {
        other.type = NoValue;
        other.size = 0;
        other.data = nullptr;
        other.m_owner = nullptr;
    }
    ~State() { release(m_owner); }

    State& operator=(const State& other) noexcept
    {
        if (this != &other) {
            acquire(other.m_owner);
            Buffer* old = m_owner;
            type = other.type;
            size = other.size;
            data = other.data;
            m_owner = other.m_owner;
            release(old);
        }
        return *this;
    }
    State& operator=(State&& other) noexcept
    {
        if (this != &other) {
            Buffer* old = m_owner;
            type = other.type;
            size = other.size;
            data = other.data;
            m_owner = other.m_owner;
            other.type = NoValue;
            other.size = 0;
            other.data = nullptr;
            other.m_owner = nullptr;
            release(old);
        }
        return *this;
    }

    // Deep copy: a buffer of its own with the same bytes, type and size.
    static State copy(const State& value);

    bool isEmpty() const { return type == NoValue && size == 0; }
    const void* owner() const { return m_owner; }
    bool sharesBufferWith(const State& other) const { return m_owner == other.m_owner; }
    // Number of records sharing the buffer (0 without one); for tests and diagnostics.
    int32_t shareCount() const { return m_owner ? m_owner->refs.load(std::memory_order_acquire) : 0; }

    // Bounds-checked access to the payload: null when [offset, offset + length) is not inside it.
    const uint8_t* bytes(int32_t offset, int32_t length) const
    {
        if (offset < 0 || length < 0 || !data || offset > size || length > size - offset)
            return nullptr;
        return data + offset;
    }
    template <typename T> bool read(int32_t offset, T& out) const
    {
        const uint8_t* p = bytes(offset, int32_t(sizeof(T)));
        if (!p)
            return false;
        std::memcpy(&out, p, sizeof(T));
        return true;
    }
    template <typename T> T readOr(int32_t offset, T fallback) const
    {
        read(offset, fallback);
        return fallback;
    }

    // Builders of the string value (tag 8): text, NUL, editable flag 1.
    static State fromString(const char* text);
    static State fromCString(const char* text);
    // Two-state records (labels of at most 31 bytes are kept, cut at a UTF-8 boundary).
    static State fromName(const char* label0, const char* label1, bool wrap);
    static State fromName(const char* label0, const char* label1);
    static State fromNamePair(const char* label0, const char* label1);
    static State fromFormattedDouble(const char* format, int32_t extra, float value, float defaultValue,
                                     float minimum, float maximum, float grid);
    static State fromUrl(const QUrl& url, bool resend, bool editable);

    int32_t type = NoValue;
    int32_t size = 0;
    uint8_t* data = nullptr;

private:
    friend struct StateBufferAccess;

    // Shared owner of the payload: the count sits in front of the bytes, so a value is one
    // heap block.
    struct Buffer
    {
        std::atomic<int32_t> refs;
        // Payload bytes allocated behind the header; more than the size for values that an
        // owner edits in place (see StateValue::allocateReserved).
        int32_t capacity;
    };

    static void acquire(Buffer* b) noexcept
    {
        if (b)
            b->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Buffer* b) noexcept
    {
        if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(b);
    }
    static void destroy(Buffer* b) noexcept;

    Buffer* m_owner = nullptr;
};
