#include "trackdata/MetadataReading.h"

#include "file/veyFile.h"
#include "file/veyFileFactory.h"
#include "file/veyFileLocker.h"

#include "trackdata/veyFileIOStream.h"
#include "util/LoggingCategories.h"

#include <QLoggingCategory>

#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <algorithm>

namespace {

QString fromTag(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return QString();
    return QString::fromStdString(found->second.front().to8Bit(true));
}

bool readTags(const vey::refptr<veyFile>& file, TrackMetaData& record, int fieldMask)
{
    veyFileIOStream stream(file);
    TagLib::FileRef reference(&stream, false);
    if (reference.isNull() || !reference.file())
        return false;
    const TagLib::PropertyMap properties = reference.file()->properties();
    if (fieldMask == -1) {
        record.title = fromTag(properties, "TITLE");
        record.artist = fromTag(properties, "ARTIST");
        record.album = fromTag(properties, "ALBUM");
        record.genre = fromTag(properties, "GENRE");
        record.comment = fromTag(properties, "COMMENT");
        record.label = fromTag(properties, "LABEL");
        record.composer = fromTag(properties, "COMPOSER");
        record.remixer = fromTag(properties, "REMIXER");
        record.key = fromTag(properties, "INITIALKEY");
        record.bpm = fromTag(properties, "BPM");
        record.year = fromTag(properties, "DATE");
        record.trackNumber = fromTag(properties, "TRACKNUMBER");
    }
    if (fieldMask & TrackMetaData::LightingIdentifierField)
        record.lightingIdentifier = fromTag(properties, "LUMACUE_ID");
    return true;
}

} // namespace

bool getMetaDataForTrack(const std::string& path, const std::shared_ptr<veyFileFactory>& fileFactory,
                         TrackMetaData& record, int fieldMask)
{
    if (!fileFactory)
        return false;
    vey::refptr<veyFile> file = fileFactory->createFile(path.c_str(), 0);
    if (!file)
        return false;
    if (!file->open(veyFile::Read))
        return false;
    bool read = false;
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

QString readLumaCueIdFromFile(const QString& path, const std::shared_ptr<veyFileFactory>& fileFactory)
{
    TrackMetaData record;
    getMetaDataForTrack(path.toStdString(), fileFactory, record, TrackMetaData::LightingIdentifierField);
    return record.lightingIdentifier;
}
