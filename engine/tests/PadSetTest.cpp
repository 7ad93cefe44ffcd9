// Clip deck sets as a DJ uses them: pads filled and saved under a name, the set loaded into
// a fresh player and played, a set exported as a bundle with its sounds and imported on
// another player. Bad files and bundles change nothing.

#include "engine/tests/ClipDeckFixtures.h"
#include "core/tests/TestSupport.h"

#include <dsp/content/X7ContentCache.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7File.h>
#include <engine/root/DeckControl.h>
#include <engine/sampler/DJPadDeckSaveAndRestore.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/SetBundleImport.h>
#include <dsp/units/dj/DJSampler.h>
#include <dsp/units/dj/DJStretcher.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace deckprops;
using enginetest::writeWav;

namespace {

// The output buffers, the process call and the sample read at Block / 2 take their length from
// this one value, so they stay in step with the rig.
constexpr int Block = enginetest::SamplerUnitRig::Block;

// A file that cannot be opened gives an empty array, the same as an empty file. Where that
// difference matters, as for the first saved set further down, the test asserts that the content
// is not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the times a trigger went on.
struct PulseCounter : Property::Observer, vey::refcounted
{
    int on = 0;
    // Notifications for the off state add nothing, so a trigger that goes on and off again within
    // one call counts as one.
    void stateChanged(Property* p) override { on += isOn(p) ? 1 : 0; }
};

// Leads "$ImportedAudio/" into the player's imported-audio folder, as the engine's handler
// leads it into the location.
class ImportedAudioHandler : public X7PathHandler
{
public:
    explicit ImportedAudioHandler(QString folder) : m_folder(std::move(folder)) {}
    X7File* openRead(const char* path) override
    {
        QString p = QString::fromUtf8(path);
        // The prefix has 15 characters and the cut is made at 14, so its slash stays as the
        // separator: "$ImportedAudio/ClipDeck/loop.wav" becomes the folder plus
        // "/ClipDeck/loop.wav".
        if (p.startsWith(QLatin1String("$ImportedAudio/")))
            p = m_folder + p.mid(14);
        // Paths without the prefix arrive here unchanged, which lets the pads open the absolute
        // paths that writeWav returns.
        return x7OpenFile(p.toUtf8().constData(), 0);
    }

private:
    QString m_folder;
};

// One player: a clip deck whose sampler unit and pads are real, its sets and imported audio
// in folders shared with other players of the test.
struct SetRig : enginetest::SamplerUnitRig
{
    // The handler and the ImportedAudioPath location must name the same folder, or a path stored
    // in an imported set would not lead to the sound. Rigs built on the same root share their sets
    // and sounds, which is how the tests hand a set from one player to another.
    explicit SetRig(const QString& root) : SamplerUnitRig(new ImportedAudioHandler(root + "/Imported"))
    {
        setLocation("SamplerSetsPath", root + "/Sets");
        setLocation("ImportedAudioPath", root + "/Imported");
        attachUnit();
    }

