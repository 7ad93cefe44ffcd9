#pragma once

// The client's library node ("/Client/Librarian") over a test library, as the client makes it,
// for GUI tests that need the library controller and its devices controller.

#include "LibrarianTestSupport.h"

#include "controllers/DevicesController.h"
#include "controllers/LibrarianController.h"
#include "host/veyDeviceManager.h"
#include "jobs/JobController.h"
#include "library/Librarian.h"
#include "nfs/veyNfs.h"
#include "root/TesselTimer.h"
#include "statetree/StateNode.h"

#include <gtest/gtest.h>

namespace guitest {

class LibraryFixture : public testsupport::LibraryTest
{
protected:
    void TearDown() override
    {
        if (jobs)
            jobs->cancelAllJobs();
        if (controller) {
            controller->detach(true);
            controller.reset();
        }
        jobs.reset();
        client.reset();
        LibraryTest::TearDown();
    }

    // Made over the given map once the test has put the properties it needs there.
    void buildLibraryNode(const vey::refptr<StateMap>& map)
    {
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
        controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                                 QStringLiteral("Halcyon Library"), 1, {}, {});
    }

    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianController> controller;
};

} // namespace guitest
