#pragma once

#include <string>
#include <variant>
#include <vector>

namespace librarian {

using NullValue = std::monostate;
using Blob = std::vector<unsigned char>;

// The value of one parameter or column. The alternative order is shared by the whole
// library: the column kinds and the typed readers rely on the index numbers.
using ValueVariant = std::variant<int, long long, std::string, double, float, bool, Blob, NullValue>;

// Index of each alternative.
namespace variant_index {
enum : std::size_t
{
    Int = 0,
    LongLong = 1,
    String = 2,
    Double = 3,
    Float = 4,
    Bool = 5,
    Blob = 6,
    Null = 7,
};
} // namespace variant_index

// The kind of a column as a column value declares it. Kinds 9 and 10 are dates and
// times read as text. Never mixed with the variant index above.
struct ValueKind
{
    enum : int
    {
        Int = 1,
        LongLong = 2,
        String = 3,
        Double = 4,
        Float = 5,
        Bool = 6,
        Blob = 7,
        Null = 8,
        Date = 9,
        Time = 10,
    };
};

} // namespace librarian
