#include "Application.h"

#include "Application/JuceFrameworkApp.h"

int main(int, char**)
{
    QF::InstallMessageBoxRecorderFromEnvironment();
    const int status = QF::JuceFrameworkApp<QF::LApplication>::CreateApplication();
    QF::MarkExitSequenceFromEnvironment();
    return status;
}
