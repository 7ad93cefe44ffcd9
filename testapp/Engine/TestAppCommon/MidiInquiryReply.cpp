#include "Engine/TestAppCommon/MidiInquiryReply.h"

namespace QF {

void MidiInquiryReply::Clear()
{
    channel = productID = deviceID = 0;
    manufacturerID.clear();
    firmwareVersion.clear();
    reserved.clear();
    manufacturingData.clear();
    additionalData.clear();
}

QFRESULT ParseIdentityReplyBytes(const uint8_t* b, size_t size, MidiInquiryReply& reply)
{
    const auto n = static_cast<int64_t>(size);
    if (n < 7 || b[0] != 0xF0 || b[1] != 0x7E || b[3] != 0x06 || b[4] != 0x02)
        return QF_E_INVALIDARG;
    reply.channel = static_cast<int8_t>(b[2]);
    // A three-byte maker ID starts with 00 and moves every later field by 2.
    const int64_t k = b[5] == 0x00 ? 2 : 0;
    if (n < 6 + k)
        return QF_E_INVALIDARG;
    reply.manufacturerID.assign(b + 5, b + 6 + k);
    if (n < 9 + k)
        return QF_E_INVALIDARG;
    reply.productID = static_cast<int8_t>(b[6 + k]);
    reply.deviceID = 0;
    reply.firmwareVersion.clear();
    reply.reserved.clear();
    reply.manufacturingData.clear();
    reply.additionalData.clear();
    const int64_t length = 128 * int64_t(b[7 + k]) + b[8 + k];
    if (length != n - 10 - k || length < 25)
        return QF_E_INVALIDARG;
    reply.firmwareVersion.assign(b + 9 + k, b + 13 + k);
    reply.deviceID = static_cast<int8_t>(b[13 + k]);
    reply.reserved.assign(b + 14 + k, b + 18 + k);
    reply.manufacturingData.assign(b + 18 + k, b + 34 + k);
    reply.additionalData.assign(b + 34 + k, b + n - 1);
    return 0;
}

} // namespace QF
