#pragma once

// Least form of the multi-column list: a panel that will hold the header
// and the column lists. The columns, sorting and shared scrolling of the
// full control are not built yet.

#include "Controls/Panel.h"

namespace QF {

class LMultiColumnListBox : public LPanel
{
public:
    using LPanel::LPanel;
};

} // namespace QF
