/*
 * Catches framework assertions through one global hook while a recorder exists, and lets a test
 * list, search or count them under a mutex.
 */
#include "tests/support/AssertionRecorder.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace qm25ta {

AssertionRecorder::AssertionRecorder()
{
    QF::SetAssertionHook([this](const char* file, int line) {
        std::lock_guard<std::mutex> lock(mMutex);
        mAssertions.emplace_back(file, line);
    });
}

AssertionRecorder::~AssertionRecorder()
{
    // The lambda holds this, so the hook is cleared before the members are destroyed.
    QF::SetAssertionHook(nullptr);
}

std::vector<std::pair<std::string, int>> AssertionRecorder::Assertions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAssertions;
}

bool AssertionRecorder::Has(const std::string& fileEnd, int line) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Compares only the end of the path: "Foo.cpp" matches "src/Foo.cpp". The size test keeps the
    // subtraction from wrapping.
    for (const auto& a : mAssertions)
        if (a.second == line && a.first.size() >= fileEnd.size() &&
            a.first.compare(a.first.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0)
            return true;
    return false;
}

size_t AssertionRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAssertions.size();
}

} // namespace qm25ta
