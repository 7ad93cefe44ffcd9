/*
 * Opens a track file through the file factory, has TagLib parse it and copies the fields named by
 * a bit mask into a TrackMetaData. getMetaDataForTrack handles the open, lock and close; readTags
 * works between them, on a veyFileIOStream over the same file. Plain text fields come from
 * TagLib's property map, which has one form for the different formats, whereas pictures, foreign
 * markers and audio facts need the concrete file class, found by dynamic_cast. Fields outside the
 * mask keep what the record held before, so a caller that wants them null passes a fresh record.
 */
#include "library/trackdata/MetadataReading.h"

#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyFileLocker.h"

#include "library/trackdata/veyFileIOStream.h"
#include "core/util/LoggingCategories.h"

#include <QLoggingCategory>
#include <QStringList>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <initializer_list>

namespace {

// Gives the first value of the key, or a null string when the key is missing or has an empty list,
// on which front() must not be called. to8Bit(true) yields UTF-8, the encoding fromStdString
// expects.
QString fromTag(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return QString();
    return QString::fromStdString(found->second.front().to8Bit(true));
}

// The first of the keys the file has, in order: programs write some fields under other names.
QString fromFirstTag(const TagLib::PropertyMap& properties, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        // A key that is present with an empty first value counts as missing, so the next name
        // still gets its turn.
        const QString value = fromTag(properties, key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// Every value of the key, in order, joined by "; " (a file may carry several comments).
QString allOfTag(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end())
        return QString();
    QStringList values;
    for (const TagLib::String& value : found->second)
        values.append(QString::fromStdString(value.to8Bit(true)));
    // The values "a" and "b" give "a; b". An empty value keeps its place: "a", "" and "b" give "a;
    // ; b".
    return values.isEmpty() ? QString() : values.join(QStringLiteral("; "));
}

// A tag is read in blocks of at most this: a picture frame of tens of megabytes would
// otherwise be taken in whole, and copied again, on every read of the file.
constexpr unsigned long kLargestTagRead = 16 * 1024 * 1024;
// Album art beyond this is not taken; the rest of the tag still is.
constexpr unsigned kLargestPicture = 10 * 1024 * 1024;

// Copies the bytes, so the result stays valid after the TagLib file that owns the data is gone.
QByteArray bytesOf(const TagLib::ByteVector& data)
{
    return QByteArray(data.data(), int(data.size()));
}

bool usablePicture(const TagLib::ByteVector& data)
{
    if (data.isEmpty())
        return false;
    // The limit itself is accepted: 10485760 bytes pass, one more is refused with a warning.
    if (data.size() <= kLargestPicture)
        return true;
    qCWarning(lcDatabase) << "album artwork is too large:" << data.size() << "bytes";
    return false;
}

// A front cover ends the search at once; otherwise the first usable picture is returned. With a
// back cover followed by a front cover the second wins. A front cover over the size limit is
// skipped like an empty one, so another picture may stand in for it.
QByteArray pictureOf(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    QByteArray first;
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"]) {
        // The list holds base-class pointers, so the cast decides whether the frame can be read as
        // a picture; a frame of another class is passed over.
        const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture || !usablePicture(picture->picture()))
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return bytesOf(picture->picture());
        if (first.isEmpty())
            first = bytesOf(picture->picture());
    }
    return first;
}

// Same choice as for ID3v2 frames, front cover before first usable. It serves both FLAC picture
// blocks and the pictures in a Vorbis comment, which TagLib hands out as the same type.
QByteArray pictureOf(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    QByteArray first;
    for (TagLib::FLAC::Picture* picture : pictures) {
        if (!picture || !usablePicture(picture->data()))
            continue;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return bytesOf(picture->data());
        if (first.isEmpty())
            first = bytesOf(picture->data());
    }
    return first;
}

// Tries the concrete file classes in turn, since each keeps its pictures elsewhere; a format not
// listed gives an empty array. The has...Tag() checks come first because TagLib may hand out a tag
// object for a file that carries no such tag.
QByteArray embeddedPicture(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? pictureOf(mpeg->ID3v2Tag()) : QByteArray();
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? pictureOf(wav->ID3v2Tag()) : QByteArray();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? pictureOf(aiff->tag()) : QByteArray();
    // For FLAC only the picture blocks are looked at, not an ID3v2 tag the file may also have;
    // foreignMarkers, by contrast, prefers that tag.
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        return pictureOf(flac->pictureList());
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return vorbis->tag() ? pictureOf(vorbis->tag()->pictureList()) : QByteArray();
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (!mp4->hasMP4Tag() || !mp4->tag()->contains("covr"))
            return {};
        // MP4 covers carry no front or back type, so the first usable one is taken.
        for (const TagLib::MP4::CoverArt& cover : mp4->tag()->item("covr").toCoverArtList()) {
            if (usablePicture(cover.data()))
                return bytesOf(cover.data());
        }
    }
    return {};
}

