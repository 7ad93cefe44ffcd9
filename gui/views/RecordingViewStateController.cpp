#include "gui/views/RecordingViewStateController.h"

#include <QMutexLocker>
#include <QtConcurrent>

RecordingViewStateController::RecordingViewStateController(RecorderControl* recorder) : m_recorder(recorder)
{
}

RecordingViewStateController::~RecordingViewStateController() = default;

QString RecordingViewStateController::errorMessage() const
{
    QMutexLocker lock(&m_messageMutex);
    return m_errorMessage;
}

void RecordingViewStateController::processEvent(Event event)
{
    // The task keeps the controller alive until it has run.
    const vey::refptr<RecordingViewStateController> self(this);
    QtConcurrent::run([self, event] { self->handle(event); });
}

void RecordingViewStateController::handle(Event event)
{
    QMutexLocker lock(&m_eventMutex);
    if (!m_processing.exchange(true, std::memory_order_acq_rel))
        emit isProcessingEventChanged();
    // The recording steps of the other events come with the recorder's own operations; the
    // recorder's failure is answered here already.
    if (event == Event::RecordingFailed) {
        emit recordingFailed();
        setState(State::DriveSelect);
    }
    if (m_processing.exchange(false, std::memory_order_acq_rel))
        emit isProcessingEventChanged();
}

void RecordingViewStateController::setState(State state)
{
    if (m_state.exchange(state, std::memory_order_acq_rel) != state)
        emit stateChanged();
}
