/*
 * Keeps a table from notification names to key codes and turns a matching key into a notification.
 * RegisterHotKeys fills the table from a string table through AddHotKey; ProcessKey searches it
 * with FindHotKeyName and posts to mReceiver. Names are interned before each table access, because
 * the map compares its keys as pointers, not as text.
 */
#include "QFFramework/System/HotKeyManager.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Notification/NotificationCenter.h"

#include <cstring>

namespace QF {

namespace {
constexpr const char* kFile = "System/HotKeyManager";
}

LGlobalHotKeyManager::LGlobalHotKeyManager(const RCPtr<LNotificationQueue>& receiver) : mReceiver(receiver) {}
LGlobalHotKeyManager::~LGlobalHotKeyManager() = default;

// Scans every entry, as the table is ordered by name pointer and not by key. An empty String can
// only mean no match, because AddHotKey refuses empty names.
String LGlobalHotKeyManager::FindHotKeyName(const KeyCode& key) const
{
    for (const auto& entry : mTable)
        for (auto it = entry.second.rbegin(); it != entry.second.rend(); ++it)
            if (*it == key)
                return String(entry.first);
    return String();
}

bool LGlobalHotKeyManager::HasHotKey(const String& name) const
{
    if (name.IsEmpty())
        return false;
    return mTable.count(InternNotificationName(name.GetCString())) > 0;
}

std::vector<KeyCode> LGlobalHotKeyManager::GetKeyCodes(const String& name) const
{
    if (name.IsEmpty())
        return {};
    auto it = mTable.find(InternNotificationName(name.GetCString()));
    return it == mTable.end() ? std::vector<KeyCode>{} : it->second;
}

QFRESULT LGlobalHotKeyManager::AddHotKey(const KeyCode& key, const String& name)
{
    // A key belongs to one name at most: one that equals a stored key is refused, even under the
    // same name.
    if (name.IsEmpty() || !FindHotKeyName(key).IsEmpty())
        return QF_E_INVALIDARG;
    mTable[InternNotificationName(name.GetCString())].push_back(key);
    return 0;
}

QFRESULT LGlobalHotKeyManager::RegisterHotKeys(const RCPtr<LStringTable>& table, const char* prefix)
{
    if (!table)
        return QF_E_INVALIDARG;
    // With the prefix "Keys", the identifier "Keys.Edit.Undo" matches and yields the name "Undo",
    // the part after its last dot. prefix must not be null.
    const std::string pattern = std::string(prefix) + ".";
    for (const auto& entry : table->GetStrings()) {
        if (entry.first.compare(0, pattern.size(), pattern) != 0)
            continue;
        const String name(entry.first.substr(entry.first.rfind('.') + 1).c_str());
        const KeyCode key = StringToKeyCode(entry.second);
        if (key.code < 0) {
            // A bad entry is reported and skipped; the others are still added and the result stays
            // 0.
            AssertionFailure(kFile, 165);
            continue;
        }
        if (AddHotKey(key, name) < 0)
            AssertionFailure(kFile, 167);
    }
    return 0;
}

QFRESULT LGlobalHotKeyManager::PostNotification(const char* name)
{
    if (!mReceiver) {
        AssertionFailure("Notification/NotificationDistributor", 63);
        return QF_E_FAIL;
    }
    return mReceiver->Post(name, nullptr);
}

int LGlobalHotKeyManager::ProcessKey(const KeyCode& key)
{
    const String name = FindHotKeyName(key);
    if (name.IsEmpty())
        return 1;
    RCPtr<LKeyParam> param = LKeyParam::Create(key, true);
    RCPtr<LNotification> n = LNotification::Create(name.GetCString(), RCPtr<LRefCountedObject>(param.Get()));
    if (!mReceiver)
        AssertionFailure("Notification/NotificationDistributor", 63);
    else if (!n)
        AssertionFailure("Notification/NotificationDistributor", 72);
    else
        mReceiver->Post(ConstRCPtr<LNotification>(n.Get()));
    // 0 says that the key matched, even if the notification could not be posted.
    return 0;
}

} // namespace QF
