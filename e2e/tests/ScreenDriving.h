#pragma once

#include "e2e/tests/ProbeClient.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// What the session does with a screen through the probe, beyond single touches.
namespace session {

inline std::string str(const QString& text)
{
    return text.toStdString();
}

// Polls a condition of the player (it changes on its own threads) until it holds or time is up.
template <class Condition> bool waitUntil(Condition&& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (condition())
            return true;
        if (timer.elapsed() >= deadline.count())
            return false;
        QThread::msleep(40);
    }
}

// Runs `undo` when the scope ends, however it ends: the session's other cases hear the decks as
// they were, so whatever a case leaves switched on (an effect, a clip deck, a riser) is
// switched off again at its end, as a fixture sets it.
template <class Undo> struct AtEnd
{
    Undo undo;
    ~AtEnd() { undo(); }
};
template <class Undo> AtEnd<Undo> atEnd(Undo undo)
{
    return AtEnd<Undo>{undo};
}

// Taps the text out on the touch keyboard: a capital after a tap on shift, a space on the
// space bar, the rest on the keys of the letter page. `tap` taps an item by its name.
template <typename Tap> ::testing::AssertionResult typeOnTouchKeyboard(const Tap& tap, const QString& text)
{
    for (const QChar c : text) {
        if (c.isUpper()) {
            if (auto tapped = tap(QStringLiteral("keyboardShift")); !tapped)
                return tapped;
        }
        const QString key = c == QLatin1Char(' ') ? QStringLiteral("keyboardSpace")
                                                  : QStringLiteral("keyboardKey_") + c.toLower();
        if (auto tapped = tap(key); !tapped)
            return tapped;
    }
    return ::testing::AssertionSuccess();
}

// The first number in a text: "+6.00%" is 6, "BPM 126.0" is 126.
bool parseNumber(const QString& text, double* value);

// Drags a fader with one finger until the text item beside it shows the target number, as
// a DJ does: press on the fader, slide, watch the number, correct, lift. Faders that follow
// the finger from where it lands and faders that jump to it both get there.
::testing::AssertionResult dragFaderTo(ProbeClient& probe, const QString& fader, const QString& display,
                                       double target, double tolerance);

} // namespace session
