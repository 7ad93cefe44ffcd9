// Message arguments to and from framework values, on messages built here;
// the blocking call goes to the test's own peer on the private bus.

#include "Engine/KB90Common/DBus/DBusArgs.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/PrivateBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;

// The message is only a container for arguments and is not sent; a signal needs no destination.
// Adopt takes over the reference that libdbus returns with a new message.
DBusMessagePtr NewMessage()
{
    return DBusMessagePtr::Adopt(dbus_message_new_signal("/t", "org.qm25.Args", "Values"));
}

// libdbus reads the value through its address, with the size that the type code implies. T must
// therefore match the code: dbus_bool_t and not bool for a boolean, and for a string the address
// of the char pointer.
template <class T> void AppendBasic(DBusMessageIter* iter, int code, T value)
{
    dbus_message_iter_append_basic(iter, code, &value);
}

// A variant holding one basic value.
template <class T> void AppendVariant(DBusMessageIter* iter, const char* signature, int code, T value)
{
    // The inner iterator writes the content, and the outer one must not be used until the
    // container is closed. The signature has to describe exactly the one value appended.
    DBusMessageIter inner;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &inner);
    AppendBasic(&inner, code, value);
    dbus_message_iter_close_container(iter, &inner);
}

// Writes the key and leaves the value to fill, which must append exactly one value of the type the
// dictionary was opened with, here a variant.
template <class Fill> void AppendEntry(DBusMessageIter* dict, const char* key, Fill fill)
{
    DBusMessageIter entry;
    // A dictionary entry takes no signature of its own; libdbus has it from the enclosing array.
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    AppendBasic(&entry, DBUS_TYPE_STRING, key);
    fill(&entry);
    dbus_message_iter_close_container(dict, &entry);
}

// The variant is told the whole type, "as", and the array only its element type, "s". With no
// texts the result is still a typed, empty array.
void AppendStringArrayVariant(DBusMessageIter* iter, const std::vector<const char*>& texts)
{
    DBusMessageIter variant, array;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
    for (const char* text : texts)
        AppendBasic(&array, DBUS_TYPE_STRING, text);
    dbus_message_iter_close_container(&variant, &array);
    dbus_message_iter_close_container(iter, &variant);
}

TEST(DBusArgs, PropertyDictionaryToVariants)
{
    DBusMessagePtr message = NewMessage();
    DBusMessageIter iter, dict;
    dbus_message_iter_init_append(message.Get(), &iter);
    // Only the element type is passed, so the argument as a whole has the signature a{sv}.
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The template argument is spelled out because a plain -60 would be deduced as an int, while
    // libdbus expects 16 bits here.
    AppendEntry(&dict, "RSSI",
                [](DBusMessageIter* e) { AppendVariant<dbus_int16_t>(e, "n", DBUS_TYPE_INT16, -60); });
    AppendEntry(&dict, "Class",
                [](DBusMessageIter* e) { AppendVariant<dbus_uint32_t>(e, "u", DBUS_TYPE_UINT32, 0x240404); });
    AppendEntry(&dict, "Paired",
                [](DBusMessageIter* e) { AppendVariant<dbus_bool_t>(e, "b", DBUS_TYPE_BOOLEAN, TRUE); });
    AppendEntry(&dict, "Name",
                [](DBusMessageIter* e) { AppendVariant<const char*>(e, "s", DBUS_TYPE_STRING, "Speaker"); });
    AppendEntry(&dict, "Adapter", [](DBusMessageIter* e) {
        AppendVariant<const char*>(e, "o", DBUS_TYPE_OBJECT_PATH, "/org/bluez/hci0");
    });
    AppendEntry(&dict, "UUIDs", [](DBusMessageIter* e) { AppendStringArrayVariant(e, {"a", "b"}); });
    // Tells an empty list from an empty variant: the type must still be a list, with no elements.
    AppendEntry(&dict, "Empty", [](DBusMessageIter* e) { AppendStringArrayVariant(e, {}); });
    AppendEntry(&dict, "Bytes", [](DBusMessageIter* e) {
        DBusMessageIter variant, array;
        dbus_message_iter_open_container(e, DBUS_TYPE_VARIANT, "ay", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array);
        // The loop variable is an unsigned char, so each value is passed to libdbus as the single
        // byte that the type code calls for.
        for (unsigned char b : {1, 2, 3})
            AppendBasic(&array, DBUS_TYPE_BYTE, b);
        dbus_message_iter_close_container(&variant, &array);
        dbus_message_iter_close_container(e, &variant);
    });
    // Repeats the first key with another value, 5, to show which of the two survives.
    AppendEntry(&dict, "RSSI",
                [](DBusMessageIter* e) { AppendVariant<dbus_int16_t>(e, "n", DBUS_TYPE_INT16, 5); });
    dbus_message_iter_close_container(&iter, &dict);

    DBusMessageIter read;
    // Returns false for a message without arguments, in which case there is nothing to read.
    ASSERT_TRUE(dbus_message_iter_init(message.Get(), &read));
    const PropertyDict properties = ConvertDict<Variant>(&read);
    // Nine entries were written and the two for RSSI share a key, which leaves eight.
    ASSERT_EQ(properties.size(), 8u);
    EXPECT_EQ(properties.at("RSSI").GetType(), Variant::kInt16);
    EXPECT_EQ(properties.at("RSSI").ToInt16(), -60) << "the first entry of a key wins";
    EXPECT_EQ(properties.at("Class").GetType(), Variant::kUInt32);
    EXPECT_EQ(properties.at("Paired").GetType(), Variant::kBool);
    EXPECT_STREQ(properties.at("Name").GetString(), "Speaker");
    // An object path has a type of its own on the bus but is read as an ordinary string.
    EXPECT_STREQ(properties.at("Adapter").GetString(), "/org/bluez/hci0");
    const Variant& uuids = properties.at("UUIDs");
    ASSERT_EQ(uuids.GetType(), Variant::kList);
    ASSERT_EQ(uuids.GetElementCount(), 2u);
    Variant element;
    // Elements count from 0, so index 1 is the second text, "b".
    uuids.GetElement(1, element);
    EXPECT_STREQ(element.GetString(), "b");
    EXPECT_EQ(properties.at("Empty").GetType(), Variant::kList);
    EXPECT_EQ(properties.at("Empty").GetElementCount(), 0u);
    // The element count survives although bytes have no conversion here: each of the three becomes
    // an empty string.
    ASSERT_EQ(properties.at("Bytes").GetElementCount(), 3u) << "three empty strings";
    properties.at("Bytes").GetElement(0, element);
    EXPECT_STREQ(element.GetString(), "");
}

