// The memory page: the RAM and eMMC rows show the memory's size before the
// status word.

#include "Engine/KB90Common/Platform/KB90Memory.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "UI/TestAppCommon/TestSequenceView.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace QF {

namespace {
constexpr const char* kFile = "UI/KB90Common/MemoryTestView";
constexpr int32_t kRAMRow = 1;
constexpr int32_t kEMMCRow = 2;

std::mutex gMemorySizeMutex;
MemorySizeSource gMemorySizeSource = &KB90::GetMemorySize;
} // namespace

void SetMemorySizeSource(MemorySizeSource source)
{
    std::lock_guard<std::mutex> lock(gMemorySizeMutex);
    gMemorySizeSource = source ? std::move(source) : MemorySizeSource(&KB90::GetMemorySize);
}

bool ReadMemorySize(int32_t kind, uint64_t& bytes)
{
    MemorySizeSource source;
    {
        std::lock_guard<std::mutex> lock(gMemorySizeMutex);
        source = gMemorySizeSource;
    }
    return source && source(kind, bytes);
}

String FormatMemorySize(bool known, uint64_t bytes)
{
    if (!known)
        return String("UNKNOWN");
    // Single precision on purpose: a count up to 64 bytes above a whole
    // gigabyte still rounds to it, as the board's own figures do.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f GB",
                  static_cast<double>(std::ceil(static_cast<float>(bytes) * 9.313226e-10f)));
    return String(text);
}

} // namespace QF

template <> void LTestSequenceView<IMemoryTest>::UpdateStatusLabel(const QF::TestEntry& entry, int8_t status)
{
    using namespace QF;
    if (entry.statusOffset != kRAMRow && entry.statusOffset != kEMMCRow) {
        LTestSequenceViewBase::UpdateStatusLabel(entry, status);
        return;
    }
    if (!entry.label)
        return;
    const String word = StatusText(entry, status);
    entry.label->SetStatus(static_cast<ITestModule::TestResult>(status));
    // Read at every update: the size is shown as the board reports it now.
    uint64_t bytes = 0;
    const bool ram = entry.statusOffset == kRAMRow;
    const bool known = ReadMemorySize(ram ? KB90::kMemoryRAM : KB90::kMemoryEMMC, bytes);
    if (!known)
        AssertionFailure(kFile, ram ? 31 : 41);
    bool found = false;
    const String format = LabelString(entry, "LABEL", found);
    entry.label->SetText(FillLabelFormat(format, found, {FormatMemorySize(known, bytes), word}));
}
