/*
 * Pins down the range arithmetic of the sparse bit array and the exact bytes of the NFS messages.
 * The array tests run tables of start ranges and operations and compare the ranges that result.
 * The message tests compare encoded bytes with literal hex, send five messages through encode and
 * decodePacket in one packet, and then give decodePacket hand-built packets that it must drop or
 * read with defaults. Bytes built without encode matter here, because a mistake made alike in
 * encode and decodePacket would pass a round trip.
 */
#include "network/nfs/veyNfsMessages.h"
#include "network/nfs/veySparseBitArray.h"

#include <QDataStream>

#include <gtest/gtest.h>

using veyNfsMessages::Message;
using Ranges = veySparseBitArray::Ranges;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A hand-made packet: the header, then big-endian fields.
template <class... T> QByteArray packet(quint32 id, qint32 type, const T&... fields)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version fixes how Qt types are laid out, so the packets don't follow the default
    // of the Qt in use.
    out.setVersion(16);
    out << veyNfsMessages::Magic << id << type;
    ((out << fields), ...); // a comma fold: no bare "out" statement for a packet without fields
    return bytes;
}

} // namespace

TEST(SparseBitArray, SetAndClearKeepOrderedDisjointRanges)
{
    // Both ends of a range belong to it: clearing {3,3} from {0,9} leaves {0,2} and {4,9}. Setting
    // 5 and 7 gives two ranges, and 6 then joins them into {5,7}.
    struct Case
    {
        const char* what;
        Ranges start;
        std::vector<quint32> sets;
        std::vector<std::pair<quint64, quint64>> clears;
        Ranges expected;
    } cases[] = {
        {"5, 7, then 6 join", {}, {5, 7, 6}, {}, {{5, 7}}},
        {"0 before {1,4}", {{1, 4}}, {0}, {}, {{0, 4}}},
        {"3 inside", {{0, 4}}, {3}, {}, {{0, 4}}},
        {"10 after", {{0, 4}}, {10}, {}, {{0, 4}, {10, 10}}},
        {"2 before {5,9}", {{5, 9}}, {2}, {}, {{2, 2}, {5, 9}}},
        {"4 joins the neighbours from below", {{0, 3}, {5, 9}}, {4}, {}, {{0, 9}}},
        {"4 joins the last range from below", {{0, 2}, {5, 9}}, {4}, {}, {{0, 2}, {4, 9}}},
        {"middle of three",
         {{0, 1}, {10, 11}, {20, 21}},
         {12, 15},
         {},
         {{0, 1}, {10, 12}, {15, 15}, {20, 21}}},
        {"clear splits", {{0, 9}}, {}, {{3, 3}}, {{0, 2}, {4, 9}}},
        {"clear all", {{0, 9}, {20, 30}}, {}, {{0, 100}}, {}},
        {"clear trims both", {{0, 9}, {20, 30}}, {}, {{5, 25}}, {{0, 4}, {26, 30}}},
        {"clear outside", {{0, 4}}, {}, {{7, 8}}, {{0, 4}}},
        {"clear leaves neighbours apart", {{0, 9}}, {}, {{5, 5}, {4, 4}}, {{0, 3}, {6, 9}}},
    };
    for (const Case& c : cases) {
        veySparseBitArray set;
        set.assignRanges(c.start);
        // The sets run before the clears; each row fills just one of the two lists.
        for (quint32 i : c.sets)
            set.set(i);
        for (const auto& r : c.clears)
            set.clear(r.first, r.second);
        EXPECT_EQ(set.ranges(), c.expected) << c.what;
        EXPECT_EQ(set.rangeCount(), c.expected.size()) << c.what;
    }

    // {0,4} holds five indexes and {10,10} one, which makes six. Setting 5 in the copy extends its
    // first range to {0,5}, which makes seven there.
    veySparseBitArray counted{{0, 4}, {10, 10}};
    EXPECT_EQ(counted.indexCount(), 6u);
    EXPECT_EQ(veySparseBitArray().indexCount(), 0u);
    EXPECT_TRUE(counted.contains(10));
    EXPECT_FALSE(counted.contains(5));
    veySparseBitArray copy = counted;
    copy.set(5);
    EXPECT_EQ(counted.indexCount(), 6u) << "a copy changes on its own";
    EXPECT_EQ(copy.indexCount(), 7u);
}

