/*
 * Runs a countdown whose whole interface is state properties: stateChanged() receives the
 * triggers, the chosen mode turns the typed text into an absolute target instant, and tick() keeps
 * rewriting that same text from the distance to the target. Since the text is both input and
 * display, IsCounting and IsEditing settle who may write it: normaliseText() works only while
 * neither is on, tick() only while counting and not editing. Holding a target instead of a
 * remaining amount keeps late ticks from adding up to an error.
 */
#include "engine/root/GigTimerControl.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateValue.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdlib>

using namespace deckprops;

namespace {

struct ParsedTime
{
    bool valid = false; // at least hours and minutes given
    int hours = 0;
    bool hoursOk = false;
    int minutes = 0;
    bool minutesOk = false;
};

// ":30" splits into an empty hour and 30, so valid and minutesOk are set and hoursOk is not; "45"
// has no colon and stays invalid. A third part, such as the seconds of the display, is ignored.
ParsedTime parse(const QString& text)
{
    ParsedTime parsed;
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return parsed;
    parsed.valid = true;
    parsed.hours = parts[0].trimmed().toInt(&parsed.hoursOk, 10);
    parsed.minutes = parts[1].trimmed().toInt(&parsed.minutesOk, 10);
    return parsed;
}

} // namespace

GigTimerControl::GigTimerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "GigTimer", stateMap),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    const int observed = ForceDefault | Observe;
    m_start = createProperty("StartTimer", StateValue::makeActionTriggerValue("Idle", "Triggered"), observed);
    m_end = createProperty("EndTimer", StateValue::makeActionTriggerValue("Idle", "Triggered"), observed);
    m_reset = createProperty("ResetTimer", StateValue::makeActionTriggerValue("Idle", "Triggered"), observed);
    m_timeValue = createProperty("TimeValue", StateValue::makeString("00:00:00"), observed);
    m_editing = createProperty("IsEditing", StateValue::makeTwoStateValue("No", "Yes", false), ForceDefault);
    m_counting =
        createProperty("IsCounting", StateValue::makeTwoStateValue("No", "Yes", false), ForceDefault);
    m_flashing =
        createProperty("IsFlashing", StateValue::makeTwoStateValue("No", "Yes", false), ForceDefault);
    // The timer has no parent object, so the destructor has to dispose of it.
    m_tickTimer = new QTimer;
    QObject::connect(m_tickTimer, &QTimer::timeout, [this] { tick(); });
}

GigTimerControl::~GigTimerControl()
{
    // The last reference may go on the collector thread: the QTimer dies on its own thread.
    if (m_tickTimer->thread() == QThread::currentThread())
        delete m_tickTimer;
    else
        m_tickTimer->deleteLater();
}

// Signs are dropped and long numbers kept whole: (1, -5, 0) gives "01:05:00", and 123 hours show
// as "123".
QString GigTimerControl::formatTime(int64_t hours, int64_t minutes, int64_t seconds)
{
    auto part = [](int64_t value) {
        return QStringLiteral("%1").arg(std::llabs(value), 2, 10, QLatin1Char('0'));
    };
    return part(hours) + ':' + part(minutes) + ':' + part(seconds);
}

bool GigTimerControl::ticking() const
{
    return m_tickTimer->isActive();
}

void GigTimerControl::stateChanged(Property* property)
{
    if (property == m_start.get()) {
        if (isOn(property))
            startCountdown();
    } else if (property == m_end.get()) {
        if (isOn(property))
            countToTimeOfDay();
    } else if (property == m_reset.get()) {
        resetTimer(property);
    } else if (property == m_timeValue.get()) {
        normaliseText();
    }
}

void GigTimerControl::beginCounting()
{
    m_tickTimer->start(TickInterval);
    setOn(m_counting.get(), true);
}

void GigTimerControl::startCountdown()
{
    setOn(m_counting.get(), false);
    setOn(m_flashing.get(), false);
    m_startTime = m_now();
    const ParsedTime time = parse(text(m_timeValue.get()));
    // Unreadable minutes count as 0 only beside readable hours.
    if (time.valid && (time.minutesOk || time.hoursOk)) {
        const int64_t minutes = time.minutesOk ? time.minutes : 0;
        const int64_t hours = time.hoursOk ? time.hours : 0;
        if (minutes > 0 || hours > 0) {
            // "1:30" puts the target 3600000 + 1800000 = 5400000 ms after the start.
            m_targetTime = m_startTime + hours * 3600000 + minutes * 60000;
            beginCounting();
        }
    }
    // Done whether or not the text was readable, so that the trigger can fire again.
    setOn(m_start.get(), false);
}

