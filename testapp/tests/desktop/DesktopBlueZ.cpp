// The desktop run's Bluetooth daemon: the tests' stand-in BlueZ on the run's
// private system bus, holding the objects of the board folder's
// "fake/bluez" (an adapter and the devices it finds). Started inside the
// sandbox by scripts/run-testapp.sh before the program; ends with it.
// Usage: qm25ta_desktop_bluez BUS_ADDRESS OBJECTS_FILE

#include "tests/support/FakeBlueZ.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUS_ADDRESS OBJECTS_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2]);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::fprintf(stderr, "stand-in Bluetooth: cannot read %s\n", argv[2]);
        return 1;
    }
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    // Blocked before the bus thread starts, so that only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    qm25ta::FakeBlueZ bluez(argv[1]);
    if (!bluez.IsConnected()) {
        std::fprintf(stderr, "stand-in Bluetooth: no name org.bluez on %s\n", argv[1]);
        return 1;
    }
    std::string wrong;
    if (!bluez.PutAll(text.str(), wrong)) {
        std::fprintf(stderr, "stand-in Bluetooth: not an object line of %s: %s\n", argv[2], wrong.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    return 0;
}
