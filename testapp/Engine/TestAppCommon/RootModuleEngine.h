#pragma once

// The parameter engine over the outside device-control library. The binding
// to that library is not built yet, so the engine always starts offline.

#include "ObjectBase/RefCountedObject.h"
#include "ObjectBase/Result.h"

#include <cstdint>

class LRootModuleEngine : public virtual QF::LRefCountedObject
{
public:
    static QF::RCPtr<LRootModuleEngine> Create()
    {
        return QF::RCPtr<LRootModuleEngine>(new LRootModuleEngine);
    }
    // 0x80000008: no device-control library, so no device is reached.
    QF::QFRESULT Initialize(int32_t firstParamId)
    {
        mFirstParamId = firstParamId;
        return QF::QF_E_FAIL;
    }
    int32_t GetFirstParamId() const { return mFirstParamId; }

private:
    int32_t mFirstParamId = 0;
};
