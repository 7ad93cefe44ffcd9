/*
 * Wraps a file so that the sharing service learns which 4096-byte pages were changed through it.
 * write() and resize() collect page numbers in m_changedPages, and handOver() passes them on after
 * a successful flush or a change of size. Pages stay collected while the service is gone or a
 * flush fails.
 */
#include "network/nfs/veyStdFileWitNfsNotification.h"

#include "network/nfs/veyNfs.h"

#include <QString>

veyStdFileWitNfsNotification::veyStdFileWitNfsNotification(const vey::refptr<veyFile>& file,
                                                           const vey::refptr<veyNfs>& service,
                                                           bool flushOnWrite)
    : m_service(service), m_file(file), m_flushOnWrite(flushOnWrite)
{
}

veyStdFileWitNfsNotification::~veyStdFileWitNfsNotification() = default;

vey::refptr<veyFile> veyStdFileWitNfsNotification::clone()
{
    const vey::refptr<veyFile> copy = m_file->clone();
    if (!copy)
        return {};
    // The clone starts with no changed pages; those marked here are still reported by this object.
    return vey::makeRefcounted<veyStdFileWitNfsNotification>(copy, m_service.lock(), m_flushOnWrite);
}

int64_t veyStdFileWitNfsNotification::write(const void* data, int64_t size)
{
    int64_t written = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read before the write, which moves the position.
        const int64_t position = m_file->pos();
        written = m_file->write(data, size);
        if (written <= 0)
            return written;
        // Runs to the page of the last byte written: 10 bytes at position 4090 end at byte 4099
        // and mark pages 0 and 1.
        for (int64_t page = position >> 12; page <= (position + written - 1) >> 12; ++page)
            m_changedPages.set(quint32(page));
    }
    // Outside the block above because handOver() locks m_mutex again.
    if (m_flushOnWrite)
        flush();
    return written;
}

int veyStdFileWitNfsNotification::flush()
{
    const int result = m_file->flush();
    if (result != 0)
        return result;
    handOver();
    return 0;
}

bool veyStdFileWitNfsNotification::resize(int64_t newSize)
{
    const int64_t oldSize = m_file->size();
    if (!m_file->resize(newSize))
        return false;
    if (newSize == oldSize || !m_service.lock())
        return true;
    const int64_t smaller = std::min(oldSize, newSize);
    const int64_t larger = std::max(oldSize, newSize);
    // Covers the bytes gained or lost, including the page the smaller size ends in: going from
    // 10000 to 5000 bytes marks pages 1 and 2.
    m_changedPages.setRange(quint64(smaller >> 12), quint64((larger - 1) >> 12));
    handOver();
    return true;
}

void veyStdFileWitNfsNotification::handOver()
{
    const vey::refptr<veyNfs> service = m_service.lock();
    if (!service || m_changedPages.isEmpty())
        return;
    veySparseBitArray pages;
    {
        // Copying and emptying under one lock keeps a page marked by a concurrent write() from
        // being wiped unreported.
        std::lock_guard<std::mutex> lock(m_mutex);
        pages = m_changedPages;
        m_changedPages.assignRanges({});
    }
    service->invalidateFileTransmissionState(QString::fromUtf8(m_file->fileName()), pages);
    service->triggerProcessing();
}