    void setLocation(const char* key, const QString& path)
    {
        // The location has to exist in the property map, since the result is used unchecked. A
        // property with a translator takes its value as text; one without gets the string state
        // directly.
        vey::refptr<Property> p = map->findProperty(QStringLiteral("/Client/Locations/%1").arg(key));
        if (p->translator())
            setText(p.get(), path);
        else
            p->setState(StateValue::makeString(path));
    }
    Property* node(const char* name) const
    {
        // The pointer is borrowed: the reference returned by the lookup ends with this statement,
        // so the property map has to keep the property alive while a test uses it.
        return map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/%1").arg(name)).get();
    }
    // The patch's maintenance pass and the control's idle pass.
    void idle()
    {
        // One call stands for one tick of the waiting time after a load, so tests that wait for
        // the next load call this RestoreTicks times.
        for (auto& p : padUnits)
            p->forwardToObserver();
        sampler->idlePads();
    }
    // Pad p's left output in the middle of one block, after its level has settled.
    float render(int blocks = 4)
    {
        // One buffer per channel, with an array of plain pointers to them because process takes
        // its outputs that way. The same buffers go to each block, so what is read afterwards
        // belongs to the last one. No idle pass runs here, so rendering does not shorten the wait
        // after a load.
        std::vector<std::vector<float>> out(DJSampler::Channels, std::vector<float>(Block));
        float* o[DJSampler::Channels];
        for (int c = 0; c < DJSampler::Channels; ++c)
            o[c] = out[size_t(c)].data();
        for (int b = 0; b < blocks; ++b) {
            int flags = 0;
            unit->process(nullptr, o, Block, &flags, 0);
        }
        // Channels 0 and 2 are added, so the left signal counts in whichever of the two it
        // arrives.
        return out[0][Block / 2] + out[2][Block / 2];
    }
};

// Walks data, Sampler, children, PadN, children. Qt gives an empty object for a missing key, so a
// set without the pad yields an empty result instead of a failure on the way.
QJsonObject padJson(const QJsonObject& set, int p)
{
    return set.value("data")
        .toObject()
        .value("Sampler")
        .toObject()
        .value("children")
        .toObject()
        .value(QStringLiteral("Pad%1").arg(p))
        .toObject()
        .value("children")
        .toObject();
}

// A missing property and a stored empty string both give an empty text, so an isEmpty check on the
// result accepts either.
QString storedText(const QJsonObject& children, const char* name)
{
    return children.value(name).toObject().value("string").toString();
}

// The entries of a bundle after its header and set: names and contents.
struct Bundle
{
    // These start at 0 and stay so when the file cannot be opened, so a failed read shows up as a
    // bundle without names or contents.
    qint32 magic = 0, version = 0;
    QString jsonName;
    QJsonObject set;
    QStringList names;
    QList<QByteArray> contents;
};

Bundle readBundle(const QString& path)
{
    Bundle b;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return b;
    QDataStream s(&f);
    // The stream version fixes how strings and byte arrays are encoded. It has to match the
    // exporter's and the one in writeBundle, or the fields after the two integers would be
    // misread.
    s.setVersion(QDataStream::Qt_5_1);
    QByteArray json;
    s >> b.magic >> b.version >> b.jsonName >> json;
    b.set = QJsonDocument::fromJson(json).object();
    // The format stores no number of entries: name and content pairs simply follow each other
    // until the end of the file.
    while (!s.atEnd()) {
        QString name;
        QByteArray bytes;
        s >> name >> bytes;
        b.names << name;
        b.contents << bytes;
    }
    return b;
}

// A bundle written by hand, for the shapes no exporter of ours writes.
void writeBundle(const QString& path, quint32 magic, qint32 version, const QString& jsonName,
                 const QByteArray& json, const QList<QPair<QString, QByteArray>>& entries)
{
    QFile f(path);
    // A failed ASSERT leaves this helper and not the test that called it, and it needs a function
    // returning void, which is why the helper returns nothing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_5_1);
    // Strings and byte arrays are written with their length in front, so the reader knows where
    // the set ends and the first entry begins. The cast keeps the bits of the magic and matches
    // the signed field of Bundle.
    s << qint32(magic) << version << jsonName << json;
    for (const auto& e : entries)
        s << e.first << e.second;
}

QByteArray setJson(const QString& id, const QString& samplePath)
{
    // The id is passed without braces, which the template adds. Both values go into one arg call,
    // so a percent sign inside the path is not taken for the second placeholder. The path is
    // inserted as it is, so it must hold no quotes or backslashes.
    return QStringLiteral(
               R"({"data":{"Sampler":{"children":{"Pad1":{"children":{"SamplePath":{"string":"%1","type":8}}},)"
               R"("UniqueStateID":{"string":"{%2}","type":8}}}},"info":{"version":"1"}})")
        .arg(samplePath, id)
        .toUtf8();
}

} // namespace

