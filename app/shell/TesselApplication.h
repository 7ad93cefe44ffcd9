#pragma once

#include "core/refcount/Refcounted.h"

#include <QApplication>

class Property;

// The application object: keeps real mouse clicks away from the touch GUI (on a desktop run
// with QM25_MOUSE=1 the mouse acts as a finger instead), turns a close request into the
// program's own quit, and keeps an exception thrown by an event handler from ending the
// program.
class TesselApplication : public QApplication
{
public:
    TesselApplication(int& argc, char** argv);
    // Drains the global and the serial thread pool before the application goes.
    ~TesselApplication() override;

    // The two-state quit request that a close event sets instead of closing.
    void setQuitProperty(vey::WeakRef<Property>&& quit);

    // Real mouse clicks reach the GUI; off on the player, where only the touch panel counts.
    bool mouseActsAsFinger() const { return m_mouseActsAsFinger; }
    void setMouseActsAsFinger(bool on) { m_mouseActsAsFinger = on; }

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    vey::WeakRef<Property> m_quit;
    bool m_mouseActsAsFinger = false;
};
