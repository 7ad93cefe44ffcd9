// Text and values that reach the parameter types from outside: what a DJ types on the screen's
// keyboard, what a controller script or a patch file sets. Every row type of every unit table
// reads and writes them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Input: table (1 byte), row (2 bytes), the current value (4 bytes, any float), then the text.
constexpr std::size_t HeaderSize = 7;

QByteArray input(int table, int row, float current, const char* text)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(table));
    bytes.append(static_cast<char>(row & 0xff));
    bytes.append(static_cast<char>(row >> 8));
    bytes.append(reinterpret_cast<const char*>(&current), sizeof current);
    bytes.append(text);
    return bytes;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // The texts the types themselves write, typed back.
    for (int t = 0; t < UnitTables::count(); ++t) {
        const wzUnitTable* table = UnitTables::at(t);
        for (int r = 0; r < table->rowCount; r += 7) {
            const wzParameterType* type = table->rows[r].type;
            if (!type)
                continue;
            char text[wzParameterType::TextSize];
            type->toTextWithUnit(text, table->rows[r].defaultValue);
            seeds.add(input(t, r, table->rows[r].defaultValue, text));
        }
    }
    seeds.add(input(0, 3, 0.5f, "4k7"));
    seeds.add(input(0, 0, 0.5f, "  rms"));
    seeds.add(input(1, 0, 2.0f, "-1e39"));
}

bool terminatedWithin(const char* text)
{
    return std::memchr(text, '\0', wzParameterType::TextSize) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HeaderSize)
        return 0;
    const wzUnitTable* table = UnitTables::at(data[0] % UnitTables::count());
    if (!table || table->rowCount == 0)
        return 0;
    const wzParameterDescription& row = table->rows[(data[1] | data[2] << 8) % table->rowCount];
    if (!row.type)
        return 0;
    const wzParameterType& type = *row.type;
    float current;
    std::memcpy(&current, data + 3, sizeof current);
    const std::string text(reinterpret_cast<const char*>(data + HeaderSize), size - HeaderSize);

    // Typed text gives a normalised value, or leaves the current one as it is.
    const float typed = type.fromText(text.c_str(), current);
    qm25fuzz::check(std::memcmp(&typed, &current, sizeof typed) == 0 || (typed >= 0.0f && typed <= 1.0f),
                    "text entry gives a value outside 0..1");

    // Any value a script sets, in range or not, shows as a bounded text.
    char buffer[wzParameterType::TextSize];
    for (float x : {current, typed}) {
        std::memset(buffer, 'x', sizeof buffer);
        type.toTextWithUnit(buffer, x);
        qm25fuzz::check(terminatedWithin(buffer), "text longer than the buffer");
        std::memset(buffer, 'x', sizeof buffer);
        type.unitText(buffer, x);
        qm25fuzz::check(terminatedWithin(buffer), "unit longer than the buffer");
        type.fromNormalized(x);
        type.toIndex(x);
        const float stepped = type.increment(static_cast<int>(data[1]) - 128, data[2] & 2, x);
        qm25fuzz::check(std::isnan(x) || (stepped >= 0.0f && stepped <= 1.0f), "a step leaves 0..1");
    }
    return 0;
}
