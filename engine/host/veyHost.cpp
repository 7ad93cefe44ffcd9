#include "host/veyHost.h"

#include "statetree/Property.h"
#include "statetree/StateMap.h"

veyHost::veyHost(FolderMap folders, const vey::refptr<StateMap>& stateMap)
    : m_stateMap(stateMap), m_deviceManager(vey::makeRefcounted<veyDeviceManager>()),
      m_folders(std::move(folders))
{
}

veyHost::~veyHost() = default;

std::string veyHost::folder(const std::string& key) const
{
    auto it = m_folders.find(key);
    return it == m_folders.end() ? std::string() : it->second;
}