// The first player lives in its own block and is gone before the second is built, so what the
// second one shows can come from nothing but the files under the shared root.
TEST(PadSetTest, ASavedSetComesBackInAFreshPlayerAndPlays)
{
    QTemporaryDir dir;
    const QString kick = writeWav(dir.filePath("audio/kick.wav"), 44100, 16384);
    // The last argument is the sample value the playback check relies on: 8192 of 32768 is 0.25 of
    // full scale.
    const QString loop = writeWav(dir.filePath("audio/loop.wav"), 44100, 8192);
    const QString setFile = dir.filePath("Sets/Party.jclipset");
    {
        SetRig a(dir.path());
        ASSERT_TRUE(a.sampler);
        // "NewSamplePath" is the request to load; "SamplePath" and "Filled" tell what the pad
        // holds afterwards, and the set stores "SamplePath".
        setText(a.pad(1, "NewSamplePath"), kick);
        setText(a.pad(3, "NewSamplePath"), loop);
        ASSERT_TRUE(isOn(a.pad(3, "Filled")));
        setNormalized(a.pad(3, "Level"), 1.0f);
        // The set name and the file name are separate: this set is called Friday but saved as
        // Party.jclipset. A new name also changes SamplerFilename, so it is set before the save
        // that has to leave Party there.
        setText(a.node("SetName"), "Friday");
        auto pulses = vey::makeRefcounted<PulseCounter>();
        // The trigger is off again by the time SaveAll returns, as checked below, so an observer
        // is needed to see that it went on once.
        a.node("SaveToLibrarian")->addObserver(pulses.get());

        setText(a.node("SaveAll"), "Party");
        EXPECT_EQ(text(a.node("SamplerFilename")), setFile);
        EXPECT_TRUE(
            QRegularExpression("^\\{[0-9a-f-]{36}\\}$").match(text(a.node("UniqueStateID"))).hasMatch());
        EXPECT_EQ(pulses->on, 1);
        EXPECT_FALSE(isOn(a.node("SaveToLibrarian")));

        const QJsonObject saved = QJsonDocument::fromJson(readAll(setFile)).object();
        EXPECT_TRUE(saved.value("info").toObject().contains("version"));
        EXPECT_EQ(storedText(padJson(saved, 1), "SamplePath"), kick);
        EXPECT_EQ(storedText(padJson(saved, 3), "SamplePath"), loop);
        EXPECT_TRUE(storedText(padJson(saved, 2), "SamplePath").isEmpty());
        const QJsonObject node = saved.value("data").toObject().value("Sampler").toObject();
        // The order list names the children that belong to the set, so it serves both for what
        // must be stored and for what must be left out.
        const QStringList order = node.value("childorder").toVariant().toStringList();
        EXPECT_TRUE(order.contains("Pad16") && order.contains("SetName") && order.contains("BaseTempo"));
        // Buttons and requests are no part of a set: loading one presses nothing.
        for (const char* transient :
             {"GlobalPlay", "Row1Play", "Bus1Mute", "SaveAll", "LoadAll", "ExportSet"})
            EXPECT_FALSE(order.contains(transient)) << transient;
        // Taken off while both the property and the counter still exist, before the player of this
        // block goes away.
        a.node("SaveToLibrarian")->removeObserver(pulses.get());
    }

    SetRig b(dir.path());
    ASSERT_TRUE(b.sampler);
    // A bare file name is looked up in the sets folder, and the request empties itself once it is
    // handled.
    setText(b.node("LoadAll"), "Party.jclipset");
    EXPECT_TRUE(text(b.node("LoadAll")).isEmpty());
    EXPECT_EQ(text(b.node("SetName")), "Friday");
    EXPECT_EQ(text(b.node("SamplerFilename")), setFile);
    EXPECT_EQ(text(b.pad(1, "SamplePath")), kick);
    EXPECT_EQ(text(b.pad(3, "SamplePath")), loop);
    EXPECT_TRUE(isOn(b.pad(1, "Filled")) && isOn(b.pad(3, "Filled")));
    EXPECT_FALSE(isOn(b.pad(2, "Filled")));
    EXPECT_NEAR(normalized(b.pad(3, "Level")), 1.0f, 1e-6);
    EXPECT_EQ(text(b.pad(3, "Name")), "loop");

    // This is the first idle pass since the load. The refusal check below depends on fewer than
    // RestoreTicks passes having run, so further passes here would let that second load through.
    b.idle();
    setInteger(b.pad(3, "Play"), 127);
    EXPECT_NEAR(b.render(), 0.25f * DJStretcher::levelGain(1.0f),
                8e-3); // 8192 / 32768 at the restored full level
    // Stop is pressed and released like a button. The comparison with 0 is exact, so the sound has
    // to be fully gone by the middle of the fourth block.
    setOn(b.pad(3, "Stop"), true);
    setOn(b.pad(3, "Stop"), false);
    EXPECT_EQ(b.render(), 0.0f);

    // A second load right after is refused until three idle passes have gone by.
    auto flashes = vey::makeRefcounted<PulseCounter>();
    Property* flash = b.at("/Engine/Deck1/RejectedContentFlash");
    flash->addObserver(flashes.get());
    setText(b.node("LoadAll"), "Party.jclipset");
    EXPECT_EQ(flashes->on, 1);
    // Turned off by hand, so a later refusal would switch it on again and raise the count.
    setOn(flash, false);
    for (int i = 0; i < DJPadDeckSaveAndRestore::RestoreTicks; ++i)
        b.idle();
    // Loading from the library's browser names the set file by its path.
    setText(b.node("SetName"), "Changed");
    // The name was changed just before, so "Friday" can return only if the load really ran. The
    // flash count staying at 1 shows that it was not refused.
    setText(b.at("/Engine/Deck1/LoadToDeck"), setFile);
    EXPECT_EQ(flashes->on, 1);
    EXPECT_EQ(text(b.node("SetName")), "Friday");
    flash->removeObserver(flashes.get());
}

