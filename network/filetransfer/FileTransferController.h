#pragma once

#include "core/refcount/Refcounted.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>

#include <memory>

class StateMap;
class StateNode;
class veyFileFactory;
class veyNfs;
class veyNfsQtAdapter;

// Shares the player's drives with other players and lets Qt's file classes reach theirs.
// So far it holds what it is built with and takes the drive model.
class FileTransferController : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    FileTransferController(const vey::refptr<veyNfs>& nfs, std::shared_ptr<veyFileFactory> fileFactory,
                           StateNode* parent, const vey::refptr<StateMap>& stateMap);
    ~FileTransferController() override;

    void setDriveModel(QAbstractItemModel* model) { m_driveModel = model; }
    QAbstractItemModel* driveModel() const { return m_driveModel; }

public slots:
    void onDrivesAboutToReset() {}
    void onDrivesReset() {}
    void onDrivesAdded() {}
    void onDrivesAboutToBeRemoved() {}

private:
    vey::refptr<veyNfs> m_nfs;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    StateNode* m_parent;
    vey::refptr<StateMap> m_stateMap;
    QPointer<QAbstractItemModel> m_driveModel;
    // Qt's file classes reach other players' paths while it exists.
    std::unique_ptr<veyNfsQtAdapter> m_qtAdapter;
};
