/*
 * Pins down how reference counted objects live and die through RCPtr, and how errors are turned
 * into text. Small helper objects set a flag in their destructor, so a test can compare the count
 * returned by Release with whether the object is really gone. The cyclic cases depend on two
 * counts kept in step: all references, and those the object holds on itself. The later tests
 * compare result codes and exception messages literally, including the file and line passed in.
 */
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

namespace {

using QF::LRefCountedObject;
using QF::RCPtr;

struct Tracked : LRefCountedObject
{
    // The flag is written from the destructor, so it has to outlive the last RCPtr to the object.
    explicit Tracked(bool* deleted) : deleted(deleted) {}
    ~Tracked() override { *deleted = true; }
    bool* deleted;
};

// An owner whose two owned parts point back at it (counted as contained).
struct Cyclic : LRefCountedObject
{
    Cyclic(bool* deleted, bool breaks) : deleted(deleted), breaks(breaks) {}
    ~Cyclic() override { *deleted = true; }
    // Each assignment to a back pointer raises the reference count through RCPtr, and
    // AdjustContainedRefCount records that this reference comes from inside. With one outside
    // reference the counts end at 3 and 2; the difference of 1 is the outside holder.
    void MakeCycles()
    {
        for (auto& back : backs) {
            back = this;
            AdjustContainedRefCount(+1);
        }
    }
    QF::QFRESULT RemoveContainedReferences() override
    {
        // With breaks false both back pointers stay, so Release still finds 3 references after
        // this call.
        if (breaks)
            for (auto& back : backs) {
                // Dropping the pointer and lowering the contained count belong together; one
                // without the other would leave the two counts out of step.
                back = nullptr;
                AdjustContainedRefCount(-1);
            }
        return LRefCountedObject::RemoveContainedReferences();
    }
    bool* deleted;
    bool breaks;
    RCPtr<Cyclic> backs[2];
};

struct Copyable : LRefCountedObject
{
    explicit Copyable(int v) : value(v) {}
    RCPtr<LRefCountedObject> CreateCopy() const override
    {
        return RCPtr<LRefCountedObject>(new Copyable(value));
    }
    int value;
};

TEST(RefCountedObject, HolderCountsAndCycleBreaking)
{
    {
        SCOPED_TRACE("single holder");
        bool deleted = false;
        {
            RCPtr<Tracked> p(new Tracked(&deleted));
            EXPECT_EQ(p->GetRefCount(), 1);
        }
        EXPECT_TRUE(deleted);
    }
    {
        SCOPED_TRACE("3/2 with an override that drops both back references");
        bool deleted = false;
        auto* raw = new Cyclic(&deleted, true);
        // A new object starts at count 0, so this AddRef stands for the outside holder: 0 + 1 + 2
        // back pointers = 3.
        raw->AddRef();
        raw->MakeCycles();
        EXPECT_EQ(raw->GetRefCount(), 3);
        EXPECT_EQ(raw->GetContainedRefCount(), 2);
        EXPECT_EQ(raw->Release(), 0);
        EXPECT_TRUE(deleted);
    }
    {
        SCOPED_TRACE("3/2 with a no-op override");
        bool deleted = false;
        auto* raw = new Cyclic(&deleted, false);
        raw->AddRef();
        raw->MakeCycles();
        qm25ta::AssertionRecorder assertions;
        testing::internal::CaptureStderr();
        // The outside reference is given up all the same: 3 becomes 2, and the two back pointers
        // keep the object alive.
        EXPECT_EQ(raw->Release(), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string(QF::TypeNameOf(typeid(Cyclic))) +
                           " RefCount == 3 after RemoveContainedReferences (ContainedRefCount == 2)"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("JUCE Assertion failure in ObjectBase/RefCountedObject.h:190"), std::string::npos)
            << err;
        EXPECT_TRUE(assertions.Has("ObjectBase/RefCountedObject.h", 190));
        EXPECT_FALSE(deleted);
        EXPECT_EQ(raw->GetRefCount(), 2);
        // Clean up by hand: the object is alive with its own cycles.
        raw->breaks = true;
        // Takes the count from 2 back to 3, so the next Release meets the 3/2 state again and this
        // time the override clears both pointers.
        raw->AddRef();
        EXPECT_EQ(raw->Release(), 0);
        EXPECT_TRUE(deleted);
    }
}

TEST(RefCountedObject, UnshareableObjectIsCopiedOnAttach)
{
    RCPtr<Copyable> first(new Copyable(7));
    first->SetUnshareable(true);
    // Attaching a second holder to an unshareable object goes through CreateCopy, so each holder
    // ends up with an object of its own at count 1.
    RCPtr<Copyable> second(first);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(second->value, 7);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);

