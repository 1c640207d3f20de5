#pragma once

#include <QFileDialog>
#include <QHash>
#include <QLineEdit>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QShowEvent;
class QWidget;

namespace quorbel {

class PicturePanel;

// Qt's own file dialog, tamed: any typed name is handed back whether it exists or not, a folder
// plus names is joined by the dialog's rule, symbolic links are followed, and a picture panel
// beside the list previews the current file.
class PictureFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit PictureFileDialog(QWidget* owner);

    // The chosen full paths, in the order the dialog hands them back.
    const QStringList& chosen() const { return chosen_; }
    PicturePanel* panel() const { return panel_; }
    // The position of the selected filter entry, from 0.
    int filterEntry() const;
    // The file name field preset with this file, its row selected when the list has it.
    void presetFile(const QString& path);

    // The names typed into the file name field: several in double quotes, else the whole text.
    static QStringList typedNames(const QString& text);

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void selectionChanged();
    // Open takes any name in the field, whether it exists or not.
    void enableOpenForAName();
    // The selected files, in the order of their names in the field, when the field holds just
    // what the selection wrote there; nothing when the user typed or changed it since.
    std::optional<QModelIndexList> rowsTheFieldNames(const QString& text) const;
    // Each file the list shows, by its full path: whether it is a link.
    QHash<QString, bool> listedLinks() const;

    PicturePanel* panel_ = nullptr;
    QPointer<QLineEdit> nameEdit_;
    QPointer<QPushButton> openButton_;
    QStringList chosen_;
    // The user edited the field after the selection last wrote it.
    bool typed_ = false;
    // The preset file and the text it put into the field.
    QString presetPath_, presetText_;
};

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
    const QString Filter;
    // The filter as Qt's dialog takes it: one "text (patterns)" per entry.
    const QStringList NameFilters;

private:
    QWidget* owner_;
    QStringList displayTexts_, patterns_;
};

} // namespace quorbel
