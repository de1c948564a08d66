#include "resources.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    installKiploTranslation(&translator);
    app.setWindowIcon(QIcon(QStringLiteral(":icon1.ico")));
    std::puts("KIPLO: the main window is not built yet; use kiplo-cli.");
    return 0;
}
