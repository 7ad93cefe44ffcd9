#pragma once

#include "engine/scratch/PlatterInputs.h"

// The table of handler objects the transitions choose from; owned by the scratch
// control.
class PlatterHandlerTable;

// One state of the motorised platter. The transitions are the handlers' own.
class PlatterStateHandler
{
public:
    virtual ~PlatterStateHandler() = default;

    // On every measurement tick: the next handler, or this one.
    virtual PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& inputs) = 0;
    // After a control condition changed: the next handler, or this one.
    virtual PlatterStateHandler* evaluateControls(PlatterHandlerTable* table,
                                                  const PlatterInputs& inputs) = 0;
    // The state reported outside; constant per class.
    virtual int platterState() const = 0;
    // Entry action of a handler that has just become current.
    virtual void enter(const PlatterInputs& inputs) = 0;
};
