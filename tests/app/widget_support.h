// Until the application's own harness: an offscreen application for the
// widget tests, the registered settings, and screenshots into the build tree.
#pragma once

#include <QString>

class KRSettings;
class QWidget;

void registerApplicationDefaults(KRSettings& settings);
void saveScreenshot(QWidget& widget, const QString& name);
