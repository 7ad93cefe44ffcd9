#pragma once

// The base of every module of the parameter tree. Modules hold no values:
// they know their place (parent, first id, index), which ids they own and
// their defaults, and hand every read and write up to the root, whose cache
// holds the values.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "DeviceControlClient/Inc/ParamContainers.h"

#include <cstdint>
#include <initializer_list>

class LDeviceCommunicationInterface;

// Module-level system parameters: every module accepts them, none owns them.
constexpr int32_t kFirstModuleSystemParam = -256;
constexpr int32_t kLastModuleSystemParam = -129;
inline bool IsModuleSystemParam(int32_t id)
{
    return id >= kFirstModuleSystemParam && id <= kLastModuleSystemParam;
}

class LParameterizedModule : public virtual QF::LRefCountedObject
{
public:
    explicit LParameterizedModule(int32_t ownParamCount = 0) : mOwnParamCount(ownParamCount) {}

    virtual void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index);
    virtual QF::RCPtr<LParameterizedModule> FindModule(int32_t id);
    QF::ConstRCPtr<LParameterizedModule> FindModuleConst(int32_t id) { return FindModule(id); }
    virtual int32_t SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                             bool fromDevice);
    virtual QF::Variant GetValue(const QF::ParamDescriptor& descriptor);
    virtual int32_t ForwardSetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                                    bool fromDevice);
    virtual QF::Variant ForwardGetValue(const QF::ParamDescriptor& descriptor);
    virtual QF::Variant GetDefaultValue(int32_t id);
    virtual void OnDeviceReady() {}
    virtual void OnDeviceReleased() {}
    virtual int32_t GetElementCount(int32_t id);
    virtual void SetElementValue(const QF::ParamDescriptor& descriptor, int32_t element,
                                 const QF::Variant& value, bool flag);
    virtual void ForwardSetElementValue(const QF::ParamDescriptor& descriptor, int32_t element,
                                        const QF::Variant& value, bool flag);
    virtual int32_t SetParamValueCached(const QF::ParamDescriptor& descriptor, const QF::Variant& value);
    virtual QF::Variant GetParamValueCached(const QF::ParamDescriptor& descriptor);
    ~LParameterizedModule() override = default;

    LParameterizedModule* GetParent() const { return mParent; }
    int32_t GetOwnParamCount() const { return mOwnParamCount; }
    int32_t GetFirstParamID() const { return mFirstParamID; }
    int32_t GetIndex() const { return mIndex; }
    // The module at the top of the parent chain.
    QF::RCPtr<LParameterizedModule> GetTopModule();

    // Where a generated leaf reports its failures: its source and lines.
    struct LeafLines
    {
        const char* file;
        int getForeign;
        int setForeign;
        int setDeviceFailed;
        int setOutsideSystem;
        int defaultForeign;
    };

protected:
    // The shared steps of the generated leaves and implementations.
    bool OwnsId(int32_t id) const;
    int32_t LeafSetValue(const LeafLines& lines, const QF::ParamDescriptor& descriptor,
                         const QF::Variant& value, bool fromDevice);
    QF::Variant LeafGetValue(const LeafLines& lines, const QF::ParamDescriptor& descriptor);
    QF::Variant LeafGetDefaultValue(const LeafLines& lines, int32_t id, const QF::Variant& ownDefault);
    // Throws the "Invalid FirstParamID" logic error unless the offset from
    // the top module is one of `accepted`.
    void VerifyOffset(const char* file, int line, std::initializer_list<int32_t> accepted);
    void VerifyOffsetRange(const char* file, int line, int32_t first, int32_t last);
    // Reports a rejected id for a container's lookup.
    static QF::RCPtr<LParameterizedModule> OutOfSpan(int line);
    static void ThrowModuleLogicError(const char* file, int line);

private:
    LParameterizedModule* mParent = nullptr;
    int32_t mOwnParamCount = 0;
    int32_t mFirstParamID = 0;
    int32_t mIndex = 0;
};

// The interface header's name in the tree's assertions and logic errors.
extern const char* const kRootModuleInterfaceFile;