// The first save meets no file of that name and goes through without a question. The later ones
// find Party.jclipset in place, and the answer to the question decides.
TEST(PadSetTest, AnExistingSetIsOverwrittenOnlyWhenTheDjSaysSo)
{
    QTemporaryDir dir;
    SetRig rig(dir.path());
    ASSERT_TRUE(rig.sampler);
    setText(rig.node("SaveAll"), "Party");
    const QString file = dir.filePath("Sets/Party.jclipset");
    const QByteArray first = readAll(file);
    ASSERT_FALSE(first.isEmpty());

    QStringList asked;
    bool answer = false;
    // The question is one static hook for all decks, and this lambda refers to locals of the test.
    // It has to be reset before they go out of scope, or a later save would call into dead
    // variables.
    DJPadDeckSaveAndRestore::setOverwriteQuestion([&](const QString& t, const QString& i) {
        asked << t << i;
        return answer;
    });
    setText(rig.node("SetName"), "Renamed");
    // The file name follows the set name; saving under the old name asks first.
    EXPECT_EQ(text(rig.node("SamplerFilename")), dir.filePath("Sets/Renamed.jclipset"));
    // Emptying the request first makes the next text a change of value even where it repeats the
    // last one. The empty text asks nothing, as the list of questions below shows.
    setText(rig.node("SaveAll"), "");
    setText(rig.node("SaveAll"), "Party.jclipset");
    // The title and the text are recorded one after the other, so two entries mean exactly one
    // question. "Party.jclipset" leads to the same file as "Party", without a second extension.
    EXPECT_EQ(asked, QStringList({"File exists!", "Overwrite existing file?"}));
    EXPECT_EQ(readAll(file), first);
    answer = true;
    setText(rig.node("SaveAll"), "");
    // A full path is accepted too, as long as it lies in the sets folder.
    setText(rig.node("SaveAll"), file);
    // The first save was made before the set was renamed, so finding the new name in the file
    // proves that it was written again.
    EXPECT_TRUE(readAll(file).contains("Renamed"));
    DJPadDeckSaveAndRestore::setOverwriteQuestion(nullptr);

    // Without a question to ask, nothing is overwritten; names never leave the sets folder.
    setText(rig.node("SaveAll"), "");
    setText(rig.node("SaveAll"), "Party");
    EXPECT_TRUE(readAll(file).contains("Renamed"));
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("mine");
    other.close();
    // With a question that always says yes, the overwrite rule cannot be what protects the text
    // file; it has to be the rule on the name and folder.
    DJPadDeckSaveAndRestore::setOverwriteQuestion([](const QString&, const QString&) { return true; });
    setText(rig.node("SaveAll"), other.fileName());
    DJPadDeckSaveAndRestore::setOverwriteQuestion(nullptr);
    EXPECT_EQ(readAll(other.fileName()), "mine");
    // Taken literally, this would land one level above Sets, which is where the next line looks.
    // SamplerFilename is empty after the refusal and does not name a file that was never written.
    setText(rig.node("SaveAll"), "../Escaped");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Escaped.jclipset")));
    EXPECT_TRUE(text(rig.node("SamplerFilename")).isEmpty());
    // An unset sets folder refuses instead of writing elsewhere.
    rig.setLocation("SamplerSetsPath", "");
    setText(rig.node("SaveAll"), "Nowhere");
    EXPECT_TRUE(QDir(dir.path()).entryList({"Nowhere*"}, QDir::Files).isEmpty());
}

