/*
 * Writes one value of one metadata field into a batch of tracks, each named by a library id or by
 * a file path. An id leads to a library record that is changed in memory and then saved; a path
 * leads to an audio file that is opened, locked and edited through TagLib. The field number is
 * read as a role (257 and up) for ids but as a tag field (1 to 16) for paths, and tagFieldOfRole
 * maps the first numbering to the second. A failed track is counted and the batch goes on, so the
 * final status covers the whole run.
 */
#include "library/jobs/MetaDataUpdateJob.h"

#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyFileLocker.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/veyFileIOStream.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <optional>

namespace {

// A valid but null variant passes and yields an empty string, so text can be cleared; the number
// converters below reject null instead.
std::optional<std::string> textOf(const QVariant& value)
{
    if (!value.isValid() || !(value.isNull() || value.canConvert<QString>()))
        return std::nullopt;
    return value.toString().toStdString();
}

std::optional<int> integerOf(const QVariant& value)
{
    // Stays false when the conversion is skipped, so an invalid or null value gives no number
    // rather than a 0 that would be stored.
    bool ok = false;
    const int number = value.isValid() && !value.isNull() ? value.toInt(&ok) : 0;
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<long long> integer64Of(const QVariant& value)
{
    bool ok = false;
    const long long number = value.isValid() && !value.isNull() ? value.toLongLong(&ok) : 0;
    return ok ? std::optional<long long>(number) : std::nullopt;
}

std::optional<unsigned> unsignedOf(const QVariant& value)
{
    bool ok = false;
    const unsigned number = value.isValid() && !value.isNull() ? value.toUInt(&ok) : 0;
    return ok ? std::optional<unsigned>(number) : std::nullopt;
}

// An empty optional leaves the target untouched, which lets setRole pass on a failed conversion
// without damaging the record.
template <class V, class T> bool assign(V& target, const std::optional<T>& value)
{
    if (!value)
        return false;
    target.setValue(*value);
    return true;
}

// Writes the role's value into the track; false for an unknown role or a value that does not
// convert.
bool setRole(librarian::Track& track, int role, const QVariant& value)
{
    switch (role) {
    case 257:
        return assign(track.m_title, textOf(value));
    case 258:
        return assign(track.m_artist, textOf(value));
    case 259:
        return assign(track.m_album, textOf(value));
    case 261:
        return assign(track.m_key, integerOf(value));
    case 262:
        return assign(track.m_rating, integerOf(value));
    case 263:
        return assign(track.m_comment, textOf(value));
    case 266:
        return assign(track.m_playOrder, integerOf(value));
    case 267:
        return assign(track.m_genre, textOf(value));
    case 268:
        return assign(track.m_year, integerOf(value));
    case 269:
        return assign(track.m_label, textOf(value));
    case 270:
        return assign(track.m_composer, textOf(value));
    case 271:
        return assign(track.m_remixer, textOf(value));
    // Accepted for library records only: tagFieldOfRole has no tag field for this role and returns
    // 0.
    case 292:
        return assign(track.m_fileBytes, integer64Of(value));
    default:
        return false;
    }
}

// Gives the ID3v2 frame for fields the generic tag interface has no setter for. Null means that
// the field has no frame; updateFile tests for it before writeTag is reached.
const char* frameIdOfField(int field)
{
    switch (field) {
    case 5:
        return "TBPM";
    case 6:
        return "TKEY";
    case 14:
        return "TPUB";
    case 15:
        return "TCOM";
    case 16:
        return "TPE4";
    default:
        return nullptr;
    }
}

// Fields that TagLib's format-independent Tag can set. Keep this in step with writeStandardField:
// a number added only here would fall to its default branch and overwrite the comment.
bool isStandardField(int field)
{
    switch (field) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 10:
    case 13:
        return true;
    default:
        return false;
    }
}

TagLib::String tagText(const std::string& text)
{
    // The encoding must be named, since TagLib takes a std::string as Latin-1 by default and would
    // garble non-ASCII text.
    return TagLib::String(text, TagLib::String::UTF8);
}

bool writeStandardField(TagLib::Tag& tag, int field, const QVariant& value)
{
    // Track number and year are unsigned integers in TagLib, so a value such as "abc" is refused
    // here before the tag is touched.
    if (field == 4 || field == 13) {
        const std::optional<unsigned> number = unsignedOf(value);
        if (!number)
            return false;
        field == 4 ? tag.setTrack(*number) : tag.setYear(*number);
        return true;
    }
    const std::optional<std::string> text = textOf(value);
    if (!text)
        return false;
    switch (field) {
    case 1:
        tag.setArtist(tagText(*text));
        break;
    case 2:
        tag.setTitle(tagText(*text));
        break;
    case 3:
        tag.setAlbum(tagText(*text));
        break;
    case 8:
        tag.setGenre(tagText(*text));
        break;
    default:
        tag.setComment(tagText(*text));
        break;
    }
    return true;
}

bool writeFrame(TagLib::ID3v2::Tag& tag, const char* id, const QVariant& value)
{
    const std::optional<std::string> text = textOf(value);
    if (!text)
        return false;
    const TagLib::ID3v2::FrameList& frames = tag.frameListMap()[id];
    if (frames.isEmpty()) {
        // The tag takes ownership of the frame in addFrame, so it must not be deleted here.
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(tagText(*text));
        tag.addFrame(frame);
    } else {
        // Reuses the first frame of this id, so repeated edits do not pile up duplicates; further
        // frames with the same id keep their text.
        frames.front()->setText(tagText(*text));
    }
    return true;
}

bool writeTag(TagLib::FileRef& reference, int field, const QVariant& value)
{
    if (isStandardField(field)) {
        TagLib::Tag* tag = reference.tag();
        if (!tag || !writeStandardField(*tag, field, value))
            return false;
    } else {
        // Only MPEG and FLAC files are given an ID3v2 tag here, created if missing. For any other
        // format the pointer stays null and the write fails without saving.
        TagLib::ID3v2::Tag* tag = nullptr;
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(reference.file()))
            tag = mpeg->ID3v2Tag(true);
        else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(reference.file()))
            tag = flac->ID3v2Tag(true);
        if (!tag || !writeFrame(*tag, frameIdOfField(field), value))
            return false;
    }
    // The mask restricts saving to ID3v1 and ID3v2; by TagLib's default, kinds of tag left out of
    // it are stripped from the file.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(reference.file()))
        return mpeg->save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2);
    return reference.save();
}

} // namespace

