#pragma once

#include "assignments/MidiTypes.h"
#include "assignments/Serializer.h"
#include "core/refcount/Refcounted.h"

#include <QMetaMethod>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

class QQmlEngine;
class veyIdentifiedDevice;

namespace veyAssignments {
namespace Midi {

class DeviceAdapter;
class DeviceItem;
class MidiAssignmentItem;
class QmlMidiDevice;
class ScriptRoot;

// The script thread of one controller: its own QML engine runs the controller's device
// script (which sees each message first) and its assignment script. The object lives in its
// own thread, so its slots run there; other threads reach it through queued calls only.
class Thread : public QThread
{
    Q_OBJECT
public:
    // Messages queued for the scripts beyond this many waiting are dropped for the scripts.
    static constexpr int MaxPendingMessages = 1000;

    explicit Thread(DeviceAdapter* adapter);
    ~Thread() override;

    DeviceAdapter* adapter() const { return m_adapter; }
    // `s_midi` calls queued and not finished yet: the input path's bound.
    std::atomic<int> pendingMessages{0};
    int processedMessages() const;
    unsigned long long sentMessages() const;
    // Finished loads, successful or not (for callers that wait for the asynchronous ones).
    int completedLoads() const { return m_completedLoads.load(std::memory_order_acquire); }

    // Script objects; read them on the script thread or while no load can run.
    QObject* deviceObject() const { return m_deviceObject; }
    MidiAssignmentItem* assignmentItem() const { return m_assignmentItem; }
    ScriptRoot* scriptRoot() const { return m_scriptRoot; }
    QmlMidiDevice* qmlMidiDevice() const { return m_qmlMidiDevice; }

    QMetaMethod midiMethod;
    QMetaMethod updateAssignmentMethod;
    QMetaMethod updateDeviceMethod;

signals:
    void assignmentObjectChanged();
    void deviceObjectChanged();
    void deviceInfoChanged(QString text);

public slots:
    void s_midi(veyMidiMessage message);
    bool loadQml(QUrl assignmentUrl, QUrl deviceUrl);
    // Looks both scripts up (the user folder only when asked); the name is not used.
    bool loadQml(QString name, bool searchUserFolder);
    void saveQml(QString prefix);
    void sendMidiMessage(veyMidiMessage message);
    void s_updateAssignmentComponent(Serializer::Component* component);
    void s_updateDeviceComponent(Serializer::Component* component);

protected:
    void run() override;

private:
    void attachDeviceObject();
    void dropScripts();

    DeviceAdapter* m_adapter;
    // Kept at creation: an abandoned thread may outlive its adapter.
    QString m_nodePath;
    QString m_nodeName;
    QString m_inquiryResponse;
    vey::refptr<veyIdentifiedDevice> m_device;
    std::shared_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Serializer> m_deviceScript;
    std::unique_ptr<Serializer> m_assignmentScript;
    ScriptRoot* m_scriptRoot = nullptr;
    MidiAssignmentItem* m_assignmentItem = nullptr;
    QmlMidiDevice* m_qmlMidiDevice = nullptr;
    QObject* m_deviceObject = nullptr;
    DeviceItem* m_deviceItem = nullptr;
    mutable std::recursive_mutex m_mutex;
    int m_processedMessages = 0;
    std::atomic<int> m_completedLoads{0};
};

} // namespace Midi
} // namespace veyAssignments
