/*
 * Advances a clock by the length of each audio block and derives the beat-flash states of the
 * decks and the master from it. The block side writes its results into atomics, while
 * serviceMainThread runs posted calls, switches the fallback QTimer and hands the time to the
 * receivers. Calls travel between the threads on lock-free lists, and spent audio calls come back
 * to be freed on the main thread. Property changes reach the clock through stateChanged, which
 * copies them into atomics. attachEngine clears the receiver list, so it has to come before
 * receivers attach.
 */
#include "engine/root/TesselTimer.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/TesselEngine.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

// Seconds on a clock that is not slewed by time synchronisation. Its origin is arbitrary, so only
// the difference between two readings means anything.
double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Atomics can be neither copied nor moved, so they live in a plain array and are set one by one. A
// count of 0 still gives one element.
template <class T>
std::unique_ptr<std::atomic<T>[]> zeroed(int count, T value) {
    std::unique_ptr<std::atomic<T>[]> array(new std::atomic<T>[size_t(std::max(count, 1))]);
    for (int i = 0; i < std::max(count, 1); ++i)
        array[size_t(i)].store(value);
    return array;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Receivers

TesselTimer::TimeReceiver::~TimeReceiver()
{
    // The timer holds bare pointers to its receivers, so a receiver has to leave the list before
    // its memory goes.
    detachFromTimer();
}

// Only the latest timer is remembered, and detachFromTimer leaves only that one. A receiver moving
// to another timer has to detach first.
void TesselTimer::TimeReceiver::attachTo(TesselTimer* timer)
{
    if (!timer)
        return;
    vey::makeWeakRef(m_timer, timer);
    timer->addReceiver(this);
}

// May be called repeatedly: removing a receiver that is not listed changes nothing, and a timer
// that has already gone is skipped.
void TesselTimer::TimeReceiver::detachFromTimer()
{
    if (m_timer.isAlive())
        m_timer.get()->removeReceiver(this);
}

// ---------------------------------------------------------------------------------------------
// Timer

TesselTimer::TesselTimer(const vey::refptr<StateMap>& stateMap)
    : m_stateMap(stateMap),
      m_deckCount(
          std::max(0, int(deckprops::configNumber(stateMap.get(), "/Configuration/NumberOfDecks", 0.0)))),
      m_deckTempo(zeroed<double>(m_deckCount, 0.0)), m_playing(zeroed<bool>(m_deckCount, false)),
      m_analysed(zeroed<bool>(m_deckCount, false)), m_deckPhase(zeroed<float>(m_deckCount, 0.0f)),
      m_deckFlash(zeroed<bool>(m_deckCount, false)), m_phases(size_t(m_deckCount) + 1, 0.0)
{
    // The estimated clock counts from now until the first advance, not from the machine's boot.
    m_lastAdvanceWallTime.store(wallSeconds());
    // Created stopped; serviceMainThread starts it when blocks grow too long.
    m_fallback = new QTimer;
    m_fallback->setSingleShot(false);
    m_fallbackGuard->timer = this;
    // The tick holds the guard's mutex while it uses the timer, so the destructor waits for a
    // running tick, and a later one finds a null pointer.
    QObject::connect(m_fallback, &QTimer::timeout, [guard = m_fallbackGuard] {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->timer)
            guard->timer->internalUpdateTime();
    });
}

TesselTimer::~TesselTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_fallbackGuard->mutex);
        m_fallbackGuard->timer = nullptr;
    }
    // Calls never run after the timer is gone.
    freeAll(m_mainCalls.exchange(nullptr));
    freeAll(m_audioCalls.exchange(nullptr));
    freeAll(m_spentAudioCalls.exchange(nullptr));
    // The flash properties are missing here because the timer writes them and never observes them.
    for (const auto& list : {m_deckTempoProperties, m_playLedProperties, m_analysedProperties})
        for (const auto& p : list)
            if (p)
                p->removeObserver(this);
    for (const auto& p : {m_masterTempoProperty, m_masterPhaseProperty})
        if (p)
            p->removeObserver(this);
    // The last reference may go on the collector thread: the QTimer dies on its own thread.
    if (m_fallback->thread() == QThread::currentThread())
        delete m_fallback;
    else
        m_fallback->deleteLater();
}

