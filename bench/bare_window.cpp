// The reference for start-up: a bare Qt Widgets window of the main window's size, with nothing in
// it, shown as the program shows its own.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(642, 529);
    window.setWindowTitle(QStringLiteral("bare"));
    window.show();
    return app.exec();
}
