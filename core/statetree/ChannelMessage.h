#pragma once

#include <QByteArray>

// Appends n bytes to the payload of a state-channel message being built. The first 4 bytes
// of the message are kept for its header; the payload follows them. The array grows when
// needed; position and length advance by n.
void appendToChannelMessage(QByteArray& message, int& position, int& length, const char* bytes, int n);
