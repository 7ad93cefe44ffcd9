/*
 * Routes note and control-change messages to handler functions of the items below a root item.
 * Tree changes only mark the table stale; the next message or dispatchTable() call rebuilds it by
 * walking the children and reading their properties. Each message then runs through the sorted
 * table, calling matching handlers until an enabled simple assignment ends the pass. A property
 * such as a channel that changes without a tree change reaches the table only at the next rebuild.
 */
#include "assignments/MidiAssignmentItem.h"

#include <QVariant>

#include <algorithm>

namespace veyAssignments {
namespace Midi {

namespace {

// A missing property yields an invalid QVariant whose conversion fails, so false covers both
// absent and non-numeric values.
bool readInt(const QObject* item, const char* name, int& out)
{
    bool ok = false;
    out = item->property(name).toInt(&ok);
    return ok;
}

// An item without the function gets an invalid method; it still enters the table but is not
// invoked.
QMetaMethod handlerOf(const QObject* item, const char* signature)
{
    const int index = item->metaObject()->indexOfMethod(signature);
    return index < 0 ? QMetaMethod() : item->metaObject()->method(index);
}

} // namespace

MidiAssignmentItem::MidiAssignmentItem(QQuickItem* parent) : QQuickItem(parent) {}

MidiAssignmentItem* MidiAssignmentItem::assignmentRoot(QObject* root)
{
    auto* item = qobject_cast<MidiAssignmentItem*>(root);
    if (!item)
        qCWarning(lcAssignmentsMidiThread())
            << "Malformed Assignment file, root was not of type MidiAssignmentItem";
    return item;
}

MidiAssignmentItem::~MidiAssignmentItem()
{
    dropConnections();
}

void MidiAssignmentItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    m_rebuild = true;
    QQuickItem::itemChange(change, value);
}

void MidiAssignmentItem::dropConnections()
{
    // Without this, each rebuild would add another set of connections to the same items.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

const std::vector<MidiAssignmentItem::Entry>& MidiAssignmentItem::dispatchTable()
{
    if (m_rebuild)
        rebuild();
    return m_table;
}

void MidiAssignmentItem::rebuild()
{
    // Cleared before collecting, so a change signalled while the items are being read marks the
    // table stale again.
    m_rebuild = false;
    dropConnections();
    m_table.clear();
    collect(this);
    // Specific channels before "any channel"; among them simple assignments first.
    std::sort(m_table.begin(), m_table.end(), [](const Entry& a, const Entry& b) {
        // Ranks run from 0 for a simple entry on a fixed channel to 3 for a non-simple one on any
        // channel. The order matters because an enabled simple entry stops the dispatch. Entries
        // of equal rank have no guaranteed order.
        const int rankA = (a.channel == 255 ? 2 : 0) + (a.simple ? 0 : 1);
        const int rankB = (b.channel == 255 ? 2 : 0) + (b.simple ? 0 : 1);
        return rankA < rankB;
    });
}

void MidiAssignmentItem::collect(QQuickItem* parent)
{
    for (QQuickItem* child : parent->childItems()) {
        // Watches the child lists further down; the root's own list is covered by itemChange().
        m_connections.push_back(
            connect(child, &QQuickItem::childrenChanged, this, [this] { m_rebuild = true; }));
        int type = 0;
        if (!readInt(child, "type", type)) {
            // An item without a numeric type is a mere container and is searched further, whereas
            // the children of an assignment are not.
            collect(child);
            continue;
        }
        int channel = 0;
        if (!readInt(child, "channel", channel))
            continue;
        Entry entry;
        entry.item = child;
        entry.type = uint8_t(type);
        entry.channel = uint8_t(channel);
        entry.simple = child->property("isSimpleAssignment").toBool();
        entry.normalize = child->property("normalizeValue").toBool();
        int number = 0;
        if (type == 1) {
            if (!readInt(child, "note", number))
                continue;
            entry.handler = handlerOf(child, "onNote(QVariant,QVariant,QVariant)");
        } else if (type & 2) {
            if (!readInt(child, "cc", number))
                continue;
            if (type == 6) {
                int lsb = 0;
                if (!readInt(child, "lsbcc", lsb))
                    continue;
                entry.lsbNumber = uint8_t(lsb);
            }
            entry.handler = handlerOf(child, "onCC(QVariant,QVariant,QVariant)");
        }
        // The narrowing turns a script's -1 into 255, which midiIn() matches with any number; the
        // channel works the same way.
        entry.number = uint8_t(number);
        m_table.push_back(entry);
    }
}

void MidiAssignmentItem::midiIn(veyMidiMessage message)
{
    if (m_rebuild)
        rebuild();
    // A message without the data bytes of its status is not passed on.
    if (!isComplete(message))
        return;
    const std::vector<unsigned char>& b = message.bytes;
    const uint8_t status = b[0];
    const uint8_t channel = status & 0x0F;
    const bool isNote = status >= 0x80 && status <= 0x9F;
    const bool isControl = status >= 0xB0 && status <= 0xBF;
    if (!isNote && !isControl)
        return;
    const uint8_t number = b[1] & 0x7F;
    const uint8_t data = b[2] & 0x7F;
    for (Entry& entry : m_table) {
        if (entry.channel != channel && entry.channel != 255)
            continue;
        unsigned value = 0;
        float divisor = 127.0f;
        if (isNote) {
            if (entry.type != 1 || (entry.number != 255 && entry.number != number))
                continue;
            // A note-off reports 0 whatever its release velocity.
            value = (status & 0xF0) == 0x90 ? data : 0;
        } else {
            if (entry.type == 1)
                continue;
            value = data;
            if (entry.type == 6 && number == entry.lsbNumber) {
                // The low half completes the value: 64 followed by 5 gives 64 * 128 + 5 = 8197 of
                // at most 16383, about 0.5 when normalised.
                value = entry.pendingMsb * 128u + data;
                divisor = 16383.0f;
            } else if (entry.number != 255 && entry.number != number) {
                continue;
            } else if (entry.type == 6) {
                // The high half is only stored, so the handler runs once per pair, when the low
                // half arrives.
                entry.pendingMsb = data;
                continue;
            }
        }
        if (entry.handler.isValid()) {
            const QVariant argument = entry.normalize ? QVariant(float(value) / divisor) : QVariant(value);
            // A direct call finishes the handler before the next entry is tried.
            entry.handler.invoke(entry.item, Qt::DirectConnection,
                                 Q_ARG(QVariant, QVariant::fromValue<uint8_t>(channel)),
                                 Q_ARG(QVariant, argument), Q_ARG(QVariant, QVariant(message.timeStamp)));
        }
        // Read afresh for each message, so switching an assignment on or off needs no rebuild.
        if (entry.simple && entry.item->property("enabled").toBool())
            return;
    }
}

} // namespace Midi
} // namespace veyAssignments
