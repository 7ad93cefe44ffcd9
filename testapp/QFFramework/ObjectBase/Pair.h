#pragma once

// A counted pair, as a notification payload; its text form is given by the
// function it is made with.

#include "QFFramework/ObjectBase/RefCountedObject.h"

namespace QF {

template <class A, class B, String (*ToText)(const A&)> class LPair : public virtual LRefCountedObject
{
public:
    LPair() = default;
    LPair(const A& a, const B& b) : first(a), second(b) {}
    String ToString() const override { return ToText(first); }

    A first;
    B second;
};

} // namespace QF
