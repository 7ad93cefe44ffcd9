#pragma once

#include "assignments/MidiTypes.h"

#include <QMetaMethod>
#include <QQuickItem>

#include <vector>

namespace veyAssignments {
namespace Midi {

// The root of a controller's assignment script ("MidiAssignment"): hands each message to the
// note and control-change assignments below it that listen to it. The assignments' properties
// are read only when the item tree changed; in between a flat, sorted table serves messages.
class MidiAssignmentItem : public QQuickItem
{
    Q_OBJECT
public:
    struct Entry
    {
        QMetaMethod handler;
        QObject* item = nullptr;
        uint8_t type = 0;
        uint8_t channel = 0;
        uint8_t number = 0;
        uint8_t lsbNumber = 0;
        uint8_t pendingMsb = 0;
        bool simple = false;
        bool normalize = true;
    };

    explicit MidiAssignmentItem(QQuickItem* parent = nullptr);
    ~MidiAssignmentItem() override;

    // The root of a loaded assignment script when it is a "MidiAssignment"; otherwise null,
    // with the warning that the script is malformed.
    static MidiAssignmentItem* assignmentRoot(QObject* root);

    // The table as the next message will see it (rebuilt first when stale).
    const std::vector<Entry>& dispatchTable();

public slots:
    void midiIn(veyMidiMessage message);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void rebuild();
    void collect(QQuickItem* item);
    void dropConnections();

    bool m_rebuild = false;
    std::vector<Entry> m_table;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace Midi
} // namespace veyAssignments
