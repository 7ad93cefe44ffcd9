/*
 * Connects properties in a state map with an analysis queue that runs on its own thread. Property
 * changes enter through stateChanged, are moved to the application's thread if needed, and handle
 * matches the property by identity and passes the request on to the queue. The queue's signals
 * come back through the on... slots, which write progress, counts and the running flag into status
 * properties. The list of tracks in analysis has its own mutex, so tracksInAnalysis can be called
 * from other threads. Teardown has a fixed order: disconnect the queue, end its thread, release
 * it, then cancel the repeaters and detach the observers.
 */
#include "library/analysis/AnalysisController.h"

#include "library/analysis/AnalysisTempoRange.h"
#include "engine/deck/track/ITrackData.h"
#include "library/jobs/AnalyzeUnanalyzedFilesJob.h"
#include "library/jobs/JobController.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/HandOver.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Indexed by button number, so the order must agree with MinIncrease, MinDecrease, MaxIncrease and
// MaxDecrease, which index m_holdButtons elsewhere.
const char* const kHoldButtonNames[] = {"AnalysisRangeMinTempoIncrease", "AnalysisRangeMinTempoDecrease",
                                        "AnalysisRangeMaxTempoIncrease", "AnalysisRangeMaxTempoDecrease"};

// A property that yields no two-state translator reads as off, so callers need no check of their
// own.
bool isOn(const vey::refptr<Property>& property)
{
    auto state = translatorCast<TwoStateTranslator>(property);
    return state && state->state();
}

// Resets a trigger after its work is done. The handlers test isOn first, so the change back to off
// starts nothing.
void switchOff(const vey::refptr<Property>& property)
{
    if (auto state = translatorCast<TwoStateTranslator>(property))
        state->toggle(false);
}

void setText(const vey::refptr<Property>& property, const QString& text)
{
    if (auto string = translatorCast<StringTranslator>(property))
        string->setStringValue(text);
}

void setEditable(const vey::refptr<Property>& property, std::optional<bool> editable)
{
    // No value means the flag stays as it is, which is different from false.
    if (!editable)
        return;
    if (auto state = translatorCast<TwoStateTranslator>(property))
        state->setEditable(*editable);
}

// The position of value in [lo, hi], clamped; an empty range gives 0.
float normalised(double value, double lo, double hi)
{
    // Also keeps the division below from dividing by zero. With limits 50 and 220, a value of 135
    // gives 85 / 170 = 0.5.
    if (hi <= lo)
        return 0.0f;
    return float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0));
}

} // namespace

// Allows one track per GiB of physical memory, rounded to the nearest GiB, and at least one.
int AnalysisController::defaultMaxTracksInProgress()
{
    // sysconf reports failure as -1, which the check below turns into the minimum of one track.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 1;
    // The cast comes before the multiplication, so the product is 64 bits wide even where long is
    // 32. Adding half a GiB makes the later division round: 7.6 GiB becomes 8.1 and gives 8, while
    // 7.4 becomes 7.9 and gives 7.
    const long long bytes = (long long)pages * pageSize + (512LL << 20);
    return std::max(1, int(bytes / (1LL << 30)));
}

