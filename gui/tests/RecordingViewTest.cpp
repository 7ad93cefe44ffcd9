// The mix-recording view as its buttons and the recorder drive it: each event goes through
// the view's state table on the pool, over the mixer's real recorder node.

#include "gui/views/RecordingViewStateController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/mixer/ChannelRecorder.h"
#include "engine/preferences/RecorderControl.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace deckprops;
using ViewState = RecordingViewStateController::State;
using Event = RecordingViewStateController::Event;

namespace {

// A channel recorder that records nothing: its run state is what the view and node make it.
class ScriptedRecorder : public ChannelRecorder
{
public:
    int recorderState() const override { return state; }
    bool open(const QFileInfo&) override { return (state = 1), true; }
    bool startThread() override
    {
        if (throwOnStart)
            throw std::runtime_error("writer");
        return (state = 2), true;
    }
    void pauseRecording() override
    {
        if (state == 2)
            state = 1;
    }
    void stopRecording() override
    {
        state = 0;
        ++stops;
        if (onStop)
            onStop();
    }
    std::atomic<int> state{0};
    int stops = 0;
    bool throwOnStart = false;
    std::function<void()> onStop;
};

class RecordingViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/Player")
            ->setState(StateValue::makeTwoState(true, true, "false", "true", false));
        ASSERT_TRUE(QDir(drive.path()).mkpath("Sessions"));
        devices()->setState(
            StateValue::makeStringList(1, 0, QStringList{"No drive", drive.path()}, 0, false));
        mixer = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Mixer", map);
        control = vey::makeRefcounted<RecorderControl>(mixer.get(), "Recorder", map, recorder);
        view = vey::makeRefcounted<RecordingViewStateController>(control.get());
        QObject::connect(
            view.get(), &RecordingViewStateController::backShouldClose, view.get(), [this] { ++closes; },
            Qt::DirectConnection);
        // As the application wires them.
        QObject::connect(control.get(), &RecorderControl::recordingAborted, view.get(),
                         &RecordingViewStateController::onRecordingAborted, Qt::DirectConnection);
    }
    void TearDown() override
    {
        RecordingViewStateController::eventPool()->waitForDone(5000);
        control->detach(false);
    }

    Property* devices() const
    {
        return map->findProperty("/Client/Librarian/DevicesController/RecordingDevices").get();
    }
    // Sends the events as the view's buttons do, and waits for the view's pool to handle them.
    ViewState send(std::initializer_list<Event> events)
    {
        for (const Event event : events) {
            view->processEvent(event);
            EXPECT_TRUE(RecordingViewStateController::eventPool()->waitForDone(5000));
        }
        EXPECT_FALSE(view->isProcessingEvent());
        return view->state();
    }

    QTemporaryDir drive;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<ScriptedRecorder> recorder = vey::makeRefcounted<ScriptedRecorder>();
    vey::refptr<RefcountedStateNode> mixer;
    vey::refptr<RecorderControl> control;
    vey::refptr<RecordingViewStateController> view;
    std::atomic<int> closes{0};
};

} // namespace

TEST_F(RecordingViewTest, ARecordingIsStartedPausedStoppedSavedOrClearedThroughTheView)
{
    EXPECT_EQ(send({Event::Start}), ViewState::DriveSelect) << "nothing starts without a drive";
    EXPECT_EQ(send({Event::Open}), ViewState::Ready) << "the only drive is chosen";
    EXPECT_EQ(selectedIndex(devices()), 1);
    EXPECT_EQ(send({Event::Back}), ViewState::Ready) << "a single drive: back closes the view";
    EXPECT_EQ(closes, 1);

    struct Step
    {
        Event event;
        ViewState state;
        int recorderState;
    };
    for (const Step& step : std::vector<Step>{{Event::Start, ViewState::Recording, 2},
                                              {Event::Pause, ViewState::Paused, 1},
                                              {Event::Save, ViewState::Paused, 1},
                                              {Event::Resume, ViewState::Recording, 2},
                                              {Event::Stop, ViewState::Stopped, 0},
                                              {Event::Save, ViewState::FilenamePrompt, 0},
                                              {Event::Cancel, ViewState::Stopped, 0},
                                              {Event::Clear, ViewState::ClearPrompt, 0},
                                              {Event::Back, ViewState::Stopped, 0},
                                              {Event::Clear, ViewState::ClearPrompt, 0},
                                              {Event::OK, ViewState::Ready, 0}}) {
        EXPECT_EQ(send({step.event}), step.state) << int(step.event);
        EXPECT_EQ(recorder->state, step.recorderState) << int(step.event);
    }
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_TRUE(control->recordingFile().filePath().isEmpty()) << "cleared";
    EXPECT_TRUE(view->errorMessage().isEmpty());
}

TEST_F(RecordingViewTest, ARecorderErrorDuringStopEndsInTheResultWithItsMessageAndNoDrive)
{
    ASSERT_EQ(send({Event::Open, Event::Start}), ViewState::Recording);
    recorder->onStop = [this] { control->onRecorderError(1); };
    EXPECT_EQ(send({Event::Stop}), ViewState::Result);
    EXPECT_EQ(view->errorMessage(), QStringLiteral("Error when writing to device."));
    EXPECT_EQ(selectedIndex(devices()), 0) << "the drive choice is cleared";
    EXPECT_TRUE(control->recorderMessage().isEmpty()) << "the message is taken once";
    // Closing the result with no drive goes back to the choice of drive, the message gone.
    EXPECT_EQ(send({Event::Close}), ViewState::DriveSelect);
    EXPECT_TRUE(view->errorMessage().isEmpty());
}

