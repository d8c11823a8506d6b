#include "appresources.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);

    AppResources::init();
    AppResources::applyApplicationFont(app);
    AppResources::applyStyleSheet(app);
    AppResources::installTranslator(app);

    std::printf("Talvorine: the main window is not part of this build yet.\n");
    return 0;
}
