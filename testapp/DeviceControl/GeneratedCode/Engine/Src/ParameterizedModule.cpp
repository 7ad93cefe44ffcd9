#include "DeviceControl/GeneratedCode/Engine/Inc/ParameterizedModule.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"

const char* const kRootModuleInterfaceFile = "../DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface";

void LParameterizedModule::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    mParent = parent;
    mFirstParamID = firstParamId;
    mIndex = index;
}

QF::RCPtr<LParameterizedModule> LParameterizedModule::FindModule(int32_t)
{
    return QF::RCPtr<LParameterizedModule>(this);
}

int32_t LParameterizedModule::SetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                                       bool fromDevice)
{
    if (mOwnParamCount == 0 && !IsModuleSystemParam(descriptor.ParamID))
        ThrowModuleLogicError(kRootModuleInterfaceFile, 102);
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 108);
        return -1;
    }
    return ForwardSetValue(descriptor, value, fromDevice);
}

QF::Variant LParameterizedModule::GetValue(const QF::ParamDescriptor& descriptor)
{
    if (mOwnParamCount == 0 && !IsModuleSystemParam(descriptor.ParamID))
        ThrowModuleLogicError(kRootModuleInterfaceFile, 116);
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 122);
        return QF::Variant();
    }
    return ForwardGetValue(descriptor);
}

int32_t LParameterizedModule::ForwardSetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                                              bool fromDevice)
{
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 132);
        return -1;
    }
    // The parent stays alive for the call even if the tree is let go meanwhile.
    QF::RCPtr<LParameterizedModule> parent(mParent);
    return parent->ForwardSetValue(descriptor, value, fromDevice);
}

QF::Variant LParameterizedModule::ForwardGetValue(const QF::ParamDescriptor& descriptor)
{
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 142);
        return QF::Variant();
    }
    QF::RCPtr<LParameterizedModule> parent(mParent);
    return parent->ForwardGetValue(descriptor);
}

QF::Variant LParameterizedModule::GetDefaultValue(int32_t)
{
    QF::AssertionFailure(kRootModuleInterfaceFile, 148);
    return QF::Variant();
}

int32_t LParameterizedModule::GetElementCount(int32_t)
{
    return 1;
}

void LParameterizedModule::SetElementValue(const QF::ParamDescriptor& descriptor, int32_t element,
                                           const QF::Variant& value, bool flag)
{
    if (element < 0 || element >= GetElementCount(descriptor.ParamID))
        QF::AssertionFailure(kRootModuleInterfaceFile, 167);
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 168);
        return;
    }
    QF::RCPtr<LParameterizedModule> parent(mParent);
    parent->ForwardSetElementValue(descriptor, element, value, flag);
}

void LParameterizedModule::ForwardSetElementValue(const QF::ParamDescriptor& descriptor, int32_t element,
                                                  const QF::Variant& value, bool flag)
{
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 176);
        return;
    }
    QF::RCPtr<LParameterizedModule> parent(mParent);
    parent->ForwardSetElementValue(descriptor, element, value, flag);
}

int32_t LParameterizedModule::SetParamValueCached(const QF::ParamDescriptor& descriptor,
                                                  const QF::Variant& value)
{
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 188);
        return QF::QF_E_FAIL;
    }
    QF::RCPtr<LParameterizedModule> parent(mParent);
    return parent->SetParamValueCached(descriptor, value);
}

QF::Variant LParameterizedModule::GetParamValueCached(const QF::ParamDescriptor& descriptor)
{
    if (!mParent) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 198);
        return QF::Variant();
    }
    QF::RCPtr<LParameterizedModule> parent(mParent);
    return parent->GetParamValueCached(descriptor);
}

QF::RCPtr<LParameterizedModule> LParameterizedModule::GetTopModule()
{
    LParameterizedModule* top = this;
    while (top->mParent)
        top = top->mParent;
    return QF::RCPtr<LParameterizedModule>(top);
}

bool LParameterizedModule::OwnsId(int32_t id) const
{
    return static_cast<uint32_t>(id - mFirstParamID) < static_cast<uint32_t>(mOwnParamCount);
}

int32_t LParameterizedModule::LeafSetValue(const LeafLines& lines, const QF::ParamDescriptor& descriptor,
                                           const QF::Variant& value, bool fromDevice)
{
    if (descriptor.ParamID >= 0) {
        if (!OwnsId(descriptor.ParamID)) {
            QF::AssertionFailure(lines.file, lines.setForeign);
            return -1;
        }
        return LParameterizedModule::SetValue(descriptor, value, fromDevice);
    }
    if (!IsModuleSystemParam(descriptor.ParamID)) {
        QF::AssertionFailure(lines.file, lines.setOutsideSystem);
        return -1;
    }
    if (!fromDevice) {
        QF::RCPtr<LParameterizedModule> top = GetTopModule();
        auto* root = dynamic_cast<IRootModule*>(top.Get());
        QF::RCPtr<LDeviceCommunicationInterface> dci =
            root ? root->GetDeviceCommunicationInterface() : QF::RCPtr<LDeviceCommunicationInterface>();
        if (!dci || dci->SetParamValue(descriptor, value) < 0)
            QF::AssertionFailure(lines.file, lines.setDeviceFailed);
    }
    // No generated module maps a system parameter onto one of its own, so a
    // system write never reaches the cache.
    return 1;
}

QF::Variant LParameterizedModule::LeafGetValue(const LeafLines& lines, const QF::ParamDescriptor& descriptor)
{
    if (!OwnsId(descriptor.ParamID))
        ThrowModuleLogicError(lines.file, lines.getForeign);
    return LParameterizedModule::GetValue(descriptor);
}

QF::Variant LParameterizedModule::LeafGetDefaultValue(const LeafLines& lines, int32_t id,
                                                      const QF::Variant& ownDefault)
{
    if (!OwnsId(id))
        ThrowModuleLogicError(lines.file, lines.defaultForeign);
    return ownDefault;
}

void LParameterizedModule::VerifyOffset(const char* file, int line, std::initializer_list<int32_t> accepted)
{
    QF::RCPtr<LParameterizedModule> top = GetTopModule();
    const int32_t offset = mFirstParamID - top->GetFirstParamID();
    for (int32_t a : accepted)
        if (a == offset)
            return;
    QF::ThrowLogicError(QF::BuildExceptionMessage("Logic Error", "Invalid FirstParamID", file, line));
}

void LParameterizedModule::VerifyOffsetRange(const char* file, int line, int32_t first, int32_t last)
{
    QF::RCPtr<LParameterizedModule> top = GetTopModule();
    const int32_t offset = mFirstParamID - top->GetFirstParamID();
    if (offset < first || offset > last)
        QF::ThrowLogicError(QF::BuildExceptionMessage("Logic Error", "Invalid FirstParamID", file, line));
}

QF::RCPtr<LParameterizedModule> LParameterizedModule::OutOfSpan(int line)
{
    QF::AssertionFailure(kRootModuleInterfaceFile, line);
    return QF::RCPtr<LParameterizedModule>();
}

void LParameterizedModule::ThrowModuleLogicError(const char* file, int line)
{
    QF::ThrowLogicError(QF::BuildExceptionMessage("Logic Error", nullptr, file, line));
}
