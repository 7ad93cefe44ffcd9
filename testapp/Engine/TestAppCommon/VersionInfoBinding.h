#pragma once

// Where each version on the version panels comes from: a label name and the
// function that reads that version anew on every call.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <functional>
#include <string>

namespace QF {

struct BindToFunction
{
    String labelName;
    std::function<bool(String& out)> versionFunction;
};

class IVersionInfoBinding
{
public:
    virtual String GetName() const = 0;
    // The output always holds a text afterwards: a version, "UNKNOWN" or "ERROR".
    virtual bool GetVersion(String& out) const = 0;

protected:
    ~IVersionInfoBinding() = default;
};

class LIVersionInfoBinding : public virtual LRefCountedObject, public IVersionInfoBinding
{
public:
    ~LIVersionInfoBinding() override = default;
};

template <class Record> class LVersionInfoBinding;

template <> class LVersionInfoBinding<BindToFunction> : public LIVersionInfoBinding, public BindToFunction
{
public:
    explicit LVersionInfoBinding(const BindToFunction& record) : BindToFunction(record) {}
    String GetName() const override { return labelName; }
    bool GetVersion(String& out) const override;
};

class IVersionInfoBingingFactory
{
public:
    virtual RCPtrArray<LIVersionInfoBinding, 1u, 0u> GetBindings() = 0;

protected:
    ~IVersionInfoBingingFactory() = default;
};

class VersionInfoBindingFactory : public IVersionInfoBingingFactory
{
public:
    static VersionInfoBindingFactory& GetInstance();
    RCPtrArray<LIVersionInfoBinding, 1u, 0u> GetBindings() override;
    void AddBindings(const BindToFunction* table, uint32_t count);

private:
    VersionInfoBindingFactory();
    void AddDefaultBindings();
    RCPtrArray<LIVersionInfoBinding, 1u, 0u> mBindings;
};

// The version sources of the bindings.
// A command's trimmed output; "UNKNOWN" and false when it could not run or
// its shell did not find it (exit code 127).
bool GetCommandVersion(const std::string& command, String& out);
// The release number of the first USB device (of the three buses' device
// nodes, under the sysroot) with these IDs, as "%d%d.%d%d (%04hX)" (format 0)
// or "%d.%d.%d.%d (%04hX)" (format 1); "UNKNOWN" and false when none matches.
bool GetUsbReleaseVersion(uint16_t vendorId, uint16_t productId, int format, String& out);
// The vendor ID under which the unit's own USB parts enumerate.
void SetVersionUsbVendorId(uint16_t vendorId);
uint16_t GetVersionUsbVendorId();

} // namespace QF
