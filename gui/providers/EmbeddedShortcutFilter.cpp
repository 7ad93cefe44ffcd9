#include "gui/providers/EmbeddedShortcutFilter.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeySequence>
#include <QShortcutEvent>

EmbeddedShortcutFilter::EmbeddedShortcutFilter(QObject* parent) : QObject(parent) {}

bool EmbeddedShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::Shortcut)
        return QObject::eventFilter(watched, event);
    if (QInputMethod* input = QGuiApplication::inputMethod(); input && input->isVisible())
        return false;
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    static const QKeySequence find(QKeySequence::Find);
    static const QKeySequence tab(Qt::Key_Tab);
    static const QKeySequence backtab(Qt::SHIFT | Qt::Key_Tab);
    static const QKeySequence backtab2(Qt::SHIFT | Qt::Key_Backtab);
    return !(key == find || key == tab || key == backtab || key == backtab2);
}
