// No system open dialog outside Windows: the program's own dialog is used.

#include "ui/SystemOpenDialog.h"

namespace quorbel {

std::optional<SystemOpenChoice> runSystemOpenDialog(QWidget*, const QStringList&,
                                                    const QStringList&, int, const QString&,
                                                    bool* available) {
    *available = false;
    return std::nullopt;
}

} // namespace quorbel
