#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/QPropertyObserver.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class Property;
class StateMap;

// The GUI's question whether a drive's database may be upgraded, through
// "/GUI/ShowDriveMigrationDialog" (1 while asked; the GUI answers 2 to upgrade, 0 not to) and
// "/GUI/DriveMigrationDialogDriveName". Lives on the GUI thread; no event loop is ever run
// inside a call: a caller on another thread waits for the answer, the GUI thread itself is
// never held up. One question is open at a time.
class DriveMigrationQuestion : public QObject, public QPropertyObserver
{
    Q_OBJECT

public:
    // A GUI-thread caller's drive that the user later allowed to be upgraded.
    using Accepted = std::function<void(const QString& drivePath)>;

    DriveMigrationQuestion(StateMap* map, Accepted accepted);
    ~DriveMigrationQuestion() override;

    // True when the user allowed the upgrade. Off the GUI thread the call waits for the
    // answer. On the GUI thread it only asks and answers false: the later "upgrade" goes to
    // the accepted callable. Without the GUI's properties nothing is asked: false.
    bool confirm(const QString& drivePath, const QString& volumeName);
    // Waiting callers are declined and nothing more is asked (the library controller goes).
    void close();

    void stateChanged(Property* property) override;

private:
    struct Pending
    {
        QString path;
        // Whether someone waits for the answer (a caller off the GUI thread).
        bool waited = false;
        bool shown = false;
        bool answered = false;
        bool accepted = false;
        // The property is back at 0: the caller may go on.
        bool done = false;
    };

    // On the GUI thread: shows the question; false when the GUI is not there to answer.
    bool show(const std::shared_ptr<Pending>& pending, const QString& volumeName);
    void finish(int answer);
    void release(const std::shared_ptr<Pending>& pending);

    StateMap* m_map;
    Accepted m_accepted;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    // The question open now, and the one asking thread at a time.
    std::shared_ptr<Pending> m_pending;
    std::mutex m_oneAtATime;
    bool m_closed = false;
    vey::refptr<Property> m_show;
};