void GigTimerControl::countToTimeOfDay()
{
    setOn(m_counting.get(), false);
    setOn(m_flashing.get(), false);
    m_startTime = m_now();
    const bool twentyFour = QLocale().dateTimeFormat(QLocale::ShortFormat).contains(QLatin1Char('H'));
    const ParsedTime time = parse(text(m_timeValue.get()));
    if (time.valid && (time.minutesOk || time.hoursOk)) {
        const QTime local = QDateTime::fromMSecsSinceEpoch(m_startTime).toLocalTime().time();
        const int nowHour = local.hour(), nowMinute = local.minute();
        int hour = time.hoursOk ? time.hours : nowHour;
        // On a 12-hour clock a typed 0 means the coming midnight: 0:15 at 22:30 becomes hour 24,
        // then 23 after the borrow below, and leaves 1:45.
        if (time.hoursOk && hour == 0 && !twentyFour)
            hour = 24;
        const int minute = time.minutesOk ? time.minutes : 0;
        // Borrows an hour as in written subtraction: 1:15 at 22:30 gives -15 minutes, hence hour 0
        // and 45 minutes.
        int minutesToGo = minute - nowMinute;
        if (minutesToGo < 0) {
            hour -= 1;
            minutesToGo += 60;
        }
        // The hour has passed already, so it moves on by a day, or by half a day on a 12-hour
        // clock. In the 24-hour case hour 0 becomes 24, and 2:45 is left.
        if (hour < nowHour || (hour < 12 && nowHour > 12))
            hour += twentyFour ? 24 : 12;
        // On a 12-hour clock the same hour 0 only reaches 12, which is 10 short of 22; another
        // half day again gives 2 hours.
        int hoursToGo = hour - nowHour;
        if (hoursToGo < 0)
            hoursToGo += 12;
        m_targetTime = m_startTime + int64_t(hoursToGo) * 3600000 + int64_t(minutesToGo) * 60000;
        beginCounting();
        // Shows the time left at once instead of after the first interval. It has to follow
        // beginCounting(), because tick() writes nothing while IsCounting is off.
        tick();
    }
    setOn(m_end.get(), false);
}

void GigTimerControl::resetTimer(Property* trigger)
{
    if (isOn(m_counting.get()) && isOn(trigger)) {
        setOn(m_counting.get(), false);
        setText(m_timeValue.get(), QStringLiteral("00:00:00"));
        setOn(m_flashing.get(), false);
        setOn(trigger, false);
    }
    m_tickTimer->stop();
}

void GigTimerControl::normaliseText()
{
    // The flag keeps the write below from starting another round through stateChanged().
    if (m_normalising || isOn(m_editing.get()) || isOn(m_counting.get()))
        return;
    const QString typed = text(m_timeValue.get());
    const QStringList parts = typed.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (typed.isEmpty() || parts.size() < 2)
        return;
    m_normalising = true;
    // "7:5" becomes "07:05:00". Typed seconds are dropped, and an unreadable part counts as 0,
    // which is what toInt() returns on failure.
    setText(m_timeValue.get(), formatTime(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), 0));
    m_normalising = false;
}

void GigTimerControl::tick()
{
    m_lastTick = m_now();
    if (!isOn(m_counting.get()) || isOn(m_editing.get()))
        return;
    // The distance carries no sign, so the display counts down to the target and up after it;
    // 3725000 ms reads "01:02:05".
    const int64_t diff = std::llabs(m_lastTick - m_targetTime);
    // Comes on within a second of the target and then stays on until a new start or a reset clears
    // it.
    if (diff <= 1000 && !isOn(m_flashing.get()))
        setOn(m_flashing.get(), true);
    const int64_t hours = diff / 3600000, minutes = diff % 3600000 / 60000, seconds = diff % 60000 / 1000;
    setText(m_timeValue.get(), formatTime(hours, minutes, seconds));
}
