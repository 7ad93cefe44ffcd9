// Built into the program and its tests. Qt's offscreen platform leaves its screen and
// cursor behind when the application object goes; the sanitizer's leak check is told so
// (full stacks are needed to match the frame).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
#endif
