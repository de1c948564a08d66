// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTranslator;

// The compiled-in resources live in a static library; linking alone drops
// them, so every program and test that needs them calls this once.
void initKiploResources();

// Loads the compiled-in catalogue of language ("ja" or "en") into translator
// and installs it; a translator installed before is taken out first, so that
// calling this again changes the language.
bool installKiploTranslation(QTranslator *translator, const QString &language = QStringLiteral("ja"));
