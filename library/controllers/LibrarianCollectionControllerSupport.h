#pragma once

// The collection kinds' flag bits and reading the controller's properties; shared by the
// files of LibrarianCollectionController and by nothing else.

#include "library/controllers/LibrarianControllerSupport.h"

namespace collectionControllerSupport {

constexpr int kFolder = 0x8;
constexpr int kPlaylist = 0x10;
constexpr int kCrate = 0x4;
constexpr int kWholeDevice = 0x2;
constexpr int kRavudedo = 0x1000;
constexpr int kPlayOrderColumn = 24;

using librarianControllerSupport::textOf;

// The selected entry of a list property (the sidebar's collection), else the text.
inline QString entryOf(const vey::refptr<Property>& property)
{
    if (translatorCast<StringListTranslator>(property))
        return librarianControllerSupport::selectedEntry(property);
    return textOf(property);
}

} // namespace collectionControllerSupport
