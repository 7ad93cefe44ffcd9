/*
 * Installs one shared "C" locale for the calling thread and restores the previous one on
 * destruction, so scopes must nest.
 */
#include "dsp/framework/TextLocale.h"

namespace wz {

namespace {
locale_t cLocale()
{
    // Created on first use and never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
} // namespace

CTextLocale::CTextLocale() : m_previous(uselocale(cLocale())) {}

CTextLocale::~CTextLocale()
{
    uselocale(m_previous);
}

} // namespace wz