// The other DJ program's objects are found by the last word of their names, which say what
// they hold ("...Markers2", "...BeatGrid"); their bodies are checked when decoded.
bool endsWithWord(const TagLib::String& name, const char* word)
{
    // The name is put in upper case before the comparison, so the word must be given in upper case
    // or it cannot match. A leading space in the word demands a whole word: " MARKERS2" matches
    // "Some Markers2" but not "SomeMarkers2".
    return QString::fromStdString(name.to8Bit(true)).toUpper().endsWith(QLatin1String(word));
}

// Collects the beat grid and the cue markers from the tag's encapsulated objects; a null tag
// leaves the markers as they are.
void markersOf(TagLib::ID3v2::Tag* tag, ForeignMarkers& markers)
{
    if (!tag)
        return;
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["GEOB"]) {
        const auto* object = dynamic_cast<TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        if (!object || object->mimeType() != "application/octet-stream")
            continue;
        const QByteArray body = bytesOf(object->object());
        // The first frame that yields a result wins: once a beat grid is set, or a cue or loop is
        // present, further frames of that kind are ignored. A frame whose parse left these unset
        // does not block a later one.
        if (endsWithWord(object->description(), " BEATGRID") && !markers.beatGrid)
            parseForeignMarkersTag(markers, ForeignMarkersKind::BeatGridFrame, body);
        else if (endsWithWord(object->description(), " MARKERS2") && markers.cues.isEmpty() &&
                 markers.loops.isEmpty())
            parseForeignMarkersTag(markers, ForeignMarkersKind::Markers2Frame, body);
    }
}

void markersOf(TagLib::Ogg::XiphComment* comment, ForeignMarkers& markers)
{
    if (!comment)
        return;
    const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
    // The suffixes form the outer loop, so a field ending in _MARKERS2 is preferred to one ending
    // in _MARKERS_V2, wherever the two stand in the map. The kind tells the parser how the text is
    // encoded.
    for (const auto& [suffix, kind] : {std::make_pair("_MARKERS2", ForeignMarkersKind::Markers2Wrapped),
                                       std::make_pair("_MARKERS_V2", ForeignMarkersKind::Markers2Base64)}) {
        for (const auto& field : fields) {
            if (endsWithWord(field.first, suffix) && !field.second.isEmpty()) {
                parseForeignMarkersTag(markers, kind,
                                       QByteArray::fromStdString(field.second.front().to8Bit(true)));
                // At most one field is parsed: the search ends here whatever the parser made of
                // it.
                return;
            }
        }
    }
}

// Walks all items once, in the order of the map, and picks up cue markers and beat grid
// independently of each other. Keys are compared in upper case, so "----:com." prefixes match in
// any spelling.
void markersOf(TagLib::MP4::Tag* tag, ForeignMarkers& markers)
{
    if (!tag)
        return;
    for (const auto& item : tag->itemMap()) {
        const QString key = QString::fromStdString(item.first.to8Bit(true)).toUpper();
        if (!key.startsWith(QLatin1String("----:COM.")))
            continue;
        const TagLib::StringList values = item.second.toStringList();
        // An item without text values is not skipped but passed on as an empty body, which leaves
        // the verdict to the parser.
        const QByteArray value =
            values.isEmpty() ? QByteArray() : QByteArray::fromStdString(values.front().to8Bit(true));
        if (key.endsWith(QLatin1String(":MARKERSV2")))
            parseForeignMarkersTag(markers, ForeignMarkersKind::Markers2Wrapped, value);
        else if (key.endsWith(QLatin1String(":BEATGRID")))
            parseForeignMarkersTag(markers, ForeignMarkersKind::BeatGridWrapped, value);
    }
}

