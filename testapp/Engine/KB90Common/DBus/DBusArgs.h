#pragma once

// Typed reading and writing of message arguments: libdbus iterators to and
// from the framework's Variant, strings, string lists and dictionaries, and
// one blocking method call built from them.

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/DBus/DBusClient.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Storage/Variant.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace QF {
namespace KB90 {

using PropertyDict = std::unordered_map<std::string, Variant>;
using InterfaceDict = std::unordered_map<std::string, PropertyDict>;
using ObjectDict = std::unordered_map<std::string, InterfaceDict>;

namespace detail {
template <class T> struct DBusCode;
template <> struct DBusCode<bool>
{
    static constexpr int value = DBUS_TYPE_BOOLEAN;
};
template <> struct DBusCode<uint8_t>
{
    static constexpr int value = DBUS_TYPE_BYTE;
};
template <> struct DBusCode<int16_t>
{
    static constexpr int value = DBUS_TYPE_INT16;
};
template <> struct DBusCode<uint16_t>
{
    static constexpr int value = DBUS_TYPE_UINT16;
};
template <> struct DBusCode<int32_t>
{
    static constexpr int value = DBUS_TYPE_INT32;
};
template <> struct DBusCode<uint32_t>
{
    static constexpr int value = DBUS_TYPE_UINT32;
};
template <> struct DBusCode<int64_t>
{
    static constexpr int value = DBUS_TYPE_INT64;
};
template <> struct DBusCode<uint64_t>
{
    static constexpr int value = DBUS_TYPE_UINT64;
};
template <> struct DBusCode<double>
{
    static constexpr int value = DBUS_TYPE_DOUBLE;
};

inline void BadType(const char* where, int code)
{
    std::fprintf(stderr, "DBUS: %s: bad type: %c\n", where, code ? code : '0');
    std::fflush(stderr);
}
} // namespace detail

template <class T> T ConvertArg(DBusMessageIter* iter);

template <class T> T ConvertBasic(DBusMessageIter* iter)
{
    const int code = dbus_message_iter_get_arg_type(iter);
    if (code == detail::DBusCode<T>::value) {
        if constexpr (std::is_same<T, bool>::value) {
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(iter, &value);
            return value != FALSE;
        } else {
            T value{};
            dbus_message_iter_get_basic(iter, &value);
            return value;
        }
    }
    if (code == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        return ConvertBasic<T>(&inner);
    }
    AssertionFailure("Engine/KB90Common/DBus/DBusArgs", 70);
    return T{};
}

#define QM25TA_DBUS_BASIC(T)                                                                                 \
    template <> inline T ConvertArg<T>(DBusMessageIter * iter)                                               \
    {                                                                                                        \
        return ConvertBasic<T>(iter);                                                                        \
    }
QM25TA_DBUS_BASIC(bool)
QM25TA_DBUS_BASIC(uint8_t)
QM25TA_DBUS_BASIC(int16_t)
QM25TA_DBUS_BASIC(uint16_t)
QM25TA_DBUS_BASIC(int32_t)
QM25TA_DBUS_BASIC(uint32_t)
QM25TA_DBUS_BASIC(int64_t)
QM25TA_DBUS_BASIC(uint64_t)
QM25TA_DBUS_BASIC(double)
#undef QM25TA_DBUS_BASIC

template <> inline std::string ConvertArg<std::string>(DBusMessageIter* iter)
{
    const int code = dbus_message_iter_get_arg_type(iter);
    if (code == DBUS_TYPE_STRING || code == DBUS_TYPE_OBJECT_PATH || code == DBUS_TYPE_SIGNATURE) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(iter, &text);
        return text ? text : "";
    }
    if (code == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        return ConvertArg<std::string>(&inner);
    }
    return std::string();
}

template <> inline std::vector<std::string> ConvertArg<std::vector<std::string>>(DBusMessageIter* iter)
{
    std::vector<std::string> list;
    const int code = dbus_message_iter_get_arg_type(iter);
    DBusMessageIter inner;
    if (code == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(iter, &inner);
        return ConvertArg<std::vector<std::string>>(&inner);
    }
    if (code != DBUS_TYPE_ARRAY)
        return list;
    dbus_message_iter_recurse(iter, &inner);
    while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
        list.push_back(ConvertArg<std::string>(&inner));
        if (!dbus_message_iter_next(&inner))
            break;
    }
    return list;
}

