#pragma once

#include "network/nfs/veyNfsLocalObject.h"
#include "core/util/DirectoryContentHandle.h"

#include <QFileSystemWatcher>

#include <list>
#include <memory>

// A folder of a shared drive that peers list: each listener (peer and object id) gets the
// names in pages of at most 100, one page per processing step, sub-folders first; a change
// of the folder's names starts every listing again.
class veyNfsSubDirectory : public veyNfsLocalDirectory
{
    Q_OBJECT
public:
    static constexpr int PageNames = 100;

    // One listener's listing in progress.
    class Remote
    {
    public:
        Remote(const vey::refptr<veyNfsHost>& host, quint32 objectId, const QDir& dir);
        virtual ~Remote();
        // Sends the next page; true while pages remain.
        bool process();

        vey::refptr<veyNfsHost> host() const { return m_host.lock(); }
        quint32 objectId() const { return m_objectId; }
        void restart() { m_restart = true; }

    private:
        vey::WeakRef<veyNfsHost> m_host;
        const quint32 m_objectId;
        const QDir m_dir;
        std::unique_ptr<veyUtils::file::DirectoryContentHandle> m_directoryListing;
        std::unique_ptr<veyUtils::file::DirectoryContentHandle> m_fileListing;
        bool m_restart = true;
    };

    explicit veyNfsSubDirectory(const QUrl& url);
    ~veyNfsSubDirectory() override;

    QUrl url() const override { return m_url; }
    QStringList entryList(QDir::Filters filters) const override;
    void registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId) override;
    void unregisterListeningHost(const vey::refptr<veyNfsHost>& host) override;
    void process(bool* moreWork) override;

public slots:
    void onDirectoryContentChanged(const QString& directory);

private:
    const QDir m_dir;
    const QUrl m_url;
    std::mutex m_remotesLock;
    bool m_pending = false;
    std::list<std::shared_ptr<Remote>> m_remotes;
    QFileSystemWatcher m_watcher;
    QStringList m_lastListing;
};
