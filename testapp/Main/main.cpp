#include "Application.h"

#include "Application/JuceFrameworkApp.h"

int main(int, char**)
{
    QF::InstallMessageBoxRecorderFromEnvironment();
    return QF::JuceFrameworkApp<QF::LApplication>::CreateApplication();
}