MetaDataUpdateJob::MetaDataUpdateJob(std::shared_ptr<veyFileFactory> fileFactory,
                                     const std::shared_ptr<librarian::Librarian>& librarian,
                                     QList<Track> tracks, int metaDataField, QVariant value)
    : LibrarianJob(librarian), m_fileFactory(std::move(fileFactory)), m_tracks(std::move(tracks)),
      m_metaDataField(metaDataField), m_value(std::move(value))
{
    // Queued signals look up argument types by name, so the string must match the spelling used in
    // the signal's signature.
    qRegisterMetaType<QList<MetaDataUpdateJob::Track>>("QList<MetaDataUpdateJob::Track>");
}

// For example, role 257 gives field 2, which writeStandardField stores as the title. Field 7 and
// the fallback 0 have neither a setter nor a frame, so updateFile writes nothing for them and
// still reports success.
int MetaDataUpdateJob::tagFieldOfRole(int role)
{
    switch (role) {
    case 257:
        return 2;
    case 258:
        return 1;
    case 259:
        return 3;
    case 261:
        return 6;
    case 262:
        return 7;
    case 263:
        return 10;
    case 266:
        return 4;
    case 267:
        return 8;
    case 268:
        return 13;
    case 269:
        return 14;
    case 270:
        return 15;
    case 271:
        return 16;
    default:
        return 0;
    }
}

