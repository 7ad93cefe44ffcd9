#include "Engine/TestAppCommon/ParamCache.h"

LParamCache::LParamCache(int32_t count) : mCount(count < 0 ? 0 : count), mEntries(static_cast<size_t>(mCount))
{
}

LParamCache::~LParamCache() = default;

int32_t LParamCache::SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value, bool notify)
{
    // Compared unsigned, so every negative id is out of range.
    const auto index = static_cast<uint32_t>(descriptor.ParamID);
    if (index >= static_cast<uint32_t>(mCount))
        return -1;
    QF::Variant& entry = mEntries[index];
    if (descriptor.Key.IsEmpty()) {
        if (entry == value)
            return 1;
        entry = value;
        if (notify)
            OnValueChanged(static_cast<int32_t>(index), entry);
        return 0;
    }
    QF::ParamValues list;
    if (entry.GetType() == QF::Variant::kList)
        list.Variant::Assign(entry);
    const int32_t r = list.SetValue(descriptor, value);
    if (r == 1)
        return 1;
    if (r != 0)
        return -1;
    entry = list;
    if (notify)
        OnValueChanged(static_cast<int32_t>(index), entry);
    return 0;
}

int32_t LParamCache::GetValue(const QF::ParamDescriptor& descriptor, QF::Variant& value) const
{
    value.Clear();
    const auto index = static_cast<uint32_t>(descriptor.ParamID);
    if (index >= static_cast<uint32_t>(mCount))
        return -1;
    const QF::Variant& entry = mEntries[index];
    if (descriptor.Key.IsEmpty()) {
        value = entry;
        return 0;
    }
    QF::ParamValues list;
    if (entry.GetType() == QF::Variant::kList)
        list.Variant::Assign(entry);
    return list.FindValue(descriptor, value);
}

void LParamCache::OnInitialValuesLoaded(bool) {}

QF::QFRESULT LParamCache::OnValueChanged(int32_t, const QF::Variant&)
{
    return QF::QF_E_NOTIMPL;
}
