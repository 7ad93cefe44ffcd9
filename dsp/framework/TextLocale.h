#pragma once

#include <clocale>
#include <locale.h>

namespace wz {

// Numbers in parameter texts are written and read in the "C" locale whatever the process
// locale is (Qt sets it from the environment): a scope switches the calling thread only.
class CTextLocale
{
public:
    CTextLocale();
    ~CTextLocale();

    CTextLocale(const CTextLocale&) = delete;
    CTextLocale& operator=(const CTextLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace wz
