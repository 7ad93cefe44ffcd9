/*
 * Answers filter requests from one atomic flag; a single-shot timer puts that flag back to the
 * value it was constructed with, then signals it.
 */
#include "core/statetree/SimpleFilter.h"

#include <QTimer>

bool SimpleFilter::accept(int, const State&)
{
    return accepting();
}

TimedSimpleFilter::TimedSimpleFilter(bool accepting)
    : SimpleFilter(accepting), m_timer(new QTimer(this)), m_default(accepting)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TimedSimpleFilter::delayedReset, Qt::UniqueConnection);
}

void TimedSimpleFilter::delayedReset()
{
    setAccepting(m_default);
    emit reset();
}
