#include "engine/sampler/SetBundleImport.h"

#include "engine/sampler/DJPadDeckSaveAndRestore.h"
#include "engine/sampler/SamplerPadControl.h"

#include "core/util/AtomicFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct BundleKind
{
    uint32_t magic;
    QString jsonExtension;
    int maxEntries;
};

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The text of a stored set up to its first NUL byte.
QString setText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QString storedSetId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Existing UID");
    // Set files are a few kilobytes; a huge one is no set of ours.
    return extractUniqueStateId(setText(file.read(16 * 1024 * 1024)), QStringLiteral("Existing UID"));
}

// Reads the header; the stream stands at the JSON content afterwards.
bool readHeader(QDataStream& stream, const BundleKind& kind, QString& jsonName)
{
    qint32 magic = 0, version = 0;
    stream >> magic >> version;
    if (stream.status() != QDataStream::Ok || uint32_t(magic) != kind.magic ||
        version != DJPadDeckSaveAndRestore::BundleVersion || stream.atEnd())
        return false;
    stream >> jsonName;
    return stream.status() == QDataStream::Ok && !jsonName.isEmpty();
}

// A byte array's length word and a skip over its bytes.
bool skipByteArray(QDataStream& stream)
{
    quint32 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (length == 0xFFFFFFFFu)
        return true;
    return stream.skipRawData(int(qMin<quint32>(length, 0x7FFFFFFFu))) == int(length);
}

// Every entry the import would take names a plain file: nothing is written from a bundle
// that tries to place a file anywhere else.
bool entriesArePlain(QDataStream& stream, const BundleKind& kind)
{
    if (!skipByteArray(stream))
        return false;
    for (int entry = 0; entry < kind.maxEntries && !stream.atEnd(); ++entry) {
        QString name;
        stream >> name;
        if (stream.status() != QDataStream::Ok || !isPlainBundleEntryName(name))
            return false;
        if (stream.atEnd())
            break;
        if (!skipByteArray(stream))
            return false;
    }
    return true;
}

// The folder holds the path itself, links resolved.
bool staysInside(const QString& folder, const QString& path)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && !target.isEmpty() && (target == base || target.startsWith(withSlash(base)));
}

} // namespace

bool isPlainBundleEntryName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

bool importSetBundle(const QString& setsFolderIn, const QString& kindAudioFolderIn, const QString& bundlePath,
                     const QString& kindWord, QString& jsonSetPath, QString& setName, bool& numberedName)
{
    // An unset location must never turn into "/".
    if (setsFolderIn.isEmpty() || kindAudioFolderIn.isEmpty())
        return false;
    const QString setsFolder = withSlash(setsFolderIn);
    const QString kindAudioFolder = withSlash(kindAudioFolderIn);

    QFile bundle(bundlePath);
    if (!bundle.exists() || !bundle.open(QIODevice::ReadOnly))
        return false;
    BundleKind kind;
    if (bundlePath.endsWith(QLatin1String(".clipset")))
        kind = {DJPadDeckSaveAndRestore::ClipSetMagic, QStringLiteral(".jclipset"), 16};
    else if (bundlePath.endsWith(QLatin1String(".drumset")))
        kind = {DJPadDeckSaveAndRestore::DrumSetMagic, QStringLiteral(".jdrumset"), 8};
    else
        return false;

    QDataStream stream(&bundle);
    stream.setVersion(QDataStream::Qt_5_1);
    stream.setByteOrder(QDataStream::BigEndian);
    QString jsonName;
    if (!readHeader(stream, kind, jsonName) || !isPlainBundleEntryName(jsonName) ||
        !jsonName.endsWith(kind.jsonExtension))
        return false;
    const qint64 contentStart = bundle.pos();
    if (!entriesArePlain(stream, kind))
        return false;
    bundle.seek(contentStart);
    stream.resetStatus();

    const QString suffix = QFileInfo(jsonName).suffix();
    const QString baseName = jsonName.left(jsonName.size() - suffix.size() - 1);
    if (!QDir().mkpath(setsFolder) || !QFileInfo(setsFolder).isDir())
        return false;

    QByteArray json;
    stream >> json;
    if (stream.status() != QDataStream::Ok)
        return false;
    const QString importedId = extractUniqueStateId(setText(json), QStringLiteral("Imported UID"));
    numberedName = false;
    QString fileName = jsonName;
    bool keep = false;
    if (QFileInfo::exists(setsFolder + fileName)) {
        if (storedSetId(setsFolder + fileName) == importedId) {
            keep = true;
        } else {
            numberedName = true;
            QString base = baseName;
            // A bound, so that a folder full of copies cannot hold the import forever.
            for (int attempt = 0; attempt < 10000; ++attempt) {
                base = appendCopyNumber(base);
                const QString candidate = base + QLatin1Char('.') + suffix;
                fileName = candidate;
                if (!QFileInfo::exists(setsFolder + candidate))
                    break;
                if (storedSetId(setsFolder + candidate) == importedId) {
                    keep = true;
                    break;
                }
                if (attempt == 9999)
                    return false;
            }
        }
    }
    jsonSetPath = setsFolder + fileName;
    setName = fileName;
    setName.remove(kind.jsonExtension);
    if (!isPlainBundleEntryName(setName))
        return false;

    const QString audioFolder = kindAudioFolder + setName + QLatin1Char('/');
    if (!QDir().mkpath(audioFolder) || !staysInside(kindAudioFolder, audioFolder))
        return false;
    for (int entry = 0; entry < kind.maxEntries && !stream.atEnd(); ++entry) {
        QString name;
        stream >> name;
        if (stream.atEnd())
            break;
        QByteArray bytes;
        stream >> bytes;
        if (stream.status() != QDataStream::Ok)
            break;
        const QString target = audioFolder + name;
        const QFileInfo info(target);
        // Existing files stay as they are, and a link (even a dangling one) is never written through.
        if (info.exists() || info.isSymLink())
            continue;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            out.close();
            out.remove(); // a short file would pass for the sample
        }
    }
    bundle.close();
    if (keep)
        return true;

    QString text = setText(json);
    text.remove(QStringLiteral("$SetName/"));
    text.replace(QLatin1Char('/') + baseName + QLatin1Char('/'), QStringLiteral("/"));
    text.replace(QLatin1Char('/') + kindWord + QLatin1Char('/'), QStringLiteral("/"));
    text.replace(QStringLiteral("$ImportedAudio/"), QStringLiteral("$ImportedAudio/") + kindWord +
                                                        QLatin1Char('/') + setName + QLatin1Char('/'));
    return writeFileAtomically(jsonSetPath, text.toUtf8());
}
