/*
 * Implements the counted base: how the last release tears an object down, and what the virtual
 * methods do unless overridden. When just one outside reference is left, Release has the contained
 * ones removed before its own decrement deletes the object. Undo, CreateCopy and assignment throw
 * here.
 */
#include "QFFramework/ObjectBase/RefCountedObject.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

AtomicCounter::AtomicCounter()
{
    if (reinterpret_cast<uintptr_t>(&mValue) % 4 != 0)
        AssertionFailure("ObjectBase/AtomicCounter.h", 31);
}

const char* TypeNameOf(const std::type_info& info)
{
    // The result points into the type information, so the caller frees nothing.
    const char* name = info.name();
    return *name == '*' ? name + 1 : name;
}

// The counts belong to the object's identity and not to its value, so assignment throws instead of
// copying them.
LRefCountedObject& LRefCountedObject::operator=(const LRefCountedObject&)
{
    ThrowDomainError(BuildExceptionMessage("Domain Error", "Invalid Assignment of RefCountedObject",
                                           "ObjectBase/RefCountedObject.cpp", 21)
                         .c_str());
}

String LRefCountedObject::ToString() const
{
    String text("LRefCountedObject::ToString() not overridden. Returning TypeName: ");
    text.Append(String(TypeNameOf(typeid(*this))));
    return text;
}

void LRefCountedObject::Undo()
{
    ThrowLogicError(BuildExceptionMessage("Logic Error", "Undo() not implemented for RefCountedObject",
                                          "ObjectBase/RefCountedObject.h", 155));
}

int32_t LRefCountedObject::AddRef()
{
    return mRefCount.Increment();
}

int32_t LRefCountedObject::Release()
{
    const int32_t r = mRefCount.Get();
    const int32_t c = mContainedRefCount.Get();
    // r - c is the number of outside references. With 3 references, 2 of them contained, this call
    // gives up the last outside one: the contained two go first, the count falls to 1, and the
    // decrement below deletes the object.
    if (r - c == 1) {
        int32_t expected = 0;
        // Dropping contained references can call Release on this object again; the guard keeps
        // such a nested call from starting a second teardown.
        if (mReleaseGuard.compare_exchange_strong(expected, 1)) {
            if (mContainedRefCount.Get() > 0)
                RemoveContainedReferences();
            if (mRefCount.Get() != 1) {
                gDebugTracer.TraceLine(
                    1, "%s RefCount == %u after RemoveContainedReferences (ContainedRefCount == %u)",
                    TypeNameOf(typeid(*this)), static_cast<unsigned>(mRefCount.Get()),
                    static_cast<unsigned>(mContainedRefCount.Get()));
                AssertionFailure("ObjectBase/RefCountedObject.h", 190);
                // A successful exchange leaves expected at 0, so it is set to 1 before the guard
                // is opened again.
                expected = 1;
                mReleaseGuard.compare_exchange_strong(expected, 0);
            }
        }
    }
    const int32_t left = mRefCount.Decrement();
    if (left == 0)
        delete this;
    // The object may be gone by now, so the local is returned and no member is read.
    return left;
}

// The base knows of no inner references, so it succeeds only when there are none. A class that
// raises the contained count must override this and release them.
QFRESULT LRefCountedObject::RemoveContainedReferences()
{
    if (mContainedRefCount.Get() == 0 && mRefCount.Get() == 1)
        return QF_S_OK;
    AssertionFailure("ObjectBase/RefCountedObject.h", 250);
    return QF_E_FAIL;
}

RCPtr<LRefCountedObject> LRefCountedObject::CreateCopy() const
{
    ThrowLogicError(BuildExceptionMessage("Logic Error", "CreateCopy() not implemented for RefCountedObject",
                                          "ObjectBase/RefCountedObject.h", 273));
}

void LRefCountedObject::SetUnshareable(bool unshareable)
{
    if (unshareable && mRefCount.Get() > 1)
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", nullptr, "ObjectBase/RefCountedObject.h", 29).c_str());
    mShareable = !unshareable;
}

void ThrowNoUniqueCopy(const std::type_info& type)
{
    ThrowLogicError(BuildExceptionMessage("Logic Error", type.name(), "ObjectBase/RefCountedObject.h", 423));
}

} // namespace QF
