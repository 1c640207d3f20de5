#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quorbel {

struct SystemOpenChoice {
    QStringList files;
    int filterIndex = 1; // from 1
};

// The system's current open dialog (Windows: IFileOpenDialog with its preview pane forced open):
// several files, typed names that need not exist, links followed, the given filter. nullopt when
// cancelled. Where there is no such dialog, `available` is false and the caller uses its own.
std::optional<SystemOpenChoice> runSystemOpenDialog(QWidget* owner, const QStringList& texts,
                                                    const QStringList& patterns, int filterIndex,
                                                    const QString& fileName, bool* available);

} // namespace quorbel