AnalysisController::AnalysisController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                       const std::shared_ptr<librarian::Librarian>& librarian,
                                       const vey::refptr<TesselTimer>& timer, int maxTracksInProgress,
                                       QPointer<JobController> jobController)
    : QObject(nullptr), StateNode(parent, "Analyzer", stateMap, AddToParent), m_jobController(jobController),
      m_trackDataFactory(trackDataFactory), m_librarian(librarian), m_timer(timer)
{
    // Without a timer the repeaters stay null, and onHoldButton then ignores presses.
    if (m_timer) {
        for (int button = 0; button < HoldButtonCount; ++button)
            m_repeaters[button] = std::make_unique<Tessel::Utils::TimedRepeater>(
                m_timer, [this, button](TesselTimer*, double, double) { tempoStep(button); });
    }
    // Reads a setting in its real units, whether it is held as an integer or as a normalized
    // float. The fallback applies when there is no map or the property has neither form.
    const auto numberOf = [&](const char* path, double fallback) {
        vey::refptr<Property> property = stateMap ? stateMap->findProperty(path) : nullptr;
        if (auto integer = translatorCast<IntegerTranslator>(property))
            return double(integer->getUnnormalized());
        if (auto normalized = translatorCast<NormalizedFloatTranslator>(property))
            return double(normalized->unnormalized());
        return fallback;
    };
    // The fallback of 0 means that no deck is observed below.
    m_deckCount = int(numberOf("/Configuration/NumberOfDecks", 0.0));
    m_tempoMinLimit = numberOf("/Client/Preferences/TempoMinLimit", 50.0);
    m_tempoMaxLimit = numberOf("/Client/Preferences/TempoMaxLimit", 220.0);

    const float lo = float(m_tempoMinLimit);
    const float hi = float(m_tempoMaxLimit);
    // Builds a tempo property from a BPM value. The value is stored as a position from 0 to 1
    // together with its limits, so a default outside the preferred limits starts at the nearer
    // limit.
    const auto tempo = [&](double value) {
        const float position = normalised(value, lo, hi);
        return StateValue::makeNormalizedFloat("%.0f", 0, 0, position, position, lo, hi, 0.0f);
    };
    // The range and key settings are stored and restored; everything else starts afresh.
    m_minTempo =
        createProperty("AnalysisRangeMinTempo", tempo(AnalysisTempoRange::DefaultMin), Observe | Keep);
    m_maxTempo =
        createProperty("AnalysisRangeMaxTempo", tempo(AnalysisTempoRange::DefaultMax), Observe | Keep);
    m_keyDetection =
        createProperty("AnalysisKeyDetection",
                       StateValue::makeStringList(1, 1, QStringList{"Off", "On"}, 0, false), Observe | Keep);
    m_importKeys = createProperty(
        "ImportKeys", StateValue::makeStringList(1, 1, QStringList{"No", "Yes"}, 0, false), Observe | Keep);
    for (int button = 0; button < HoldButtonCount; ++button)
        m_holdButtons[button] =
            createProperty(kHoldButtonNames[button], StateValue::makeActionHold("Off", "On", false), Observe);

    m_queue = vey::makeRefcounted<AnalysisQueue>(maxTracksInProgress, trackDataFactory, librarian);
    // From here on the queue's queued slots run on m_thread. Its signals to this object cross
    // threads, so Qt's automatic connections deliver them in the thread this object lives in.
    m_queue->moveToThread(&m_thread);
    connect(m_queue.get(), &AnalysisQueue::tracksToAnalyzeChanged, this,
            &AnalysisController::onTracksToAnalyzeChanged);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisStarted, this,
            &AnalysisController::onTrackAnalysisStarted);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisFinished, this,
            &AnalysisController::onTrackAnalysisFinished);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisStopped, this,
            &AnalysisController::onTrackAnalysisStopped);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisProgress, this,
            &AnalysisController::onTrackAnalysisProgress);
    connect(m_queue.get(), &AnalysisQueue::analysisProgress, this, &AnalysisController::onAnalysisProgress);
    connect(m_queue.get(), &AnalysisQueue::analysisFinished, this, &AnalysisController::onAnalysisFinished);
    m_thread.setObjectName(QStringLiteral("Analysis Queue Thread"));
    // The queue goes here after the thread's end, once QThread::wait returns: an order that the
    // thread checker cannot see, so the thread marks its end on the way out.
    AnalysisQueue* queue = m_queue.get();
    // Must be a direct connection: the mark has to be made by the ending thread itself, whereas a
    // queued call would run in this object's thread. The raw pointer is still valid then, because
    // the destructor waits for the thread before it drops its reference.
    connect(
        &m_thread, &QThread::finished, this, [queue] { vey::handOverGiven(queue); }, Qt::DirectConnection);
    m_thread.start(QThread::LowPriority);

    const State emptyArray = StateValue::makeEmpty(StateTag::Int64Array);
    m_addTracks = createProperty("AddTrackToAnalysisQueue", emptyArray, Observe);
    m_removeTracks = createProperty("RemoveTrackFromAnalysisQueue", emptyArray, Observe);
    m_selectedCollection = createProperty("SelectedCollection", StateValue::makeString("Universal"), Observe);
    // The preference is read once, as the starting value; this class does not observe it for later
    // changes.
    const bool autoAnalysis = stateMap && isOn(stateMap->findProperty("/Client/Preferences/AutoAnalysis"));
    m_analyzeUnanalyzed = createProperty(
        "AnalyzeUnanalyzed", StateValue::makeTwoState(autoAnalysis, false, "Off", "On", false), Observe);
    m_stopAnalysis = createProperty("StopAnalysis", StateValue::makeActionTriggerValue("Off", "On"), Observe);
    // Status: every start begins from the defaults.
    m_analyzedTrackName = createProperty("AnalyzedTrackName", StateValue::makeString("Universal"));
    // Starts at the full position, 1.0. The first track of a run sets it back to 0 in
    // onTrackAnalysisStarted.
    m_overallProgress =
        createProperty("OverallAnalysisProgress",
                       StateValue::makeNormalizedFloat("%.2f %%", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f));
    m_isRunning =
        createProperty("AnalysisIsRunning", StateValue::makeTwoState(false, false, "On", "Off", false));
    m_tracksToAnalyze = createProperty("TracksToAnalyze", StateValue::makeIntegerWithDefault(0, 0, INT_MAX));
    m_analyzedTracksCount =
        createProperty("AnalyzedTracksCount", StateValue::makeIntegerWithDefault(0, 0, INT_MAX));
    m_tracksInProgress =
        createProperty("TracksInProgress", StateValue::makeIntegerWithDefault(0, 0, INT_MAX));
    m_remainingTime = createProperty("RemainingTime", StateValue::makeString("Calculating..."));

    if (stateMap) {
        m_bpmRange = stateMap->findProperty("/Client/Preferences/Profile/Application/BPMRange");
        // Observing answers at once with the current text: that is no change of the preference,
        // and must not override the range kept from the last run.
        m_attaching = true;
        if (m_bpmRange)
            m_bpmRange->addObserver(this);
        m_attaching = false;
        // Deck paths count from 1, the vectors from 0. An entry is pushed even for a missing
        // property, so that one index means the same deck in both vectors.
        for (int deck = 1; deck <= m_deckCount; ++deck) {
            vey::refptr<Property> unload =
                stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck));
            if (unload)
                unload->addObserver(this);
            m_deckUnload.push_back(unload);
            m_deckTrackName.push_back(
                stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck)));
        }
    }
}

