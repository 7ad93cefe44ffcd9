/*
 * Turns events from the view and the recorder into states of the recording view. An event is
 * queued, and a task on a one-thread pool takes the oldest waiting one and runs it through a table
 * of state and event, which makes the recorder calls and picks the next state. The shared end of
 * that table then corrects the choice: Ready needs a selected drive, and a pending error message
 * leads to Result. The new state is published last, so readers see the old one while the recorder
 * is still working. Signals sent during handling come from the pool's thread.
 */
#include "gui/views/RecordingViewStateController.h"

#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"
#include "engine/mixer/ChannelRecorder.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <initializer_list>

RecordingViewStateController::RecordingViewStateController(RecorderControl* recorder) : m_recorder(recorder)
{
}

RecordingViewStateController::~RecordingViewStateController() = default;

QString RecordingViewStateController::errorMessage() const
{
    // QML may read the message while the pool's thread writes it, so the copy is made under the
    // lock.
    QMutexLocker lock(&m_messageMutex);
    return m_errorMessage;
}

void RecordingViewStateController::processEvent(Event event)
{
    // The task keeps the controller alive until it has run.
    const vey::refptr<RecordingViewStateController> self(this);
    {
        // The lock covers the enqueue only. The event must be in the queue before its task starts,
        // or the task would find nothing to handle.
        QMutexLocker pending(&m_pendingMutex);
        m_pending.enqueue(event);
    }
    // One task per event; each handles the oldest one still waiting.
    QtConcurrent::run(eventPool(), vey::handedOver([self] { self->handleNext(); }));
}

QThreadPool* RecordingViewStateController::eventPool()
{
    // One thread keeps the events in the order they were sent.
    struct OneThread : QThreadPool
    {
        OneThread() { setMaxThreadCount(1); }
    };
    // One static pool serves all controllers, so their events share a single thread.
    static OneThread pool;
    return &pool;
}

void RecordingViewStateController::takeRecorderMessage(RecorderControl* recorder)
{
    if (!recorder)
        return;
    // Asked before the lock is taken, so a reader of errorMessage() does not wait for the
    // recorder.
    const QString taken = recorder->takeRecorderMessage();
    QMutexLocker lock(&m_messageMutex);
    // The first message wins: a later one is dropped until the user leaves the Result page and the
    // old text is cleared.
    if (m_errorMessage.isEmpty() && !taken.isEmpty())
        m_errorMessage = taken;
}

void RecordingViewStateController::clearDriveSelection(RecorderControl* recorder)
{
    // The recorder must not be null here; both callers have checked driveSelected() first, which
    // includes that test.
    recorder->selectRecordingDevice(0);
    recorder->clearRecordingName();
}

void RecordingViewStateController::handleNext()
{
    // Held from the dequeue to the end of handling, so two events can't overlap. The pending mutex
    // is released before handling, so processEvent() does not block behind a slow recorder call.
    QMutexLocker lock(&m_eventMutex);
    Event event;
    {
        QMutexLocker pending(&m_pendingMutex);
        if (m_pending.isEmpty())
            return;
        event = m_pending.dequeue();
    }
    handle(event);
}

void RecordingViewStateController::handle(Event event)
{
    // exchange() returns the old value, so the signal goes out only on a real change.
    if (!m_processing.exchange(true, std::memory_order_acq_rel))
        emit isProcessingEventChanged();
    // A recorder that throws must not leave the view busy for good.
    try {
        // An exception skips setState() at the end of apply(), so the view stays in the state it
        // had before the event.
        apply(event);
    } catch (const std::exception& e) {
        qCWarning(lcGui) << "The recording view could not handle event" << int(event) << ":" << e.what();
    } catch (...) {
        qCWarning(lcGui) << "The recording view could not handle event" << int(event);
    }
    if (m_processing.exchange(false, std::memory_order_acq_rel))
        emit isProcessingEventChanged();
}