TEST_F(RecordingViewTest, AReportedFailureAndAThrowingRecorderLeaveTheViewUsable)
{
    ASSERT_EQ(send({Event::Open, Event::Start, Event::Pause}), ViewState::Paused);
    recorder->throwOnStart = true;
    EXPECT_EQ(send({Event::Resume}), ViewState::Paused) << "the event that threw changes nothing";
    recorder->throwOnStart = false;
    EXPECT_EQ(send({Event::Resume}), ViewState::Recording);
    EXPECT_EQ(send({Event::RecordingFailed}), ViewState::DriveSelect);
}

// A track from a streaming service reaching a deck aborts the recording from outside the view:
// the view shows the stopped recording, as after its own STOP, whether it was running or paused.
TEST_F(RecordingViewTest, ARecordingAbortedFromOutsideLeavesTheViewStopped)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        ASSERT_EQ(send({Event::Open, Event::Start}), ViewState::Recording);
        if (paused)
            ASSERT_EQ(send({Event::Pause}), ViewState::Paused);
        setOn(map->findProperty(control->propertyPath("Abort")).get(), true);
        EXPECT_TRUE(RecordingViewStateController::eventPool()->waitForDone(5000));
        EXPECT_EQ(view->state(), ViewState::Stopped);
        EXPECT_EQ(recorder->state, 0);
        EXPECT_FALSE(isOn(map->findProperty(control->propertyPath("Active")).get()));
        EXPECT_EQ(send({Event::Clear, Event::OK}), ViewState::Ready) << "and can be cleared";
    }
    // With nothing recording an abort leaves the view alone.
    setOn(map->findProperty(control->propertyPath("Abort")).get(), true);
    EXPECT_TRUE(RecordingViewStateController::eventPool()->waitForDone(5000));
    EXPECT_EQ(view->state(), ViewState::Ready);
}

// The view sends Open each time it is shown: shown again over a recording, it must not take
// the drive away from the recording or forget its file.
TEST_F(RecordingViewTest, OpeningTheViewAgainLeavesARecordingAndItsDriveAlone)
{
    ASSERT_EQ(send({Event::Open, Event::Start}), ViewState::Recording);
    const QString file = control->recordingFile().filePath();
    for (const auto& [event, state] :
         std::vector<std::pair<Event, ViewState>>{{Event::Open, ViewState::Recording},
                                                  {Event::Pause, ViewState::Paused},
                                                  {Event::Open, ViewState::Paused},
                                                  {Event::Stop, ViewState::Stopped},
                                                  {Event::Open, ViewState::Stopped},
                                                  {Event::Save, ViewState::FilenamePrompt},
                                                  {Event::Open, ViewState::FilenamePrompt}}) {
        EXPECT_EQ(send({event}), state) << int(event);
        EXPECT_EQ(selectedIndex(devices()), 1) << int(event);
        EXPECT_EQ(control->recordingFile().filePath(), file) << int(event);
    }
    EXPECT_EQ(recorder->stops, 1);
}

// Taps come faster than the pool handles them: they are handled in the order they came, or a
// STOP overtaken by KEEP would leave the recording running.
TEST_F(RecordingViewTest, EventsSentAtOnceAreHandledInTheOrderSent)
{
    for (int round = 0; round < 20; ++round) {
        for (const Event event : {Event::Open, Event::Start, Event::Pause, Event::Resume, Event::Stop,
                                  Event::Save, Event::Cancel})
            view->processEvent(event);
        ASSERT_TRUE(RecordingViewStateController::eventPool()->waitForDone(5000));
        ASSERT_EQ(view->state(), ViewState::Stopped) << "round " << round;
        EXPECT_EQ(recorder->state, 0);
        ASSERT_EQ(send({Event::Clear, Event::OK}), ViewState::Ready);
    }
    EXPECT_EQ(recorder->stops, 20);
}

// The shared pool full of other work (the library's checks and saves on a busy player): START
// is still handled at once.
TEST_F(RecordingViewTest, StartIsHandledWhileTheSharedPoolIsBusy)
{
    ASSERT_EQ(send({Event::Open}), ViewState::Ready);
    QThreadPool* shared = QThreadPool::globalInstance();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> holding{0};
    for (int i = 0; i < shared->maxThreadCount(); ++i)
        QtConcurrent::run(shared, [&] {
            ++holding;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        });
    const auto letGo = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        shared->waitForDone();
    };
    ASSERT_TRUE(qm25test::waitUntil([&] { return holding == shared->maxThreadCount(); }));
    view->processEvent(Event::Start);
    const bool started = qm25test::waitUntil([&] { return view->state() == ViewState::Recording; });
    letGo();
    EXPECT_TRUE(started) << "START waited for the shared pool's work";
    EXPECT_EQ(recorder->state, 2);
}
