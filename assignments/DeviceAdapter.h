#pragma once

#include "assignments/MidiTypes.h"
#include "engine/host/veyDevice.h"
#include "core/statetree/StateNode.h"

#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/host/veyDeviceIdentifier.h"

namespace veyAssignments {
namespace Midi {

class HighSpeedReceiver;
class MidiLog;
class RecordAndPlayback;
class Thread;
class ThreadAdapter;

// Counters of one device adapter's MIDI traffic.
struct Statistics
{
    double queue = 0.0;
    unsigned long long received = 0;
    unsigned long long sent = 0;
};

// One attached controller below "/Client/Assignments": its state properties, its script
// thread, its MIDI log and recorder, and the high-speed receivers that run on its MIDI input
// thread. Input reaches nothing until the script thread runs.
class DeviceAdapter : public QObject, public StateNode, public veyDeviceCallback
{
    Q_OBJECT
public:
    DeviceAdapter(const vey::refptr<veyIdentifiedDevice>& device, vey::INode* parent, const std::string& name,
                  const vey::refptr<StateMap>& stateMap, int flags = AddToParent);
    ~DeviceAdapter() override;

    const vey::refptr<veyIdentifiedDevice>& device() const { return m_device; }
    ThreadAdapter* threadAdapter() const { return m_threadAdapter; }
    MidiLog* midiLog() const { return m_midiLog; }
    RecordAndPlayback* recorder() const { return m_recorder; }
    const vey::refptr<Property>& deviceInfo() const { return m_deviceInfo; }
    const vey::refptr<Property>& midiLogText() const { return m_midiLogText; }
    const vey::refptr<Property>& enableMidiLog() const { return m_enableMidiLog; }
    const vey::refptr<Property>& loadProperty() const { return m_load; }
    const vey::refptr<Property>& saveProperty() const { return m_save; }
    const vey::refptr<Property>& resetProperty() const { return m_reset; }
    const vey::refptr<Property>& sendMessageProperty() const { return m_sendMessage; }
    // The script thread; null until started.
    Thread* scriptThread() const
    {
        std::shared_lock<std::shared_mutex> lock(m_threadLock);
        return m_thread;
    }
    // The extra QML import folders every script engine gets (not owned; may be null).
    void setImportPaths(const QStringList* importPaths) { m_importPaths = importPaths; }
    const QStringList* importPaths() const { return m_importPaths; }

    // Starts the script thread "Midi Thread (<name>)" (a running one is stopped first).
    void startThread();
    // Closes and reopens the controller's MIDI ports with this adapter as input callback.
    void attachPorts();
    // Asks the script thread to load both scripts (asynchronously).
    void queueLoad(bool searchUserFolder);
    // Closes the inputs, saves the scripts into the user folder when there is one, and ends
    // the script thread (at most about 10 s; a thread that will not end is deleted once it
    // does, never while it runs).
    void stopThread();
    // stopThread, then leaves the tree; property changes are ignored from then on.
    void removeFromTree(bool recursive);

    // The property "<adapter path>/Custom/<name>" of the type, set to the type's default; null
    // for a name holding '/' or when a property of another type is there. Runs on the main
    // thread; a script thread's call never waits on a main thread that waits on the script
    // thread.
    using StateNode::createProperty;
    vey::refptr<Property> createProperty(const QString& name, int type);
    // The bytes a "SendMessage" text stands for: blank-separated hexadecimal numbers, the low
    // eight bits of each; empty when any part is not such a number.
    static std::vector<unsigned char> parseHexMessage(const QString& text);

    virtual bool hasStatistics() const { return true; }
    virtual Statistics statistics() const { return m_statistics; }
    void setStatistics(const Statistics& statistics) { m_statistics = statistics; }
    // Closes the MIDI input and output devices and stops the script thread.
    virtual void shutdown() { stopThread(); }

    // High-speed receivers; the list changes under the write lock, input reads it under the
    // read lock, so a receiver is never called once it has left.
    void addMidiListener(HighSpeedReceiver* receiver);
    void removeMidiListener(HighSpeedReceiver* receiver);
    size_t midiListenerCount() const;

