#pragma once

// The current value of every parameter of the root module's id space, by
// index. Plain values for unkeyed descriptors; an entry written with a key
// becomes the ordered list of that index's keyed values. No lock: the root
// module's change-record mutex guards it.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "DeviceControlClient/Inc/ParamContainers.h"

#include <cstdint>
#include <vector>

class LParamCache : public virtual QF::LRefCountedObject
{
public:
    explicit LParamCache(int32_t count);

    // 0 changed, 1 unchanged, -1 index out of range or a malformed keyed
    // entry (left as it was).
    virtual int32_t SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value, bool notify);
    // 0, 1 keyed value absent, -1 out of range, other negatives for a
    // malformed keyed entry.
    virtual int32_t GetValue(const QF::ParamDescriptor& descriptor, QF::Variant& value) const;
    virtual void OnInitialValuesLoaded(bool loaded);
    ~LParamCache() override;

    int32_t GetCount() const { return mCount; }

protected:
    virtual QF::QFRESULT OnValueChanged(int32_t index, const QF::Variant& value);

private:
    int32_t mCount;
    std::vector<QF::Variant> mEntries;
};
