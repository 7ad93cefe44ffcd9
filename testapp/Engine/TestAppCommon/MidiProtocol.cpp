#include "TestAppCommon/MidiProtocol.h"

namespace QF {

String MidiBytesToHex(const void* bytes, size_t count)
{
    return String::EncodeBinaryData(0, bytes, static_cast<uint32_t>(count));
}

} // namespace QF
