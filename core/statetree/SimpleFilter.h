#pragma once

#include "core/statetree/Property.h"

#include <QObject>

#include <atomic>

class QTimer;

// Accepts or refuses every request by one flag.
class SimpleFilter : public Property::Filter
{
public:
    explicit SimpleFilter(bool accepting = false) : m_accepting(accepting) {}

    bool accept(int mode, const State& value) override;

    bool accepting() const { return m_accepting.load(); }
    void setAccepting(bool accepting) { m_accepting.store(accepting); }

private:
    std::atomic<bool> m_accepting;
};

// A SimpleFilter whose flag a timer puts back to its default. The owner clears the flag and
// starts the timer; the timer is single-shot and already connected to delayedReset.
class TimedSimpleFilter : public QObject, public SimpleFilter
{
    Q_OBJECT

public:
    explicit TimedSimpleFilter(bool accepting = true);

    QTimer* timer() const { return m_timer; }
    bool defaultAccepting() const { return m_default; }

signals:
    void reset();

protected slots:
    void delayedReset();

private:
    QTimer* m_timer;
    const bool m_default;
};
