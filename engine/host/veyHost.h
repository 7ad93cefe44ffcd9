#pragma once

#include "engine/host/veyDeviceManager.h"
#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Property;
class StateMap;
class veyClient;
class veyDeviceIdentifier;

// The audio host: builds the device layer, keeps the audio settings under "/Host/", and
// hands every audio period to its client in blocks of at most 1024 frames.
// Appends the base-10 text of every value, in order.
QStringList& intListToStringList(std::list<uint32_t>::const_iterator first,
                                 std::list<uint32_t>::const_iterator last, QStringList& out);
// Device names sort with "Audio::Default" and "Default" (exactly) before every other name;
// the others by code units.
bool deviceNameLessThan(const QString& a, const QString& b);
// The GUI's name for the same order.
inline bool deviceNameLess(const QString& a, const QString& b)
{
    return deviceNameLessThan(a, b);
}

class veyHost : public RefcountedStateNode, public veyDeviceListObserver, public virtual veyDeviceCallback
{
public:
    using FolderMap = std::map<std::string, std::string>;
    static constexpr uint32_t LargestBlock = 1024;

    veyHost(FolderMap folders, const vey::refptr<StateMap>& stateMap);
    ~veyHost() override;

    // Builds the device layer and the properties, restored from "DeviceConfiguration.json".
    void initialize(const QString& applicationVersion);

    const vey::refptr<veyDeviceManager>& deviceManager() const { return m_deviceManager; }
    vey::refptr<veyCombinedDevice> currentCombinedDevice() const;
    veyCombinedDevice* audioDevice() const { return currentCombinedDevice().get(); }
    const FolderMap& folderMap() const { return m_folders; }
    // The entry of the folder map, or an empty text.
    std::string folder(const std::string& key) const;
    veyDeviceIdentifier* identifier() const { return m_identifier.get(); }

    // From then on the audio callback renders through the client.
    void setClient(veyClient* client) { m_client.store(client); }
    veyClient* client() const { return m_client.load(); }

    void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount, float** outputs,
                      unsigned frames) override;
    void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) override;
    void midiReceived(veyDevice* device, int count, const veyMidiMessage* messages)
    {
        processMidi(device, count, messages);
    }
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override;
    void stateChanged(Property* property) override;

    void updateAudioDeviceChanged(bool force);
    virtual void refreshDeviceLists();
    virtual void refreshMidiInputs();
    // The application's idle step (every 40 ms on the main thread): applies requested device
    // changes and shows the audio-thread load.
    void idleStep();

    // Monotonic raw nanoseconds of the block being rendered; written and read on the audio
    // thread.
    int64_t blockTimeStamp() const { return m_blockTimeStamp; }
    void setBlockTimeStamp(int64_t nanoseconds) { m_blockTimeStamp = nanoseconds; }
    uint32_t largestBufferSize() const { return LargestBlock; }
    // Callback time per block duration, averaged over about one second.
    float audioThreadLoad() const { return m_load.load(); }
    bool deviceListChangedRequested() const { return m_deviceListChanged.load(); }
    bool applyDefaultDeviceRequested() const { return m_applyDefaultDevice.load(); }

    // Sorted as the device list shows them: "Audio::Default" and "Default" first.
    // Sorted with deviceNameLess, keeping the order of names neither is less than.
    static void sortDeviceNames(QStringList& names);

private:
    QStringList deviceNames();
    static QString selectedText(const vey::refptr<Property>& property);
    static int selectedIndex(const vey::refptr<Property>& property);
    static QStringList entries(const vey::refptr<Property>& property);
    void setList(const vey::refptr<Property>& property, const QStringList& list, int selected,
                 int defaultIndex);
    bool triggerOn(const vey::refptr<Property>& property) const;
    void triggerOff(const vey::refptr<Property>& property);
    void saveConfiguration();
    // The stored choice is what the user picked (or the file held): it stays until the user
    // picks another, while the running selection may fall back to what is there now.
    void keepUserChoice(Property* property);
    QString* storedChoiceFor(const Property* property);
    // Rebuilds the buffer-size and rate lists for the current device; a stored choice that the
    // device offers is selected again.
    void refreshFormatLists();
    // The watcher of the output's gaps: logs each new one and shows the totals.
    void publishGaps();
    void selectStoredOr(const vey::refptr<Property>& property, const QString& stored,
                        const QString& fallback);

    vey::refptr<veyDeviceManager> m_deviceManager;
    std::atomic<veyClient*> m_client{nullptr};
    FolderMap m_folders;
    vey::refptr<Property> m_audioDevices;
    vey::refptr<Property> m_controlPanel;
    vey::refptr<Property> m_inputChannel;
    vey::refptr<Property> m_midiInDevices;
    vey::refptr<Property> m_bufferSizes;
    vey::refptr<Property> m_sampleRates;
    vey::refptr<Property> m_upSampleRates;
    vey::refptr<Property> m_inputWarning;
    vey::refptr<Property> m_threadLoad;
    vey::refptr<Property> m_restart;
    // Totals of each kind of gap (count, milliseconds) and the last gap, for the debug view.
    vey::refptr<Property> m_gapTotals[3][2];
    vey::refptr<Property> m_lastGap;
    std::unique_ptr<veyDeviceIdentifier> m_identifier;
    int32_t m_lastDeviceIndex = -1;
    // Pointer copies for split blocks: one set per direction, since the capture thread's
    // input-only blocks can overlap the playback thread's.
    std::vector<float*> m_inputCopy;
    std::vector<float*> m_outputCopy;
    std::vector<float*> m_captureCopy;
    std::atomic<float> m_load{0.0f};
    float m_blockMilliseconds = 0.0f;
    float m_accumulatedMilliseconds = 0.0f;
    int32_t m_accumulatedCount = 0;
    int64_t m_blockTimeStamp = 0;
    std::atomic<bool> m_applyDefaultDevice{false};
    std::atomic<bool> m_deviceListChanged{false};
    uint32_t m_clientSampleRate = 0;
    uint32_t m_bufferSizeSetting = 512;
    QString m_applicationVersion;
    bool m_initialized = false;
    QString m_storedDevice;
    QString m_storedBufferSize;
    QString m_storedSampleRate;
    // Set while the host itself changes its lists: those are no choice of the user.
    int m_ownChanges = 0;
};
