#include "network/filetransfer/FileTransferController.h"

#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsQtAdapter.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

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
