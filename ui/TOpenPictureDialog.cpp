#include "ui/TOpenPictureDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QWidget>

#include <limits>

#include "core/DialogResult.h"
#include "core/PictureFormats.h"
#include "ui/PicturePanel.h"
#include "ui/SystemOpenDialog.h"

namespace quorbel {

namespace {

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

// The file at the end of a chain of links; for a broken link, where its first step points.
QString linkTarget(const QFileInfo& link) {
    const QString canonical = link.canonicalFilePath();
    return canonical.isEmpty() ? link.symLinkTarget() : canonical;
}

// The file icons of Qt's dialog with the type column's text kept per picture extension: the
// dialog asks for a type once per file while it lists a folder, and finding it in the MIME
// database took most of the listing's time. For these extensions the type comes from the name
// alone, so every file with the same extension gets the same text. Called from the dialog's
// file-info thread too.
class PictureIconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        const QString suffix = info.suffix();
        if (!info.isFile() || !isPictureExtension(suffix))
            return QFileIconProvider::type(info);
        {
            const QMutexLocker lock(&mutex_);
            const auto found = types_.constFind(suffix);
            if (found != types_.constEnd())
                return *found;
        }
        QString text = QFileIconProvider::type(info);
        const QMutexLocker lock(&mutex_);
        types_.insert(suffix, text);
        return text;
    }

private:
    static bool isPictureExtension(const QString& suffix) {
        for (const PictureFormat& format : kPictureFormats)
            if (QStringView(format.extension).compare(suffix, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    mutable QMutex mutex_;
    mutable QHash<QString, QString> types_;
};

TOpenPictureDialog::Runner& runner() {
    static TOpenPictureDialog::Runner r;
    return r;
}

} // namespace

PictureFileDialog::PictureFileDialog(QWidget* owner) : QFileDialog(owner) {
    setObjectName(QStringLiteral("OpenPictureDialog"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    // Each display text already names its patterns; Qt would add them a second time.
    setOption(QFileDialog::HideNameFilterDetails, true);
    // The form with our own picture panel; the system's current dialog is used where there is
    // one (runSystemOpenDialog).
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Links are followed when the choice is taken, so the list shows them as they are.
    setOption(QFileDialog::DontResolveSymlinks, true);
    setSizeGripEnabled(true);
    panel_ = new PicturePanel(this);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel_, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, panel_, &PicturePanel::showFile);
    // Qt's dialog switches "Open" off while a typed name does not exist; here such a name is a
    // choice like any other.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        openButton_ = buttons->button(QDialogButtonBox::Open);
    if (openButton_)
        openButton_->installEventFilter(this);
    // One for every dialog: the file-info thread of a closing dialog may still ask it.
    static PictureIconProvider icons;
    icons.setOptions(iconProvider()->options());
    setIconProvider(&icons);
    nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The field holds every selected name: at the line edit's usual 32,767 characters a
    // selection of some 2,000 files was cut short, and Enter handed back only those that fit.
    if (nameEdit_)
        nameEdit_->setMaxLength(std::numeric_limits<int>::max());
    // Every row is one line of the same font beside an icon of the same size; told so, the
    // details view stops measuring each row from the top to find where the selection ends
    // (another linear walk per select-all).
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView")))
        details->setUniformRowHeights(true);
    // Qt's dialog writes the selected names into the file name field, and the field's change
    // then matches every name back against the list, one linear search per name: a select-all
    // of 50,000 files took most of a minute. When the selection itself wrote the names, they
    // are the selection already, so that matching is kept from running (selectionChanged). The
    // list and the details view share one selection.
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    QItemSelectionModel* selection = list ? list->selectionModel() : nullptr;
    if (nameEdit_ && selection &&
        disconnect(selection, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
                   SLOT(_q_selectionChanged())))
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &PictureFileDialog::selectionChanged);
    if (nameEdit_) {
        connect(nameEdit_, &QLineEdit::textEdited, this, [this] { typed_ = true; });
        // After Qt's own check of the button, which was connected first.
        connect(nameEdit_, &QLineEdit::textChanged, this, &PictureFileDialog::enableOpenForAName);
    }
}

void PictureFileDialog::selectionChanged() {
    const QString before = nameEdit_->text();
    {
        // Qt's own reaction, with the field's change reports held back: they would run the
        // typed-names matching and the Open button's check, each once per selected name.
        const QSignalBlocker quiet(nameEdit_);
        QMetaObject::invokeMethod(this, "_q_selectionChanged", Qt::DirectConnection);
    }
    if (nameEdit_->text() != before) {
        typed_ = false;
        enableOpenForAName();
    }
}

void PictureFileDialog::enableOpenForAName() {
    if (openButton_ && nameEdit_ && !openButton_->isEnabled() &&
        !nameEdit_->text().trimmed().isEmpty())
        openButton_->setEnabled(true);
}

bool PictureFileDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt's check switches Open off for a name that does not exist; it is switched on again once
    // that check is done.
    if (watched == openButton_ && event->type() == QEvent::EnabledChange &&
        !openButton_->isEnabled())
        QMetaObject::invokeMethod(this, &PictureFileDialog::enableOpenForAName,
                                  Qt::QueuedConnection);
    return QFileDialog::eventFilter(watched, event);
}

void PictureFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // A preset name that no longer exists left Open off before the dialog showed, and Qt's
    // repeated switching off since sends no change to react to.
    QMetaObject::invokeMethod(this, &PictureFileDialog::enableOpenForAName, Qt::QueuedConnection);
}

