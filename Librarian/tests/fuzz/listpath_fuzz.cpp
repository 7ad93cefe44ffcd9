// List paths and titles as database rows hold them: a library on a drive may come from any
// writer.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/tables/List.h"

#include <string>
#include <vector>

using namespace librarian;

namespace {

// The title "Deep; Soulful" contains the separator, so it is escaped before joining and stays a
// single component.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const std::vector<std::vector<std::string>> paths = {
        {"Playlists"},
        {"Crates", "House", replaceAll("Deep; Soulful")},
        {"History", "2026-12-17"},
    };
    for (const auto& components : paths)
        seeds.add(QByteArray::fromStdString(ListPath::join(components)));
    seeds.add(QByteArray::fromStdString(replaceAll("Warm-up;Peak;Close")));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls this once, before the first input.
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built with an explicit length, as the input may be empty or contain zero bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Outside the try block: escaping has to accept any input, and an exception here would end the
    // run.
    const std::string title = replaceAll(text);
    qm25fuzz::check(title.find(';') == std::string::npos, "an escaped title holds no separator");
    // The handler takes only the librarian's own exception type; a standard one such as
    // std::out_of_range is no designed refusal.
    try {
        const std::vector<std::string> components = ListPath::split(text);
        qm25fuzz::check(ListPath::join(components) == text, "a path splits and joins back");
    } catch (const exception&) {
        // Refused as invalid: the designed outcome.
    }
    return 0;
}
