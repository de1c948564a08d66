#pragma once

class QTranslator;

// The compiled-in resources live in a static library; linking alone drops
// them, so every program and test that needs them calls this once.
void initKiploResources();

// Loads the compiled-in Japanese catalogue into translator and installs it.
bool installKiploTranslation(QTranslator *translator);
