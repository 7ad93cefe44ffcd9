#pragma once

#include <string>
#include <vector>

namespace qm25ta {

struct FakeToolScript
{
    const char* name;
    const char* text;
};

// The templates of support/fakebin, compiled in.
const std::vector<FakeToolScript>& FakeToolScripts();

// The stand-in for a machine tool outside the device folder
// (support/outside/stand-in), with "__QM25TA_OUTSIDE__" for its folder.
const char* OutsideStandInTemplate();

// Every board tool the interlock replaces by the fake tool template.
const std::vector<std::string>& FakeToolNames();

// What the fake tools may write, relative to the device folder (links
// followed); a name that ends in "/" stands for all that lies in the folder.
const std::vector<std::string>& FakeToolWrites();

} // namespace qm25ta
