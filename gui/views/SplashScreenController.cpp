/*
 * Runs the boot lock's two countdowns and publishes them through the view model. After
 * activateTimers(), each tick() measures the time since the previous one and takes it from the
 * hold countdown while the button is down, or from the shutdown countdown otherwise. A finished
 * hold or mains power unlocks and stops the ticking; a finished shutdown countdown asks for
 * power-off. The model's setters signal only real changes, so repeated values cause no QML
 * updates.
 */
#include "gui/views/SplashScreenController.h"

#include "gui/power/PowerStatusControl.h"
#include "gui/scriptroot/ShutdownInterface.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// A countdown minus a tick gap, kept inside int however long the gap was.
int countDown(int milliseconds, std::int64_t elapsed)
{
    // The subtraction is done in 64 bits. 10000 less 16 gives 9984, while 2000 less 3000000000
    // would not fit an int and becomes INT_MIN. The result may be negative, so callers test for
    // values above zero.
    return int(std::max<std::int64_t>(std::int64_t(milliseconds) - elapsed, INT_MIN));
}

} // namespace

void SplashScreenViewModel::setIsUnlocked(bool unlocked)
{
    if (unlocked == m_unlocked)
        return;
    m_unlocked = unlocked;
    emit isUnlockedChanged(unlocked);
}

void SplashScreenViewModel::setMillisecondsLeftUntilShutdown(int milliseconds)
{
    if (milliseconds == m_leftUntilShutdown)
        return;
    m_leftUntilShutdown = milliseconds;
    emit millisecondsLeftUntilShutdownChanged(milliseconds);
}

void SplashScreenViewModel::setMillisecondsLeftUntilUnlock(int milliseconds)
{
    if (milliseconds == m_leftUntilUnlock)
        return;
    m_leftUntilUnlock = milliseconds;
    emit millisecondsLeftUntilUnlockChanged(milliseconds);
}

void SplashScreenViewModel::setMillisecondsNeededToHoldButtonToUnlock(int milliseconds)
{
    if (milliseconds == m_holdNeeded)
        return;
    m_holdNeeded = milliseconds;
    emit millisecondsNeededToHoldButtonToUnlockChanged(milliseconds);
}

void SplashScreenViewModel::setMillisecondsInitiallyUntilShutdown(int milliseconds)
{
    if (milliseconds == m_initiallyUntilShutdown)
        return;
    m_initiallyUntilShutdown = milliseconds;
    emit millisecondsInitiallyUntilShutdownChanged(milliseconds);
}

void SplashScreenViewModel::setHasConfirmation(bool confirmation)
{
    if (confirmation == m_hasConfirmation)
        return;
    m_hasConfirmation = confirmation;
    emit hasConfirmationChanged(confirmation);
}

void SplashScreenViewModel::reset()
{
    setMillisecondsLeftUntilShutdown(ShutdownMs);
    setMillisecondsLeftUntilUnlock(HoldMs);
    setMillisecondsNeededToHoldButtonToUnlock(HoldMs);
    // Reads the confirmation flag, so setHasConfirmation() has to be called before reset().
    setIsUnlocked(!m_hasConfirmation);
    setMillisecondsInitiallyUntilShutdown(ShutdownMs);
}

std::int64_t SplashScreenController::steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SplashScreenController::SplashScreenController(SplashScreenViewModel* model, bool unlockToBoot,
                                               PowerStatusControlInterface* power, ShutdownInterface* shutdown,
                                               Clock clock, QObject* parent)
    : SplashScreenControllerInterface(parent), m_model(model), m_unlockToBoot(unlockToBoot), m_power(power),
      m_shutdown(shutdown), m_clock(clock ? std::move(clock) : Clock(&SplashScreenController::steadyNow)),
      m_lastTick(m_clock())
{
    // The destructor deletes the model; a parent destroyed earlier would delete it as well.
    m_model->setParent(nullptr);
    // A player on mains was switched on on purpose.
    m_model->setHasConfirmation(m_unlockToBoot && !(m_power && m_power->isOnAcPowerSource()));
    // Comes after the flag is set, so a player that needs no confirmation starts out unlocked.
    m_model->reset();
}

SplashScreenController::~SplashScreenController()
{
    delete m_model;
}

SplashScreenViewModelInterface* SplashScreenController::viewModel() const
{
    return m_model;
}

void SplashScreenController::unlockPressed()
{
    // A press gives back the full ten seconds, and that countdown then stands still while the
    // button is held.
    m_model->setMillisecondsLeftUntilShutdown(SplashScreenViewModel::ShutdownMs);
    m_holding = true;
}

void SplashScreenController::unlockReleased()
{
    // Partial holds do not add up: letting go after 1500 ms puts the countdown back to 2000.
    m_model->setMillisecondsLeftUntilUnlock(SplashScreenViewModel::HoldMs);
    m_holding = false;
}

void SplashScreenController::activateTimers()
{
    if (!m_unlockToBoot)
        return;
    m_model->reset();
    m_holding = false;
    // Time that passed before activation must not count against the first tick.
    m_lastTick = m_clock();
    m_active = true;
}

void SplashScreenController::tick()
{
    if (!m_active)
        return;
    // Checked first on each active tick, so plugging in the player unlocks it even in the middle
    // of a countdown.
    if (m_power && m_power->isOnAcPowerSource()) {
        unlock();
        return;
    }
    const std::int64_t now = m_clock();
    // Nanoseconds to whole milliseconds: a gap of 16700000 counts as 16.
    const std::int64_t elapsed = (now - m_lastTick) / 1000000;
    m_lastTick = now;
    if (m_holding) {
        m_model->setMillisecondsLeftUntilUnlock(countDown(m_model->millisecondsLeftUntilUnlock(), elapsed));
        if (m_model->millisecondsLeftUntilUnlock() > 0)
            return;
        unlock();
        return;
    }
    m_model->setMillisecondsLeftUntilShutdown(countDown(m_model->millisecondsLeftUntilShutdown(), elapsed));
    if (m_model->millisecondsLeftUntilShutdown() > 0)
        return;
    // Stays active: every later tick asks again until the program ends.
    if (m_shutdown)
        m_shutdown->quit(QuitReasons::Poweroff, true);
}

void SplashScreenController::unlock()
{
    // With the timers inactive, tick() returns at once until activateTimers() is called again.
    m_model->setIsUnlocked(true);
    m_active = false;
}
