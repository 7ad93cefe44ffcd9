/*
 * Builds a state-channel payload piece by piece; with length 5, three more bytes land at offset 9
 * and need 12.
 */
#include "core/statetree/ChannelMessage.h"

#include <cstring>

void appendToChannelMessage(QByteArray& message, int& position, int& length, const char* bytes, int n)
{
    if (n <= 0)
        return;
    const int needed = 4 + length + n;
    if (message.size() < needed)
        message.resize(needed);
    std::memcpy(message.data() + 4 + length, bytes, size_t(n));
    position += n;
    length += n;
}