AnalysisController::~AnalysisController()
{
    // Comes first so that the queue, still working until its thread ends, sends no further status
    // to an object being destroyed.
    if (m_queue)
        disconnect(m_queue.get(), nullptr, this, nullptr);
    // quit asks the event loop to end once the current event is done; wait then blocks until it
    // has, so a long step in the queue delays destruction.
    m_thread.quit();
    m_thread.wait();
    // The counterpart of handOverGiven in the thread's finished handler. It belongs after wait and
    // before the reference is dropped.
    vey::handOverTaken(m_queue.get());
    m_queue.reset();
    // The repeaters' callbacks capture this object, so they are cancelled before they are
    // destroyed. Entries are null when there was no timer.
    for (auto& repeater : m_repeaters) {
        if (repeater)
            repeater->cancel();
        repeater.reset();
    }
    // The properties stay in the map after the node goes: none may call back into it.
    std::vector<vey::refptr<Property>> observed = {
        m_minTempo,     m_maxTempo,           m_keyDetection,      m_importKeys,   m_addTracks,
        m_removeTracks, m_selectedCollection, m_analyzeUnanalyzed, m_stopAnalysis, m_bpmRange};
    // The status properties are absent from the list because they were created without Observe.
    observed.insert(observed.end(), std::begin(m_holdButtons), std::end(m_holdButtons));
    observed.insert(observed.end(), m_deckUnload.begin(), m_deckUnload.end());
    for (const vey::refptr<Property>& property : observed) {
        // The BPM range and the deck properties come from a lookup and may be missing.
        if (property)
            property->removeObserver(this);
    }
}

