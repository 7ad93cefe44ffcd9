#pragma once

#include "network/nfs/veyNfsLocalObject.h"
#include "network/nfs/veySparseBitArray.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>

#include <memory>

class veyFileFactory;
class veyNfs;
class veyNfsLocalFile;
class veyNfsSubDirectory;

// What this player shares: the mounted folders under their names, the folders and files
// peers use, and the (object id, peer) pairs that name them. Every request of a peer comes
// here. Lives on the file-sharing service's thread.
class veyNfsRootDirectory : public veyNfsLocalDirectory
{
    Q_OBJECT
public:
    struct Mount
    {
        QString name;
        qint64 fileSizeLimit = std::numeric_limits<qint64>::max();
    };
    // What the service's processing step works through.
    struct Work
    {
        QList<vey::refptr<veyNfsSubDirectory>> subDirectories;
        QList<vey::refptr<veyNfsLocalFile>> files;
        bool directoriesChanged = false;
        bool filesChanged = false;
    };

    // What peers may hold here at once. Every served file is an open descriptor per id that
    // has it open, every served folder watches the folder; a peer asking for more is refused
    // (the file or folder reads as missing to it) and what others hold stays theirs.
    static constexpr int MaxOpenFilesPerPeer = 32;
    static constexpr int MaxOpenFiles = 128;
    static constexpr int MaxFolderIdsPerPeer = 32;
    static constexpr int MaxFolders = 64;
    // Entries of the id table one peer fills; ids it released are dropped to make room.
    static constexpr int MaxObjectIdsPerPeer = 256;

    veyNfsRootDirectory(const vey::refptr<veyNfs>& service, const std::shared_ptr<veyFileFactory>& factory);
    ~veyNfsRootDirectory() override;

    QUrl url() const override { return QUrl(); }
    // The mount names, for a listing of folders.
    QStringList entryList(QDir::Filters filters) const override;
    // The root's listing goes out at once, in one message per id.
    void registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId) override;
    // True when the request left work for the processing step.
    bool processRequest(const veyNfsMessages::Message& message, veyNfsHost* host) override;

    // A peer's path ("/<mount name>/...") as a local URL; false when no mount holds it or
    // it climbs out of its mount. The root itself ("/" or a bare first character) leaves
    // the URL as it is.
    bool convertToLocalUrl(const QString& path, QUrl* url) const;
    void sendContentsToListeners();

    // The tables for the processing step; the change flags are cleared.
    Work takeWork();
    // Whether a request marked more work since the last takeWork.
    bool hasChanges() const;
    // A peer is gone: it is taken out of every listener list, served file and id table.
    void removePeer(const vey::refptr<veyNfsHost>& host);
    // A shared file changed on this side: its peers learn which pages.
    void invalidateFileTransmissionState(const QString& localPath, const veySparseBitArray& pages);

signals:
    void unmountDirectoryFinished(QUrl url);

public slots:
    void mountDirectory(const QUrl& url, const QString& name, int64_t fileSizeLimit);
    void unmountDirectory(const QUrl& url);
    bool isDirectoryMounted(const QUrl& url) const;

private:
    bool processInfoRequest(const veyNfsMessages::Message& message, veyNfsHost* host);
    bool processDirectoryRequest(const veyNfsMessages::Message& message, veyNfsHost* host);
    bool processFileRequest(const veyNfsMessages::Message& message, veyNfsHost* host);
    void sendDirectoryInfo(veyNfsHost* host, bool exists, qint32 flags, qint64 fileSizeLimit,
                           quint32 objectId);
    qint64 fileSizeLimitFor(const QUrl& url) const;
    bool serves(const veyNfsHost* host, quint32 objectId) const override;
    // The root lock is held by the callers of these.
    // Enters the (id, peer) pair; false when the peer's part of the table is full.
    bool registerObjectLocked(quint32 objectId, veyNfsHost* host,
                              const vey::refptr<veyNfsLocalObject>& object);
    // Drops the pairs whose object is gone or no longer serves them, and the served files and
    // folders nobody uses; what is dropped is handed out to be released outside the lock.
    void pruneLocked(QList<vey::refptr<veyNfsLocalObject>>& dropped);
    void recountLocked();
    // Why a peer may not open (another id of) a file now; empty when it may.
    QString fileRefusalLocked(const veyNfsHost* host, bool newFile) const;
    QString folderRefusalLocked(const veyNfsHost* host, bool newFolder) const;
    // After a release: a file or folder that nobody uses any more leaves its table.
    void dropIfUnused(const vey::refptr<veyNfsLocalObject>& object);

    vey::WeakRef<veyNfs> m_service;
    std::weak_ptr<veyFileFactory> m_factory;
    mutable std::mutex m_rootLock;
    QHash<QUrl, Mount> m_mounts;
    QHash<QUrl, vey::refptr<veyNfsSubDirectory>> m_subDirectories;
    QHash<QUrl, vey::refptr<veyNfsLocalFile>> m_files;
    QMap<quint32, QMap<veyNfsHost*, vey::WeakRef<veyNfsLocalObject>>> m_objects;
    QHash<const veyNfsHost*, int> m_objectCounts;
    quint64 m_refusals = 0;
    bool m_directoriesChanged = false;
    bool m_filesChanged = false;
};

// A URL lies at or below a prefix when it equals it or continues it after a "/".
bool isUnderUrlPrefix(const QString& text, const QString& prefix);
// The path (a clean one at or below the folder) with every link in it followed, written below
// the folder; empty when a link leads out of the folder, dangles or loops, or the folder is gone.
QString resolveInsideFolder(const QString& folder, const QString& path);