int MetaDataUpdateJob::updateTrack(qint64 universalId)
{
    std::shared_ptr<librarian::Track> track = librarian ? librarian->track(universalId) : nullptr;
    if (!track)
        qCWarning(lcDatabase) << "Failed to retrieve referenced track for universal id:" << universalId;
    // An external track is swapped for the one it resolves to, so the edit and the save below act
    // on that one. The pointer is tested again afterwards.
    if (track && track->m_isExternalTrack.value())
        track = librarian::Track::resolveExternalTrack(*track, *librarian);
    // Stands for every failure before the save: no track found, an unknown role or a value that
    // does not convert. Otherwise the result of save() replaces it, 0 being success.
    int code = 1;
    if (track && setRole(*track, m_metaDataField, m_value)) {
        // A packed copy edited here is offered for synchronisation with its source.
        if (track->m_isInCopiedTrack.value() && !track->m_metaDataIntegerFlag6.value())
            track->m_metaDataIntegerFlag6.setValue(true);
        code = track->save();
    }
    if (code == 0) {
        setStatus(Status_Success);
        return 0;
    }
    qCWarning(lcDatabase) << "Failed updating meta data for universal id:" << universalId << ", error code"
                          << code;
    setJsonPayload(QStringLiteral("Metadata update"), QStringLiteral("Failed"));
    setStatus(Status_Failed);
    return code;
}

bool MetaDataUpdateJob::updateFile(const std::shared_ptr<veyFileFactory>& fileFactory, const QString& path,
                                   int field, const QVariant& value)
{
    if (!fileFactory || !QFileInfo::exists(path))
        return false;
    vey::refptr<veyFile> file = fileFactory->createFile(path.toUtf8().constData(), 0);
    if (!file)
        return false;
    if (!file->open(veyFile::Raw | veyFile::Read | veyFile::Write) || !file->isWritable()) {
        file->close();
        return false;
    }
    bool written = false;
    try {
        // Lock, stream and reference are destroyed in reverse order at the end of this block,
        // before the file is closed. The stream has to outlive the reference, which uses it
        // without owning it.
        veyFileLocker locker(file, veyFileLock::EXCLUSIVE);
        veyFileIOStream stream(file);
        TagLib::FileRef reference(&stream, true, TagLib::AudioProperties::Fast);
        // A file TagLib cannot recognise gives a null reference, and the result stays false.
        if (!reference.isNull() && reference.file()) {
            if (isStandardField(field) || frameIdOfField(field))
                written = writeTag(reference, field, value);
            else
                written = true; // nothing of this field is kept in tags
        }
    } catch (const veyFileLocker::LockFailException&) {
        written = false;
    }
    file->close();
    return written;
}

void MetaDataUpdateJob::work(const ThreadWeaver::JobPointer& self)
{
    reportAttachedDatabases();
    reportProgress(self, 0.0f);
    const int count = m_tracks.size();
    int failed = 0;
    // With an empty list the loop and its division by count are skipped, and the job ends as a
    // success at full progress. With four tracks, the first one finished reports 0.25.
    for (int i = 0; i < count; ++i) {
        const Track& target = m_tracks.at(i);
        if (const qint64* id = std::get_if<qint64>(&target)) {
            if (updateTrack(*id) != 0)
                ++failed;
        } else if (!updateFile(m_fileFactory, std::get<QString>(target), m_metaDataField, m_value)) {
            ++failed;
        }
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - i));
        reportProgress(self, float(i + 1) / float(count));
    }
    reportProgress(self, 1.0f);
    // Replaces the status updateTrack left for the last id it handled. One failure marks the whole
    // job failed, though the tracks already written keep their new value.
    if (failed > 0) {
        qCWarning(lcDatabase) << QStringLiteral(
                                     "Metadata update, failed for %1 tracks, succeeded for %2 tracks")
                                     .arg(failed)
                                     .arg(count - failed);
        setStatus(Status_Failed);
    } else {
        setStatus(Status_Success);
    }
}
