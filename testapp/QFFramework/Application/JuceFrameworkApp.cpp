/*
 * Supplies the non-template half of the JUCE application object: the start-up guard with its error
 * box, and the path service. GuardStartup runs the start function and sends whatever it throws to
 * ShowStartupAlert, which uses the installed alert or else JUCE's own message box.
 * GetApplicationPath resolves an id through LookUpPath and traces the result; an unknown id throws
 * before anything is traced. The installed alert is the one piece of state kept here, guarded by a
 * mutex.
 */
#include "QFFramework/Application/JuceFrameworkApp.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Storage/File.h"

#include <mutex>
#include <unistd.h>

namespace QF {

namespace {

std::mutex gAlertLock;
StartupAlert& AlertSlot()
{
    static StartupAlert alert;
    return alert;
}

String AppDataPath(const juce::File& base, int firstAssertionLine)
{
    // The application's and the company's names are empty, so both
    // appends give an empty legal name: the path ends in "//". A folder
    // that cannot be made is reported and the path returned all the same.
    String path(base.getFullPathName().toRawUTF8());
    // Each turn adds one folder level and creates it, parent before child. The reported number
    // tells the levels apart: a start of 458 gives 458 for the first and 461 for the second.
    for (int i = 0; i < 2; ++i) {
        path.Append(String("/"));
        path.Append(File::MakeValidFileName(String("")));
        if (File::CreateDirectory(path) < 0)
            AssertionFailure("Application/ApplicationBaseJuce", firstAssertionLine + 3 * i);
    }
    return path;
}

} // namespace

void SetStartupAlert(StartupAlert alert)
{
    std::lock_guard<std::mutex> lock(gAlertLock);
    AlertSlot() = std::move(alert);
}

void ShowStartupAlert(const String& caption, const String& message)
{
    // Copied out so that the alert runs unlocked: it may stay open for long, and it may itself
    // install another alert.
    StartupAlert alert;
    {
        std::lock_guard<std::mutex> lock(gAlertLock);
        alert = AlertSlot();
    }
    if (alert) {
        alert(caption, message);
        return;
    }
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::QuestionIcon,
                                      juce::String::fromUTF8(caption.GetCString()),
                                      juce::String::fromUTF8(message.GetCString()));
}

namespace {

String LookUpPath(int id)
{
    switch (id) {
    case 0: {
        // One byte short of the buffer: a full buffer may have lost its end.
        char buffer[4096];
        // readlink adds no terminator and cuts a long path without an error. At most 4095 bytes
        // are asked for, so 4094 is the longest length accepted and the terminator always fits.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer - 1))
            return String();
        buffer[length] = '\0';
        return ExecutableFolder(String(buffer));
    }
    case 1: {
        String path = LookUpPath(0);
        path.Append(String("/Resources"));
        return path;
    }
    case 2:
        return AppDataPath(juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory), 458);
    case 3:
        return AppDataPath(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory), 470);
    case 4:
        return String(
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toRawUTF8());
    default:
        ThrowOutOfRange(
            BuildExceptionMessage("Out of Range", "Unknown Path ID.", "Application/ApplicationBaseJuce", 483)
                .c_str());
    }
}

} // namespace

String ExecutableFolder(const String& executable)
{
    int32_t slash = -1;
    for (int32_t i = 0; i < executable.GetLength(); ++i)
        if (executable.GetCString()[i] == '/')
            slash = i;
    if (slash < 0)
        return executable;
    // The index of the last slash is also the length of the folder: "/opt/app/player" has it at 8,
    // which gives "/opt/app". For "/player" the index is 0, and the root has to be spelled out.
    return slash == 0 ? String("/") : executable.SubString(0, slash);
}

String GetApplicationPath(int id)
{
    const String path = LookUpPath(id);
    gDebugTracer.TraceLine(-1, "PathID %d: %s", id, path.GetCString());
    return path;
}

bool GuardStartup(const RCPtr<LStringTable>& frameworkStrings, const std::function<bool()>& start)
{
    try {
        // False can thus mean two things: start itself returned false, with no box shown, or it
        // threw and the box was shown.
        return start();
    } catch (...) {
        String message("The application encountered problems during startup and will now close.");
        String caption("Error");
        // The table is a reference read only now, after start has run. JuceFrameworkApp fills it
        // during start-up, so a late failure gets the table's texts and an early one these
        // literals. Each text is looked up on its own, so one missing entry leaves the other in
        // use.
        if (frameworkStrings) {
            String text;
            if (frameworkStrings->Lookup("STARTUP_ERROR", text))
                message = text;
            if (frameworkStrings->Lookup("STARTUP_ERROR_CAPTION", text))
                caption = text;
        }
        ShowStartupAlert(caption, message);
        return false;
    }
}

} // namespace QF
