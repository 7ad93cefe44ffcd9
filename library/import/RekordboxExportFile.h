#pragma once

#include <QString>

#include <memory>

class QFile;

// The device export another DJ program may keep on a drive, "PIONEER/rekordbox/export.pdb":
// found on the drive, opened and its header checked. Least form: what its change counter
// needs; the reader of its tables is not built yet.
class RekordboxExportFile
{
public:
    static constexpr int stampOffset = 20;
    static constexpr int pageSize = 4096;

    explicit RekordboxExportFile(const QString& drivePath);
    ~RekordboxExportFile();

    RekordboxExportFile(const RekordboxExportFile&) = delete;
    RekordboxExportFile& operator=(const RekordboxExportFile&) = delete;

    // Empty when the drive has no export.
    const QString& exportPath() const { return m_exportPath; }
    const QString& drivePath() const { return m_drivePath; }
    // The header starts with four zero bytes and the page size.
    bool isValid() const { return m_valid; }
    // Open for reading when the export was found and could be opened.
    QFile* file() const { return m_file.get(); }

private:
    QString m_exportPath;
    QString m_drivePath;
    std::unique_ptr<QFile> m_file;
    bool m_valid = false;
};

// The export's change counter, the signed 32-bit value at stampOffset; -1 when the drive has
// no export, it cannot be opened or it ends before the counter. The header is not checked.
int readRekordboxExportStamp(const QString& drivePath);
