// Program entry. For now it opens and closes an empty window; the wizard's
// start-up replaces this as it lands.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Quarvelton");
    window.resize(800, 600);
    window.show();
    if (qEnvironmentVariableIsSet("QUARVELTON_EXIT_AFTER_MS"))
        QTimer::singleShot(qEnvironmentVariableIntValue("QUARVELTON_EXIT_AFTER_MS"), &app, &QApplication::quit);
    return app.exec();
}
