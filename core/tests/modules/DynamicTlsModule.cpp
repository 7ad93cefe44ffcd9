// Loaded at run time by the leak-check test. Like the plugins and drivers that Qt and Mesa load,
// its thread-local slot lives in a block of its own that the dynamic loader allocates for each
// thread when the thread first uses it.

extern "C" {

__attribute__((visibility("default"))) __thread void* qm25DynamicTlsSlot = nullptr;

__attribute__((visibility("default"))) void** qm25DynamicTlsSlotAddress()
{
    return &qm25DynamicTlsSlot;
}
}
