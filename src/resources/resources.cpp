// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources.h"

#include <QCoreApplication>
#include <QTranslator>

void initKiploResources()
{
    Q_INIT_RESOURCE(kiplo);
}

bool installKiploTranslation(QTranslator *translator, const QString &language)
{
    initKiploResources();
    QCoreApplication::removeTranslator(translator);
    const bool loaded =
        translator->load(QStringLiteral(":/translation_") + language, QString(), QString(), QString());
    QCoreApplication::installTranslator(translator);
    return loaded;
}