// May be called on any thread. A change made elsewhere is handled later, and the handler then
// reads the property's value at that time, not the value at the time of the change.
void AnalysisController::stateChanged(Property* property)
{
    // With no application object there is no main thread to move to, so the change is handled in
    // place.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // The reference keeps the property alive until the posted call runs; the QPointer below
        // lets that call do nothing if the controller is gone by then.
        vey::refptr<Property> held(property);
        QPointer<AnalysisController> self(this);
        const auto call = [self, held] {
            if (self)
                self->handle(held.get());
        };
        if (m_timer)
            m_timer->post(call);
        else
            QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
        return;
    }
    handle(property);
}

// Finds the source by comparing pointers, so a property that is not one of the known ones falls
// through without effect.
void AnalysisController::handle(Property* property)
{
    for (int button = 0; button < HoldButtonCount; ++button) {
        if (property == m_holdButtons[button].get()) {
            onHoldButton(button);
            return;
        }
    }
    if (property == m_minTempo.get() || property == m_maxTempo.get()) {
        onTempoRangeChanged(property == m_minTempo.get());
    } else if (property == m_bpmRange.get()) {
        if (!m_attaching)
            onBpmRangeChanged();
    } else if (property == m_keyDetection.get()) {
        // Index 0 is "Off" in the list, so a nonzero index switches detection on.
        if (auto list = translatorCast<StringListTranslator>(m_keyDetection))
            emit m_queue->setAnalysisKeyDetectionIsActivated(list->currentIndex() != 0);
    } else if (property == m_importKeys.get()) {
        if (auto list = translatorCast<StringListTranslator>(m_importKeys))
            emit m_queue->setAnalysisImportKeysFromSongs(list->currentIndex() != 0);
    } else if (property == m_addTracks.get()) {
        auto array = translatorCast<Int64ArrayTranslator>(m_addTracks);
        const QVector<int64_t> ids = array ? array->array() : QVector<int64_t>();
        if (!ids.isEmpty()) {
            // The ids are copied out and sent before the property is emptied. Emptying it lets the
            // same ids be added again, and the change it causes ends at the isEmpty check.
            emit m_queue->addTracks(ids, AnalysisQueue::Analyze);
            array->setArray({});
        }
    } else if (property == m_removeTracks.get()) {
        auto array = translatorCast<Int64ArrayTranslator>(m_removeTracks);
        const QVector<int64_t> ids = array ? array->array() : QVector<int64_t>();
        // The property keeps its value: writing the same ids again is no new request.
        if (!ids.isEmpty() && ids != m_lastRemoved)
            emit m_queue->removeTracks(ids);
        // Stored even when empty, so clearing the property rearms it: writing [7], [7] sends one
        // request, but [7], [], [7] sends two.
        m_lastRemoved = ids;
    } else if (property == m_analyzeUnanalyzed.get()) {
        // Switching the trigger off at the end of this branch is a change too, and it stops here.
        if (!isOn(m_analyzeUnanalyzed))
            return;
        if (m_jobController) {
            // One search at a time, however often the trigger is pressed.
            static ThreadWeaver::ResourceRestrictionPolicy policy(1);
            // The policy has to be assigned before the job is enqueued. It is static because the
            // job keeps using it after this function returns.
            auto* job = new AnalyzeUnanalyzedFilesJob(m_librarian, m_queue);
            job->assignQueuePolicy(&policy);
            m_jobController->enqueueJob(job, QStringLiteral("Find unanalyzed tracks"), QString(), true,
                                        false);
        }
        switchOff(m_analyzeUnanalyzed);
    } else if (property == m_stopAnalysis.get()) {
        if (!isOn(m_stopAnalysis))
            return;
        // The status is reset here at once, without waiting for the queue to answer. Since the
        // running flag is then off, a later onTracksToAnalyzeChanged counts just what is waiting
        // or in progress.
        emit m_queue->stopAnalysis();
        setRunning(false);
        setText(m_analyzedTrackName, QString());
        if (auto progress = translatorCast<NormalizedFloatTranslator>(m_overallProgress))
            progress->setUnnormalized(0.0f);
        setCount(m_tracksToAnalyze, 0);
        setCount(m_tracksInProgress, 0);
        setCount(m_analyzedTracksCount, 0);
        {
            std::lock_guard<std::mutex> lock(m_tracksInAnalysisLock);
            m_tracksInAnalysis.clear();
        }
        // Back to off, so that the next press is a change again.
        switchOff(m_stopAnalysis);
    } else {
        for (std::size_t deck = 0; deck < m_deckUnload.size(); ++deck) {
            if (property == m_deckUnload[deck].get()) {
                onDeckUnloaded(int(deck));
                return;
            }
        }
    }
}

