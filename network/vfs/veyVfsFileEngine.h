#pragma once

#include "core/refcount/Refcounted.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QtCore/private/qabstractfileengine_p.h>

#include <memory>

class veyVfs;
class veyVfsFile;

// The bytes of one packaged file, read through a QFile of its own on the package, so
// that readers of one package never share a position.
class veyVfsFileProxy
{
public:
    veyVfsFileProxy(const vey::refptr<veyVfsFile>& package, int64_t offset, int64_t size);
    virtual ~veyVfsFileProxy() = default;

    QFile file;
    const int64_t offset;
    const int64_t size;
    vey::refptr<veyVfsFile> package;
};

// A "vfs:" path: read-only access to a packaged file, and folder queries and listings
// on the merged tree.
class veyVfsFileEngine : public QAbstractFileEngine
{
public:
    veyVfsFileEngine(const vey::refptr<veyVfs>& vfs, const QString& fileName);
    ~veyVfsFileEngine() override;

    bool open(QIODevice::OpenMode openMode) override;
    bool close() override;
    bool flush() override { return false; }
    qint64 size() const override;
    qint64 pos() const override;
    bool seek(qint64 pos) override;
    bool isSequential() const override { return false; }
    bool remove() override;
    bool copy(const QString&) override { return false; }
    bool rename(const QString& newName) override;
    bool link(const QString& newName) override;
    bool mkdir(const QString& dirName, bool createParentDirectories) const override;
    bool rmdir(const QString& dirName, bool recurseParentDirectories) const override;
    bool setSize(qint64 size) override;
    bool caseSensitive() const override { return true; }
    bool isRelativePath() const override { return false; }
    QStringList entryList(QDir::Filters, const QStringList&) const override { return QStringList(); }
    FileFlags fileFlags(FileFlags type = FileInfoAll) const override;
    bool setPermissions(uint perms) override;
    QString fileName(FileName file = DefaultName) const override;
    uint ownerId(FileOwner owner) const override;
    QString owner(FileOwner owner) const override;
    QDateTime fileTime(FileTime) const override { return QDateTime(); }
    void setFileName(const QString& file) override;
    int handle() const override;
    Iterator* beginEntryList(QDir::Filters filters, const QStringList& filterNames) override;
    qint64 read(char* data, qint64 maxlen) override;
    qint64 readLine(char*, qint64) override { return 0; }
    qint64 write(const char* data, qint64 len) override;
    bool extension(Extension, const ExtensionOption* = nullptr, ExtensionReturn* = nullptr) override
    {
        return false;
    }
    bool supportsExtension(Extension extension) const override;

    // The path inside the tree for a "vfs:" or "/vfs:" name.
    static QString pathOf(const QString& fileName, bool clean);

private:
    vey::refptr<veyVfs> m_vfs;
    std::unique_ptr<veyVfsFileProxy> m_proxy;
    QString m_path;
    QStringList m_components;
};

// The entries of one folder: subfolders first, then files, each in index order. The
// names are taken when the listing starts, so a scan meanwhile cannot pull the folder
// away under it.
class veyVfsFileDirIterator : public QAbstractFileEngineIterator
{
public:
    veyVfsFileDirIterator(QDir::Filters filters, const QStringList& nameFilters, const QStringList& names,
                          const QString& folderPath);

    QString next() override;
    bool hasNext() const override;
    QString currentFileName() const override { return m_current; }

private:
    const QStringList m_names;
    const QString m_folderPath;
    int m_position = -1;
    QString m_current;
};

class veyVfsFileEngineHandlerPrivate;

// Registers itself with Qt on construction: from then on every QFile, QFileInfo and
// QDir on a "vfs:" name reaches the package file system.
class veyVfsFileEngineHandler : public QAbstractFileEngineHandler
{
public:
    explicit veyVfsFileEngineHandler(const vey::refptr<veyVfs>& vfs);
    ~veyVfsFileEngineHandler() override;

    QAbstractFileEngine* create(const QString& fileName) const override;

private:
    std::unique_ptr<veyVfsFileEngineHandlerPrivate> d;
};
