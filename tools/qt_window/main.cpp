#include <QApplication>
#include <QLabel>

// One window of the login window's size with a line of text, and nothing else.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("velmor"));
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(414, 536);
    window.show();
    return app.exec();
}
