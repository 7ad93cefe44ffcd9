#pragma once

#include "network/file/veyFile.h"

#include <taglib/tiostream.h>

#include <string>

// TagLib reads and writes through the player's own file layer, so network and cached files
// work alike. The file is opened by the caller; the stream is writable when the file is.
class veyFileIOStream : public TagLib::IOStream
{
public:
    // A read never asks for more than the file still holds: sizes in a damaged file's headers
    // cost no memory. A stream that only reads may bound each read further (0: no bound); a
    // tag larger than the bound is then read as far as it fits.
    explicit veyFileIOStream(vey::refptr<veyFile> file, unsigned long largestRead = 0);

    TagLib::FileName name() const override { return m_name.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return !m_writable; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position position = Beginning) override;
    long tell() const override { return long(m_file->pos()); }
    long length() override { return long(m_file->size()); }
    void truncate(long length) override;

private:
    // The bytes from the position to the end.
    TagLib::ByteVector tailFrom(long position);

    vey::refptr<veyFile> m_file;
    std::string m_name;
    bool m_writable;
    unsigned long m_largestRead;
};