TEST(DBusArgs, MismatchesGiveEmptyValuesAndSayWhy)
{
    // Four arguments are written: a variant in a variant holding 7, a variant holding 42, the
    // string "text" and an array with the string "plain". The iterator is then moved by hand, and
    // each argument is read in one or more ways.
    DBusMessagePtr message = NewMessage();
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.Get(), &iter);
    {
        // v(v(i))
        DBusMessageIter outer;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "v", &outer);
        AppendVariant<dbus_int32_t>(&outer, "i", DBUS_TYPE_INT32, 7);
        dbus_message_iter_close_container(&iter, &outer);
    }
    AppendVariant<dbus_int32_t>(&iter, "i", DBUS_TYPE_INT32, 42);
    AppendBasic(&iter, DBUS_TYPE_STRING, "text");
    {
        DBusMessageIter array;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
        AppendBasic(&array, DBUS_TYPE_STRING, "plain");
        dbus_message_iter_close_container(&iter, &array);
    }

    qm25ta::AssertionRecorder assertions;
    // A conversion leaves the iterator where it is. That allows the first argument to be read as a
    // Variant and then as a number, and makes dbus_message_iter_next the only step forward.
    DBusMessageIter read;
    ASSERT_TRUE(dbus_message_iter_init(message.Get(), &read));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertArg<Variant>(&read).GetType(), Variant::kEmpty) << "a nested variant";
    EXPECT_EQ(ConvertArg<int32_t>(&read), 7) << "other readers unwrap nested variants";
    dbus_message_iter_next(&read);
    EXPECT_EQ(ConvertArg<int32_t>(&read), 42);
    dbus_message_iter_next(&read);
    // A string asked for as a number gives 0, and the next line still finds the string in its
    // place.
    EXPECT_EQ(ConvertArg<int32_t>(&read), 0);
    EXPECT_EQ(ConvertArg<std::string>(&read), "text");
    // Not an array at all, which ends as an empty dictionary and the "bad type: s" line checked
    // below.
    EXPECT_EQ(ConvertDict<Variant>(&read).size(), 0u);
    dbus_message_iter_next(&read);
    EXPECT_EQ(ConvertDict<Variant>(&read).size(), 0u) << "strings are no dictionary entries";
    EXPECT_EQ(ConvertArg<std::vector<std::string>>(&read), std::vector<std::string>{"plain"});
    // Steps beyond the fourth and last argument.
    dbus_message_iter_next(&read);
    std::string end = "kept";
    // This form writes into a variable and returns whether a value was there, which tells a
    // missing argument from an empty one.
    EXPECT_FALSE(ConvertArg(&read, end)) << "no more arguments";
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DBUS: ConvertArg<QF::Variant>: bad type: v\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DBUS: ConvertDict: bad type: s\n"), std::string::npos) << printed;
    EXPECT_EQ(assertions.Count(), 3u);
}

