// Built into the program and the tests that run a GUI application. The leak suppressions
// themselves are in scripts/sanitizers/, named by the sanitizer options of the test command.
#if defined(__SANITIZE_ADDRESS__)
// Nothing is unloaded under AddressSanitizer. Qt unloads its plugins at exit and Mesa its
// driver when the display closes; the blocks their globals held look leaked then, and their
// frames can no longer be named, so no suppression could say whose they are.
extern "C" int dlclose(void*)
{
    return 0;
}
#endif
