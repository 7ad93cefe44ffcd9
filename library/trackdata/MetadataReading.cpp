#include "trackdata/MetadataReading.h"

#include "file/veyFile.h"
#include "file/veyFileFactory.h"
#include "file/veyFileLocker.h"

#include "util/LoggingCategories.h"

#include <QLoggingCategory>

#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include <algorithm>

namespace {

// TagLib reads through the player's own file layer, so network and cached files work alike.
class veyFileStream : public TagLib::IOStream
{
public:
    explicit veyFileStream(vey::refptr<veyFile> file) : m_file(std::move(file)), m_name(m_file->fileName()) {}

    TagLib::FileName name() const override { return m_name.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        TagLib::ByteVector bytes(static_cast<unsigned int>(length), 0);
        const int64_t read = m_file->read(bytes.data(), int64_t(length));
        bytes.resize(static_cast<unsigned int>(std::max<int64_t>(read, 0)));
        return bytes;
    }
    // Tags are only read here.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position position) override
    {
        int64_t target = offset;
        if (position == Current)
            target += m_file->pos();
        else if (position == End)
            target += m_file->size();
        m_file->seek(std::max<int64_t>(target, 0));
    }
    long tell() const override { return long(m_file->pos()); }
    long length() override { return long(m_file->size()); }
    void truncate(long) override {}

private:
    vey::refptr<veyFile> m_file;
    std::string m_name;
};

QString fromTag(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return QString();
    return QString::fromStdString(found->second.front().to8Bit(true));
}

bool readTags(const vey::refptr<veyFile>& file, TrackMetaData& record, int fieldMask)
{
    veyFileStream stream(file);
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
