#include "filetransfer/FileTransferController.h"

#include "file/veyFileFactory.h"
#include "nfs/veyNfs.h"
#include "nfs/veyNfsQtAdapter.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"

#include <QAbstractItemModel>

FileTransferController::FileTransferController(const vey::refptr<veyNfs>& nfs,
                                               std::shared_ptr<veyFileFactory> fileFactory, StateNode* parent,
                                               const vey::refptr<StateMap>& stateMap)
    : m_nfs(nfs), m_fileFactory(std::move(fileFactory)), m_parent(parent), m_stateMap(stateMap)
{
    if (m_nfs)
        m_qtAdapter = std::make_unique<veyNfsQtAdapter>(m_nfs, m_fileFactory);
}

FileTransferController::~FileTransferController() = default;
