#pragma once

// The client's library node ("/Client/Librarian") over the test library, as the client makes
// it: the library controller with its devices and collection controllers and a job controller.

#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "engine/host/veyDeviceManager.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Librarian.h"
#include "network/nfs/veyNfs.h"
#include "engine/root/TesselTimer.h"
#include "core/statetree/StateNode.h"

#include <gtest/gtest.h>

namespace testsupport {

class LibraryNodeTest : public LibraryTest
{
protected:
    void TearDown() override
    {
        destroyLibraryNode();
        LibraryTest::TearDown();
    }

    // Made over the map once the test has put there the properties the node reads.
    // libraryFolder: the folder the node opens its library in; a relative one opens none (the
    // test opened the library itself).
    void buildLibraryNode(const vey::refptr<StateMap>& map,
                          const vey::refptr<BroadcastController>& broadcast = {},
                          const QString& libraryFolder = QStringLiteral("Halcyon Library"))
    {
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
        controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                                 libraryFolder, 1, {}, {}, broadcast);
    }

    void destroyLibraryNode()
    {
        if (jobs)
            jobs->cancelAllJobs();
        if (controller) {
            controller->detach(true);
            controller.reset();
        }
        jobs.reset();
        client.reset();
    }

    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianController> controller;
};

} // namespace testsupport
