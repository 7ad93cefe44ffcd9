#include "TestAppCommon/MidiProtocol.h"

#include <string>

namespace QF {

String MidiBytesToHex(const void* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 0x0F];
    }
    return String(text.c_str());
}

} // namespace QF