// The tag the markers are read from: the file's own, or the first ID3v2, MP4 or Xiph one.
void foreignMarkers(TagLib::File* file, ForeignMarkers& markers)
{
    // Null stands for a tag the file lacks, and the markersOf overloads return at once on it. The
    // ID3v2, Xiph and MP4 overloads are picked by the pointer type, so each branch must keep both
    // sides of its condition of one type.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        markersOf(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr, markers);
    else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        markersOf(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, markers);
    else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        markersOf(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, markers);
    else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        // The choice is made by the presence of the tag, not by its content: with an ID3v2 tag the
        // Xiph comment is not consulted, even if the former holds no markers.
        if (flac->hasID3v2Tag())
            markersOf(flac->ID3v2Tag(), markers);
        else
            markersOf(flac->hasXiphComment() ? flac->xiphComment() : nullptr, markers);
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        markersOf(vorbis->tag(), markers);
    else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        markersOf(mp4->hasMP4Tag() ? mp4->tag() : nullptr, markers);
}

// Looks for the key directly among the MP4 items. The names form the outer loop and so rank the
// items: "WM/INITIALKEY" beats the others regardless of map order. Item names are put in upper
// case first, hence the upper-case literals. A matching item without text values does not end the
// search.
QString mp4Key(TagLib::File* file)
{
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file);
    if (!mp4 || !mp4->hasMP4Tag())
        return {};
    for (const char* key :
         {"WM/INITIALKEY", "----:COM.APPLE.ITUNES:INITIALKEY", "----:COM.APPLE.ITUNES:INITIAL KEY"}) {
        for (const auto& item : mp4->tag()->itemMap()) {
            const TagLib::StringList values = item.second.toStringList();
            if (QString::fromStdString(item.first.to8Bit(true)).toUpper() == QLatin1String(key) &&
                !values.isEmpty())
                return QString::fromStdString(values.front().to8Bit(true));
        }
    }
    return {};
}

// Zero and negative numbers mean unknown here and become a null string: 44100 gives "44100", 0
// gives null.
QString positive(int value)
{
    return value > 0 ? QString::number(value) : QString();
}

// Needs a file parsed with audio properties; without them the record is left untouched. Rate and
// channels come from the common interface, the rest from the format's own properties class.
void readAudioFacts(TagLib::File* file, TrackMetaData& record)
{
    const TagLib::AudioProperties* sound = file->audioProperties();
    if (!sound)
        return;
    record.sampleRate = positive(sound->sampleRate());
    record.channels = positive(sound->channels());
    if (const auto* mpeg = dynamic_cast<const TagLib::MPEG::Properties*>(sound)) {
        // The layer number serves as the codec, so an MP3 file gets "3".
        record.codec = positive(mpeg->layer());
    } else if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(sound)) {
        record.bitsPerSample = positive(mp4->bitsPerSample());
        if (mp4->codec() == TagLib::MP4::Properties::AAC)
            record.codec = QStringLiteral("AAC");
        else if (mp4->codec() == TagLib::MP4::Properties::ALAC)
            record.codec = QStringLiteral("ALAC");
    } else if (const auto* aiff = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(sound)) {
        record.bitsPerSample = positive(aiff->bitsPerSample());
        if (aiff->isAiffC())
            record.codec = QStringLiteral("AIFFC");
    } else if (const auto* wav = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(sound)) {
        record.bitsPerSample = positive(wav->bitsPerSample());
    } else if (const auto* flac = dynamic_cast<const TagLib::FLAC::Properties*>(sound)) {
        record.bitsPerSample = positive(flac->bitsPerSample());
    }
}

