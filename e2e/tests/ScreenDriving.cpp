/*
 * Reads numbers off the screen and drags a fader until the number beside it reaches a target.
 * dragFaderTo measures how far the number moves per pixel, then corrects the finger's place step
 * by step. After each move it goes through settledNumber, which polls the display with waitUntil
 * and parses it with parseNumber, so a step never builds on a number still in motion.
 */
#include "e2e/tests/ScreenDriving.h"

#include <QRegularExpression>

#include <cmath>

using namespace std::chrono;

namespace session {

bool parseNumber(const QString& text, double* value)
{
    static const QRegularExpression number(QStringLiteral("[-+]?\\d+(?:[.,]\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    *value = match.captured(0).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

namespace {

// The shown number once it stops changing after a touch; NaN when none is shown.
double settledNumber(ProbeClient& probe, const QString& display)
{
    // NaN equals nothing, itself included, so the first poll can't pass as settled: it takes two
    // equal readings in a row. With no number shown, the wait runs its full second and NaN comes
    // back.
    double last = std::nan(""), value = std::nan("");
    waitUntil(
        [&] {
            last = value;
            if (!parseNumber(probe.find(display).text(), &value))
                value = std::nan("");
            return value == last;
        },
        seconds(1));
    return value;
}

} // namespace

::testing::AssertionResult dragFaderTo(ProbeClient& probe, const QString& fader, const QString& display,
                                       double target, double tolerance)
{
    const ScreenItem item = probe.find(fader);
    if (!item.visible)
        return ::testing::AssertionFailure() << "no fader \"" << str(fader) << "\" is shown";
    double before = 0.0;
    if (!parseNumber(probe.find(display).text(), &before))
        return ::testing::AssertionFailure() << "\"" << str(display) << "\" shows no number but \""
                                             << str(probe.find(display).text()) << "\"";
    if (std::fabs(before - target) <= tolerance)
        return ::testing::AssertionSuccess();
    const bool vertical = item.rect.height() >= item.rect.width();
    const double length = vertical ? item.rect.height() : item.rect.width();
    const QPointF centre = item.rect.center();
    auto along = [&](double offset) {
        return vertical ? QPointF(centre.x(), centre.y() + offset) : QPointF(centre.x() + offset, centre.y());
    };
    QString error = probe.press(fader);
    if (!error.isEmpty())
        return ::testing::AssertionFailure() << "press on \"" << str(fader) << "\": " << str(error);
    // While the finger is down the number follows it; a secant search along the fader.
    double offset = 0.0;
    double value = settledNumber(probe, display);
    double slope = 0.0;
    // A small slide first, then a larger one in case the first leaves the number unchanged. The
    // first that moves it gives the slope in units per pixel; if neither does, slope stays 0 and
    // the search is skipped.
    for (double first : {length / 20, length / 6}) {
        probe.moveTo(along(first));
        const double moved = settledNumber(probe, display);
        if (std::fabs(moved - value) > 1e-9) {
            slope = (moved - value) / first;
            offset = first;
            value = moved;
            break;
        }
    }
    for (int step = 0; step < 12 && slope != 0.0 && std::fabs(value - target) > tolerance / 2; ++step) {
        // With 10 px giving -1 from 0, the slope is -0.1; for a target of 6 the next offset is 10
        // + 7 / -0.1 = -60 px.
        const double next = offset + (target - value) / slope;
        probe.moveTo(along(next));
        const double moved = settledNumber(probe, display);
        // The old slope stays after a move of half a pixel or less, or one that left the number as
        // it was: a new one would be mostly rounding, or zero and then a divisor.
        if (std::fabs(next - offset) > 0.5 && std::fabs(moved - value) > 1e-9)
            slope = (moved - value) / (next - offset);
        offset = next;
        value = moved;
    }
    error = probe.release();
    const double after = settledNumber(probe, display);
    if (!error.isEmpty())
        return ::testing::AssertionFailure()
               << "lifting the finger off \"" << str(fader) << "\": " << str(error);
    if (slope == 0.0)
        return ::testing::AssertionFailure() << "\"" << str(fader) << "\" does not follow a finger";
    // Written as a negated <= so that NaN, a display without a number, fails too.
    if (!(std::fabs(after - target) <= tolerance))
        return ::testing::AssertionFailure() << "\"" << str(display) << "\" shows " << after << " instead of "
                                             << target << " after the drag";
    return ::testing::AssertionSuccess();
}

} // namespace session
