#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QModelIndex>
#include <QObject>
#include <QTimer>

#include <memory>

class QAbstractItemModel;
class veyFileFactory;
class veyNfs;
class veyNfsRemoteDirectory;
class veyNfsQtAdapter;

// The node "/Client/FileTransfer": offers every migrated local drive of the drive list to the
// other players, shows in "Transmitting" and "Receiving" whether files are moving, announces
// the player name of the preferences, and lets Qt's file classes reach other players' paths
// while it exists. "DebugPrintFolder" lists a folder, local or remote, into the log.
class FileTransferController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
public:
    FileTransferController(const vey::refptr<veyNfs>& service, std::shared_ptr<veyFileFactory> fileFactory,
                           StateNode* parentNode);
    ~FileTransferController() override;

    // Withdraws the drives of the model before, offers those of the new one and follows it.
    // Rows carry the drive roles of the device model ("shortName", "path", "isMigrated",
    // "FileSizeLimit"). The model is not kept alive.
    void setDriveModel(const std::shared_ptr<QAbstractItemModel>& model);
    std::shared_ptr<QAbstractItemModel> driveModel() const { return m_driveModel.lock(); }
    const vey::refptr<veyNfs>& service() const { return m_service; }
    // Whether the once-a-second poll of the transfer state runs (not on players and consoles).
    bool pollsNetworkState() const { return m_polling; }

    void stateChanged(Property* property) override;

public slots:
    void updateNetworkState();
    void directoryChanged();

private slots:
    void onDrivesAboutToReset();
    void onDrivesReset();
    void onDrivesAdded(QModelIndex parent, int first, int last);
    void onDrivesAboutToBeRemoved(QModelIndex parent, int first, int last);

private:
    void offerDrive(const QAbstractItemModel& model, const QModelIndex& index);
    void withdrawDrive(const QAbstractItemModel& model, const QModelIndex& index);
    void printFolder(const QUrl& url);

    vey::refptr<veyNfs> m_service;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    // Qt's file classes reach other players' paths while it exists.
    std::unique_ptr<veyNfsQtAdapter> m_qtAdapter;
    vey::refptr<Property> m_debugPrintFolder;
    vey::refptr<Property> m_transmitting;
    vey::refptr<Property> m_receiving;
    vey::refptr<Property> m_playerName;
    std::weak_ptr<QAbstractItemModel> m_driveModel;
    // A folder whose listing directoryChanged prints; nothing here sets it.
    vey::refptr<veyNfsRemoteDirectory> m_debugDirectory;
    QTimer m_timer;
    bool m_polling = false;
};
