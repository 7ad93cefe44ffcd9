/*
 * Gives controllers that do not override trackDataFactory() a null factory.
 */
#include "library/trackdata/LibraryControllerLink.h"

#include "engine/deck/track/ITrackData.h"

vey::refptr<ITrackDataFactory> LibraryControllerLink::trackDataFactory() const
{
    return nullptr;
}
