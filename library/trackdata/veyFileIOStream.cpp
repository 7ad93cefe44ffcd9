/*
 * Carries out TagLib's stream calls on a veyFile. Edits that change the length hold the tail in
 * memory, rewrite it at its new place and adjust the file size. The file's own position is the
 * stream's position, so the order of seeks and writes matters; on a file that is not writable the
 * modifying calls do nothing.
 */
#include "library/trackdata/veyFileIOStream.h"

#include <algorithm>
#include <limits>

// The read bound is dropped for writable files because tailFrom goes through readBlock: a
// shortened tail would lose the rest of the file on rewriting.
veyFileIOStream::veyFileIOStream(vey::refptr<veyFile> file, unsigned long largestRead)
    : m_file(std::move(file)), m_name(m_file->fileName()), m_writable(m_file->isWritable()),
      m_largestRead(m_writable ? 0 : largestRead)
{
    // A file opened for writing starts at its end; TagLib's readers expect the start.
    m_file->seek(0);
}

TagLib::ByteVector veyFileIOStream::readBlock(unsigned long length)
{
    const int64_t left = std::max<int64_t>(m_file->size() - m_file->pos(), 0);
    if (int64_t(length) > left || int64_t(length) < 0)
        length = static_cast<unsigned long>(left);
    if (m_largestRead > 0)
        length = std::min(length, m_largestRead);
    // ByteVector sizes are unsigned int, so a longer length would be cut off by the cast.
    length = std::min<unsigned long>(length, std::numeric_limits<unsigned int>::max());
    TagLib::ByteVector bytes(static_cast<unsigned int>(length), 0);
    const int64_t read = m_file->read(bytes.data(), int64_t(length));
    // Shrinks to what was really read; a negative result gives an empty vector.
    bytes.resize(static_cast<unsigned int>(std::max<int64_t>(read, 0)));
    return bytes;
}

void veyFileIOStream::writeBlock(const TagLib::ByteVector& data)
{
    if (m_writable)
        m_file->write(data.data(), int64_t(data.size()));
}

TagLib::ByteVector veyFileIOStream::tailFrom(long position)
{
    const int64_t size = m_file->size();
    if (position >= size)
        return TagLib::ByteVector();
    m_file->seek(position);
    return readBlock(static_cast<unsigned long>(size - position));
}

void veyFileIOStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    if (!m_writable)
        return;
    // Tags sit at the start or the end of a file: the tail moved here is small or one pass
    // over the audio, which a tag edit costs anyway.
    const TagLib::ByteVector tail = tailFrom(long(start + replace));
    m_file->seek(int64_t(start));
    writeBlock(data);
    writeBlock(tail);
    // In a 10-byte file, replacing 3 bytes at 2 with 1 byte leaves a tail of 5 and an end of 8, so
    // the 2 stale bytes are cut.
    const int64_t end = int64_t(start) + data.size() + tail.size();
    if (end < m_file->size())
        m_file->resize(end);
    m_file->seek(int64_t(start) + data.size());
}

void veyFileIOStream::removeBlock(unsigned long start, unsigned long length)
{
    if (!m_writable)
        return;
    // The tail must be read before the write below overlays it.
    const TagLib::ByteVector tail = tailFrom(long(start + length));
    m_file->seek(int64_t(start));
    writeBlock(tail);
    m_file->resize(int64_t(start) + tail.size());
    m_file->seek(int64_t(start));
}

void veyFileIOStream::seek(long offset, Position position)
{
    int64_t target = offset;
    if (position == Current)
        target += m_file->pos();
    else if (position == End)
        target += m_file->size();
    // Targets before the start are clamped: -128 from the end of a 100-byte file lands at 0.
    m_file->seek(std::max<int64_t>(target, 0));
}

void veyFileIOStream::truncate(long length)
{
    if (m_writable)
        m_file->resize(length);
}