QStringList PictureFileDialog::typedNames(const QString& text) {
    if (!text.contains(QLatin1Char('"')))
        return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList names;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('"'), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0) {
            names.append(text.mid(open + 1));
            break;
        }
        if (close > open + 1)
            names.append(text.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    return names;
}

QHash<QString, bool> PictureFileDialog::listedLinks() const {
    QHash<QString, bool> links;
    auto* files = findChild<QFileSystemModel*>();
    if (!files)
        return links;
    const QModelIndex folder = files->index(directory().absolutePath());
    const int rows = files->rowCount(folder);
    links.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = files->index(row, 0, folder);
        links.insert(QDir::toNativeSeparators(files->filePath(index)),
                     files->fileInfo(index).isSymLink());
    }
    return links;
}

int PictureFileDialog::filterEntry() const {
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        return combo->currentIndex();
    return static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
}

std::optional<QModelIndexList> PictureFileDialog::rowsTheFieldNames(const QString& text) const {
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    auto* files = qobject_cast<const QFileSystemModel*>(list ? list->model() : nullptr);
    if (typed_ || !files || !list->selectionModel())
        return std::nullopt;
    // The field as Qt writes it for the selection: the files' names in the selection's order,
    // a single one as it is, several each in double quotes and separated by spaces.
    QModelIndexList rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        if (!files->isDir(index))
            rows.append(index);
    if (rows.size() == 1)
        return rows.front().data().toString() == text ? std::optional(rows) : std::nullopt;
    QString written;
    written.reserve(text.size());
    for (const QModelIndex& index : rows) {
        if (!written.isEmpty())
            written += QLatin1Char(' ');
        written += QLatin1Char('"') + index.data().toString() + QLatin1Char('"');
    }
    return written == text ? std::optional(rows) : std::nullopt;
}

void PictureFileDialog::presetFile(const QString& path) {
    selectFile(path);
    if (!nameEdit_)
        return;
    presetPath_ = path;
    presetText_ = nameEdit_->text();
    // Qt has selected the rows it reads in the field, and it reads a"b.png as b.png: the
    // preset's own row is selected instead.
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    auto* files = findChild<QFileSystemModel*>();
    if (!list || !list->selectionModel() || !files)
        return;
    const QModelIndex row = files->index(path);
    if (row.isValid())
        list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    else
        list->selectionModel()->clearSelection();
}

