#pragma once

#include <QObject>

// Keeps keyboard shortcuts away from the device's GUI, except the search and focus keys,
// while the on-screen keyboard is hidden.
class EmbeddedShortcutFilter : public QObject
{
    Q_OBJECT
public:
    explicit EmbeddedShortcutFilter(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
