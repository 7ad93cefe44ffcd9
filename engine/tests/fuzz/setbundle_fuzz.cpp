// Set bundles from drives and other players, imported as the library's add-tracks jobs do:
// whatever a bundle holds, the import writes only inside the sets folder and its own audio
// folder, through no link, and never changes a file that was there.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/sampler/DJPadDeckSaveAndRestore.h"
#include "engine/sampler/SetBundleImport.h"

#include <QDataStream>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// First input byte: odd for a ".drumset", even for a ".clipset"; the rest is the bundle.
QByteArray bundle(bool drum, const QString& jsonName, const QByteArray& json,
                  const QList<QPair<QString, QByteArray>>& entries, qint32 version = 14)
{
    // The stream holds the magic number, the version, the set's name, its JSON and then pairs of
    // file name and contents.
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Fixed, because the encoding of Qt types can depend on the stream version; the seeds then
    // stay the same under a newer Qt.
    s.setVersion(QDataStream::Qt_5_1);
    s << qint32(drum ? DJPadDeckSaveAndRestore::DrumSetMagic : DJPadDeckSaveAndRestore::ClipSetMagic)
      << version << jsonName << json;
    // No count goes ahead of the pairs; the end of the data ends the list.
    for (const auto& e : entries)
        s << e.first << e.second;
    return QByteArray(1, drum ? '\1' : '\0') + bytes;
}

// Two sound bundles come first. The others each bend one thing: an entry name that climbs out of
// its folder, a set name starting with dots, another version number and a cut.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QByteArray set = R"({"data":{"Sampler":{"children":{"Pad1":{"children":{"SamplePath":)"
                           R"({"string":"$ImportedAudio/ClipDeck/kick.wav","type":8}}},"UniqueStateID":)"
                           R"({"string":"{0123456789abcdef0123456789abcdef0123}","type":8}}}}})";
    seeds.add(bundle(false, "Party.jclipset", set, {{"kick.wav", "RIFF"}, {"kick(2).wav", "RIFF2"}}));
    seeds.add(bundle(true, "Beats.jdrumset", set, {{"snare.wav", "RIFF"}}));
    seeds.add(bundle(false, "Party.jclipset", set, {{"../up.wav", "x"}}));
    seeds.add(bundle(false, "...jclipset", set, {}));
    seeds.add(bundle(false, "Party.jclipset", set, {}, 13));
    // The kind byte, magic, version and name length take 13 bytes and the 14 UTF-16 characters of
    // the name 28, so 40 bytes end one short of the full name.
    seeds.add(bundle(false, "Party.jclipset", set, {{"a.wav", "1"}}).left(40));
}

// Null until LLVMFuzzerInitialize fills it, so no input may run before that.
std::unique_ptr<QTemporaryDir>& folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// No link anywhere below the folder, and every entry inside it.
bool allInside(const QString& root)
{
    // The root is resolved as well, since the temporary folder may itself lie behind a link and
    // the prefixes would then differ.
    const QString base = QFileInfo(root).canonicalFilePath();
    // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
    // Links to folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The added slash keeps a sibling such as "work2" from passing as part of "work".
        if (info.isSymLink() || !info.canonicalFilePath().startsWith(base + QLatin1Char('/')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    folder() = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is needed for the kind; 1048576 bytes are still accepted.
    if (size < 1 || size > 1 << 20)
        return 0;
    const QString root = folder()->path();
    const QString work = root + "/work";
    // Clears what the input before left, so the checks below see the files of this import only.
    QDir(work).removeRecursively();
    // Stays empty unless an import writes beside its folders. The sets and imported folders are
    // left for the import to make.
    QDir().mkpath(work + "/outside");
    const bool drum = data[0] & 1;
    const QString path = work + (drum ? "/in.drumset" : "/in.clipset");
    {
        // The inner block closes the file, and so flushes it, before the import reads it.
        QFile in(path);
        if (!in.open(QIODevice::WriteOnly))
            return 0;
        in.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QString kind = drum ? QStringLiteral("DrumDeck") : QStringLiteral("ClipDeck");
    QString json, name;
    bool numbered = false;
    const bool imported =
        importSetBundle(work + "/sets", work + "/imported/" + kind, path, kind, json, name, numbered);
    // These checks run after a refused import too, which must not leave strays either.
    qm25fuzz::check(QDir(work + "/outside").isEmpty(), "nothing lands beside the folders");
    qm25fuzz::check(allInside(work), "no entry leaves the work folder and none is a link");
    const QStringList top = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : top)
        qm25fuzz::check(entry == "sets" || entry == "imported" || entry == "outside" ||
                            entry.startsWith("in."),
                        "only the sets and imported folders are made");
    if (imported) {
        qm25fuzz::check(QFileInfo(json).isFile(), "an accepted set is in place");
        // absolutePath() is the parent folder, so a set in a subfolder of "sets" fails as well.
        qm25fuzz::check(QFileInfo(json).absolutePath() == QFileInfo(work + "/sets").absoluteFilePath(),
                        "the set lies in the sets folder");
    }
    return 0;
}
