#pragma once

#include <QCoreApplication>

// The program's QCoreApplication, made on first use unless there is one already.
inline QCoreApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "bench_engine";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}