// Looks up the properties and resets the clock's beat state. m_phases is not atomic, so this must
// not run alongside advance.
void TesselTimer::attachEngine(TesselEngine* engine)
{
    if (engine)
        vey::makeWeakRef(m_engine, engine);
    if (m_stateMap) {
        auto observed = [this](const QString& path) {
            vey::refptr<Property> p = m_stateMap->findProperty(path);
            p->addObserver(this);
            return p;
        };
        m_deckTempoProperties.clear();
        m_playLedProperties.clear();
        m_deckFlashProperties.clear();
        m_analysedProperties.clear();
        // Paths count decks from 1 and the tables from 0: Deck1 fills entry 0 of each list, and
        // stateChanged relies on that order.
        for (int i = 1; i <= m_deckCount; ++i) {
            const QString deck = QStringLiteral("/Engine/Deck%1").arg(i);
            m_deckTempoProperties.push_back(observed(deck + "/CurrentBPM"));
            m_playLedProperties.push_back(observed(deck + "/Track/PlayPauseLEDState"));
            m_deckFlashProperties.push_back(m_stateMap->findProperty(deck + "/Track/ButtonFlashState"));
            m_analysedProperties.push_back(observed(deck + "/Track/SongAnalyzed"));
        }
        m_masterTempoProperty = observed(QStringLiteral("/Engine/Master/MasterTempo"));
        m_masterPhaseProperty = observed(QStringLiteral("/Engine/Master/MasterPhase"));
        m_globalFlashProperty = m_stateMap->findProperty("/Engine/Master/GlobalButtonFlashState");
        m_fastFlashProperty = m_stateMap->findProperty("/Engine/Master/GlobalButtonFlashStateFast");
        m_globalFlashProperty->setState(StateValue::makeTwoStateValue("Off", "On", false));
        m_fastFlashProperty->setState(StateValue::makeTwoStateValue("Off", "On", false));
    }
    std::fill(m_phases.begin(), m_phases.end(), 0.0);
    m_fallbackRunning.store(false);
    m_fallbackRequested.store(false);
    {
        std::lock_guard<std::mutex> lock(m_receiverMutex);
        m_receivers.clear();
    }
    m_fallback->stop();
    m_fallback->setInterval(int(double(FallbackInterval) * 1000.0));
    m_lastAdvanceWallTime.store(wallSeconds());
}

// The release on success publishes the node's contents to the thread that takes the list. When
// another push wins the race, top is reloaded and next is set again.
void TesselTimer::push(std::atomic<CallNode*>& head, CallNode* node)
{
    CallNode* top = head.load(std::memory_order_relaxed);
    do {
        node->next = top;
    } while (!head.compare_exchange_weak(top, node, std::memory_order_release, std::memory_order_relaxed));
}

// Takes the whole list in one exchange, then reverses it, since push leaves the newest first. A,
// B, C pushed in turn arrive as C, B, A and are returned as A, B, C.
TesselTimer::CallNode* TesselTimer::takeInOrder(std::atomic<CallNode*>& head)
{
    CallNode* node = head.exchange(nullptr, std::memory_order_acquire);
    CallNode* ordered = nullptr;
    while (node) {
        CallNode* next = node->next;
        node->next = ordered;
        ordered = node;
        node = next;
    }
    return ordered;
}

void TesselTimer::freeAll(CallNode* node)
{
    while (node) {
        CallNode* next = node->next;
        delete node;
        node = next;
    }
}

void TesselTimer::post(std::function<void()> call)
{
    if (call)
        push(m_mainCalls, new CallNode{std::move(call), nullptr});
}

void TesselTimer::postToAudioThread(std::function<void()> call)
{
    if (call)
        push(m_audioCalls, new CallNode{std::move(call), nullptr});
}

void TesselTimer::runAudioThreadCalls()
{
    CallNode* node = takeInOrder(m_audioCalls);
    while (node) {
        // Read before the push below, which overwrites node->next with the head of the spent list.
        CallNode* next = node->next;
        node->call();
        // Freed by the main thread: the audio thread frees nothing.
        push(m_spentAudioCalls, node);
        node = next;
    }
}

