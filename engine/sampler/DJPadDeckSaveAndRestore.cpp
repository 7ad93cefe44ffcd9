/*
 * Saves the pads of one deck node as a JSON set, loads such a set back, and exports a bundle
 * holding the set together with the pads' audio. All three work on the state below m_nodePath, so
 * a set written from one deck can be restored on another. An export hands this object to the
 * serializer, whose calls to transform replace sample paths with placeholders and fill
 * m_fileNames. The audio is written afterwards from those names, so the JSON must be gathered
 * first.
 */
#include "engine/sampler/DJPadDeckSaveAndRestore.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <mutex>

namespace {

const QString kSlash = QStringLiteral("/");

std::mutex& questionMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Shared by all instances; read or replace it only while holding questionMutex.
DJPadDeckSaveAndRestore::OverwriteQuestion& overwriteQuestion()
{
    static DJPadDeckSaveAndRestore::OverwriteQuestion question;
    return question;
}

bool askOverwrite()
{
    // The question is copied under the lock and asked after its release, so a slow answer blocks
    // nobody and the callback may itself call setOverwriteQuestion. With no question set the
    // answer is no, and the existing file stays.
    DJPadDeckSaveAndRestore::OverwriteQuestion question;
    {
        std::lock_guard<std::mutex> lock(questionMutex());
        question = overwriteQuestion();
    }
    return question && question(QStringLiteral("File exists!"), QStringLiteral("Overwrite existing file?"));
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(kSlash) ? folder : folder + kSlash;
}

} // namespace

DJPadDeckSaveAndRestore::DJPadDeckSaveAndRestore(int deckIndex, int padCount, const QString& jsonExtension,
                                                 const QString& bundleExtension, const QString& version,
                                                 const QString& setsLocation, const QString& kindWord,
                                                 StateNode* owner)
    : m_deckIndex(deckIndex), m_padCount(padCount), m_jsonExtension(jsonExtension),
      m_bundleExtension(bundleExtension), m_version(version), m_setsLocation(setsLocation),
      m_kindWord(kindWord), m_owner(owner)
{
    // One slot per pad from the start, since transform and exportSet index the list by pad.
    for (int i = 0; i < padCount; ++i)
        m_fileNames.append(QString());
    m_nodeName = owner ? QString::fromStdString(owner->name()) : QString();
    // Deck indexes count from 0 and paths from 1: index 0 with a node named "BPC" gives
    // "/Engine/Deck1/BPC/".
    m_nodePath = QStringLiteral("/Engine/Deck%1/%2/").arg(deckIndex + 1).arg(m_nodeName);
    m_placeholderPrefix = QStringLiteral("$ImportedAudio/") + kindWord + kSlash;
}

DJPadDeckSaveAndRestore::~DJPadDeckSaveAndRestore() = default;

void DJPadDeckSaveAndRestore::setOverwriteQuestion(OverwriteQuestion question)
{
    std::lock_guard<std::mutex> lock(questionMutex());
    overwriteQuestion() = std::move(question);
}

QString DJPadDeckSaveAndRestore::location(const QString& key) const
{
    StateMap* map = m_owner ? m_owner->stateMap().get() : nullptr;
    const QString path = QStringLiteral("/Client/Locations/") + key;
    if (!map || !map->hasProperty(path))
        return {};
    const QString folder = deckprops::text(map->findProperty(path).get());
    // An unset location must never turn into "/".
    return folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString DJPadDeckSaveAndRestore::setsFolder() const
{
    return location(m_setsLocation);
}

QString DJPadDeckSaveAndRestore::importedAudioFolder() const
{
    return location(QStringLiteral("ImportedAudioPath"));
}

QString DJPadDeckSaveAndRestore::kindAudioFolder() const
{
    const QString imported = importedAudioFolder();
    return imported.isEmpty() ? QString() : imported + kSlash + m_kindWord;
}

QString DJPadDeckSaveAndRestore::insideFolder(const QString& folder, const QString& name) const
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    // Cleaning first resolves any "..": in "/sets" the name "../other/a" becomes "/other/a" and is
    // refused. The slash in the comparison matters too, as "../sets2/a" becomes "/sets2/a", which
    // begins with "/sets" but not with "/sets/".
    const QString path = QDir::cleanPath(folder + kSlash + name);
    // Names come from screens, controller scripts and set files: none may step out.
    if (!path.startsWith(withSlash(folder)))
        return {};
    return path;
}

// Turns what a caller gives, a bare name or a path, into a set file path. The result need not
// exist: only the first shortcut checks the drive, and a missing extension is appended.
QString DJPadDeckSaveAndRestore::setFileFor(const QString& text) const
{
    if (text.isEmpty())
        return {};
    const QFileInfo given(text);
    if (given.isAbsolute() && given.isFile() && text.endsWith(m_jsonExtension))
        return text;
    const QString folder = setsFolder();
    QString path = given.isAbsolute()                                        ? QDir::cleanPath(text)
                   : text.startsWith(withSlash(folder)) && !folder.isEmpty() ? QDir::cleanPath(text)
                                                                             : insideFolder(folder, text);
    if (path.isEmpty())
        return {};
    if (!path.endsWith(m_jsonExtension))
        path += m_jsonExtension;
    return path;
}

