#pragma once

#include <stdexcept>

class wzDSP;
class X7Patch;
class wzStreamInfo;
struct wzUnitTable;

namespace vey {
class INode;
}

// Unit types by registry name: how the patch engine makes the unit a part names. Every type
// comes with its parameter table; a type without one is refused when it is registered, so no
// part ever gets a unit that cannot describe its parameters.
class X7UnitRegistry
{
public:
    using Creator = wzDSP* (*)(vey::INode* parent, wzStreamInfo* streamInfo);

    // Kinds 0 and 1 take MIDI as MIDI parts, 2 and 3 take MIDI as instruments, 4 take none.
    struct Entry
    {
        const char* name;
        int kind;
        Creator creator;
        const wzUnitTable* table;
    };

    static bool takesMidi(int kind) { return kind >= 0 && kind <= 3; }
    static bool isMidiPart(int kind) { return kind == 0 || kind == 1; }

    // The registry with every built-in type, built on first use.
    static X7UnitRegistry& instance();

    // Adds a type. Refused, with a critical log line, for a null name or creator, a name that
    // is taken, or a name no parameter table is known for. A type that brings its own table
    // (test units) names it; the name must outlive the registry.
    bool registerUnit(const char* name, Creator creator, int kind, const wzUnitTable* table = nullptr);
    // The entry of a name (exact, case-sensitive), or null.
    const Entry* find(const char* name) const;
    // A new unit of the type, or null for a name that is not registered or whose creator
    // refused (threw): the cause is logged and the caller skips the part.
    wzDSP* create(const char* name, vey::INode* parent, wzStreamInfo* streamInfo) const;
    int count() const;
    // Entries in registration order; null outside 0..count() - 1.
    const Entry* at(int index) const;

    ~X7UnitRegistry();

private:
    X7UnitRegistry();
    X7UnitRegistry(const X7UnitRegistry&) = delete;
    X7UnitRegistry& operator=(const X7UnitRegistry&) = delete;

    struct Private;
    Private* d;
};

// Creates a unit by its registry name; null when the name is not registered.
wzDSP* x7CreateUnit(const char* typeName, vey::INode* parent, wzStreamInfo* streamInfo);

// Calls the entry's creator; null (logged) when the creator refused by throwing.
wzDSP* x7RunCreator(const X7UnitRegistry::Entry& entry, vey::INode* parent, wzStreamInfo* streamInfo);

// Thrown by a creator whose unit cannot live outside a patch when its parent is not one.
class X7NoPatchParent : public std::invalid_argument
{
public:
    explicit X7NoPatchParent(const char* typeName);
};

// The patch a parent answers for 'X7pp', or null when the parent is not a patch.
X7Patch* x7PatchOf(vey::INode* parent);
// The same for creators that need the patch's services: throws X7NoPatchParent instead of
// handing them a null patch to reach through.
X7Patch* x7RequirePatch(vey::INode* parent, const char* typeName);
