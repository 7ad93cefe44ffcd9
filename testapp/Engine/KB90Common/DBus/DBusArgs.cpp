#include "Engine/KB90Common/DBus/DBusArgs.h"

namespace QF {
namespace KB90 {

namespace {

template <class T> bool AppendIn(DBusMessageIter* container, int code, T value)
{
    return dbus_message_iter_append_basic(container, code, &value);
}

} // namespace

bool AppendArgs(DBusMessageIter* iter, const Variant& value)
{
    const int32_t type = value.GetType();
    gDebugTracer.TraceLine(-1, "%s:%d variantType=%d", "AppendArgs", __LINE__, type);
    const char* signature = nullptr;
    const char* opened = nullptr;
    switch (type) {
    case Variant::kBool:
        signature = "b", opened = "DBUS_TYPE_BOOLEAN_AS_STRING";
        break;
    case Variant::kInt16:
        signature = "n", opened = "DBUS_TYPE_INT16_AS_STRING";
        break;
    case Variant::kUInt16:
        signature = "q", opened = "DBUS_TYPE_UINT16_AS_STRING";
        break;
    case Variant::kInt32:
        signature = "i", opened = "DBUS_TYPE_INT32_AS_STRING";
        break;
    case Variant::kUInt32:
        signature = "u", opened = "DBUS_TYPE_UINT32_AS_STRING";
        break;
    case Variant::kDouble:
        signature = "d", opened = "DBUS_TYPE_DOUBLE_AS_STRING";
        break;
    case Variant::kInt64:
        signature = "x", opened = "DBUS_TYPE_INT64_AS_STRING";
        break;
    case Variant::kUInt64:
        signature = "t", opened = "DBUS_TYPE_UINT64_AS_STRING";
        break;
    case Variant::kString:
        signature = "s", opened = "DBUS_TYPE_STRING_AS_STRING";
        break;
    case Variant::kList:
        signature = "as", opened = "DBUS_TYPE_ARRAY_AS_STRING DBUS_TYPE_STRING_AS_STRING";
        break;
    default:
        gDebugTracer.TraceLine(-1, "%s:%d Unexpected variant type: %d", "AppendArgs", __LINE__, type);
        gDebugTracer.TraceLine(-1, "%s:%d Failed to write value to variant container", "AppendArgs",
                               __LINE__);
        return false;
    }
    DBusMessageIter container;
    bool ok = dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &container);
    if (ok) {
        gDebugTracer.TraceLine(-1, "%s:%d Opened variant container %s", "AppendArgs", __LINE__, opened);
        switch (type) {
        case Variant::kBool:
            ok = AppendIn<dbus_bool_t>(&container, DBUS_TYPE_BOOLEAN, value.ToBool() ? TRUE : FALSE);
            break;
        case Variant::kInt16:
            ok = AppendIn<dbus_int16_t>(&container, DBUS_TYPE_INT16, value.ToInt16());
            break;
        case Variant::kUInt16:
            ok = AppendIn<dbus_uint16_t>(&container, DBUS_TYPE_UINT16, value.ToUInt16());
            break;
        case Variant::kInt32:
            ok = AppendIn<dbus_int32_t>(&container, DBUS_TYPE_INT32, value.ToInt32());
            break;
        case Variant::kUInt32:
            ok = AppendIn<dbus_uint32_t>(&container, DBUS_TYPE_UINT32, value.ToUInt32());
            break;
        case Variant::kDouble:
            ok = AppendIn<double>(&container, DBUS_TYPE_DOUBLE, value.ToDouble());
            break;
        case Variant::kInt64:
            ok = AppendIn<dbus_int64_t>(&container, DBUS_TYPE_INT64, value.ToInt64());
            break;
        case Variant::kUInt64:
            ok = AppendIn<dbus_uint64_t>(&container, DBUS_TYPE_UINT64, value.ToUInt64());
            break;
        case Variant::kString:
            ok = AppendIn<const char*>(&container, DBUS_TYPE_STRING,
                                       value.GetString() ? value.GetString() : "");
            break;
        case Variant::kList: {
            std::vector<std::string> texts;
            for (uint32_t i = 0; i < value.GetElementCount(); ++i) {
                Variant element;
                value.GetElement(i, element);
                texts.push_back(element.GetString() ? element.GetString() : "");
            }
            ok = AppendArgs(&container, texts);
            break;
        }
        }
    }
    if (!ok) {
        gDebugTracer.TraceLine(-1, "%s:%d Failed to write value to variant container", "AppendArgs",
                               __LINE__);
        return false;
    }
    const bool closed = dbus_message_iter_close_container(iter, &container);
    gDebugTracer.TraceLine(-1, "%s:%d Closed variant container: %d", "AppendArgs", __LINE__, closed ? 1 : 0);
    return closed;
}

} // namespace KB90
} // namespace QF
