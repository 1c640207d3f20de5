#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quorbel {

// The open dialog for pictures: several files at once, the filter of the picture formats, and
// between runs the file name and filter entry of the last confirmed run. Nothing of it is saved.
class TOpenPictureDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenPictureDialog(QWidget* owner);

    // Modal; true when the user confirmed a choice.
    bool Execute();

    // Stands in for the user in tests: given the dialog, fills Files and says whether confirmed.
    using Runner = std::function<bool(TOpenPictureDialog&)>;
    static void setRunner(Runner runner);

    QStringList Files;
    QString FileName;
    int FilterIndex = 1;
    QString Filter;

private:
    QWidget* owner_;
};

} // namespace quorbel
