// The yardstick of the start-up benchmark: a bare Qt Quick program that shows one window with
// a screen of plain items, made the way the player makes its own (a QQuickView over a
// compiled-in QML document).
#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // What the player does for its version: the libraries loaded, the application made.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("bare 1.0\n");
        return 0;
    }
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bare.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();
    return app.exec();
}
