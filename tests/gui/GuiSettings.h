#pragma once

// The window's settings in the tests: a folder of their own under a
// temporary folder, emptied before each test (ResetSettings in init()), so
// that nothing a test leaves (options, window size, recent files) reaches
// the next test or the user's settings.

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace tessary::test {

inline QTemporaryDir& SettingsDir() {
    static QTemporaryDir dir;
    return dir;
}

inline void UseTestSettings() {
    QCoreApplication::setOrganizationName("Tessary Tests");
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + " settings");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir().path());
}

inline void ResetSettings() { QSettings().clear(); }

}  // namespace tessary::test

// Before any window of the test program reads its settings.
static void UseTessaryTestSettings() { tessary::test::UseTestSettings(); }
Q_COREAPP_STARTUP_FUNCTION(UseTessaryTestSettings)
