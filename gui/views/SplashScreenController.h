/*
 * Declares the boot lock in two halves: a view model that holds the values QML shows, and a
 * controller that changes them. QML binds to the model's properties and reports the button through
 * unlockPressed() and unlockReleased(). The owner calls activateTimers() once the lock should
 * start counting and then tick() repeatedly, since nothing here starts a timer of its own. Both
 * halves sit behind abstract interfaces, so QML depends on neither implementation.
 */
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class PowerStatusControlInterface;
class ShutdownInterface;

// The values the boot lock screen shows.
class SplashScreenViewModelInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int millisecondsLeftUntilShutdown READ millisecondsLeftUntilShutdown NOTIFY
                   millisecondsLeftUntilShutdownChanged)
    Q_PROPERTY(int millisecondsLeftUntilUnlock READ millisecondsLeftUntilUnlock NOTIFY
                   millisecondsLeftUntilUnlockChanged)
    Q_PROPERTY(bool isUnlocked READ isUnlocked WRITE setIsUnlocked NOTIFY isUnlockedChanged)
    Q_PROPERTY(int millisecondsNeededToHoldButtonToUnlock READ millisecondsNeededToHoldButtonToUnlock NOTIFY
                   millisecondsNeededToHoldButtonToUnlockChanged)
    Q_PROPERTY(int millisecondsInitiallyUntilShutdown READ millisecondsInitiallyUntilShutdown NOTIFY
                   millisecondsInitiallyUntilShutdownChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY hasConfirmationChanged)

public:
    using QObject::QObject;

    // May drop below zero, because the last tick can overshoot; a display should treat negative
    // values as zero.
    virtual int millisecondsLeftUntilShutdown() const = 0;
    virtual int millisecondsLeftUntilUnlock() const = 0;
    virtual bool isUnlocked() const = 0;
    // The one value that QML can write as well; setting it does not stop the controller's
    // countdown.
    virtual void setIsUnlocked(bool unlocked) = 0;
    virtual int millisecondsNeededToHoldButtonToUnlock() const = 0;
    virtual int millisecondsInitiallyUntilShutdown() const = 0;
    virtual bool hasConfirmation() const = 0;

signals:
    void millisecondsLeftUntilShutdownChanged(int milliseconds);
    void millisecondsLeftUntilUnlockChanged(int milliseconds);
    void isUnlockedChanged(bool isUnlocked);
    void millisecondsNeededToHoldButtonToUnlockChanged(int milliseconds);
    void millisecondsInitiallyUntilShutdownChanged(int milliseconds);
    void hasConfirmationChanged(bool hasConfirmation);
    void isShuttingDownChanged(bool isShuttingDown);
};

// Stores the values and emits a change signal after storing, only when the value differs. The
// values start at zero and locked, so reset() must run before they mean anything; the controller's
// constructor does that.
class SplashScreenViewModel : public SplashScreenViewModelInterface
{
    Q_OBJECT

public:
    // Ten seconds without a press until the player asks to be switched off.
    static constexpr int ShutdownMs = 10000;
    // Two seconds of unbroken holding to unlock.
    static constexpr int HoldMs = 2000;

    using SplashScreenViewModelInterface::SplashScreenViewModelInterface;

    int millisecondsLeftUntilShutdown() const override { return m_leftUntilShutdown; }
    int millisecondsLeftUntilUnlock() const override { return m_leftUntilUnlock; }
    bool isUnlocked() const override { return m_unlocked; }
    void setIsUnlocked(bool unlocked) override;
    int millisecondsNeededToHoldButtonToUnlock() const override { return m_holdNeeded; }
    int millisecondsInitiallyUntilShutdown() const override { return m_initiallyUntilShutdown; }
    bool hasConfirmation() const override { return m_hasConfirmation; }

    void setMillisecondsLeftUntilShutdown(int milliseconds);
    void setMillisecondsLeftUntilUnlock(int milliseconds);
    void setMillisecondsNeededToHoldButtonToUnlock(int milliseconds);
    void setMillisecondsInitiallyUntilShutdown(int milliseconds);
    void setHasConfirmation(bool confirmation);
    // Full countdowns; unlocked unless a confirmation is needed.
    void reset();

private:
    int m_leftUntilShutdown = 0;
    int m_leftUntilUnlock = 0;
    bool m_unlocked = false;
    // Together with the initial shutdown time, this gives the view the full length against which
    // to draw the remaining time: 500 left of 2000 is a quarter.
    int m_holdNeeded = 0;
    int m_initiallyUntilShutdown = 0;
    // Decides in reset() whether the model starts locked.
    bool m_hasConfirmation = false;
};

class SplashScreenControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SplashScreenViewModelInterface* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    using QObject::QObject;

    virtual SplashScreenViewModelInterface* viewModel() const = 0;
    // Presses and releases should come in pairs: until the release arrives, ticks count towards
    // unlocking and not towards shutdown.
    Q_INVOKABLE virtual void unlockPressed() = 0;
    Q_INVOKABLE virtual void unlockReleased() = 0;
    Q_INVOKABLE virtual void activateTimers() = 0;

signals:
    void viewModelChanged();
};

// The boot lock: on battery, with "/Configuration/UnlockToBoot", the player starts only when
// the button is held for two seconds within ten; otherwise it switches itself off.
class SplashScreenController : public SplashScreenControllerInterface
{
    Q_OBJECT

public:
    // Monotonic nanoseconds.
    using Clock = std::function<std::int64_t()>;

    // Takes over the model, which must not be null, and deletes it in the destructor. Power and
    // shutdown are not owned and may be null: without the first the player counts as being on
    // battery, without the second an expired countdown switches nothing off. An empty clock means
    // steadyNow().
    SplashScreenController(SplashScreenViewModel* model, bool unlockToBoot, PowerStatusControlInterface* power,
                           ShutdownInterface* shutdown, Clock clock = Clock(), QObject* parent = nullptr);
    ~SplashScreenController() override;

    SplashScreenViewModelInterface* viewModel() const override;
    void unlockPressed() override;
    void unlockReleased() override;
    void activateTimers() override;
    // Advances the countdowns by the real time since the last tick.
    void tick();

    bool isActive() const { return m_active; }
    // The starting point is arbitrary, so only differences between two readings are useful.
    static std::int64_t steadyNow();

private:
    void unlock();

    SplashScreenViewModel* m_model;
    bool m_unlockToBoot;
    PowerStatusControlInterface* m_power;
    ShutdownInterface* m_shutdown;
    // Must stay declared before m_lastTick, whose initializer already calls the clock; members are
    // initialized in the order of declaration.
    Clock m_clock;
    std::int64_t m_lastTick;
    // Stays true after the shutdown countdown has expired; only unlocking clears it.
    bool m_active = false;
    bool m_holding = false;
};
