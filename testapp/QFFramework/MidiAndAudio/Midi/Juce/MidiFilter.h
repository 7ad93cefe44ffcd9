#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <cstdint>

namespace QF {

class IMidiFilter
{
public:
    virtual bool Accept(const void* data, uint32_t size) const = 0;

protected:
    ~IMidiFilter() = default;
};

class LIMidiFilter : public virtual LRefCountedObject, public IMidiFilter
{
};

// Passes or drops a message by the byte prefixes it starts with: a deny match
// always drops; a non-empty allow list passes only what it names.
class LMidiFilterByDenyAllowPrefixLists : public LIMidiFilter
{
public:
    static RCPtr<LMidiFilterByDenyAllowPrefixLists> Create();

    void SetDenyPrefixes(const Array<MidiMessage>& prefixes) { mDenyPrefixes = prefixes; }
    void SetAllowPrefixes(const Array<MidiMessage>& prefixes) { mAllowPrefixes = prefixes; }

    bool Accept(const void* data, uint32_t size) const override;
    RCPtr<LRefCountedObject> CreateCopy() const override;

private:
    Array<MidiMessage> mDenyPrefixes;
    Array<MidiMessage> mAllowPrefixes;
};

} // namespace QF
