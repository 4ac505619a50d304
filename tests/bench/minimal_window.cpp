// The least a Qt program with a window does to start and end: the application
// object, one window shown, one turn of the event loop, exit. Nothing of ours is
// linked in.

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 240);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