void RecordingViewStateController::apply(Event event)
{
    RecorderControl* recorder = m_recorder.data();
    const State s = state();
    // Dismissing the result clears its message. This must come before the check at the end, which
    // would otherwise send the view straight back to Result.
    if (s == State::Result && (event == Event::Back || event == Event::Close || event == Event::OK)) {
        QMutexLocker message(&m_messageMutex);
        m_errorMessage.clear();
    }
    // A lambda rather than a stored value, because the recorder calls below can change the
    // selection.
    const auto driveSelected = [recorder] { return recorder && recorder->hasRecordingDevice(); };
    ChannelRecorder* channel = recorder ? recorder->recorder() : nullptr;
    const auto in = [s](std::initializer_list<State> states) {
        return std::find(states.begin(), states.end(), s) != states.end();
    };
    State next = s;
    switch (event) {
    case Event::Back:
        if (s == State::Ready) {
            // With a device count of 2, Back closes the view and stays in Ready; with 3 it goes to
            // the drive page.
            const bool single = recorder && recorder->recordingDeviceCount() == 2;
            if (single)
                emit backShouldClose();
            next = single ? State::Ready : State::DriveSelect;
        } else if (in({State::DriveSelect, State::Recording, State::Paused, State::Stopped, State::Result})) {
            // Only asks the view to close; the state, and a running recording, are left as they
            // are.
            emit backShouldClose();
        } else if (in({State::ClearPrompt, State::FilenamePrompt})) {
            next = State::Stopped;
        }
        break;
    case Event::Cancel:
        if (in({State::ClearPrompt, State::FilenamePrompt}))
            next = State::Stopped;
        break;
    case Event::Clear:
        if (s == State::Stopped)
            next = State::ClearPrompt;
        break;
    case Event::Close:
        if (s == State::Result)
            next = State::Ready;
        break;
    case Event::OK:
        if (s == State::FilenamePrompt) {
            if (recorder)
                recorder->finishRecording();
            next = State::Result;
        } else if (s == State::Result) {
            next = State::Ready;
        } else if (s == State::ClearPrompt) {
            if (recorder)
                recorder->resetRecording(true);
            next = State::Ready;
        }
        break;
    case Event::Open:
        // Only the pages before a recording start over from the drive: the view opened again
        // while a recording runs, or waits to be kept, leaves it and its drive alone.
        if (!in({State::DriveSelect, State::Ready}))
            break;
        // If selectOnlyDevice() fails, an earlier selection is dropped so the user chooses again.
        if (recorder && recorder->selectOnlyDevice()) {
            next = State::Ready;
        } else if (driveSelected()) {
            clearDriveSelection(recorder);
            next = State::DriveSelect;
        }
        break;
    case Event::Pause:
        if (s == State::Recording) {
            if (channel && channel->recorderState() == 2)
                channel->pauseRecording();
            if (recorder)
                recorder->updateActive();
            next = State::Paused;
        }
        break;
    case Event::RecordingDevicesChanged:
        if (in({State::DriveSelect, State::Ready})) {
            // Either condition is enough for Ready; selectOnlyDevice() is tried first because it
            // may make the selection itself.
            next = (recorder && recorder->selectOnlyDevice()) || driveSelected() ? State::Ready
                                                                                 : State::DriveSelect;
        } else if (in({State::Recording, State::Paused, State::Stopped, State::ClearPrompt,
                       State::FilenamePrompt}) &&
                   !driveSelected()) {
            // The drive went away under a recording, so the view ends in Result even when the
            // recorder left no message.
            if (recorder)
                recorder->resetRecording(false);
            next = State::Result;
        }
        break;
    case Event::RecordingFailed:
        // Taken before the signal, so a directly connected slot can already read errorMessage().
        // DriveSelect below holds only if there is no message.
        takeRecorderMessage(recorder);
        emit recordingFailed();
        next = State::DriveSelect;
        break;
    case Event::Resume:
        if (s == State::Paused) {
            // A non-null channel implies a non-null recorder, which is why the recorder is used
            // unchecked here and in Stop.
            if (channel && channel->recorderState() == 1) {
                channel->startThread();
                recorder->updateActive();
            }
            next = State::Recording;
        }
        break;
    case Event::Save:
        if (s == State::Stopped)
            next = State::FilenamePrompt;
        break;
    case Event::Start:
        if (s == State::Ready) {
            if (recorder)
                recorder->startRecording();
            next = State::Recording;
        }
        break;
    case Event::Stop:
        if (in({State::Recording, State::Paused})) {
            if (channel && channel->recorderState() != 0)
                recorder->stopRecording();
            next = State::Stopped;
        }
        break;
    }
    takeRecorderMessage(recorder);
    // For example, OK in Result asks for Ready, but after an error the drive was deselected, so
    // the user picks one again.
    if (next == State::Ready && !driveSelected())
        next = State::DriveSelect;
    // An error overrides the table: if startRecording() leaves a message, the state goes from
    // Ready to Result and not to Recording.
    if (!errorMessage().isEmpty()) {
        if (driveSelected())
            clearDriveSelection(recorder);
        next = State::Result;
    }
    setState(next);
}

void RecordingViewStateController::setState(State state)
{
    if (m_state.exchange(state, std::memory_order_acq_rel) != state)
        emit stateChanged();
}