// Runs after either end of the range has moved: updates which hold buttons can be used, limits the
// other end, and tells the queue about the moved end.
void AnalysisController::onTempoRangeChanged(bool minMoved)
{
    auto minTranslator = translatorCast<NormalizedFloatTranslator>(m_minTempo);
    auto maxTranslator = translatorCast<NormalizedFloatTranslator>(m_maxTempo);
    if (!minTranslator || !maxTranslator)
        return;
    const double min = minTranslator->unnormalized();
    const double max = maxTranslator->unnormalized();
    // The moved end's property gives the bounds; the other end's bound keeps the range open.
    NormalizedFloatTranslator& moved = minMoved ? *minTranslator : *maxTranslator;
    const AnalysisRangeButtons buttons =
        minMoved ? AnalysisRangeButtons::afterMinChange(moved.minimum(), moved.maximum(), min, max)
                 : AnalysisRangeButtons::afterMaxChange(moved.minimum(), moved.maximum(), min, max);
    // A button for which the calculation gives no value keeps its current flag.
    setEditable(m_holdButtons[MinDecrease], buttons.minDecrease);
    setEditable(m_holdButtons[MinIncrease], buttons.minIncrease);
    setEditable(m_holdButtons[MaxDecrease], buttons.maxDecrease);
    setEditable(m_holdButtons[MaxIncrease], buttons.maxIncrease);
    const float limit = float(buttons.otherEndLimit);
    // The limit is written just when it differs, so an unchanged one causes no further change on
    // the other end's property.
    if (minMoved && !analysisRangeValuesEqual(maxTranslator->minimum(), limit))
        maxTranslator->setMinimum(limit);
    if (!minMoved && !analysisRangeValuesEqual(minTranslator->maximum(), limit))
        minTranslator->setMaximum(limit);
    // The queue takes whole BPM and the cast drops the fraction: 89.9 is sent as 89.
    if (minMoved)
        emit m_queue->setAnalysisMinTempo(int(min));
    else
        emit m_queue->setAnalysisMaxTempo(int(max));
    qCInfo(lcAnalysis) << "AnalysisRange:" << min << "-" << max << "BPM";
}