// Adds at once if the list is free, otherwise queues operation 0 for applyPending. The thread
// check comes first because trying to lock a std::mutex the thread already holds is undefined
// behaviour. Adding twice leaves one entry.
void TesselTimer::addReceiver(TimeReceiver* receiver)
{
    if (!receiver)
        return;
    std::unique_lock<std::mutex> lock(m_receiverMutex, std::defer_lock);
    if (!servicingOnThisThread() && lock.try_lock()) {
        if (std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end())
            m_receivers.push_back(receiver);
        return;
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_pending.emplace_back(receiver, 0);
}

// Mirrors addReceiver with operation 1. During a service pass the removal is only queued, and
// pendingRemoval keeps the rest of that pass from calling the receiver.
void TesselTimer::removeReceiver(TimeReceiver* receiver)
{
    if (!receiver)
        return;
    std::unique_lock<std::mutex> lock(m_receiverMutex, std::defer_lock);
    if (!servicingOnThisThread() && lock.try_lock()) {
        m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
        return;
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_pending.emplace_back(receiver, 1);
}

// Outside a pass the stored id is the default one, which matches no running thread.
bool TesselTimer::servicingOnThisThread() const
{
    return m_servicingThread.load() == std::this_thread::get_id();
}

// One queued removal is enough, even if an add for the same receiver follows it; such a receiver
// sits out the current pass.
bool TesselTimer::pendingRemoval(TimeReceiver* receiver)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (const auto& [r, operation] : m_pending)
        if (r == receiver && operation == 1)
            return true;
    return false;
}

// The caller holds m_receiverMutex. If the pending list is busy, its operations stay queued for a
// later pass. They apply in order, so an add followed by a removal leaves the receiver out.
void TesselTimer::applyPending()
{
    std::vector<std::pair<TimeReceiver*, int>> operations;
    {
        std::unique_lock<std::mutex> lock(m_pendingMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        operations.swap(m_pending);
    }
    for (const auto& [receiver, operation] : operations) {
        auto found = std::find(m_receivers.begin(), m_receivers.end(), receiver);
        if (operation == 0 && found == m_receivers.end())
            m_receivers.push_back(receiver);
        else if (operation == 1 && found != m_receivers.end())
            m_receivers.erase(found);
    }
}

// Indices below m_deckCount are decks, m_deckCount is the master and anything higher the fast
// flash. A playing deck at 0.3 bars gives 1.2 beats, fraction 0.2, so it is on. The master is on
// in the second half of a beat unless a phase index is set, when odd indices are on. The fast
// flash changes twice as often: at 0.3 beats it is on, at 0.6 off.
bool TesselTimer::flashState(size_t index) const
{
    if (index < size_t(m_deckCount)) {
        const double x = m_playing[index].load() ? double(m_deckPhase[index].load()) * 4.0 : m_phases[index];
        return std::fmod(x, 1.0) <= 0.5;
    }
    const double master = m_phases[size_t(m_deckCount)];
    if (index == size_t(m_deckCount)) {
        const int phaseIndex = m_masterPhaseIndex.load();
        if (phaseIndex != 0)
            return (phaseIndex % 2) != 0;
        return std::fmod(master, 1.0) > 0.5;
    }
    return std::fmod(master, 0.5) > 0.25;
}

void TesselTimer::advance(double seconds)
{
    // A separate load and store, not one atomic add, so only one thread may advance the clock at a
    // time.
    m_time.store(m_time.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
    m_lastAdvanceWallTime.store(wallSeconds(), std::memory_order_relaxed);
    const double minutes = seconds / 60.0;
    // Phases count beats: 0.5 s at 120 BPM adds 1.0. A playing deck's own count stands still,
    // because its flash comes from setDeckPhase; a deck not yet analysed borrows the master's
    // flash.
    for (int i = 0; i < m_deckCount; ++i) {
        if (!m_playing[size_t(i)].load(std::memory_order_relaxed))
            m_phases[size_t(i)] += minutes * m_deckTempo[size_t(i)].load(std::memory_order_relaxed);
        m_deckFlash[size_t(i)].store(m_analysed[size_t(i)].load(std::memory_order_relaxed)
                                         ? flashState(size_t(i))
                                         : flashState(size_t(m_deckCount)),
                                     std::memory_order_relaxed);
    }
    m_phases[size_t(m_deckCount)] += minutes * m_masterTempo.load(std::memory_order_relaxed);
    m_globalFlash.store(flashState(size_t(m_deckCount)), std::memory_order_relaxed);
    m_fastFlash.store(flashState(size_t(m_deckCount) + 1), std::memory_order_relaxed);
}

double TesselTimer::estimatedTime() const
{
    return time() + 0.001 * (wallSeconds() - m_lastAdvanceWallTime.load(std::memory_order_relaxed));
}

// Long blocks would make the flashes coarse, so they request the fallback timer. Blocks keep
// advancing the clock until the main thread has started it, then stop, so time is not counted
// twice. Short blocks withdraw the request but advance again only once the timer has been stopped.
void TesselTimer::advanceForBlock(uint32_t frames, double sampleRate)
{
    if (sampleRate <= 0.0)
        return;
    const double seconds = double(frames) / sampleRate;
    const bool running = m_fallbackRunning.load();
    if (seconds > double(FallbackInterval)) {
        if (!running) {
            m_fallbackRequested.store(true);
            advance(seconds);
        }
        return;
    }
    if (!running)
        advance(seconds);
    else
        m_fallbackRequested.store(false);
}

// Carries the flash atomics into the state tree, separately from advance, which only stores
// atomics. Before attachEngine the deck list is empty and the size check ends the loop.
void TesselTimer::updateFlashProperties()
{
    for (int i = 0; i < m_deckCount && size_t(i) < m_deckFlashProperties.size(); ++i) {
        const bool on = m_deckFlash[size_t(i)].load();
        deckprops::setOnIfChanged(m_deckFlashProperties[size_t(i)].get(), on);
    }
    deckprops::setOnIfChanged(m_globalFlashProperty.get(), m_globalFlash.load());
    deckprops::setOnIfChanged(m_fastFlashProperty.get(), m_fastFlash.load());
}

void TesselTimer::serviceMainThread()
{
    freeAll(m_spentAudioCalls.exchange(nullptr));
    std::unique_lock<std::mutex> lock(m_receiverMutex);
    // Calls and receivers that add or remove receivers go through the pending list meanwhile.
    m_servicingThread.store(std::this_thread::get_id());
    if (m_postingEnabled.load()) {
        // The list is detached first, so a call posted by one of these calls waits for the next
        // pass. While posting is disabled, calls stay queued.
        CallNode* node = takeInOrder(m_mainCalls);
        while (node) {
            CallNode* next = node->next;
            node->call();
            delete node;
            node = next;
        }
    }
    // The block step only sets the request, because a QTimer has to be started and stopped on its
    // own thread.
    const bool requested = m_fallbackRequested.load();
    if (requested && !m_fallback->isActive()) {
        m_fallback->start(int(double(FallbackInterval) * 1000.0));
        m_fallbackRunning.store(true);
    } else if (!requested && m_fallback->isActive()) {
        m_fallback->stop();
        m_fallbackRunning.store(false);
    }
    applyPending();
    const double now = time();
    // The time since the previous pass, not since the last block; it is 0 when the clock has not
    // moved.
    const double delta = now - m_previousTime;
    const std::vector<TimeReceiver*> receivers = m_receivers;
    for (TimeReceiver* receiver : receivers)
        if (!pendingRemoval(receiver))
            receiver->onTime(this, now, delta);
    m_previousTime = now;
    m_servicingThread.store(std::thread::id());
}

void TesselTimer::setDeckPhase(int deck, float bars)
{
    if (deck >= 0 && deck < m_deckCount)
        m_deckPhase[size_t(deck)].store(bars, std::memory_order_relaxed);
}

bool TesselTimer::deckFlash(int deck) const
{
    return deck >= 0 && deck < m_deckCount && m_deckFlash[size_t(deck)].load();
}

void TesselTimer::stateChanged(Property* property)
{
    for (int i = 0; i < m_deckCount; ++i) {
        const size_t d = size_t(i);
        // Properties are recognised by pointer, so the lists must keep the objects that were
        // observed.
        if (d < m_deckTempoProperties.size() && property == m_deckTempoProperties[d].get()) {
            m_deckTempo[d].store(double(float(deckprops::number(property))));
            return;
        }
        if (d < m_playLedProperties.size() && property == m_playLedProperties[d].get()) {
            m_playing[d].store(deckprops::number(property) > 0.5);
            return;
        }
        if (d < m_analysedProperties.size() && property == m_analysedProperties[d].get()) {
            m_analysed[d].store(deckprops::isOn(property));
            return;
        }
    }
    if (property == m_masterTempoProperty.get())
        m_masterTempo.store(deckprops::number(property));
    else if (property == m_masterPhaseProperty.get())
        m_masterPhaseIndex.store(deckprops::selectedIndex(property));
}

// ---------------------------------------------------------------------------------------------
// Repeater

namespace Tessel::Utils {

TimedRepeater::TimedRepeater(const vey::refptr<TesselTimer>& timer, Function function)
    : m_strongTimer(timer), m_function(std::move(function))
{
}

// Detaches while m_function and the timer reference still exist; the base destructor would do so
// only after both are gone.
TimedRepeater::~TimedRepeater()
{
    cancel();
}

void TimedRepeater::fire()
{
    if (!m_strongTimer)
        return;
    if (fireOnStart && m_function)
        m_function(m_strongTimer.get(), m_strongTimer->time(), 0.0);
    // Set before attaching, so the first onTime cannot compare against an old due time. Firing
    // again restarts the delay without a second entry in the list.
    due = m_strongTimer->estimatedTime() + firstDelay;
    attachTo(m_strongTimer.get());
}

void TimedRepeater::cancel()
{
    detachFromTimer();
}

// The delta passed on is that of the service pass, not the time since the last call.
void TimedRepeater::onTime(TesselTimer* timer, double now, double delta)
{
    if (now < due)
        return;
    if (m_function)
        m_function(timer, now, delta);
    // Counted from the actual call, so a late pass causes no burst of catch-up calls: due at 10.0
    // with period 1.0 and served at 10.3, it is next due at 11.3.
    due = now + period;
}

} // namespace Tessel::Utils