// Takes a pad index from 0, while the properties are named from "Pad1".
QString DJPadDeckSaveAndRestore::padSamplePath(int pad) const
{
    StateMap* map = m_owner ? m_owner->stateMap().get() : nullptr;
    if (!map)
        return {};
    return deckprops::text(
        map->findProperty(m_nodePath + QStringLiteral("Pad%1/SamplePath").arg(pad + 1)).get());
}

// Changes only the sample paths of this node's pads; any other value, and an empty sample path,
// goes back untouched.
State DJPadDeckSaveAndRestore::transform(const QString& path, const State& value)
{
    static const QString suffixText = QStringLiteral("/SamplePath");
    if (!path.startsWith(m_nodePath + QStringLiteral("Pad")) || !path.endsWith(suffixText))
        return value;
    bool ok = false;
    // Cuts out what stands between "Pad" and "/SamplePath": "Pad12/SamplePath" leaves "12". Deeper
    // paths leave text that is no number and are returned unchanged.
    const int number =
        path.mid(m_nodePath.size() + 3, path.size() - m_nodePath.size() - 3 - suffixText.size()).toInt(&ok);
    if (!ok || number < 1 || number > m_padCount)
        return value;
    const int pad = number - 1;
    const QString samplePath = padSamplePath(pad);
    if (samplePath.isEmpty())
        return value;

    const QFileInfo info(samplePath);
    const QString suffix = info.suffix();
    QString name = info.fileName();
    // Every pad adds at most one name, so the numbering ends within the pad count.
    for (int attempt = 0; attempt <= m_padCount; ++attempt) {
        // Two different files may share a name. If one pad holds "kick.wav", the next file of that
        // name becomes "kick(2).wav", then "kick(3).wav". A pad that shares another pad's file
        // keeps its own slot empty, which is how exportSet knows to store the audio once.
        const int holder = m_fileNames.indexOf(name);
        if (holder < 0) {
            m_fileNames[pad] = name;
            break;
        }
        if (padSamplePath(holder) == samplePath)
            break; // the same file: one entry serves both pads
        QString base = name;
        if (!suffix.isEmpty())
            base.chop(suffix.size() + 1);
        name = appendCopyNumber(base) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    // The set then names no folder of this machine; exportSet resolves the same prefix against the
    // imported-audio folder.
    return StateValue::makeString(m_placeholderPrefix + name);
}

// Refuses a name without the set extension, and any load while m_loadCountdown is not zero.
bool DJPadDeckSaveAndRestore::loadSet(const QString& name)
{
    if (name.isEmpty() || m_loadCountdown.load() != 0 || !name.endsWith(m_jsonExtension) || !m_owner)
        return false;
    m_loadCountdown.store(RestoreTicks);
    const QString file = QFileInfo(name).isAbsolute() ? name : insideFolder(setsFolder(), name);
    if (file.isEmpty())
        return false;
    const QJsonObject document = readJsonObjectFile(file);
    const QJsonObject data = document.value(QStringLiteral("data")).toObject();
    // A document without an object for this node under "data" is turned away here, before any
    // state is changed.
    if (!data.value(m_nodeName).isObject())
        return false;
    vey::refptr<StateMap> map = m_owner->stateMap();
    if (!map)
        return false;
    StateDeSerializer reader(map, m_version);
    // Set only around the restore, so code that runs during it can tell a set load from an
    // ordinary edit.
    m_loadingSet = true;
    // The path inside the document carries no deck number; the target path supplies this deck's.
    const bool restored = reader.restoreSubtree(document, kSlash + m_nodeName, m_nodePath);
    m_loadingSet = false;
    if (!restored)
        return false;
    m_owner->renotify();
    return true;
}

// A relative name lands in the sets folder, which is created if needed, and gets the extension if
// it lacks it.
bool DJPadDeckSaveAndRestore::saveSet(const QString& name)
{
    if (name.isEmpty() || !m_owner || !m_owner->stateMap())
        return false;
    const QFileInfo given(name);
    QString target;
    if (given.isAbsolute()) {
        // Only an existing set file is saved over by path: never any other file of the drive.
        if (!given.isFile() || !name.endsWith(m_jsonExtension))
            return false;
        target = name;
    } else {
        const QString folder = setsFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;
        target = insideFolder(folder, name);
        if (target.isEmpty())
            return false;
        if (!target.endsWith(m_jsonExtension))
            target += m_jsonExtension;
    }
    if (QFileInfo::exists(target) && !askOverwrite())
        return false;
    // No transformer is passed here, unlike in exportSet, so sample paths are saved as they are.
    return StateSerializer(m_owner->stateMap()).writeToFile(target, {m_nodePath}, m_version);
}

bool DJPadDeckSaveAndRestore::exportSet(const QString& path)
{
    // Names left from an earlier export would count as taken and push this one's files to numbered
    // copies.
    for (QString& entry : m_fileNames)
        entry.clear();
    const QFileInfo bundleInfo(path);
    m_setName = bundleInfo.fileName().section(QLatin1Char('.'), 0, 0);
    if (path.isEmpty() || !bundleInfo.isAbsolute() || !m_owner || !m_owner->stateMap())
        return false;
    QString jsonPath = path;
    jsonPath.remove(m_bundleExtension);
    jsonPath += m_jsonExtension;

    // The magic number follows from the extensions, and both must belong to the same kind. For
    // "house.drumset" the inner name is "house.jdrumset"; a pair that matches neither kind leaves
    // 0 and ends the export.
    uint32_t magic = 0;
    if (jsonPath.endsWith(QLatin1String(".jclipset")) && path.endsWith(QLatin1String(".clipset")))
        magic = ClipSetMagic;
    else if (jsonPath.endsWith(QLatin1String(".jdrumset")) && path.endsWith(QLatin1String(".drumset")))
        magic = DrumSetMagic;
    if (magic == 0)
        return false;

    // The set travels inside the bundle only; it is made in memory, so no stray set file can
    // be left beside the bundle.
    StateSerializer serializer(m_owner->stateMap(), this);
    bool gathered = false;
    // This call runs transform on the values, so m_fileNames is complete only after it.
    const QJsonObject document = serializer.toJsonObject({m_nodePath}, m_version, &gathered);
    if (!gathered)
        return false;
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Indented);

    QStringList files;
    const QString audioFolder = kindAudioFolder();
    for (int pad = 0; pad < m_padCount; ++pad) {
        QString file = padSamplePath(pad);
        // Without an imported-audio location such a file has no place: it is not looked for at "/".
        if (file.contains(m_placeholderPrefix))
            file =
                audioFolder.isEmpty() ? QString() : file.replace(m_placeholderPrefix, audioFolder + kSlash);
        // Appended even when empty, so that files and m_fileNames share the pad index.
        files.append(file);
    }

    // A bundle is whole or absent: it is written beside its place and renamed at the end.
    QSaveFile bundle(path);
    if (!bundle.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&bundle);
    // Fixes how strings and byte arrays are encoded, whichever Qt version the program is built
    // with.
    stream.setVersion(QDataStream::Qt_5_1);
    stream.setByteOrder(QDataStream::BigEndian);
    // Layout: magic, version, set file name, JSON, then pairs of audio name and bytes. No count of
    // pairs is written, so a reader has to go on to the end of the data.
    stream << qint32(magic) << qint32(BundleVersion) << QFileInfo(jsonPath).fileName() << json;
    for (int pad = 0; pad < m_padCount; ++pad) {
        // A file shared by pads is stored once, under the name its first pad gave it.
        if (files[pad].isEmpty() || m_fileNames[pad].isEmpty())
            continue;
        QFile audio(files[pad]);
        // A sample that cannot be opened or fully read is left out, and the export goes on with
        // the others.
        if (!audio.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = audio.readAll();
        if (audio.error() != QFileDevice::NoError)
            continue;
        stream << m_fileNames[pad] << bytes;
    }
    // Flushed before the commit, so that a full drive is seen here and not hidden by it.
    if (stream.status() != QDataStream::Ok || !bundle.flush() || bundle.error() != QFileDevice::NoError) {
        // Drops the temporary file, so a bundle already at that path keeps its old content.
        bundle.cancelWriting();
        return false;
    }
    return bundle.commit();
}

// Gives "kick" the ending "(2)" and turns "kick(2)" into "kick(3)". Numbers below 2 and those of
// three or more digits are treated as part of the name: "kick(1)" becomes "kick(1)(2)", and
// "kick(100)" becomes "kick(100)(2)".
void incrementNameSuffix(QString& name)
{
    const int close = name.lastIndexOf(QLatin1Char(')'));
    const int open = name.lastIndexOf(QLatin1Char('('));
    // Only a short number closing the name counts, and not one that is the whole name.
    if (open > 0 && close > 0 && close == name.size() - 1 && close - open - 1 <= 2) {
        // Text that is no number converts to 0 and so falls through to the plain "(2)" ending.
        const int number = name.mid(open + 1, close - open - 1).toInt();
        if (number > 1) {
            name = name.left(open + 1) + QString::number(number + 1) + QLatin1Char(')');
            return;
        }
    }
    name += QStringLiteral("(2)");
}

QString appendCopyNumber(const QString& name)
{
    QString next = name;
    incrementNameSuffix(next);
    return next;
}
