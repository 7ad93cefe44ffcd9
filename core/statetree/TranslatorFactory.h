#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"

class Property;
class Translator;

// Decides which translator class serves a value's type tag, gives the default value of a tag
// and clears the transient fields of a value before stored state is applied to it. Holds no
// state; every create makes a new translator.
class TranslatorFactory : public vey::refcounted
{
public:
    using Creator = vey::refptr<Translator> (*)(const vey::WeakRef<Property>& property);

    TranslatorFactory() = default;
    ~TranslatorFactory() override = default;

    // A new translator bound to the property, or null for a tag without a class.
    virtual vey::refptr<Translator> create(const vey::WeakRef<Property>& property, int32_t type);
    // The value a property gets when stored state names a tag other than its own; the empty
    // record for tags without a default.
    virtual State defaultValue(int32_t type);
    // Rewrites the payload of a private copy of a value before a restore.
    virtual void prepareRestoredValue(State& value, uint8_t* payload);

    State defaultState(int32_t type) { return defaultValue(type); }
    void prepareRestore(State& value, uint8_t* payload) { prepareRestoredValue(value, payload); }
    void prepareRestore(State& value) { prepareRestoredValue(value, value.data); }

    // The class table, shared by all factories. The state tree's own kinds are built in; the
    // other translator kinds add themselves as their library is linked.
    static void registerClass(int32_t type, Creator creator);
    static bool hasClass(int32_t type);
};

// The factory the engine and the GUI use; it behaves as its base.
class TesselTranslatorFactory : public TranslatorFactory
{
};
