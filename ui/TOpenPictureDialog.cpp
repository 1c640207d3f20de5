#include "TOpenPictureDialog.h"

#include <QFileDialog>
#include <QWidget>

#include "PictureFormats.h"

namespace quorbel {

namespace {

// Qt's filter syntax: "Text (pattern pattern)"; the display text already names the patterns.
QStringList qtFilters() {
    QStringList filters;
    for (const FilterEntry& e : filterEntries()) {
        QString pattern = QString::fromStdU16String(e.pattern);
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QString::fromStdU16String(e.displayText) + QLatin1String(" (") + pattern +
                       QLatin1Char(')'));
    }
    return filters;
}

TOpenPictureDialog::Runner& runner() {
    static TOpenPictureDialog::Runner r;
    return r;
}

} // namespace

void TOpenPictureDialog::setRunner(Runner r) {
    runner() = std::move(r);
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner)
    : QObject(owner), Filter(QString::fromStdU16String(buildFilter())), owner_(owner) {}

bool TOpenPictureDialog::Execute() {
    if (runner())
        return runner()(*this);
    QFileDialog dialog(owner_);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = qtFilters();
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    Files = chosen;
    FileName = chosen.first();
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

} // namespace quorbel
