#include "Main/Application.h"

#include "QFFramework/Application/JuceFrameworkApp.h"
#include "QFFramework/Application/OSWindowJuce.h"
#include "QFFramework/MidiAndAudio/Audio/Board/BoardSoundCard.h"
#include "QFFramework/MidiAndAudio/Midi/Board/BoardMidiPeer.h"
#include "core/sysroot/SysRoot.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// The toolkit loads Xlib at run time and unloads it at exit; the tables that
// Xlib keeps until then would look leaked to the leak check once its data is
// unmapped. Kept loaded to the end, they stay reachable and nothing needs
// hiding from the check.
__attribute__((constructor)) static void KeepXlibLoaded()
{
    dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
}
#endif

int main(int, char**)
{
    QF::InstallMessageBoxRecorderFromEnvironment();
    // Before the start-up looks for the control surface's ports.
    qm25::boardmidi::InstallFromSysRoot();
    qm25::boardaudio::InstallFromSysRoot();
    // A desktop run (tests too) has neither the player's power key nor its
    // touch panel: the keyboard and the mouse stand in for them.
    if (!qm25::sysroot::root().empty())
        QF::OSWindow::SetDesktopStandIns(true);
    const int status = QF::JuceFrameworkApp<QF::LApplication>::CreateApplication();
    QF::MarkExitSequenceFromEnvironment();
    return status;
}
