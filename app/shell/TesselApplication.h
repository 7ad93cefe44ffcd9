#pragma once

#include "refcount/Refcounted.h"

#include <QApplication>

class Property;

// The application object: keeps real mouse clicks away from the touch GUI, turns a close
// request into the program's own quit, and keeps an exception thrown by an event handler
// from ending the program.
class TesselApplication : public QApplication
{
public:
    TesselApplication(int& argc, char** argv);
    // Drains the global and the serial thread pool before the application goes.
    ~TesselApplication() override;

    // The two-state quit request that a close event sets instead of closing.
    void setQuitProperty(vey::WeakRef<Property>&& quit);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    vey::WeakRef<Property> m_quit;
};