// A peer may name a range of billions of pages (a truncation to the largest size, a request
// past the end): it costs what the ranges it meets cost, not one step per page.
TEST(SparseBitArray, SetRangeJoinsWhatItTouchesWhateverItsLength)
{
    struct Case
    {
        const char* what;
        Ranges start;
        // The bounds are 64 bits wide, and a last below first, as in 5 to 4, is an empty range
        // that changes nothing.
        quint64 first, last;
        Ranges expected;
    } cases[] = {
        {"into nothing", {}, 3, 5, {{3, 5}}},
        {"before, apart", {{10, 12}}, 3, 5, {{3, 5}, {10, 12}}},
        {"after, apart", {{0, 1}}, 3, 5, {{0, 1}, {3, 5}}},
        {"touching both neighbours", {{0, 2}, {6, 9}}, 3, 5, {{0, 9}}},
        {"over several", {{0, 1}, {4, 5}, {8, 9}, {20, 21}}, 1, 9, {{0, 9}, {20, 21}}},
        {"inside one", {{0, 9}}, 3, 5, {{0, 9}}},
        {"the largest file", {{7, 7}}, 0, 0xFFFFFFFFull, {{0, 0xFFFFFFFFull}}},
        {"empty range", {{1, 2}}, 5, 4, {{1, 2}}},
    };
    for (const Case& c : cases) {
        veySparseBitArray set;
        set.assignRanges(c.start);
        // Ranges that merely touch are joined too: 3 to 5 shares no index with {0,2} or {6,9}, but
        // 2 + 1 = 3 and 5 + 1 = 6, so one range {0,9} remains.
        set.setRange(c.first, c.last);
        EXPECT_EQ(set.ranges(), c.expected) << c.what;
    }
}

TEST(NfsMessages, ByteLayouts)
{
    Message release = Message::make(veyNfsMessages::eDirectoryRelease, 5);
    // The header is three big-endian fields of four bytes: the magic, the id 5 and the type 2003,
    // which is 0x7D3. A release has no body.
    EXPECT_EQ(veyNfsMessages::encode(release), hex("666C747800000005000007D3"));

    Message device = Message::make(veyNfsMessages::eDeviceInfo, 0);
    // QDataStream writes an empty string as length 0 and a null one as FFFFFFFF, so the two stay
    // distinct on the wire.
    device.deviceName = QLatin1String("");
    EXPECT_EQ(veyNfsMessages::encode(device), hex("666C74780000000000000008"
                                                  "00000000"));
    device.deviceName = QString();
    EXPECT_EQ(veyNfsMessages::encode(device), hex("666C74780000000000000008"
                                                  "FFFFFFFF"));

    Message request = Message::make(veyNfsMessages::eFileDataRequest, 1);
    request.requestedPages.assignRanges({{0, 3}, {7, 7}});
    // mid(12) cuts off the header. The body is a range count of eight bytes, then first and last
    // of each range in eight bytes each: 2, 0, 3, 7, 7.
    EXPECT_EQ(veyNfsMessages::encode(request).mid(12), hex("0000000000000002"
                                                           "0000000000000000"
                                                           "0000000000000003"
                                                           "0000000000000007"
                                                           "0000000000000007"));

    Message lock = Message::make(veyNfsMessages::eFileLockResponse, 3);
    lock.lockResult = 0;
    lock.lockLevel = 1;
    // The result takes one byte and the level four.
    EXPECT_EQ(veyNfsMessages::encode(lock).mid(12), hex("00"
                                                        "00000001"));
}

