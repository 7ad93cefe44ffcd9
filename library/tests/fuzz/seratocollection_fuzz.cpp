// Another DJ program's collection and crates on a drive, as their readers read them. The first
// byte says which file the rest is: the collection ("database V2"), a crate, or the crate
// order ("neworder.pref", which names the crates present, and others). Every track a reader
// gives lies on the drive.

#include "core/tests/fuzz/FuzzSupport.h"

#include "library/import/SeratoDatabase.h"
#include "library/tests/SeratoFields.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

using namespace seratotest;

// The underlying type is char so that a value can be joined to the front of a QByteArray with +.
// The selecting byte is taken modulo 3, so every byte picks a file: 5 % 3 = 2 is the crate order.
enum Part : char
{
    Collection = 0,
    Crate = 1,
    Order = 2,
};

QByteArray orderFile(const QString& lines)
{
    QByteArray bytes;
    QTextStream out(&bytes);
    out.setCodec("UTF-16BE");
    out << lines;
    // The stream buffers its text, so it is flushed before the bytes are returned.
    out.flush();
    return bytes;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    QByteArray eight(8, '\0');
    qToBigEndian<quint32>(4242, eight.data());
    // Next to plain tracks the seed holds one whose path climbs off the drive and one without any
    // path.
    seeds.add(Collection + collectionHead() + track("Music/a.mp3", "A") + track("../../off.mp3") +
              field("otrk", textField("pfil", "Music/b.mp3") + field("ufsb", eight) +
                                textField("tbpm", "128") + textField("tlen", "05:12.34") +
                                textField("tkey", "Am")) +
              field("otrk", textField("tsng", "no path")) + field("tsng", utf16("0123456789"), 0xFFFFFF));
    seeds.add(Crate + textField("vrsn", "1.0/Serato ScratchLive Crate") +
              field("otrk", textField("ptrk", "Music/a.mp3")) + field("otrk", textField("tsng", "no path")) +
              field("otrk", textField("ptrk", "/elsewhere/x.mp3")));
    // The names cover a nested crate, one of separators alone, a climbing path and a tag in
    // capitals.
    seeds.add(Order + orderFile("#2.0\n[crate]A\n[crate]A%%B\n[crate]%%%%\n[crate]../../secret\n[CRATE]A\n"));
}

// The temporary folder stands for the drive's root. write() makes missing parent folders and
// truncates the old file, so nothing of a longer earlier input is left behind the new one.
struct Drive
{
    QTemporaryDir root;
    QString serato() const { return root.path() + "/_Serato_"; }
    void write(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

Drive* drive = nullptr;

// The closing slash matters: for a root "/tmp/a" it keeps "/tmp/ab/x.mp3" from counting as on the
// drive.
bool onDrive(const QString& path)
{
    return path.startsWith(drive->root.path() + "/");
}

// A valid reader already stands on its first entry, so current() is checked before next() moves
// on.
void readCrate(const std::unique_ptr<SeratoCrateReader>& reader)
{
    if (!reader || !reader->isValid())
        return;
    do
        qm25fuzz::check(onDrive(reader->current()), "a crate's track lies on the drive");
    while (reader->next());
}

// Goes depth first. The text of fullPath() is dropped: the call is made only to run it on whatever
// names the order file produced.
void readTree(const std::list<SeratoDB::CrateNode>& nodes)
{
    for (const SeratoDB::CrateNode& node : nodes) {
        node.fullPath();
        if (node.reader)
            readCrate(node.reader());
        readTree(node.children);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    drive = new Drive();
    const QByteArray crate = field("otrk", textField("ptrk", "Music/a.mp3"));
    // Three nesting levels exist before the first input, so an order file can name crates that are
    // there. The files stay between inputs: a crate input's A.crate is what later order inputs
    // find.
    for (const char* name : {"A", "A%%B", "A%%B%%C"})
        drive->write(drive->serato() + "/Subcrates/" + name + ".crate", crate);
    drive->write(drive->serato() + "/neworder.pref", orderFile("[crate]A\n[crate]A%%B\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An input of one byte leaves an empty array, so the chosen file is written empty and read
    // like that.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const QDir root(drive->root.path());
    switch (data[0] % 3) {
    case Collection: {
        drive->write(drive->serato() + "/database V2", bytes);
        SeratoDatabaseReader reader(QDir(drive->serato()), root);
        if (reader.isValid())
            do {
                qm25fuzz::check(onDrive(reader.current().path), "a track lies on the drive");
                qm25fuzz::check(reader.current().title.size() <= 32768, "a text is one field long");
            } while (reader.next());
        break;
    }
    case Crate: {
        const QString path = drive->serato() + "/Subcrates/A.crate";
        drive->write(path, bytes);
        readCrate(std::make_unique<SeratoCrateReader>(
            std::make_unique<SeratoStreamReader>(std::make_unique<QFile>(path), root)));
        break;
    }
    default: {
        drive->write(drive->serato() + "/neworder.pref", bytes);
        SeratoDB::Database database;
        database.seratoFolder = QDir(drive->serato());
        database.root = root;
        database.readCrates();
        readTree(database.crates.children);
        break;
    }
    }
    return 0;
}
