/*
 * Decides whether a message passes by comparing its first bytes with two prefix lists, deny before
 * allow.
 */
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"

#include <cstring>

namespace QF {

namespace {

bool StartsWithAny(const Array<MidiMessage>& prefixes, const void* data, uint32_t size)
{
    for (int32_t i = 0; i < prefixes.GetCount(); ++i) {
        const MidiMessage& prefix = prefixes[i];
        const uint32_t length = static_cast<uint32_t>(prefix.GetCount());
        // The length test comes first so that memcmp stays within the message. An empty prefix
        // matches everything, even a message of size 0.
        if (length <= size && (length == 0 || std::memcmp(prefix.GetData(), data, length) == 0))
            return true;
    }
    return false;
}

} // namespace

RCPtr<LMidiFilterByDenyAllowPrefixLists> LMidiFilterByDenyAllowPrefixLists::Create()
{
    return RCPtr<LMidiFilterByDenyAllowPrefixLists>(new LMidiFilterByDenyAllowPrefixLists);
}

bool LMidiFilterByDenyAllowPrefixLists::Accept(const void* data, uint32_t size) const
{
    if (StartsWithAny(mDenyPrefixes, data, size))
        return false;
    if (StartsWithAny(mAllowPrefixes, data, size))
        return true;
    // Nothing matched: with only F8 denied, 90 3C 40 passes; once B0 is on the allow list, it is
    // dropped.
    return mAllowPrefixes.GetCount() == 0;
}

RCPtr<LRefCountedObject> LMidiFilterByDenyAllowPrefixLists::CreateCopy() const
{
    auto* copy = new LMidiFilterByDenyAllowPrefixLists;
    copy->mDenyPrefixes = mDenyPrefixes;
    copy->mAllowPrefixes = mAllowPrefixes;
    return RCPtr<LRefCountedObject>(copy);
}

} // namespace QF
