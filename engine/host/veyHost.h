#pragma once

#include "host/veyDeviceManager.h"
#include "refcount/Refcounted.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class StateMap;
class veyClient;

// The audio host: owns the device layer and calls its client once per audio block.
class veyHost : public vey::refcounted
{
public:
    using FolderMap = std::map<std::string, std::string>;

    veyHost(FolderMap folders, const vey::refptr<StateMap>& stateMap);
    ~veyHost() override;

    const vey::refptr<StateMap>& stateMap() const { return m_stateMap; }
    const vey::refptr<veyDeviceManager>& deviceManager() const { return m_deviceManager; }
    const FolderMap& folderMap() const { return m_folders; }
    // The entry of the folder map, or an empty text.
    std::string folder(const std::string& key) const;

    // From then on the audio callback renders through the client.
    void setClient(veyClient* client) { m_client.store(client); }
    veyClient* client() const { return m_client.load(); }

    // Monotonic raw nanoseconds of the block being rendered; written and read on the audio
    // thread.
    int64_t blockTimeStamp() const { return m_blockTimeStamp; }
    void setBlockTimeStamp(int64_t nanoseconds) { m_blockTimeStamp = nanoseconds; }
    uint32_t largestBufferSize() const { return m_largestBufferSize; }

private:
    vey::refptr<StateMap> m_stateMap;
    vey::refptr<veyDeviceManager> m_deviceManager;
    std::atomic<veyClient*> m_client{nullptr};
    FolderMap m_folders;
    int64_t m_blockTimeStamp = 0;
    const uint32_t m_largestBufferSize = 1024;
};
