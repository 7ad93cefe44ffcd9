#pragma once

#include <cstdint>
#include <string>

namespace QF {

// Negative means failure; callers test the sign, never particular values.
using QFRESULT = int32_t;

constexpr QFRESULT QF_S_OK = 0;
constexpr QFRESULT QF_E_NOTIMPL = static_cast<QFRESULT>(0x80000001u);
constexpr QFRESULT QF_E_OUTOFMEMORY = static_cast<QFRESULT>(0x80000002u);
constexpr QFRESULT QF_E_INVALIDARG = static_cast<QFRESULT>(0x80000003u);
constexpr QFRESULT QF_E_UNAVAILABLE = static_cast<QFRESULT>(0x80000004u);
constexpr QFRESULT QF_E_FAIL = static_cast<QFRESULT>(0x80000008u);
constexpr QFRESULT QF_E_UNEXPECTED = static_cast<QFRESULT>(0x8000FFFFu);

inline bool QF_FAILED(QFRESULT r)
{
    return r < 0;
}
inline bool QF_SUCCEEDED(QFRESULT r)
{
    return r >= 0;
}

// "QFRESULT = " and the code in lower-case hex without leading zeros.
std::string ResultToString(QFRESULT result);

} // namespace QF
