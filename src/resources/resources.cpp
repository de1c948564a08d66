#include "resources.h"

#include <QCoreApplication>
#include <QTranslator>

void initKiploResources()
{
    Q_INIT_RESOURCE(kiplo);
}

bool installKiploTranslation(QTranslator *translator)
{
    initKiploResources();
    const bool loaded = translator->load(QStringLiteral(":/translation_ja"), QString(), QString(), QString());
    QCoreApplication::installTranslator(translator);
    return loaded;
}
