#pragma once

#include "QFFramework/Utilities/Storage/ArrayBuffer.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

// A MIDI message in wire order. Three bytes live inside the object, so a
// channel message never touches the heap; SysEx spills into a heap block.
// The capture time (ms) and a tag travel with copies; Equals compares the
// bytes only.
class MidiMessage : public ArrayBufferM<signed char, 3u, 1u, 0u, true, 8u>
{
    using Base = ArrayBufferM<signed char, 3u, 1u, 0u, true, 8u>;

public:
    MidiMessage() = default;
    MidiMessage(const MidiMessage& other) : Base(other), mTimeStamp(other.mTimeStamp), mTag(other.mTag) {}
    explicit MidiMessage(int status);
    MidiMessage(int status, int data1);
    MidiMessage(int status, int data1, int data2);
    // Hexadecimal text ("90403F"); odd length gives an empty message.
    explicit MidiMessage(const String& hex);
    MidiMessage(const void* bytes, uint32_t size);
    MidiMessage& operator=(const MidiMessage& other)
    {
        Base::operator=(other);
        mTimeStamp = other.mTimeStamp;
        mTag = other.mTag;
        return *this;
    }

    uint32_t GetTimeStamp() const { return mTimeStamp; }
    void SetTimeStamp(uint32_t milliseconds) { mTimeStamp = milliseconds; }
    int32_t GetTag() const { return mTag; }
    void SetTag(int32_t tag) { mTag = tag; }

    const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(GetData()); }

private:
    uint32_t mTimeStamp = 0;
    int32_t mTag = 0;
};

} // namespace QF