bool readTags(const vey::refptr<veyFile>& file, TrackMetaData& record, int fieldMask)
{
    // Must be declared before the FileRef: TagLib does not take ownership of the stream, and
    // locals are destroyed in reverse order, so the stream outlives the file object reading from
    // it.
    veyFileIOStream stream(file, kLargestTagRead);
    // Audio properties cost a scan of the stream: only a full read asks for them.
    const bool audio = fieldMask == -1 || (fieldMask & TrackMetaData::AudioField);
    TagLib::FileRef reference(&stream, audio);
    // TagLib found no format it can parse; the record has not been changed by this function yet.
    if (reference.isNull() || !reference.file())
        return false;
    const TagLib::PropertyMap properties = reference.file()->properties();
    if (audio)
        readAudioFacts(reference.file(), record);
    if (fieldMask == -1 || (fieldMask & TrackMetaData::MarkerFields))
        foreignMarkers(reference.file(), record.markers);
    // -1 has all bits set, so without the first test a full read would enter this block, and the
    // partial ones below, as well as its own.
    if (fieldMask != -1 && (fieldMask & TrackMetaData::MarkerFields)) {
        record.key = fromTag(properties, "INITIALKEY");
        if (record.key.isEmpty())
            record.key = fromTag(properties, "KEY");
        // Last resort for MP4 files whose key item did not reach the property map under either
        // name.
        if (record.key.isEmpty())
            record.key = mp4Key(reference.file());
        record.bpm = fromTag(properties, "BPM");
    }
    if (fieldMask != -1 && (fieldMask & TrackMetaData::ArtworkField))
        record.artwork = embeddedPicture(reference.file());
    if (fieldMask != -1 && (fieldMask & TrackMetaData::TextFields)) {
        record.title = fromTag(properties, "TITLE");
        record.artist = fromTag(properties, "ARTIST");
        record.genre = fromTag(properties, "GENRE");
    }
    if (fieldMask == -1) {
        record.title = fromTag(properties, "TITLE");
        record.artist = fromTag(properties, "ARTIST");
        record.album = fromTag(properties, "ALBUM");
        record.genre = fromTag(properties, "GENRE");
        record.comment = allOfTag(properties, "COMMENT");
        record.label = fromFirstTag(properties, {"LABEL", "PUBLISHER", "ORGANIZATION"});
        record.composer = fromTag(properties, "COMPOSER");
        record.remixer = fromFirstTag(properties, {"REMIXER", "MIXARTIST"});
        record.key = fromTag(properties, "INITIALKEY");
        record.bpm = fromTag(properties, "BPM");
        record.year = fromTag(properties, "DATE");
        record.trackNumber = fromTag(properties, "TRACKNUMBER");
        if (const TagLib::AudioProperties* audio = reference.file()->audioProperties()) {
            // Integer division drops the fraction: 215900 ms gives "215", and a sound shorter than
            // a second gives "0".
            if (audio->lengthInMilliseconds() > 0)
                record.length = QString::number(audio->lengthInMilliseconds() / 1000);
            if (audio->bitrate() > 0)
                record.bitrate = QString::number(audio->bitrate());
        }
        record.artwork = embeddedPicture(reference.file());
    }
    // No separate test for -1 is needed, as its bits include this one.
    if (fieldMask & TrackMetaData::LightingIdentifierField)
        record.lightingIdentifier = fromTag(properties, "LUMACUE_ID");
    // True means the file was parsed, not that a requested field was found.
    return true;
}

} // namespace

bool getMetaDataForTrack(const std::string& path, const std::shared_ptr<veyFileFactory>& fileFactory,
                         TrackMetaData& record, int fieldMask)
{
    if (!fileFactory)
        return false;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "/music.v2/track" has no extension, "/music/a.mp3"
    // gives "MP3". This runs before the file is opened, so the type is filled in even when the
    // read then fails.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        record.fileType = QString::fromStdString(path.substr(dot + 1)).toUpper();
    vey::refptr<veyFile> file = fileFactory->createFile(path.c_str(), 0);
    if (!file)
        return false;
    // Raw: text mode would turn the CR LF pairs inside pictures and marker objects into LF.
    if (!file->open(veyFile::Read | veyFile::Raw))
        return false;
    bool read = false;
    // The lock covers the whole parse and is released at the end of this block, before the file is
    // closed. A lock that cannot be had counts as a failed read, and the close below is still
    // reached.
    try {
        veyFileLocker locker(file, veyFileLock::SHARED);
        read = readTags(file, record, fieldMask);
    } catch (const veyFileLocker::LockFailException& error) {
        qCWarning(lcDatabase) << error.what() << "getMetaDataForTrack";
        read = false;
    }
    file->close();
    if (!read)
        qCDebug(lcDatabase) << "Failed to read meta data of" << QString::fromStdString(path);
    return read;
}

// The result of the read is not checked: on failure the fresh record still holds a null
// identifier. Null therefore means either no such tag or an unreadable file. The narrow mask
// spares the audio scan and the picture copy.
QString readLumaCueIdFromFile(const QString& path, const std::shared_ptr<veyFileFactory>& fileFactory)
{
    TrackMetaData record;
    getMetaDataForTrack(path.toStdString(), fileFactory, record, TrackMetaData::LightingIdentifierField);
    return record.lightingIdentifier;
}
