#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

// Tolerant field reading: a field is written only when the answer carries a usable value
// for it; a missing, null or ill-typed member keeps what the record's constructor put there.
namespace Streaming {

namespace detail {

template <typename Integer> bool toInteger(const nlohmann::json& value, Integer& out)
{
    static_assert(std::is_integral<Integer>::value, "integer targets only");
    if (value.is_number_unsigned()) {
        out = static_cast<Integer>(value.get<std::uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        out = static_cast<Integer>(value.get<std::int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        // Truncated toward zero and clamped, never the undefined cast of an out-of-range float.
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return false;
        const double low = double(std::numeric_limits<Integer>::min());
        const double high = double(std::numeric_limits<Integer>::max());
        out = number <= low    ? std::numeric_limits<Integer>::min()
              : number >= high ? std::numeric_limits<Integer>::max()
                               : static_cast<Integer>(number);
        return true;
    }
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    return false;
}

inline bool convert(const nlohmann::json& value, std::int32_t& out)
{
    return toInteger(value, out);
}
inline bool convert(const nlohmann::json& value, std::uint32_t& out)
{
    return toInteger(value, out);
}
inline bool convert(const nlohmann::json& value, float& out)
{
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    if (!value.is_number())
        return false;
    out = static_cast<float>(value.get<double>());
    return true;
}
inline bool convert(const nlohmann::json& value, bool& out)
{
    if (!value.is_boolean())
        return false;
    out = value.get<bool>();
    return true;
}
inline bool convert(const nlohmann::json& value, std::string& out)
{
    if (!value.is_string())
        return false;
    out = value.get_ref<const std::string&>();
    return true;
}
// Records and lists of records go through their from_json readers.
template <typename T> bool convert(const nlohmann::json& value, T& out)
{
    T converted = value.get<T>();
    out = std::move(converted);
    return true;
}

} // namespace detail

template <typename T> void getJsonValue(const nlohmann::json& object, const std::string& key, T& target)
{
    if (!object.is_object())
        return;
    const auto member = object.find(key);
    if (member == object.end() || member->is_null())
        return;
    try {
        T converted = target;
        if (detail::convert(*member, converted))
            target = std::move(converted);
    } catch (const nlohmann::json::exception&) {
    }
}

// A service's answer is built only when its shape is within these bounds: the parser keeps a
// value per level and per element, so depth and count, not size, decide what an answer costs.
// No answer of the services comes near them.
constexpr std::size_t MaxAnswerDepth = 64;
constexpr std::size_t MaxAnswerValues = std::size_t(1) << 18;

// Parses a service's answer as the JSON library does (a parse error when exceptions are allowed,
// a discarded value otherwise), but an answer nested deeper than MaxAnswerDepth or holding more
// than MaxAnswerValues values fails the same way before anything of it is built.
nlohmann::json parseAnswer(const std::string& text, bool allowExceptions = true);

struct Uuid
{
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

Uuid generateUuid();
std::string uuidToString(const Uuid& uuid);

} // namespace Streaming
