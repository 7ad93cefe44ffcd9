/*
 * Holds one table of PCM calls, shared by the whole process.
 */
#include "engine/host/AlsaPcm.h"

AlsaPcmFunctions& alsaPcm()
{
    static AlsaPcmFunctions functions;
    return functions;
}