TEST(PadSetTest, BadSetFilesAreRefusedAndChangeNothing)
{
    QTemporaryDir dir;
    SetRig rig(dir.path());
    ASSERT_TRUE(rig.sampler);
    const QString sets = dir.filePath("Sets/");
    QDir().mkpath(sets);
    // The cases go from unreadable JSON over a missing data object and a missing Sampler node to a
    // wrong extension and a file that does not exist. wrong.json does hold a Sampler node, so its
    // extension is what is being tested.
    struct Case
    {
        const char* name;
        QByteArray content;
    } const cases[] = {
        {"broken.jclipset", "{not json"},
        {"nodata.jclipset", R"({"info":{"version":"1"}})"},
        {"nonode.jclipset", R"({"info":{"version":"1"},"data":{"BPC":{}}})"},
        {"wrong.json", R"({"info":{"version":"1"},"data":{"Sampler":{}}})"},
        {"missing.jclipset", {}},
    };
    auto flashes = vey::makeRefcounted<PulseCounter>();
    Property* flash = rig.at("/Engine/Deck1/RejectedContentFlash");
    flash->addObserver(flashes.get());
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty content means that no file is made, which is the missing case.
        if (!c.content.isEmpty()) {
            QFile f(sets + c.name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // Waiting out the time after a load makes sure that a refusal comes from the file and not
        // from loading too soon.
        for (int i = 0; i < DJPadDeckSaveAndRestore::RestoreTicks; ++i)
            rig.idle();
        setText(rig.node("LoadAll"), c.name);
        // Exactly one more flash per file: neither a silent refusal nor a double one passes.
        EXPECT_EQ(flashes->on, ++expected);
        setOn(flash, false);
        EXPECT_TRUE(text(rig.node("LoadAll")).isEmpty());
        // This is the name the set had before the first attempt, so a load that applied part of a
        // file would show here.
        EXPECT_EQ(text(rig.node("SetName")), "Clip Launch Set 1");
    }
    flash->removeObserver(flashes.get());
}

TEST(PadSetTest, AnExportedBundleCarriesEachFileOnceUnderAUniqueName)
{
    QTemporaryDir dir;
    SetRig rig(dir.path());
    ASSERT_TRUE(rig.sampler);
    // The two files share a name but differ in length and sample value, so the content checks
    // below would notice if they were swapped or merged.
    const QString loopA = writeWav(dir.filePath("a/loop.wav"), 1000, 1000);
    const QString loopB = writeWav(dir.filePath("b/loop.wav"), 2000, 2000);
    setText(rig.pad(1, "NewSamplePath"), loopA);
    setText(rig.pad(2, "NewSamplePath"), loopB);
    rig.idle();
    setText(rig.pad(3, "NewSamplePath"), loopA); // the same file on a second pad
    ASSERT_TRUE(isOn(rig.pad(3, "Filled")));
    // Kept to show that exporting gives the set a new id.
    const QString id = text(rig.node("UniqueStateID"));

    const QString path = dir.filePath("x/Party.clipset");
    // The export does not create folders, as the missing/folder case below shows, so the target
    // folder has to be there first.
    QDir().mkpath(dir.filePath("x"));
    setText(rig.node("ExportSet"), path);
    EXPECT_TRUE(text(rig.node("ExportSet")).isEmpty());
    EXPECT_NE(text(rig.node("UniqueStateID")), id);
    // QDataStream writes integers with the high byte first: four bytes of magic, then four of
    // version, where 0x0E is 14, the version the handwritten bundles use as well.
    EXPECT_EQ(readAll(path).left(8), QByteArray::fromHex("736D73740000000E"));
    const Bundle b = readBundle(path);
    EXPECT_EQ(b.jsonName, "Party.jclipset");
    EXPECT_EQ(storedText(padJson(b.set, 1), "SamplePath"), "$ImportedAudio/ClipDeck/loop.wav");
    EXPECT_EQ(storedText(padJson(b.set, 2), "SamplePath"), "$ImportedAudio/ClipDeck/loop(2).wav");
    EXPECT_EQ(storedText(padJson(b.set, 3), "SamplePath"), "$ImportedAudio/ClipDeck/loop.wav");
    EXPECT_TRUE(storedText(padJson(b.set, 4), "SamplePath").isEmpty());
    // Three pads but two entries: pads 1 and 3 share one file and so one name, while the other
    // loop.wav on pad 2 becomes loop(2).wav. Entries are bare names; the folder stands only in the
    // paths of the set.
    EXPECT_EQ(b.names, QStringList({"loop.wav", "loop(2).wav"}));
    ASSERT_EQ(b.contents.size(), 2);
    EXPECT_EQ(b.contents[0], readAll(loopA));
    EXPECT_EQ(b.contents[1], readAll(loopB));
    // The pads still name their own files, and no set file is left beside the bundle.
    EXPECT_EQ(text(rig.pad(2, "SamplePath")), loopB);
    EXPECT_EQ(QDir(dir.filePath("x")).entryList(QDir::Files), QStringList({"Party.clipset"}));

    // Failures keep what was there and say so.
    qm25test::MessageCapture log;
    setText(rig.node("ExportSet"), dir.filePath("missing/folder/Party.clipset"));
    EXPECT_EQ(log.count("Unable to export clip set " + dir.filePath("missing/folder/Party.clipset")), 1);
    setText(rig.node("ExportSet"), dir.filePath("x/Party.zip"));
    // The shorter text matches the earlier message too, so 2 means one new failure, this time for
    // the extension.
    EXPECT_EQ(log.count("Unable to export clip set"), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x/Party.zip")));
}

TEST(PadSetTest, ImportedBundlesLandInTheirOwnFolderAndNeverTwice)
{
    QTemporaryDir dir;
    // The audio folder already ends in the deck's own folder, matching "$ImportedAudio/ClipDeck"
    // in the stored paths, and the import adds one folder per set below it.
    const QString sets = dir.filePath("Sets"), audio = dir.filePath("Imported/ClipDeck");
    const QString loop = writeWav(dir.filePath("audio/loop.wav"), 1000, 1000);
    const QString bundle = dir.filePath("Party.clipset");
    {
        SetRig rig(dir.path());
        ASSERT_TRUE(rig.sampler);
        setText(rig.pad(1, "NewSamplePath"), loop);
        setText(rig.node("ExportSet"), bundle);
    }
    QString json, name;
    // Starts as true so that the false checked below must have been written by the import.
    bool numbered = true;
    ASSERT_TRUE(importSetBundle(sets, audio, bundle, "ClipDeck", json, name, numbered));
    EXPECT_EQ(json, sets + "/Party.jclipset");
    EXPECT_EQ(name, "Party");
    EXPECT_FALSE(numbered);
    EXPECT_EQ(readAll(audio + "/Party/loop.wav"), readAll(loop));
    const QJsonObject set = QJsonDocument::fromJson(readAll(json)).object();
    // The bundle said "$ImportedAudio/ClipDeck/loop.wav". The import puts the set's folder into
    // the path, so equally named sounds of different sets do not collide.
    EXPECT_EQ(storedText(padJson(set, 1), "SamplePath"), "$ImportedAudio/ClipDeck/Party/loop.wav");

    // The imported set plays on another player, and exports again with its sound.
    {
        SetRig rig(dir.path());
        setText(rig.node("LoadAll"), "Party.jclipset");
        EXPECT_TRUE(isOn(rig.pad(1, "Filled")));
        rig.idle();
        setInteger(rig.pad(1, "Play"), 127);
        // The sound holds 1000 of 32768, about 0.0305, scaled by the gain of the default level
        // because this set never changed it.
        EXPECT_NEAR(rig.render(), 1000 / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-4);
        setText(rig.node("ExportSet"), dir.filePath("Again.clipset"));
        const Bundle again = readBundle(dir.filePath("Again.clipset"));
        // The Party folder from the import does not get into the entry name, so a set can be
        // passed on repeatedly without its names growing.
        EXPECT_EQ(again.names, QStringList({"loop.wav"}));
        EXPECT_EQ(again.contents.value(0), readAll(loop));
    }

    // The same bundle again: already there, nothing changes.
    const QByteArray before = readAll(json);
    // The id inside the set marks it as already imported, so the call succeeds and reports the
    // existing file.
    ASSERT_TRUE(importSetBundle(sets, audio, bundle, "ClipDeck", json, name, numbered));
    EXPECT_EQ(json, sets + "/Party.jclipset");
    EXPECT_FALSE(numbered);
    EXPECT_EQ(readAll(json), before);
    EXPECT_EQ(QDir(sets).entryList(QDir::Files), QStringList({"Party.jclipset"}));

    // Other sets of the same name take the next free number; existing audio stays untouched.
    const QString other = dir.filePath("other/Party.clipset");
    QDir().mkpath(dir.filePath("other"));
    // The two rounds use different ids, the expected name filled up with x to 36 characters, so
    // both count as new sets. Party is taken in the first round and Party(2) as well in the
    // second.
    for (const char* expected : {"Party(2)", "Party(3)"}) {
        writeBundle(other, DJPadDeckSaveAndRestore::ClipSetMagic, 14, "Party.jclipset",
                    setJson(QStringLiteral("%1").arg(expected).leftJustified(36, 'x'),
                            "$ImportedAudio/ClipDeck/k.wav"),
                    {{"k.wav", "new"}});
        ASSERT_TRUE(importSetBundle(sets, audio, other, "ClipDeck", json, name, numbered)) << expected;
        EXPECT_EQ(name, expected);
        EXPECT_TRUE(numbered);
        EXPECT_EQ(json, sets + "/" + expected + ".jclipset");
        EXPECT_EQ(readAll(audio + "/" + expected + "/k.wav"), "new");
        EXPECT_TRUE(readAll(json).contains("$ImportedAudio/ClipDeck/" + QByteArray(expected) + "/k.wav"));
    }
    // Re-importing the second one finds it under its numbered name.
    writeBundle(other, DJPadDeckSaveAndRestore::ClipSetMagic, 14, "Party.jclipset",
                setJson(QStringLiteral("Party(2)").leftJustified(36, 'x'), "$ImportedAudio/ClipDeck/k.wav"),
                {{"k.wav", "changed"}});
    // The id is that of the first round while the sound now reads "changed". Finding "new" on disk
    // shows that a known set is not written again, and numbered still reports the name it got back
    // then.
    ASSERT_TRUE(importSetBundle(sets, audio, other, "ClipDeck", json, name, numbered));
    EXPECT_EQ(name, "Party(2)");
    EXPECT_TRUE(numbered);
    EXPECT_EQ(readAll(audio + "/Party(2)/k.wav"), "new");

    // Sets without an id are never the same set: the same one twice takes two names.
    const QString plain = dir.filePath("other/Plain.clipset");
    writeBundle(plain, DJPadDeckSaveAndRestore::ClipSetMagic, 14, "Plain.jclipset",
                R"({"data":{"Sampler":{}}})", {});
    // This set has neither an id nor sounds. A bundle without entries is valid, so the first
    // import goes through under its plain name.
    ASSERT_TRUE(importSetBundle(sets, audio, plain, "ClipDeck", json, name, numbered));
    EXPECT_EQ(name, "Plain");
    ASSERT_TRUE(importSetBundle(sets, audio, plain, "ClipDeck", json, name, numbered));
    EXPECT_EQ(name, "Plain(2)");
}

TEST(PadSetTest, BadBundlesAreRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString sets = dir.filePath("Sets"), audio = dir.filePath("Imported/ClipDeck");
    const QByteArray json = setJson(QString(36, 'a'), "$ImportedAudio/ClipDeck/k.wav");
    const quint32 clip = DJPadDeckSaveAndRestore::ClipSetMagic;
    struct Case
    {
        const char* why;
        const char* file;
        quint32 magic;
        qint32 version;
        // The set's name is what remains without the extension: "...jclipset" leaves "..", which
        // as a folder name would lead out of the audio folder.
        QString jsonName;
        // In the stepping-up case a good entry comes before the bad one, so the names have to be
        // checked as a whole before the first sound is written.
        QList<QPair<QString, QByteArray>> entries;
    } const cases[] = {
        {"sampler magic in a drum bundle", "a.drumset", clip, 14, "a.jdrumset", {}},
        {"drum magic in a clip bundle",
         "b.clipset",
         DJPadDeckSaveAndRestore::DrumSetMagic,
         14,
         "b.jclipset",
         {}},
        {"another version", "c.clipset", clip, 13, "c.jclipset", {}},
        {"an empty set name", "d.clipset", clip, 14, "", {}},
        {"a set name with a folder", "e.clipset", clip, 14, "../e.jclipset", {}},
        {"a set name that is no set", "f.clipset", clip, 14, "f.txt", {}},
        {"a set name that leaves the audio folder", "g.clipset", clip, 14, "...jclipset", {}},
        {"an entry stepping up", "h.clipset", clip, 14, "h.jclipset", {{"ok.wav", "1"}, {"../up.wav", "2"}}},
        {"an absolute entry", "i.clipset", clip, 14, "i.jclipset", {{"/tmp/abs.wav", "1"}}},
        {"an entry in a folder", "j.clipset", clip, 14, "j.jclipset", {{"sub/x.wav", "1"}}},
        {"a backslash entry", "k.clipset", clip, 14, "k.jclipset", {{"..\\x.wav", "1"}}},
        {"an empty entry name", "l.clipset", clip, 14, "l.jclipset", {{"", "1"}}},
        {"a dot-dot entry", "m.clipset", clip, 14, "m.jclipset", {{"..", "1"}}},
        {"another extension", "n.zip", clip, 14, "n.jclipset", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = dir.filePath(c.file);
        writeBundle(path, c.magic, c.version, c.jsonName, json, c.entries);
        QString out, name;
        bool numbered = false;
        EXPECT_FALSE(importSetBundle(sets, audio, path, "ClipDeck", out, name, numbered));
        // The folders may be missing or empty, but must hold nothing. They are shared by the
        // cases, so a stray file would also fail the cases after it.
        EXPECT_FALSE(QDir(sets).exists() && !QDir(sets).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(QDir(audio).exists() &&
                     !QDir(audio).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A truncated bundle: the header holds, the set does not.
    const QString whole = dir.filePath("whole.clipset");
    writeBundle(whole, clip, 14, "whole.jclipset", json, {});
    QFile cut(whole);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    // The bundle has no entries, so its last bytes are the end of the set's JSON. The length in
    // front of it then promises 10 bytes more than the file holds.
    cut.resize(cut.size() - 10);
    cut.close();
    QString out, name;
    bool numbered = false;
    EXPECT_FALSE(importSetBundle(sets, audio, whole, "ClipDeck", out, name, numbered));
    EXPECT_FALSE(importSetBundle(sets, audio, dir.filePath("gone.clipset"), "ClipDeck", out, name, numbered));
    EXPECT_FALSE(importSetBundle("", audio, whole, "ClipDeck", out, name, numbered));

    // Only the first 16 sounds of a clip bundle are taken; a link is never written through.
    QList<QPair<QString, QByteArray>> many;
    for (int i = 1; i <= 18; ++i)
        many.append({QStringLiteral("s%1.wav").arg(i), QByteArray::number(i)});
    QDir().mkpath(audio + "/many");
    // The link points to a file that does not exist and has the name of the first sound. Writing
    // through it would create outside.wav, whose absence is checked after the import.
    ASSERT_TRUE(QFile::link(dir.filePath("outside.wav"), audio + "/many/s1.wav"));
    writeBundle(dir.filePath("many.clipset"), clip, 14, "many.jclipset", json, many);
    ASSERT_TRUE(importSetBundle(sets, audio, dir.filePath("many.clipset"), "ClipDeck", out, name, numbered));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside.wav")));
    // Each sound holds its own number as text, so this shows that the sixteenth arrived with its
    // own content, while the seventeenth was dropped.
    EXPECT_EQ(readAll(audio + "/many/s16.wav"), "16");
    EXPECT_FALSE(QFileInfo::exists(audio + "/many/s17.wav"));
}

TEST(PadSetTest, CopyNumbers)
{
    // A number in brackets at the end is counted up from 2 to 99. (1), (100), empty brackets,
    // signs and letters are taken as part of the name and get a (2) behind them, as does a bracket
    // with nothing in front of it.
    const std::pair<const char*, const char*> cases[] = {
        {"kick", "kick(2)"},         {"kick(2)", "kick(3)"},
        {"kick(1)", "kick(1)(2)"},   {"kick(100)", "kick(100)(2)"},
        {"kick(99)", "kick(100)"},   {"kick()", "kick()(2)"},
        {"(5)", "(5)(2)"},           {"Kick (9)", "Kick (10)"},
        {"Kick(2)x", "Kick(2)x(2)"}, {"Kick(ab)", "Kick(ab)(2)"},
        {"kick(x)", "kick(x)(2)"},   {"kick(-3)", "kick(-3)(2)"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(appendCopyNumber(name), expected) << name;
}