void PictureFileDialog::accept() {
    const QString text = nameEdit_ ? nameEdit_->text() : QString();
    // Native separators: on Windows the folder part of a path ends at a backslash, and Qt's own
    // paths use slashes.
    const std::u16string folder =
        QDir::toNativeSeparators(directory().absolutePath()).toStdU16String();
    const auto rows = rowsTheFieldNames(text);
    if (rows && !rows->isEmpty()) {
        // Names the selection wrote are taken from its rows, not read back from the field: a
        // name holding a double quote cannot be told apart there, and one with "*" or "?" would
        // be taken for a pattern.
        auto* files = qobject_cast<const QFileSystemModel*>(rows->front().model());
        std::vector<std::u16string> names;
        names.reserve(static_cast<std::size_t>(rows->size()));
        for (const QModelIndex& index : *rows)
            names.push_back(index.data().toString().toStdU16String());
        const auto joined = joinChosenNames(folder, names);
        chosen_.clear();
        chosen_.reserve(rows->size());
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const QString p = QString::fromStdU16String(joined[static_cast<std::size_t>(i)]);
            chosen_.append(files->fileInfo(rows->at(i)).isSymLink()
                               ? QDir::toNativeSeparators(linkTarget(QFileInfo(p)))
                               : p);
        }
        QDialog::accept();
        return;
    }
    if (!typed_ && !presetText_.isEmpty() && text == presetText_ &&
        QFileInfo(presetPath_).absolutePath() == directory().absolutePath() &&
        !QFileInfo(presetPath_).isDir()) {
        // The preset as it was put there stands for its file, also where the list does not
        // show that file.
        const QFileInfo info(presetPath_);
        chosen_ = {info.isSymLink() ? QDir::toNativeSeparators(linkTarget(info)) : presetPath_};
        QDialog::accept();
        return;
    }
    const QStringList names = typedNames(text);
    if (names.isEmpty()) {
        // Nothing typed: Qt's dialog opens a selected folder, or does nothing.
        QFileDialog::accept();
        return;
    }
    if (names.size() == 1 &&
        (names.front().contains(QLatin1Char('*')) || names.front().contains(QLatin1Char('?')))) {
        // A typed pattern filters the list, as in any open dialog; the filter entry stays.
        if (auto* files = findChild<QFileSystemModel*>())
            files->setNameFilters({names.front()});
        if (nameEdit_)
            nameEdit_->clear();
        return;
    }
    // A typed name may step up and down folders or start at the home folder; it comes back as
    // the clean full path it stands for.
    const std::u16string home = QDir::toNativeSeparators(QDir::homePath()).toStdU16String();
    std::vector<std::u16string> joined;
    joined.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& n : names)
        joined.push_back(typedNamePath(folder, QDir::toNativeSeparators(n).toStdU16String(), home));
    if (joined.size() == 1) {
        const QFileInfo info(QString::fromStdU16String(joined.front()));
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            if (nameEdit_)
                nameEdit_->clear();
            return;
        }
    }
    // Typed names need not exist; a link stands for the file it points to. Whether a listed
    // file is a link the list knows already, so a choice of thousands of listed files does
    // not ask the file system about each of them again.
    const QHash<QString, bool> listed = listedLinks();
    chosen_.clear();
    chosen_.reserve(static_cast<qsizetype>(joined.size()));
    for (const auto& path : joined) {
        const QString p = QString::fromStdU16String(path);
        const auto known = listed.constFind(p);
        const bool link = known != listed.constEnd() ? *known : QFileInfo(p).isSymLink();
        chosen_.append(link ? QDir::toNativeSeparators(linkTarget(QFileInfo(p))) : p);
    }
    QDialog::accept();
}

void TOpenPictureDialog::setRunner(Runner r) {
    runner() = std::move(r);
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner)
    : QObject(owner), Filter(QString::fromStdU16String(buildFilter())), NameFilters(qtFilters()),
      owner_(owner) {
    for (const FilterEntry& e : filterEntries()) {
        displayTexts_.append(QString::fromStdU16String(e.displayText));
        patterns_.append(QString::fromStdU16String(e.pattern));
    }
}

bool TOpenPictureDialog::Execute() {
    if (runner())
        return runner()(*this);
    bool systemDialog = false;
    const auto choice =
        runSystemOpenDialog(owner_, displayTexts_, patterns_, FilterIndex, FileName, &systemDialog);
    if (systemDialog) {
        if (!choice)
            return false;
        Files = choice->files;
        FileName = Files.first();
        FilterIndex = choice->filterIndex;
        return true;
    }
    PictureFileDialog dialog(owner_);
    dialog.resize(820, 480);
    dialog.setNameFilters(NameFilters);
    if (FilterIndex >= 1 && FilterIndex <= NameFilters.size())
        dialog.selectNameFilter(NameFilters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.presetFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return false;
    Files = dialog.chosen();
    FileName = Files.first();
    FilterIndex = dialog.filterEntry() + 1;
    return true;
}

} // namespace quorbel
