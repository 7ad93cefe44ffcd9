#pragma once

#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyObservable.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class veyDeviceDescription;
class veyDeviceIdentifier;
class veyHost;
class veyIdentifiedDevice;

// The description of one firmware package, read from "firmware.json" in its folder.
struct FirmwareInfo
{
    enum Type
    {
        Dfu = 0,
        Bin = 1,
    };
    QString version;
    QString filePath;
    int type = Dfu;
    QStringList altNames;
    QString stopCommand;
    QString minVersion;
    QStringList startSysEx;
    QString deviceToFlash;
    bool writeSerial = false;
    QString serialSysExStart;
};

// Reads "<folder>/firmware.json"; false (with a warning for a bad file) when it is no valid
// package description.
bool readFirmwareInfo(FirmwareInfo& info, const QString& folder);
// The same over the text of a "firmware.json" whose folder is given.
bool parseFirmwareInfo(FirmwareInfo& info, const QByteArray& json, const QString& folder);
// The version in the identity reply from token `first` on, "12.34"; empty without a usable reply.
QString formatFirmwareVersion(const veyIdentifiedDevice& device, int first);
// "01.05" gives 1.5, "1.10" gives 1.16: both parts hexadecimal, the second read as decimals.
float firmwareVersionToFloat(const QString& text);

// Keeps attached controllers on the firmware the player carries: quits for the firmware
// updater when a device waits in DFU mode or reports another version than its package, keeps
// the serial number of board and controller in step, and lists the known devices that did not
// show up within three minutes.
class MidiDeviceControl : public QObject, public RefcountedStateNode, public veyDeviceListObserver
{
    Q_OBJECT
public:
    static constexpr int MissingDeviceTimeoutMs = 180000;

    MidiDeviceControl(vey::INode* parent, veyHost* host, const QString& firmwareFolder);
    // The same over an identifier and a device-list source of the caller's.
    MidiDeviceControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      veyDeviceIdentifier* identifier, veyDeviceListObservable* deviceList,
                      const QString& firmwareFolder);
    ~MidiDeviceControl() override;
    // The first check; without all devices found it keeps watching the device list and lists
    // the missing ones after three minutes. Separate from construction so that the tools a
    // subclass stands in for are in place.
    void start();

    const QString& firmwareFolder() const { return m_firmwareFolder; }
    // Names of the known devices not found yet, in the list's order.
    QStringList missingDeviceNames() const;

    bool needsFirmwareUpdate(const QString& name, const QString& version) const;
    // Whether a known device's last read version differs from its installed package.
    bool isUpdatePending() const;
    bool isValidSerial(const QString& serial) const;
    // The SysEx text that gives the controller the serial.
    static QString stmSerialMessage(const QString& serial, const FirmwareInfo& info);
    // The controller's serial from its identity reply; empty when the reply holds none.
    static QString controllerSerial(const veyIdentifiedDevice& device);
    // The sub-devices of an "AdditionalDevices" value ("<name>,<first reply token>;..."); entries
    // without a name, with a bad index or with version bytes past the reply's end are skipped.
    struct AdditionalDevice
    {
        QString name;
        int first;
    };
    static std::vector<AdditionalDevice> additionalDevices(const QString& value, int replyLength);
    // Whether a line of "dfu-util -l" shows a device waiting in DFU mode.
    static bool isDfuLine(const QString& line);

    void checkDevices();
    void populateMissingDeviceListProperty() const;

    void stateChanged(Property* property) override;
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override;

public slots:
    void timeOut();
    void quitAndStartFirmwareUpdate();

protected:
    // Shell tools of the platform; each answers its standard output (empty when it cannot run).
    virtual QByteArray runDfuList() const;
    virtual QString readBoardSerial() const;
    virtual void writeSerialToDevice(const QString& serial) const;
    virtual void writeSerialToStm(const QString& serial, const vey::refptr<veyIdentifiedDevice>& device,
                                  const FirmwareInfo& info) const;
    // Asks the application to quit; the event loop ends later.
    virtual void requestQuit();

private:
    void synchroniseSerial(const vey::refptr<veyIdentifiedDevice>& device, const QString& name);

    vey::refptr<Property> m_missingDeviceList;
    vey::refptr<Property> m_startFirmwareUpdate;
    vey::refptr<Property> m_deviceSerialNumber;
    vey::refptr<Property> m_stmSerialNumber;
    std::vector<vey::refptr<veyDeviceDescription>> m_expectedDevices;
    std::vector<vey::refptr<veyDeviceDescription>> m_missingDevices;
    veyDeviceIdentifier* m_identifier = nullptr;
    veyDeviceListObservable* m_deviceList = nullptr;
    // Keeps the host's device list alive while it is observed.
    vey::refptr<veyDeviceManager> m_deviceManager;
    bool m_observing = false;
    QString m_firmwareFolder;
};
