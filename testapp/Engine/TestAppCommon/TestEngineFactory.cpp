#include "Engine/TestAppCommon/TestEngineFactory.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <mutex>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/TestEngineFactory";

std::mutex& SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}
TestFactorySource& TestSource()
{
    static TestFactorySource source;
    return source;
}
TestEngineFactorySource& EngineSource()
{
    static TestEngineFactorySource source;
    return source;
}
} // namespace

void SetTestFactorySource(TestFactorySource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    TestSource() = std::move(source);
}

void SetTestEngineFactorySource(TestEngineFactorySource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    EngineSource() = std::move(source);
}

RCPtr<LTestFactory> GetApplicationTestFactory()
{
    TestFactorySource source;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = TestSource();
    }
    return source ? source() : nullptr;
}

RCPtr<LTestEngineFactory> GetApplicationTestEngineFactory()
{
    TestEngineFactorySource source;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = EngineSource();
    }
    return source ? source() : nullptr;
}

template <class Product>
RCPtr<Product> LTestCreatorMap<Product>::Create(const String& id, const char* file, int line) const
{
    const auto found = mCreators.find(std::string(id.GetCString()));
    if (found == mCreators.end()) {
        AssertionFailure(file, line);
        return nullptr;
    }
    return found->second();
}

QFRESULT LTestEngineFactory::Register(const String& id, const Creator& creator)
{
    return mCreators.Insert(id, creator) ? 0 : QF_E_FAIL;
}

QFRESULT LTestEngineFactory::Unregister(const String& id)
{
    mCreators.Erase(id);
    return 0;
}

RCPtr<LTestEngine> LTestEngineFactory::CreateEngine(const String& id) const
{
    return mCreators.Create(id, kFile, 34);
}

QFRESULT LTestFactory::Register(const String& id, const Creator& creator)
{
    mCreators.Insert(id, creator);
    return 0;
}

QFRESULT LTestFactory::Unregister(const String& id)
{
    mCreators.Erase(id);
    return 0;
}

RCPtr<LThreadedTest> LTestFactory::CreateTest(const String& id) const
{
    return mCreators.Create(id, kFile, 68);
}

} // namespace QF
