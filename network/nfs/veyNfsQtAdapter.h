#pragma once

#include "core/refcount/Refcounted.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QtCore/private/qabstractfileengine_p.h>

#include <memory>
#include <mutex>

class veyFile;
class veyFileFactory;
class veyNfs;
class veyNfsDirectory;
class veyNfsInfo;

// Other players' paths ("net://…", "/net:/…") for QFile, QDir, QFileInfo and QDirIterator.
// While it exists Qt asks it first for every file name.
class veyNfsQtAdapter : public QAbstractFileEngineHandler
{
public:
    veyNfsQtAdapter(const vey::refptr<veyNfs>& service, std::shared_ptr<veyFileFactory> factory);
    ~veyNfsQtAdapter() override;

    QAbstractFileEngine* create(const QString& fileName) const override;

private:
    class veyNfsQtAdapterPrivate;
    veyNfsQtAdapterPrivate* d;
};

// One remote path: files opened through the factory, facts from the peer's path records,
// listings from its folders. Nothing is deleted, renamed or created as a folder here.
class veyNfsQtFileEngine : public QAbstractFileEngine
{
public:
    // A record the peer no longer answers for is given up after the refresh's own limit.
    static constexpr int InfoTimeoutSeconds = 5000;

    veyNfsQtFileEngine(const vey::refptr<veyNfs>& service, std::shared_ptr<veyFileFactory> factory,
                       const QString& fileName);
    ~veyNfsQtFileEngine() override;

    bool open(QIODevice::OpenMode openMode) override;
    bool close() override;
    bool flush() override;
    qint64 size() const override;
    qint64 pos() const override;
    bool seek(qint64 offset) override;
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
    QStringList entryList(QDir::Filters, const QStringList&) const override { return {}; }
    FileFlags fileFlags(FileFlags type) const override;
    bool setPermissions(uint perms) override;
    QString fileName(FileName file) const override;
    uint ownerId(FileOwner owner) const override;
    QString owner(FileOwner owner) const override;
    QDateTime fileTime(FileTime time) const override;
    void setFileName(const QString& file) override;
    int handle() const override;
    Iterator* beginEntryList(QDir::Filters filters, const QStringList& filterNames) override;
    qint64 read(char* data, qint64 maxlen) override;
    qint64 readLine(char*, qint64) override { return 0; }
    qint64 write(const char* data, qint64 len) override;
    bool extension(Extension, const ExtensionOption*, ExtensionReturn*) override { return false; }
    bool supportsExtension(Extension extension) const override;

    const vey::refptr<veyNfsInfo>& getInfo() const;
    vey::refptr<veyNfsDirectory> directory() const;
    QUrl url() const { return m_url; }

private:
    vey::refptr<veyNfs> m_service;
    vey::refptr<veyFile> m_file;
    mutable vey::refptr<veyNfsInfo> m_info;
    std::shared_ptr<veyFileFactory> m_factory;
    QString m_path;
    QUrl m_url;
    QStringList m_pathComponents;
    mutable std::mutex m_infoLock;
    mutable std::mutex m_directoryLock;
    mutable vey::refptr<veyNfsDirectory> m_directory;
};

// A remote folder's names, waited for as they arrive.
class veyNfsQtFileEngineIterator : public QAbstractFileEngineIterator
{
public:
    veyNfsQtFileEngineIterator(QDir::Filters filters, const QStringList& nameFilters,
                               const vey::refptr<veyNfsDirectory>& directory);
    ~veyNfsQtFileEngineIterator() override;

    bool hasNext() const override;
    QString next() override;
    QString currentFileName() const override;
    QFileInfo currentFileInfo() const override;

private:
    vey::refptr<veyNfsDirectory> m_directory;
    mutable std::mutex m_lock;
    mutable QStringList m_entries;
    QStringList m_prefix;
    int m_index = -1;
};
