#pragma once

#include "core/refcount/Refcounted.h"
#include "engine/preferences/RecorderControl.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QThreadPool>

#include <atomic>

// The state of the mix-recording view. The view's buttons and the recorder's reports arrive as
// events, handled one at a time on Qt's global thread pool; the signals come from there.
class RecordingViewStateController : public QObject, public vey::refcounted
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isProcessingEvent READ isProcessingEvent NOTIFY isProcessingEventChanged)

public:
    enum class State
    {
        DriveSelect = 1,
        Ready = 2,
        Recording = 3,
        Paused = 4,
        Stopped = 5,
        ClearPrompt = 6,
        FilenamePrompt = 7,
        Result = 8,
        Blocked = 9,
    };
    Q_ENUM(State)
    enum class Event
    {
        Back = 1,
        Cancel = 2,
        Clear = 3,
        Close = 4,
        OK = 5,
        Open = 6,
        Pause = 7,
        RecordingDevicesChanged = 8,
        RecordingFailed = 9,
        Resume = 10,
        Save = 11,
        Start = 12,
        Stop = 13,
    };
    Q_ENUM(Event)

    // Without a recorder node the view is still offered; it then records nothing.
    explicit RecordingViewStateController(RecorderControl* recorder);
    ~RecordingViewStateController() override;

    State state() const { return m_state.load(std::memory_order_acquire); }
    bool isProcessingEvent() const { return m_processing.load(std::memory_order_acquire); }
    Q_INVOKABLE QString errorMessage() const;
    RecorderControl* recorder() const { return m_recorder; }
    // The view's events run on a pool of their own: queued behind the library's work in the
    // shared pool, a tap on START could wait for seconds on a busy player.
    static QThreadPool* eventPool();

signals:
    void stateChanged();
    void isProcessingEventChanged();
    void backShouldClose();
    void recordingFailed();

public slots:
    // Returns at once; the event is handled on the view's pool.
    void processEvent(Event event);
    // The recorder's reports.
    void onRecordingFailed() { processEvent(Event::RecordingFailed); }
    void onRecordingDevicesChanged() { processEvent(Event::RecordingDevicesChanged); }
    // A recording stopped from outside ends where the view's own STOP would have left it.
    void onRecordingAborted() { processEvent(Event::Stop); }

private:
    // On the pool, one event at a time, the oldest sent first.
    void handleNext();
    void handle(Event event);
    // The state table; its recorder calls may throw.
    void apply(Event event);
    // The recorder's pending message becomes ours when we have none.
    void takeRecorderMessage(RecorderControl* recorder);
    void clearDriveSelection(RecorderControl* recorder);
    void setState(State state);

    std::atomic<State> m_state{State::DriveSelect};
    std::atomic<bool> m_processing{false};
    QMutex m_eventMutex;
    // The events sent and not yet handled, in the order they were sent: the pool's threads take
    // the event mutex in no particular order, and a DJ's STOP then KEEP must not swap.
    QMutex m_pendingMutex;
    QQueue<Event> m_pending;
    // The message is read by QML while an event may be changing it.
    mutable QMutex m_messageMutex;
    QString m_errorMessage;
    QPointer<RecorderControl> m_recorder;
};
