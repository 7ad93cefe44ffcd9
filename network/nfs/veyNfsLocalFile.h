#pragma once

#include "network/nfs/veyNfsLocalObject.h"
#include "network/nfs/veySparseBitArray.h"

#include <QByteArray>
#include <QList>

#include <list>
#include <memory>

class veyFile;
class veyFileFactory;
class veyNfs;

// One peer's use of a served file under its object id: the file opened for it, the pages
// it has and still wants, and its writes until it asks for a sync.
class veyNfsLocalFileRemote : public QObject
{
    Q_OBJECT
public:
    struct Write
    {
        qint64 offset = 0;
        QByteArray data;
    };

    veyNfsLocalFileRemote(const vey::refptr<veyNfsHost>& host, quint32 objectId,
                          const vey::refptr<veyFile>& file);
    ~veyNfsLocalFileRemote() override;

    vey::refptr<veyNfsHost> host() const { return m_host.lock(); }
    quint32 objectId() const { return m_objectId; }

public slots:
    // One step: the file's info first, then one page.
    bool doProcess();

private:
    friend class veyNfsLocalFile;
    bool sendInfo();
    bool sendNextPage();

    vey::WeakRef<veyNfsHost> m_host;
    const quint32 m_objectId;
    veySparseBitArray m_transmitted;
    veySparseBitArray m_queued;
    vey::refptr<veyFile> m_file;
    bool m_infoPending = true;
    std::mutex m_mutex;
    bool m_syncing = false;
    bool m_truncating = false;
    QList<Write> m_pendingWrites;
    qint64 m_pendingBytes = 0;
    // A write could not be applied before its sync; the sync then fails.
    bool m_writeLost = false;
};

// A file of this player that peers have open: one remote per peer and object id.
class veyNfsLocalFile : public veyNfsLocalObject
{
    Q_OBJECT
public:
    // A peer's writes are held until its sync, but not without end: past these they are
    // applied to the file at once, as a local writer's reach the file before its fsync.
    static constexpr qint64 MaxPendingWriteBytes = 4 * 1024 * 1024;
    static constexpr int MaxPendingWrites = 1024;
    // The farthest a peer may write or truncate to: page indices are 32-bit.
    static constexpr qint64 MaxFileSize = (qint64(1) << 32) * veyNfsMessages::PageSize;

    veyNfsLocalFile(const QUrl& url, const std::shared_ptr<veyFileFactory>& factory,
                    const vey::refptr<veyNfs>& service);
    // Every peer learns that its id is gone.
    ~veyNfsLocalFile() override;

    QUrl url() const override { return m_url; }
    void addRemote(const vey::refptr<veyNfsHost>& host, quint32 objectId);
    bool processRequest(const veyNfsMessages::Message& message, veyNfsHost* host) override;
    // Forgets the remotes of a peer; true when none is left.
    bool removeRemotesOf(const veyNfsHost* host);
    int remoteCount() const;
    // The ids under which the peer has the file open.
    int remoteCountOf(const veyNfsHost* host) const;
    bool serves(const veyNfsHost* host, quint32 objectId) const override;

public slots:
    void internalInvalidateFileTransmissionState(veySparseBitArray changed);

private:
    bool applyWrites(veyNfsLocalFileRemote& remote);

    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<veyNfsLocalFileRemote>> m_remotes;
    const QString m_localPath;
    const QUrl m_url;
    std::weak_ptr<veyFileFactory> m_factory;
    vey::WeakRef<veyNfs> m_service;
};
