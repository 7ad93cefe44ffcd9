/*
 * Checks and parses the services' answers: parseAnswer has shapeFault scan the raw text first and
 * hands it to the JSON library only when depth and value count are within bounds. The code also
 * makes the random identifiers that new categories start with and registers the record types with
 * Qt.
 */
#include "streaming/api/JsonReaders.h"

#include "streaming/api/CatalogueRecords.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace Streaming {

namespace {

// What is wrong with the answer's shape, or nothing: one pass over the text, outside strings.
const char* shapeFault(const std::string& text, std::size_t& at)
{
    std::size_t depth = 0;
    // Starts at one for the outermost value; each opening bracket and each comma adds one. So
    // [1,2,3] counts 1 + 1 + 2 = 4: the array and its three elements.
    std::size_t values = 1;
    bool inString = false;
    for (at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > MaxAnswerDepth)
                return "answer nested too deeply";
            [[fallthrough]];
        case ',':
            if (++values > MaxAnswerValues)
                return "answer holds too many values";
            break;
        case ']':
        case '}':
            // An unbalanced close is the parser's to report.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

} // namespace

nlohmann::json parseAnswer(const std::string& text, bool allowExceptions)
{
    std::size_t at = 0;
    if (const char* fault = shapeFault(text, at)) {
        if (!allowExceptions)
            return nlohmann::json(nlohmann::json::value_t::discarded);
        // The position is counted from one, as in the library's own parse errors.
        throw nlohmann::json::parse_error::create(101, at + 1, fault, nullptr);
    }
    return nlohmann::json::parse(text, nullptr, allowExceptions);
}

Uuid generateUuid()
{
    // One source for the process; the engine and distribution are not safe to share unlocked.
    static std::mutex mutex;
    // Allocated once and not deleted, so no static destructor ends it at exit.
    static std::random_device* device = new std::random_device("default");
    static std::uniform_int_distribution<std::uint64_t> distribution;
    Uuid uuid;
    {
        std::lock_guard<std::mutex> lock(mutex);
        uuid.first = distribution(*device);
        uuid.second = distribution(*device);
    }
    // Sets the version digit to 4 and the top two bits of the second half to binary 10, the marks
    // of a random UUID; the other 122 bits stay random.
    uuid.first = (uuid.first & ~std::uint64_t(0xF000)) | std::uint64_t(0x4000);
    uuid.second = (uuid.second & ~(std::uint64_t(3) << 62)) | (std::uint64_t(2) << 62);
    return uuid;
}

std::string uuidToString(const Uuid& uuid)
{
    // 32 digits, 4 hyphens and the terminator take 37 of the 40 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", unsigned(uuid.first >> 32),
                  unsigned((uuid.first >> 16) & 0xffff), unsigned(uuid.first & 0xffff),
                  unsigned((uuid.second >> 48) & 0xffff), unsigned((uuid.second >> 32) & 0xffff),
                  unsigned(uuid.second & 0xffffffff));
    return text;
}

Category::Category() : id(uuidToString(generateUuid())) {}
} // namespace Streaming

// The names under which records and pages travel through queued signals.
void registerStreamingMetaTypes()
{
    // Has to run before a queued signal carries one of these types: Qt cannot queue an argument
    // whose type it does not know.
    qRegisterMetaType<Streaming::APIAction>("Streaming::APIAction");
    qRegisterMetaType<Streaming::Track>("Streaming::Track");
    qRegisterMetaType<Streaming::Paging<Streaming::Track>>("Streaming::Paging<Streaming::Track>");
    qRegisterMetaType<Streaming::Paging<Streaming::Album>>("Streaming::Paging<Streaming::Album>");
    qRegisterMetaType<Streaming::Paging<Streaming::Artist>>("Streaming::Paging<Streaming::Artist>");
    qRegisterMetaType<Streaming::Paging<Streaming::Playlist>>("Streaming::Paging<Streaming::Playlist>");
}
