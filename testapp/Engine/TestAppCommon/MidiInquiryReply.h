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

// The reply as the processors send it, firmware 1.2.3.4: what a stand-in
// device answers to the identity request.
inline std::vector<uint8_t> IdentityReplyBytes(int deviceID, const std::vector<uint8_t>& manufacturingData,
                                               const std::vector<uint8_t>& additionalData = {})
{
    const size_t length = 25 + additionalData.size();
    std::vector<uint8_t> reply = {0xF0,
                                  0x7E,
                                  0x7F,
                                  0x06,
                                  0x02,
                                  0x00,
                                  0x02,
                                  0x0B,
                                  0x0A,
                                  static_cast<uint8_t>(length / 128),
                                  static_cast<uint8_t>(length % 128),
                                  1,
                                  2,
                                  3,
                                  4,
                                  static_cast<uint8_t>(deviceID),
                                  0,
                                  0,
                                  0,
                                  0};
    reply.insert(reply.end(), manufacturingData.begin(), manufacturingData.end());
    reply.insert(reply.end(), additionalData.begin(), additionalData.end());
    reply.push_back(0xF7);
    return reply;
}

} // namespace QF
