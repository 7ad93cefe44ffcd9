#pragma once

#include "assignments/MidiTypes.h"

#include <QObject>
#include <QStringList>

namespace veyAssignments {
namespace Midi {

class DeviceAdapter;

// The readable log of the MIDI messages that reach one device adapter, for the user
// interface. Its adapter feeds it through queued calls of `midi`.
class MidiLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaximumLines = 50;

    explicit MidiLog(DeviceAdapter* adapter = nullptr) : m_adapter(adapter) {}

    void setAdapter(DeviceAdapter* adapter) { m_adapter = adapter; }
    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

    // One tab-separated line of a message; empty for kinds the log does not name and for
    // messages that lack the data bytes of their status.
    static QString format(const veyMidiMessage& message);

public slots:
    void midi(veyMidiMessage message);

private:
    DeviceAdapter* m_adapter;
    QStringList m_lines;
};

} // namespace Midi
} // namespace veyAssignments