TEST(DBusArgs, VariantsWrittenByType)
{
    DBusMessagePtr message = NewMessage();
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.Get(), &iter);
    // Four of these are of types that can be written; single holds a float, the type that is
    // refused further down.
    Variant flag, number, text, list, single;
    flag.SetBool(true);
    number.SetInt32(300);
    text.SetString("hci0");
    Variant items[2];
    items[0].SetString("x");
    items[1].SetString("y");
    list.SetList(items, 2);
    single.SetFloat(1.5f);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(AppendArgs(&iter, flag));
    EXPECT_TRUE(AppendArgs(&iter, number));
    EXPECT_TRUE(AppendArgs(&iter, text));
    EXPECT_TRUE(AppendArgs(&iter, list));
    const std::string traced = testing::internal::GetCapturedStderr();
    // The trace carries the name of the libdbus constant as text, not its value "b".
    EXPECT_NE(traced.find("Opened variant container DBUS_TYPE_BOOLEAN_AS_STRING"), std::string::npos)
        << traced;

    // The float goes to a message of its own, so that the refused append cannot disturb the one
    // whose signature is checked below.
    DBusMessagePtr other = NewMessage();
    DBusMessageIter otherIter;
    dbus_message_iter_init_append(other.Get(), &otherIter);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppendArgs(&otherIter, single));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unexpected variant type: 8"), std::string::npos);

    // One v for each of the four accepted variants. The types inside do not show in the signature,
    // so they are checked by reading the values back.
    EXPECT_STREQ(dbus_message_get_signature(message.Get()), "vvvv");
    DBusMessageIter read;
    ASSERT_TRUE(dbus_message_iter_init(message.Get(), &read));
    EXPECT_EQ(ConvertArg<Variant>(&read).ToBool(), true);
    dbus_message_iter_next(&read);
    const Variant back = ConvertArg<Variant>(&read);
    // The number must come back with the type it was set with, not only with an equal value.
    EXPECT_EQ(back.GetType(), Variant::kInt32);
    EXPECT_EQ(back.ToInt32(), 300);
    dbus_message_iter_next(&read);
    EXPECT_STREQ(ConvertArg<Variant>(&read).GetString(), "hci0");
    dbus_message_iter_next(&read);
    EXPECT_EQ(ConvertArg<Variant>(&read).GetElementCount(), 2u);
}

TEST(DBusArgs, BlockingCallsReportFailures)
{
    qm25ta::BusPeer peer;
    ASSERT_TRUE(peer.IsConnected());
    RCPtr<LDBusClient> client = LDBusClient::GetInstance();
    DBusMessagePtr call;
    // The peer answers this method with an error whose text is "it failed".
    ASSERT_TRUE(call.NewMethodCall(qm25ta::BusPeer::kName, qm25ta::BusPeer::kPath,
                                   qm25ta::BusPeer::kInterface, "Fail"));
    testing::internal::CaptureStderr();
    // The error reply reaches the caller as an empty dictionary, and its text only goes to stderr.
    EXPECT_TRUE((CallMethod<PropertyDict>(call, *client, "org.bluez.Adapter1")).empty());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DBUS: method call failed: it failed\n"), std::string::npos) << printed;

    Variant single;
    single.SetFloat(1.0f);
    // The variable is used again with a new message. The peer counts the Silent calls it receives,
    // which allows the check below that nothing arrived.
    call.NewMethodCall(qm25ta::BusPeer::kName, qm25ta::BusPeer::kPath, qm25ta::BusPeer::kInterface, "Silent");
    testing::internal::CaptureStderr();
    // The two strings can be appended but the float cannot, and one refused argument is enough to
    // give up the whole call.
    CallMethod<void>(call, *client, "org.bluez.Adapter1", "Powered", single);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DBUS: failed to append args to message\n"), std::string::npos) << printed;
    EXPECT_EQ(peer.GetSilentCalls(), 0) << "nothing sent";
    // The reference goes before the shared instance is released, so that the client ends here,
    // while the peer still exists.
    client = RCPtr<LDBusClient>();
    LDBusClient::ReleaseInstance();
}

} // namespace
