#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm25ta {

// Records the framework assertions (file, line) raised while it lives.
class AssertionRecorder
{
public:
    AssertionRecorder();
    ~AssertionRecorder();
    std::vector<std::pair<std::string, int>> Assertions() const;
    bool Has(const std::string& fileEnd, int line) const;
    size_t Count() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::pair<std::string, int>> mAssertions;
};

} // namespace qm25ta
