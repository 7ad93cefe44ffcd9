#pragma once

// The extended SysEx identity reply of the device's processors, and its
// parser. Device bytes are outside input: the parser reads only inside the
// message and needs nothing but the bytes.

#include "QFFramework/ObjectBase/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QF {

struct MidiInquiryReply
{
    int8_t channel = 0;
    std::vector<int8_t> manufacturerID;
    int8_t productID = 0;
    int8_t deviceID = 0;
    std::vector<int8_t> firmwareVersion;
    std::vector<int8_t> reserved;
    std::vector<int8_t> manufacturingData;
    std::vector<int8_t> additionalData;
    void Clear();
};

// 0 for an acceptable extended identity reply, else 0x80000003; the fields
// read before the first failing check stay in the reply.
QFRESULT ParseIdentityReplyBytes(const uint8_t* bytes, size_t size, MidiInquiryReply& reply);

} // namespace QF