    // Without CreateCopy the attach raises the base's logic error.
    bool deleted = false;
    RCPtr<Tracked> plain(new Tracked(&deleted));
    plain->SetUnshareable(true);
    EXPECT_THROW(RCPtr<Tracked> copy(plain), std::logic_error);
}

TEST(RefCountedObject, SelfAssignmentKeepsTheCount)
{
    bool deleted = false;
    RCPtr<Tracked> p(new Tracked(&deleted));
    RCPtr<Tracked>& alias = p;
    // With a count of 1, releasing the old pointer before adding the new reference would destroy
    // the object. Both the RCPtr and the raw pointer form of assignment are tried.
    p = alias;
    p = p.Get();
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_FALSE(deleted);
}

TEST(RefCountedObject, BaseOperationsRefuseLoudly)
{
    bool deleted = false;
    RCPtr<Tracked> p(new Tracked(&deleted));
    try {
        p->Undo();
        FAIL() << "Undo did not throw";
    } catch (const QF::Exception<std::logic_error>& e) {
        EXPECT_STREQ(e.GetMessage(), "Logic Error : Undo() not implemented for RefCountedObject :  : "
                                     "ObjectBase/RefCountedObject.h : Line 155");
        EXPECT_STREQ(e.GetMessage(), e.what());
    }
    EXPECT_THROW(p->CreateCopy(), std::logic_error);
    Tracked other(&deleted);
    EXPECT_THROW(other = *p, std::domain_error);
    EXPECT_EQ(std::string(p->ToString().GetCString())
                  .rfind("LRefCountedObject::ToString() not overridden. Returning TypeName: ", 0),
              0u);

    RCPtr<Tracked> second(p);
    // Two holders exist by now, so the object can't become unshareable; the refusal leaves it
    // shareable.
    EXPECT_THROW(p->SetUnshareable(true), std::runtime_error);
    EXPECT_TRUE(p->IsShareable());
    p->SetUnshareable(false); // always allowed
}

TEST(Result, TextAndFailureRule)
{
    struct Case
    {
        uint32_t code;
        const char* text;
    } cases[] = {{0x80000008u, "QFRESULT = 80000008"},
                 {0x80000003u, "QFRESULT = 80000003"},
                 {0, "QFRESULT = 0"},
                 {0x1Fu, "QFRESULT = 1f"}};
    // The code prints as lower-case hex without prefix or leading zeros: 0x1F gives 1f.
    for (const Case& c : cases)
        EXPECT_EQ(QF::ResultToString(static_cast<QF::QFRESULT>(c.code)), c.text);
    // Negative codes are failures, while a positive one such as 1 still counts as success.
    EXPECT_TRUE(QF::QF_FAILED(-207));
    EXPECT_FALSE(QF::QF_FAILED(1));
}

TEST(Exception, MessageRuleAndCatchableAsEveryBase)
{
    EXPECT_EQ(QF::BuildExceptionMessage("Runtime Error", nullptr, "ObjectBase/RefCountedObject.h", 29),
              "Runtime Error :  : ObjectBase/RefCountedObject.h : Line 29");
    // The 12 is passed by hand and ends up in the message as the line, so edits above don't shift
    // the expected text.
    auto raise = [] { QF_THROW_OUT_OF_RANGE("index", 12); };
    EXPECT_THROW(raise(), std::logic_error);
    EXPECT_THROW(raise(), std::exception);
    try {
        raise();
    } catch (const QF::ExceptionBase& e) {
        const std::string message = e.GetMessage();
        EXPECT_EQ(message.rfind("Out of Range : index :  : ", 0), 0u) << message;
        EXPECT_NE(message.find("ObjectBaseTest.cpp : Line 12"), std::string::npos) << message;
    }
    try {
        QF::ThrowFailedResult(QF::QF_E_FAIL, "Main/App.cpp", 40);
    } catch (const QF::ExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "Failed Result : QFRESULT = 80000008 :  : Main/App.cpp : Line 40");
    }
}

} // namespace