template <> inline Variant ConvertArg<Variant>(DBusMessageIter* iter)
{
    Variant value;
    const int outer = dbus_message_iter_get_arg_type(iter);
    if (outer != DBUS_TYPE_VARIANT) {
        detail::BadType("ConvertArg<QF::Variant>", outer);
        AssertionFailure("Engine/KB90Common/DBus/DBusArgs", 140);
        return value;
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(iter, &inner);
    const int code = dbus_message_iter_get_arg_type(&inner);
    switch (code) {
    case DBUS_TYPE_BOOLEAN:
        value.SetBool(ConvertBasic<bool>(&inner));
        break;
    case DBUS_TYPE_BYTE:
        value.SetUInt8(ConvertBasic<uint8_t>(&inner));
        break;
    case DBUS_TYPE_INT16:
        value.SetInt16(ConvertBasic<int16_t>(&inner));
        break;
    case DBUS_TYPE_UINT16:
        value.SetUInt16(ConvertBasic<uint16_t>(&inner));
        break;
    case DBUS_TYPE_INT32:
        value.SetInt32(ConvertBasic<int32_t>(&inner));
        break;
    case DBUS_TYPE_UINT32:
        value.SetUInt32(ConvertBasic<uint32_t>(&inner));
        break;
    case DBUS_TYPE_INT64:
        value.SetInt64(ConvertBasic<int64_t>(&inner));
        break;
    case DBUS_TYPE_UINT64:
        value.SetUInt64(ConvertBasic<uint64_t>(&inner));
        break;
    case DBUS_TYPE_DOUBLE:
        value.SetDouble(ConvertBasic<double>(&inner));
        break;
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE:
        value.SetString(ConvertArg<std::string>(&inner).c_str());
        break;
    case DBUS_TYPE_ARRAY: {
        const std::vector<std::string> texts = ConvertArg<std::vector<std::string>>(&inner);
        std::vector<Variant> elements(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            elements[i].SetString(texts[i].c_str());
        value.SetList(elements.data(), static_cast<uint32_t>(elements.size()));
        break;
    }
    default:
        detail::BadType("ConvertArg<QF::Variant>", code);
        AssertionFailure("Engine/KB90Common/DBus/DBusArgs", 185);
        break;
    }
    return value;
}

template <class V> std::unordered_map<std::string, V> ConvertDict(DBusMessageIter* iter);

namespace detail {
template <class V> V ConvertValue(DBusMessageIter* iter)
{
    if constexpr (std::is_same<V, Variant>::value)
        return ConvertArg<Variant>(iter);
    else
        return ConvertDict<typename V::mapped_type>(iter);
}
} // namespace detail

// The first entry of a key wins; elements that are not entries, and entries
// without a value, are skipped.
template <class V> std::unordered_map<std::string, V> ConvertDict(DBusMessageIter* iter)
{
    std::unordered_map<std::string, V> dict;
    const int code = dbus_message_iter_get_arg_type(iter);
    DBusMessageIter inner;
    if (code == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(iter, &inner);
        return ConvertDict<V>(&inner);
    }
    if (code != DBUS_TYPE_ARRAY) {
        detail::BadType("ConvertDict", code);
        AssertionFailure("Engine/KB90Common/DBus/DBusArgs", 215);
        return dict;
    }
    dbus_message_iter_recurse(iter, &inner);
    while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&inner, &entry);
            std::string key = ConvertArg<std::string>(&entry);
            if (dbus_message_iter_next(&entry) && dict.find(key) == dict.end())
                dict.emplace(std::move(key), detail::ConvertValue<V>(&entry));
        }
        if (!dbus_message_iter_next(&inner))
            break;
    }
    return dict;
}

inline bool ConvertArg(DBusMessageIter* iter, std::string& out)
{
    if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_INVALID)
        return false;
    out = ConvertArg<std::string>(iter);
    return true;
}

inline bool ConvertArg(DBusMessageIter* iter, std::vector<std::string>& out)
{
    out = ConvertArg<std::vector<std::string>>(iter);
    return true;
}

inline bool AppendArgs(DBusMessageIter* iter, const char* text)
{
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
}

inline bool AppendArgs(DBusMessageIter* iter, bool value)
{
    const dbus_bool_t b = value ? TRUE : FALSE;
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &b);
}

inline bool AppendArgs(DBusMessageIter* iter, const std::vector<std::string>& list)
{
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "s", &array))
        return false;
    for (const std::string& text : list) {
        const char* c = text.c_str();
        if (!dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &c))
            return false;
    }
    return dbus_message_iter_close_container(iter, &array);
}

bool AppendArgs(DBusMessageIter* iter, const Variant& value);

namespace detail {
inline bool AppendAll(DBusMessageIter*)
{
    return true;
}
template <class First, class... Rest>
bool AppendAll(DBusMessageIter* iter, const First& first, const Rest&... rest)
{
    return AppendArgs(iter, first) && AppendAll(iter, rest...);
}
} // namespace detail

// Writes the arguments, waits for the reply (60 s) and converts its first
// argument; an empty R when the call failed.
template <class R, class... Args>
R CallMethod(DBusMessagePtr& message, LDBusClient& client, const Args&... args)
{
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.Get(), &iter);
    if (!detail::AppendAll(&iter, args...)) {
        std::fprintf(stderr, "DBUS: failed to append args to message\n");
        std::fflush(stderr);
        return R();
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessagePtr reply = client.SendWithReplyAndBlock(message, &error, 60000);
    if (dbus_error_is_set(&error)) {
        std::fprintf(stderr, "DBUS: method call failed: %s\n", error.message ? error.message : "");
        std::fflush(stderr);
        dbus_error_free(&error);
        return R();
    }
    dbus_error_free(&error);
    if constexpr (std::is_void<R>::value) {
        return;
    } else {
        R result{};
        DBusMessageIter args_;
        if (reply && dbus_message_iter_init(reply.Get(), &args_)) {
            if constexpr (std::is_same<R, PropertyDict>::value || std::is_same<R, InterfaceDict>::value ||
                          std::is_same<R, ObjectDict>::value)
                result = ConvertDict<typename R::mapped_type>(&args_);
            else
                result = ConvertArg<R>(&args_);
        }
        return result;
    }
}

} // namespace KB90
} // namespace QF