    // The MIDI input thread's delivery.
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) override;

    // Rewrites "MidiLog" from the log's lines.
    void updateMidiLogText();

    // Reactions to "Load", "Save", "Reset", "ClearMidiLog", "SendMessage" and
    // "RecordAndPlayback"; none once the adapter has left the tree.
    void stateChanged(Property* property) override;

    // Where the controller's scripts are searched: one user folder (empty: the working
    // folder) and the preset folders in order.
    void setScriptFolders(const QString& userAssignmentPath, const QStringList& presetPaths);
    const QString& userAssignmentPath() const { return m_userAssignmentPath; }
    const QStringList& presetPaths() const { return m_presetPaths; }
    // The device's "AssignmentFileName" when it has one, else its name.
    QString scriptBaseName() const;
    QUrl deviceScriptUrl(bool searchUserFolder) const;
    QUrl assignmentScriptUrl(bool searchUserFolder) const;
    // The newest existing file of that name (the user folder first, then the presets in order,
    // an equal time keeping the earlier), else the built-in fallback.
    QUrl findScript(const QString& fileName, const QString& fallbackName, bool searchUserFolder) const;

    // The pair a "Load" text names ("…/X_Assignments.qml" or "…/X_Device.qml", any letter
    // case): the device and assignment script URLs, each falling back to the normal search
    // when its file does not exist. False for any other text.
    bool scriptsNamedBy(const QString& text, QUrl* deviceUrl, QUrl* assignmentUrl) const;
    // The prefix a "Save" text names: "/a/b/Setup.txt" and "/a/b/Setup_Device.qml" both give
    // "/a/b/Setup".
    static QString savePrefix(const QString& text);
    // The user folder, then the preset folders: where script files may be written.
    QStringList scriptFolders() const;
    // The absolute save prefix of a "Save" text (a bare name inside the user folder), or the
    // empty text when it would leave the script folders.
    QString saveTarget(const QString& text) const;
    // Where the scripts are saved when the controller goes away; empty without a user folder.
    QString automaticSavePrefix() const;

private:
    void onRecordAndPlayback();
    void onLoad();
    void onSave();
    void onReset();
    void onSendMessage();
    vey::refptr<Property> createCustomProperty(const QString& name, int type);
    // Waits for the script thread to end; the script thread's createProperty runs on its own
    // thread meanwhile.
    bool waitForThread(unsigned long milliseconds);
    void setScriptThread(Thread* thread);

    vey::refptr<veyIdentifiedDevice> m_device;
    ThreadAdapter* m_threadAdapter = nullptr;
    // Changed on the adapter's thread only, under the lock, which the input threads hold while
    // they hand a message to the script thread: it is not deleted under them.
    Thread* m_thread = nullptr;
    mutable std::shared_mutex m_threadLock;
    const QStringList* m_importPaths = nullptr;
    // Set while a thread waits for the script thread to end.
    std::atomic<int> m_waitingForThread{0};
    vey::refptr<Property> m_reset;
    vey::refptr<Property> m_load;
    vey::refptr<Property> m_save;
    vey::refptr<Property> m_sendMessage;
    MidiLog* m_midiLog = nullptr;
    QMetaMethod m_midiLogMethod;
    vey::refptr<Property> m_midiLogText;
    vey::refptr<Property> m_enableMidiLog;
    vey::refptr<Property> m_clearMidiLog;
    vey::refptr<Property> m_deviceInfo;
    vey::refptr<Property> m_deviceName;
    vey::refptr<Property> m_recordAndPlayback;
    RecordAndPlayback* m_recorder = nullptr;
    std::vector<HighSpeedReceiver*> m_listeners;
    mutable std::shared_mutex m_listenersLock;
    Statistics m_statistics;
    QString m_userAssignmentPath;
    QStringList m_presetPaths;
};

// "%1_Device.qml" / "%1_Assignments.qml" with blanks in the base name as '_'.
QString deviceScriptFileName(const QString& baseName);
QString assignmentScriptFileName(const QString& baseName);

} // namespace Midi
} // namespace veyAssignments