TEST(NfsMessages, EveryTypeRoundTrips)
{
    Message info = Message::make(veyNfsMessages::eInfo, 7);
    info.exists = true;
    info.isDir = true;
    info.flags = 1048575;
    info.mtime = QDateTime(QDate(2026, 12, 18), QTime(3, 4, 5), Qt::UTC);
    info.size = -1;
    Message contents = Message::make(veyNfsMessages::eDirectoryContents, 8);
    contents.entries = QStringList{"a b", "Music"};
    contents.isFirst = true;
    contents.containsDirectories = true;
    Message data = Message::make(veyNfsMessages::eFileData, 9);
    data.offset = 4096;
    data.data = QByteArray(904, 'x');
    Message invalid = Message::make(veyNfsMessages::eFileDataInvalid, 9);
    invalid.invalidPages.assignRanges({{0, 1}});
    invalid.currentSize = 4106;
    Message directory = Message::make(veyNfsMessages::eDirectoryInfo, 2);
    directory.directoryExists = true;
    directory.flags = 0x7777;
    directory.fileSizeLimit = std::numeric_limits<qint64>::max();

    // The messages stand back to back with no length between them, so decoding must use up exactly
    // the bytes that encoding wrote; one byte more or less would spoil the messages behind it.
    QByteArray packet;
    for (const Message& m : {info, contents, data, invalid, directory})
        packet += veyNfsMessages::encode(m);
    const QList<Message> back = veyNfsMessages::decodePacket(packet);
    // This must stop the test on failure, since the lines below index the list up to 4.
    ASSERT_EQ(back.size(), 5);
    EXPECT_TRUE(back[0].exists && back[0].isDir);
    EXPECT_EQ(back[0].flags, 1048575);
    EXPECT_EQ(back[0].mtime, info.mtime);
    // The ctime was never set, and an invalid time must come back invalid.
    EXPECT_FALSE(back[0].ctime.isValid());
    EXPECT_EQ(back[0].size, -1);
    EXPECT_EQ(back[1].entries, contents.entries);
    EXPECT_TRUE(back[1].isFirst && !back[1].isLast && back[1].containsDirectories);
    EXPECT_EQ(back[2].offset, 4096);
    EXPECT_EQ(back[2].data, data.data);
    EXPECT_EQ(back[3].invalidPages.ranges(), (Ranges{{0, 1}}));
    EXPECT_EQ(back[3].currentSize, 4106);
    EXPECT_EQ(back[4].fileSizeLimit, directory.fileSizeLimit);
    EXPECT_EQ(back[4].objectId, 2u);
}

TEST(NfsMessages, BadPacketsGiveNoRecord)
{
    const QByteArray release = veyNfsMessages::encode(Message::make(veyNfsMessages::eDirectoryRelease, 5));
    struct Case
    {
        const char* what;
        QByteArray packet;
        // The number of messages that must come out: 1 where a good release follows bytes that can
        // be skipped, 0 where the broken message was sent alone.
        int valid;
    } cases[] = {
        {"wrong magic, then a message", hex("00000000") + release, 1},
        {"type 12", packet(1, 12) + release, 1},
        {"more ranges than bytes", packet(1, 2005, qint64(3), qint64(0)), 0},
        {"reversed range", packet(1, 2005, qint64(1), qint64(5), qint64(4)), 0},
        {"overlapping ranges", packet(1, 2005, qint64(2), qint64(0), qint64(5), qint64(5), qint64(6)), 0},
        {"page index of 2^32", packet(1, 6, qint64(1), qint64(0), qint64(1ll << 32), qint64(0)), 0},
        {"huge name count", packet(1, 3, quint32(0x7FFFFFFF), quint32(0)), 0},
        {"name cut short", packet(1, 2001, quint32(200), quint16(0x41)), 0},
        {"data cut short", packet(1, 5, qint64(0), quint32(4096), qint64(1)), 0},
        {"header cut short", hex("666C7478000000"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veyNfsMessages::decodePacket(c.packet).size(), c.valid) << c.what;

    // A negative range count is an empty, valid request; an older eDirectoryInfo stops after flags.
    const QList<Message> empty = veyNfsMessages::decodePacket(packet(4, 2005, qint64(-3)));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty.first().requestedPages.isEmpty());
    const QList<Message> short_ = veyNfsMessages::decodePacket(packet(4, 2, true, qint32(5)));
    ASSERT_EQ(short_.size(), 1);
    // The packet ends before the limit, so the field reads -1 while the fields that were sent keep
    // their values.
    EXPECT_EQ(short_.first().fileSizeLimit, -1);
    EXPECT_TRUE(short_.first().directoryExists);
}
