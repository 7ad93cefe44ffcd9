#include <QGuiApplication>
#include <QQuickView>

// A small screen for the probe's own test: buttons, a covered one, a text field and two kinds
// of fader, without the player behind them.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickView view(QUrl(QStringLiteral("qrc:/ProbeScene.qml")));
    view.show();
    return app.exec();
}
