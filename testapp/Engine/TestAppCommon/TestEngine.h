#pragma once

// Runs one named test; so far it only carries the test's registration name.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

namespace QF {

class LTestEngine : public virtual LRefCountedObject
{
public:
    explicit LTestEngine(const String& name) : mName(name) {}
    const String& GetName() const { return mName; }

private:
    const String mName;
};

} // namespace QF
