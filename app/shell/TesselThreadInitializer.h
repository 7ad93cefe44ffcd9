#pragma once

#include "core/thread/Thread.h"

// Told of every thread start and end of the program; nothing to do there yet.
class TesselThreadInitializer : public vey::Thread::ThreadInitializer
{
public:
    void threadStarted(int) override {}
    void threadFinished(int) override {}
};
