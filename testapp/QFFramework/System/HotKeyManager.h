#pragma once

// A hot-key table: names bound to key codes; a key that matches posts the
// notification of that name to the table's receiver. The application, each
// root window and each control keep one.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/System/KeyCode.h"

#include <map>
#include <vector>

namespace QF {

class LNotificationQueue;
class LStringTable;

class LGlobalHotKeyManager : public virtual LRefCountedObject
{
public:
    explicit LGlobalHotKeyManager(const RCPtr<LNotificationQueue>& receiver = nullptr);
    ~LGlobalHotKeyManager() override;

    // 1 when no hot key matches; else the hot key's notification is posted, 0.
    int ProcessKey(const KeyCode& key);
    String FindHotKeyName(const KeyCode& key) const;
    bool HasHotKey(const String& name) const;
    std::vector<KeyCode> GetKeyCodes(const String& name) const;
    QFRESULT AddHotKey(const KeyCode& key, const String& name);
    // Entries "<prefix>.<...>.<name>" of the table, in identifier order.
    QFRESULT RegisterHotKeys(const RCPtr<LStringTable>& table, const char* prefix);
    void RemoveAll() { mTable.clear(); }
    // A notification of that name, without payload, to the table's receiver.
    QFRESULT PostNotification(const char* name);
    bool IsEmpty() const { return mTable.empty(); }

private:
    std::map<const char*, std::vector<KeyCode>> mTable; // interned names
    RCPtr<LNotificationQueue> mReceiver;
};

} // namespace QF
