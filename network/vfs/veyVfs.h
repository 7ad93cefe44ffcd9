#pragma once

#include "core/refcount/Refcounted.h"
#include "network/vfs/veyVfsIndex.h"

#include <QByteArray>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

// One loaded content package ("*.vfsb"): its folder tree and, for "vfsx" packages,
// the key its file bytes are scrambled with.
class veyVfsFile : public vey::refcounted
{
public:
    static constexpr int KeyLength = 38;

    veyVfsFile(const QString& path, const QByteArray& key);

    // Reads the header and the tree; false (with the corrupt-package warning) leaves
    // the package without folders.
    bool buildIndex();
    // The same from any device positioned at the package start; false for a package
    // that is not whole and sound, leaving the root empty.
    static bool readPackage(QIODevice* device, veyVfsDirectoryRecord& root, bool& scrambled);

    QString fileName() const { return m_file.fileName(); }
    bool isScrambled() const { return m_scrambled; }
    const QByteArray& key() const { return m_key; }
    // Its children are the package's top-level folders.
    const veyVfsDirectoryRecord& root() const { return m_root; }

private:
    QFile m_file;
    bool m_scrambled = false;
    const QByteArray m_key;
    veyVfsDirectoryRecord m_root;
};

class veyVfsPrivate : public QObject
{
    Q_OBJECT
public:
    explicit veyVfsPrivate(const QByteArray& key);

    bool loadVfsFile(const char* path);

    // Engines on any thread read the index and the packages under the read lock;
    // scans write under the write lock.
    mutable QReadWriteLock lock;
    veyVfsIndex index;
    QFileSystemWatcher watcher;
    QMap<QString, vey::refptr<veyVfsFile>> packages;
    const QByteArray key;

public slots:
    void scanPath(QString path);
    // A refused package that changes is read again.
    void onRefusedFileChanged(QString path);

private:
    void watchRefused(const QString& path);
};

// The content-package file system behind "vfs:" paths: the packages found in the
// watched folders, merged into one case-insensitive tree.
class veyVfs : public vey::refcounted
{
public:
    // The scramble key of the shipped packages: the setting "VfsPackageKey", else the
    // built-in default. Never logged.
    static QByteArray configuredKey();
    static QByteArray defaultKey();

    explicit veyVfs(const QByteArray& key = configuredKey());
    ~veyVfs() override;

    // Watches a folder for packages and loads those in it now; false when the folder
    // does not exist. Packages dropped in later are loaded as they come.
    bool watchPath(const char* path);

    veyVfsPrivate* d() const { return m_d; }
    const QByteArray& key() const { return m_d->key; }

private:
    veyVfsPrivate* m_d;
};
