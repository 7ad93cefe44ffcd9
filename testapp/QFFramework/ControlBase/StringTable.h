#pragma once

// Identifiers to texts: a control's localized strings and its create
// parameters. Filled while a skin loads, read-only afterwards.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <map>
#include <string>

namespace QF {

class LStringTable : public virtual LRefCountedObject
{
public:
    using Map = std::map<std::string, String>; // byte-wise identifier order

    static RCPtr<LStringTable> Create(const Map& strings = {})
    {
        auto* table = new LStringTable;
        table->mStrings = strings;
        return RCPtr<LStringTable>(table);
    }
    // 0 inserted, 1 replaced, QF_E_INVALIDARG for an empty identifier.
    QFRESULT SetString(const char* id, const String& text)
    {
        if (!id || !*id)
            return QF_E_INVALIDARG;
        auto result = mStrings.insert_or_assign(id, text);
        return result.second ? 0 : 1;
    }
    bool Lookup(const char* id, String& out) const
    {
        auto it = mStrings.find(id ? id : "");
        if (it == mStrings.end())
            return false;
        out = it->second;
        return true;
    }
    // The loader's entry for an identifier, inserted empty when absent, so
    // that text pieces can be appended to it.
    String& Entry(const std::string& id) { return mStrings[id]; }
    bool HasString(const char* id) const { return mStrings.count(id ? id : "") > 0; }
    const Map& GetStrings() const { return mStrings; }

private:
    Map mStrings;
};

} // namespace QF
