// The peer of the start-up benchmark: a bare Qt Widgets window of the main window's size.
#include "first_paint.h"
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(560, 635);
    reportFirstPaint(&window);
    window.show();
    return app.exec();
}
