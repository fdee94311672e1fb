// The floor of the start-up figures: a Qt Widgets program with as little as a window of
// the program's kind needs, one 600x400 frameless window with a CJK label and a PNG. Built
// with the project's flags and run on the same platform plugin; measure.sh times it beside
// the program. usage: velmor_bare_window [PNG]
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(600, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(QString::fromUtf8("速度测试 velmor 正在运行中"), &window);
    text->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
    auto* picture = new QLabel(&window);
    picture->setPixmap(QPixmap(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELMOR_BARE_PNG)));
    layout->addWidget(text);
    layout->addWidget(picture);
    window.show();
    return app.exec();
}
