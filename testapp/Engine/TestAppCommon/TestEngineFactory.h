#pragma once

// Test IDs to test engines and to threaded tests. Filled once at start-up;
// lookups are exact (case-sensitive).

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "Engine/TestAppCommon/TestEngine.h"
#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <functional>
#include <map>
#include <string>

namespace QF {

template <class Product> class LTestCreatorMap
{
public:
    using Creator = std::function<RCPtr<Product>()>;
    bool Insert(const String& id, const Creator& creator)
    {
        return mCreators.emplace(std::string(id.GetCString()), creator).second;
    }
    void Erase(const String& id) { mCreators.erase(std::string(id.GetCString())); }
    // Null, after the assertion, for an ID never registered.
    RCPtr<Product> Create(const String& id, const char* file, int line) const;
    bool Contains(const String& id) const { return mCreators.count(std::string(id.GetCString())) != 0; }
    size_t GetCount() const { return mCreators.size(); }

private:
    std::map<std::string, Creator> mCreators;
};

class LTestEngineFactory : public virtual LRefCountedObject
{
public:
    using Creator = LTestCreatorMap<LTestEngine>::Creator;
    static RCPtr<LTestEngineFactory> Create() { return RCPtr<LTestEngineFactory>(new LTestEngineFactory); }
    // 0x80000008 for an ID already present; the first creator stays.
    QFRESULT Register(const String& id, const Creator& creator);
    QFRESULT Unregister(const String& id);
    RCPtr<LTestEngine> CreateEngine(const String& id) const;
    bool Contains(const String& id) const { return mCreators.Contains(id); }
    size_t GetCount() const { return mCreators.GetCount(); }

private:
    LTestCreatorMap<LTestEngine> mCreators;
};

class LTestFactory : public virtual LRefCountedObject
{
public:
    using Creator = LTestCreatorMap<LThreadedTest>::Creator;
    static RCPtr<LTestFactory> Create() { return RCPtr<LTestFactory>(new LTestFactory); }
    // Always 0; a repeated ID keeps its first creator.
    QFRESULT Register(const String& id, const Creator& creator);
    QFRESULT Unregister(const String& id);
    RCPtr<LThreadedTest> CreateTest(const String& id) const;
    bool Contains(const String& id) const { return mCreators.Contains(id); }
    size_t GetCount() const { return mCreators.GetCount(); }

private:
    LTestCreatorMap<LThreadedTest> mCreators;
};

// The application's factories (null without an application); the
// application installs the sources, tests may install their own.
using TestFactorySource = std::function<RCPtr<LTestFactory>()>;
using TestEngineFactorySource = std::function<RCPtr<LTestEngineFactory>()>;
void SetTestFactorySource(TestFactorySource source);
void SetTestEngineFactorySource(TestEngineFactorySource source);
RCPtr<LTestFactory> GetApplicationTestFactory();
RCPtr<LTestEngineFactory> GetApplicationTestEngineFactory();

} // namespace QF