// Replaces the kept range with the one in the preference text. The queue is not told from here:
// writing the two observed properties leads to onTempoRangeChanged, which does that.
void AnalysisController::onBpmRangeChanged()
{
    auto text = translatorCast<StringTranslator>(m_bpmRange);
    const AnalysisTempoRange range =
        AnalysisTempoRange::fromText(text ? text->string() : QString(), m_tempoMinLimit, m_tempoMaxLimit);
    if (auto maxTranslator = translatorCast<NormalizedFloatTranslator>(m_maxTempo))
        maxTranslator->setUnnormalized(float(range.max));
    if (auto minTranslator = translatorCast<NormalizedFloatTranslator>(m_minTempo))
        minTranslator->setUnnormalized(float(range.min));
}

void AnalysisController::onHoldButton(int button)
{
    if (!m_repeaters[button])
        return;
    // Other changes of the button (its editable flag, set by every tempo step) notify too:
    // only a press starts the repeater, only a release stops it.
    const bool held = isOn(m_holdButtons[button]);
    if (held == m_held[button])
        return;
    // Recorded before the repeater fires: a step changes the buttons' editable flags, and the
    // notice that brings back here must already find the new state.
    m_held[button] = held;
    if (held)
        m_repeaters[button]->fire();
    else
        m_repeaters[button]->cancel();
}

// One step of a held button. It changes just the property; the limits, the button flags and the
// queue follow through onTempoRangeChanged.
void AnalysisController::tempoStep(int button)
{
    const vey::refptr<Property>& target =
        button == MinIncrease || button == MinDecrease ? m_minTempo : m_maxTempo;
    if (auto translator = translatorCast<NormalizedFloatTranslator>(target)) {
        if (button == MinIncrease || button == MaxIncrease)
            translator->incValue(1.0f, 1.0f, 0.0f, false, true, 0.0);
        else
            translator->decValue(1.0f, 0.0f, 1.0f, false, true, 0.0);
    }
    // Stops repeaters whose button is already off, even if the release has not been handled yet.
    // m_held is left alone, so onHoldButton still sees that release and cancels once more.
    for (int other = 0; other < HoldButtonCount; ++other) {
        if (m_repeaters[other] && !isOn(m_holdButtons[other]))
            m_repeaters[other]->cancel();
    }
}

// Stops the analysis of a track that has left its last deck. The deck index counts from 0, so 0
// stands for Deck1.
void AnalysisController::onDeckUnloaded(int deck)
{
    // The trigger also notifies when it goes back to off; that is no second unload.
    if (!isOn(m_deckUnload[std::size_t(deck)]))
        return;
    const auto nameOf = [this](std::size_t index) {
        auto text = translatorCast<StringTranslator>(m_deckTrackName[index]);
        return text ? text->string() : QString();
    };
    const QString path = nameOf(std::size_t(deck));
    // An empty name means there is no track to look up. It would also match other empty decks in
    // the loop below.
    if (path.isEmpty())
        return;
    for (std::size_t other = 0; other < m_deckTrackName.size(); ++other) {
        // The same file on another deck keeps its analysis.
        if (other != std::size_t(deck) && nameOf(other) == path)
            return;
    }
    if (!m_trackDataFactory)
        return;
    vey::refptr<ITrackData> trackData = m_trackDataFactory->createTrackData(path);
    if (trackData && trackData->isAnalyzing()) {
        trackData->stopAnalysis();
        trackData->stopRendering();
    }
}

// Does nothing if the property has no integer form.
void AnalysisController::setCount(const vey::refptr<Property>& property, int value)
{
    if (auto integer = translatorCast<IntegerTranslator>(property))
        integer->setUnnormalized(value);
}

void AnalysisController::setRunning(bool running)
{
    if (auto state = translatorCast<TwoStateTranslator>(m_isRunning))
        state->toggle(running);
}

