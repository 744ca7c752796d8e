#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;  // placeholder until the main window lands
    window.show();
    return app.exec();
}
