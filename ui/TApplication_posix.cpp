// The application object's platform half outside Windows.

#include "ui/TApplication.h"

#include <QSettings>

namespace quorbel {

QIcon TApplication::programFileIcon() {
    // A program file here carries no icon; the window's picture stands for it.
    return {};
}

void TApplication::keepNoSettings() {
    // Qt's file dialog would read and write its history in a settings file. A folder that cannot
    // exist keeps it from both.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope,
                               QStringLiteral("/dev/null/quorbel-keeps-no-settings"));
}

} // namespace quorbel
