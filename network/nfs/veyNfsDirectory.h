#pragma once

#include "network/nfs/veyNfsObject.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <mutex>

// A folder of a peer as this player sees it: names, whether it exists, and a wait until
// the listing is complete.
class veyNfsDirectory : public veyNfsObject
{
    Q_OBJECT
public:
    using veyNfsObject::veyNfsObject;

    // Also tells the directory's users, with unavailable and changed.
    void setIsUnavailable() override;
    virtual QStringList entryList(QDir::Filters filters, bool* complete) = 0;
    // Blocks until the listing is complete; false when it did not come.
    virtual bool waitForData(int64_t timeout) = 0;
    virtual bool isWritable() { return true; }
    virtual qint64 fileSizeLimit() { return std::numeric_limits<qint64>::max(); }
    // The peer said there is no such folder.
    virtual bool isMissing() const { return false; }

signals:
    void changed();
    void finished();
    void unavailable(vey::refptr<veyNfsDirectory> directory);
};

// A folder on a peer's shares ("net://<peer>/<mount>/..."), listed by its peer in pages.
class veyNfsRemoteDirectory : public veyNfsDirectory
{
    Q_OBJECT
public:
    // Names of one folder kept from a peer's listing; a listing that never ends stops growing.
    static constexpr int MaxNames = 100000;

    veyNfsRemoteDirectory(const vey::refptr<veyNfsHost>& host, const QUrl& url, quint32 objectId);
    // Tells a reachable peer that the listing is no longer wanted.
    ~veyNfsRemoteDirectory() override;

    QUrl url() const { return m_url; }
    void sendRequest(bool force);
    void messageReceived(const veyNfsMessages::Message& message) override;
    void setIsUnavailable() override;
    QStringList entryList(QDir::Filters filters, bool* complete) override;
    bool waitForData(int64_t timeout) override;
    bool isWritable() override;
    qint64 fileSizeLimit() override;
    // Asked for and the listing not complete yet.
    bool isReceiving() const override;
    bool isMissing() const override;

private:
    void sendRequestLocked(bool force);

    const QUrl m_url;
    QStringList m_directories;
    QStringList m_files;
    int m_existState = 0; // 0 unknown, 1 exists, 2 missing
    int m_accessFlags = 0xFFFFF;
    qint64 m_fileSizeLimit = std::numeric_limits<qint64>::max();
    mutable std::mutex m_lock;
    std::condition_variable m_dataArrived;
    bool m_complete = false;
    bool m_requestSent = false;
};

class veyNfs;

// "net://": the peers the file-sharing service knows, by uuid.
class veyNfsHostDirectory : public veyNfsDirectory
{
    Q_OBJECT
public:
    explicit veyNfsHostDirectory(veyNfs* source);

    QStringList entryList(QDir::Filters filters, bool* complete) override;
    bool waitForData(int64_t) override { return true; }
    void setIsUnavailable() override;

public slots:
    void refreshHosts();

private:
    veyNfs* m_source;
    mutable std::mutex m_lock;
    QStringList m_hosts;
};

Q_DECLARE_METATYPE(vey::refptr<veyNfsDirectory>)
