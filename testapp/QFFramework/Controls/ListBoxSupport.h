#pragma once

// The names the list box's assertions report and the text of an item's data; shared by the
// files of LListBox and by nothing else.

#include "QFFramework/ObjectBase/TaggableObject.h"

namespace QF {
namespace listBoxSupport {

inline constexpr const char* kFile = "Controls/Listbox.cpp";
inline constexpr const char* kHeader = "Controls/Listbox.h";

class ItemText : public LTaggableObject
{
public:
    explicit ItemText(const String& text) : mText(text) {}
    String ToString() const override { return mText; }

private:
    String mText;
};

inline String TextOf(const RCPtr<LTaggableObject>& data)
{
    return data ? data->ToString() : String();
}

} // namespace listBoxSupport
} // namespace QF
