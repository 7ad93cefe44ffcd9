#include "library/import/RekordboxExportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Little-endian 32-bit values of the header; false when the file ends first.
bool readInt32(QFile& file, qint64 offset, qint32& value)
{
    char bytes[4];
    if (!file.seek(offset) || file.read(bytes, 4) != 4)
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

} // namespace

RekordboxExportFile::RekordboxExportFile(const QString& drivePath) : m_drivePath(drivePath)
{
    const QFileInfo drive(drivePath);
    if (!drive.isDir())
        return;
    // Only the drive's own export counts: "/PIONEER/..." is not looked up on the system root.
    const QString candidate =
        QDir(drive.absoluteFilePath()).absoluteFilePath(QStringLiteral("PIONEER/rekordbox/export.pdb"));
    if (!QFileInfo(candidate).isFile())
        return;
    m_exportPath = candidate;
    m_file = std::make_unique<QFile>(m_exportPath);
    if (!m_file->open(QIODevice::ReadOnly))
        return;
    qint32 zero = -1;
    qint32 pages = 0;
    m_valid = readInt32(*m_file, 0, zero) && zero == 0 && readInt32(*m_file, 4, pages) && pages == pageSize;
}

RekordboxExportFile::~RekordboxExportFile() = default;

int readRekordboxExportStamp(const QString& drivePath)
{
    const RekordboxExportFile exportFile(drivePath);
    QFile* file = exportFile.file();
    qint32 stamp = -1;
    if (!file || !file->isOpen() || !readInt32(*file, RekordboxExportFile::stampOffset, stamp))
        return -1;
    return stamp;
}
