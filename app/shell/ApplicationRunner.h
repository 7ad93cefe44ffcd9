#pragma once

#include "app/shell/TesselThreadInitializer.h"
#include "core/util/CommandLine.h"

class TesselApp;
class TesselApplication;

// What main keeps on its stack for the whole run; run() is the run method.
class ApplicationRunner
{
public:
    ApplicationRunner(int argc, char** argv) : argumentCount(argc), argumentVector(argv) {}
    virtual ~ApplicationRunner() = default;

    // Creates the application object, arms the freeze probes, runs the start-up and the
    // event loop and takes the application down. The event loop's result, or 1 when the
    // start-up failed.
    int run();

    vey::refptr<TesselThreadInitializer> threadInitializer;
    TesselApplication* application = nullptr;
    int argumentCount;
    char** argumentVector;
    CommandLineArgumentParser parser;

protected:
    virtual TesselApp* createApplicationObject();
};

// Makes the program's value types known to Qt's meta-type system under their names.
void registerApplicationMetaTypes();