// Brings the counts and the list of tracks in analysis into line with the queue whenever its
// contents change.
void AnalysisController::onTracksToAnalyzeChanged()
{
    if (isOn(m_isRunning)) {
        // The total has to be recomputed before it is read on the next line.
        m_queue->recomputeTotal();
        setCount(m_tracksToAnalyze, m_queue->totalCount());
    } else {
        // Outside a run the number is what is left to do: 5 waiting and 2 in progress show as 7.
        setCount(m_tracksToAnalyze, m_queue->waitingCount() + m_queue->inProgressCount());
    }
    setCount(m_tracksInProgress, m_queue->inProgressCount());
    // A track the queue dropped without its end reaching us (its drive went away, or it was
    // taken off the queue) would otherwise hold its drive for good.
    const QStringList inProgress = m_queue->inProgressPaths();
    std::lock_guard<std::mutex> lock(m_tracksInAnalysisLock);
    // Names are compared as plain strings, so the name sent with trackAnalysisStarted must equal
    // the queue's path for that track, or its entry is dropped here.
    m_tracksInAnalysis.erase(std::remove_if(m_tracksInAnalysis.begin(), m_tracksInAnalysis.end(),
                                            [&](const QString& path) { return !inProgress.contains(path); }),
                             m_tracksInAnalysis.end());
}

// Returns a copy made under the lock, so the caller can go through it while the list changes.
QStringList AnalysisController::tracksInAnalysis() const
{
    std::lock_guard<std::mutex> lock(m_tracksInAnalysisLock);
    return m_tracksInAnalysis;
}

void AnalysisController::forgetTrackInAnalysis(const QString& trackName)
{
    std::lock_guard<std::mutex> lock(m_tracksInAnalysisLock);
    // Several signals may report the end of one track. Removing a name that is no longer in the
    // list does nothing, so their order does not matter.
    m_tracksInAnalysis.removeAll(trackName);
}

void AnalysisController::refreshAnalyzerState(const QString& trackName)
{
    const int inProgress = m_queue->inProgressCount();
    // A name is shown only while exactly one track is in progress; with none or several the text
    // is cleared.
    setText(m_analyzedTrackName, inProgress == 1 ? trackName : QString());
    setCount(m_analyzedTracksCount, m_queue->finishedCount());
    setCount(m_tracksInProgress, inProgress);
}

void AnalysisController::onTrackAnalysisStarted(QString trackName)
{
    {
        // The lock ends before any property is written. The mutex is not recursive, so an observer
        // that called tracksInAnalysis during such a write would otherwise block forever.
        std::lock_guard<std::mutex> lock(m_tracksInAnalysisLock);
        m_tracksInAnalysis.append(trackName);
    }
    refreshAnalyzerState(trackName);
    // Only the start that begins a run resets the overall progress; further tracks starting in the
    // same run leave it alone.
    if (!isOn(m_isRunning)) {
        if (auto progress = translatorCast<NormalizedFloatTranslator>(m_overallProgress))
            progress->setUnnormalized(0.0f);
        setRunning(true);
    }
}

void AnalysisController::onTrackAnalysisFinished(QString trackName)
{
    // The status is written first, so observers of these properties still find the track in
    // tracksInAnalysis.
    refreshAnalyzerState(trackName);
    forgetTrackInAnalysis(trackName);
}

void AnalysisController::onTrackAnalysisStopped(QString trackName)
{
    refreshAnalyzerState(trackName);
    forgetTrackInAnalysis(trackName);
}

void AnalysisController::onTrackAnalysisProgress(QString trackName, double progress)
{
    // Only the exact end counts: a track at 0.999 is still being read.
    if (progress == 1.0)
        forgetTrackInAnalysis(trackName);
}

void AnalysisController::onAnalysisProgress(double progress)
{
    if (auto overall = translatorCast<NormalizedFloatTranslator>(m_overallProgress))
        overall->setUnnormalized(float(progress));
}

// The counts and the progress keep their last values, unlike after a stop, which clears them. With
// the running flag off, the next started track begins a new run from 0.
void AnalysisController::onAnalysisFinished()
{
    setText(m_analyzedTrackName, QString());
    setRunning(false);
}
