/*
 * Drives the main window and its open-picture dialog through Qt Test to check when the preview
 * loads the selected entry, what the box shows, and what the dialog hands back. The
 * WindowUnderTest fixture supplies the window (`form`), a temporary folder (`dir`), a record of
 * loads whose entries hold the loaded path first (`loads`), a record of message boxes
 * (`recorder`), and helpers such as `append`, `clickRow` and `boxPixels`. `init` fills the folder
 * with four pictures and shows the window; `cleanup` closes it. Dialog tests call `runDialogIn`,
 * which queues a driver on a zero-delay timer so that it runs inside the modal loop that `Execute`
 * starts. Most dialog tests skip on Windows.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "core/PictureFormats.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"
#include "ui/PicturePanel.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

// Writes a solid-colour picture named `name` into `dir` and returns its full path. Names ending in
// .jpg, in any case, go through `encodeJpeg`; any other name goes through `QImage::save`, which
// picks the format from the suffix. A name such as `q.png" "r.png` still ends in .png and is
// written as a PNG. A failed write stops the whole run with qFatal, so a test never goes on with a
// missing fixture file.
QString makePicture(const QDir& dir, const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    bool written = false;
    // The check ignores case, so FOTO.JPG and c.JPG are written by the JPEG encoder as well.
    if (name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive)) {
        QFile file(path);
        // The `&&` skips the write when the open fails; `written` is true only if the file opened
        // and more than zero bytes were written.
        written = file.open(QIODevice::WriteOnly) && file.write(encodeJpeg(image)) > 0;
    } else {
        written = image.save(path);
    }
    if (!written)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The dialog's view of the folder, as the user sees it: the details view.
QTreeView* dialogView(QFileDialog* d) {
    // Looks the view up by its object name among the dialog's children and gives null when there
    // is no such child. `runDialogIn` checks for that before it drives the view.
    return d->findChild<QTreeView*>(QStringLiteral("treeView"));
}

// The dialog's model holds more than the shown folder, so rows are counted under the view's root
// index. Row 0 is the first entry of the folder on screen, not of the model.
QString rowName(QAbstractItemView* view, int row) {
    return view->model()->index(row, 0, view->rootIndex()).data().toString();
}

// Scrolls first so that `visualRect` lies inside the viewport even in a long folder, then clicks
// the centre of the name cell. `modifiers` adds Ctrl or Shift to the click, for the
// multi-selection gestures.
void clickDialogRow(QAbstractItemView* view, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
}

// The names are sorted so that the result does not depend on the order in which rows were
// selected; the data columns that are compared with it are sorted by name too.
QStringList selectedNames(QAbstractItemView* view) {
    QStringList names;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        names << index.data().toString();
    names.sort();
    return names;
}

} // namespace

// The preview through the window: which operations load the selected picture, what the box
// shows, and what a picture that cannot be shown does to the operation that caused the load.
class PreviewTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    PhotoList& list() { return form->ListView1->Items(); }
    // Keeps only the file name of each load, in load order, so expectations do not depend on where
    // the temporary folder lies. It accumulates until a test clears `loads`.
    QStringList loaded() const {
        QStringList paths;
        for (const auto& args : *loads)
            paths << QFileInfo(args.at(0).toString()).fileName();
        return paths;
    }

    using Driver = std::function<void(PictureFileDialog*, QTreeView*, QLineEdit*)>;
    // Runs the real dialog in `folder` (empty: where it opens), once its `rows` entries are
    // listed, with `drive` as the user; true when the dialog was confirmed.
    bool runDialogIn(const QString& folder, int rows, const Driver& drive) {
        // `Execute` below starts a modal loop and returns only when the dialog closes. The timer
        // is queued first, so it fires inside that loop, while the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget());
            // A failing QVERIFY or QCOMPARE inside the lambda returns from the lambda only; the
            // failure is recorded, and the scope guard then closes the dialog so that `Execute`
            // can return.
            QVERIFY(d);
            // A failed check returns early: the dialog must not stay open behind it.
            const auto closer = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            // An empty `folder` leaves the dialog where it opens by itself;
            // `aPresetNameComesBackAsItWas` relies on this in its second run.
            if (!folder.isEmpty())
                d->setDirectory(folder);
            QVERIFY(QTest::qWaitForWindowExposed(d));
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTreeView* view = dialogView(d);
            QVERIFY(view && view->isVisible());
            // The dialog's file-system model lists a folder in the background, so the row count is
            // polled until it equals `rows` before the driver starts.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), rows);
            // The name field is looked up by its object name; drivers that do not use it get it
            // but may ignore it.
            drive(d, view, d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
        });
        // The result is `Execute`'s: true when the dialog was confirmed, false when it was
        // rejected, including by the guard.
        return form->OpenDialog1->Execute();
    }
    // Builds the path of `name` inside the subfolder `folder` of the test's temporary folder, as
    // the dialog hands it back.
    QString under(const QString& folder, const QString& name) const {
        return QDir(dir->filePath(folder)).filePath(name);
    }

private Q_SLOTS:
    // The four pictures differ in colour and proportions: 40x30 and 64x48 are both 4:3 across,
    // 30x40 is upright, and 121x113 is close to square. Each test starts from a fresh window over
    // this folder.
    void init() {
        makeWindow();
        QDir d(dir->path());
        makePicture(d, "wide.png", {40, 30}, Qt::red);
        makePicture(d, "tall.png", {30, 40}, Qt::blue);
        makePicture(d, "square.bmp", {121, 113}, Qt::green);
        makePicture(d, "FOTO.JPG", {64, 48}, Qt::yellow);
        QVERIFY(showWindow(false));
    }
    void cleanup() { closeWindow(); }

    // With nothing selected nothing is loaded and the box has no picture. A click then loads
    // exactly the clicked entry.
    void selectingShowsThePictureScaledFromTheTopLeft() {
        QCOMPARE(form->Image1->Picture(), nullptr);
        append({dir->filePath("wide.png"), dir->filePath("tall.png"), dir->filePath("square.bmp"),
                dir->filePath("FOTO.JPG")});
        QVERIFY(loaded().isEmpty());
        clickRow(0);
        QCOMPARE(loaded(), QStringList{"wide.png"});
        // The expected rectangles keep each picture's proportions. 40x30 at a width of 121 is
        // 121*30/40 = 90.75 high, shown as 90; 30x40 at a height of 113 is 113*30/40 = 84.75 wide,
        // shown as 84.
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 90));
        QImage pixels = boxPixels();
        // The two pixels are the corners of the target rectangle, and the third lies below it. Red
        // at the corners and not below shows that the picture fills its rectangle from the top
        // left and is not stretched over the whole box.
        QCOMPARE(pixels.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(pixels.pixelColor(120, 89), QColor(Qt::red));
        QVERIFY(pixels.pixelColor(60, 100) != QColor(Qt::red));
        clickRow(2);
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 112));
        clickRow(1);
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 84, 113));
        // Capitals in the extension load like small letters.
        clickRow(3);
        // `last()` is used because `loaded()` still holds the earlier loads of this test.
        QCOMPARE(loaded().last(), QStringLiteral("FOTO.JPG"));
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 90));
        pixels = boxPixels();
        // JPEG encoding only keeps colours roughly, so the red channel is allowed to be off by up
        // to 7, and the colour found is printed on failure.
        QVERIFY2(qAbs(pixels.pixelColor(10, 10).red() - 255) < 8,
                 qPrintable(pixels.pixelColor(10, 10).name()));
        QVERIFY(recorder->boxes.empty());
    }

    // A click on the entry that is already selected, in either column, is no change of the
    // entry: the toolkit moves its mark to the clicked cell, but the entry keeps its selection
    // and its focus. An unreadable file shows the fault as boxes, a picture as loads.
    void aClickOnTheSelectedEntryReadsNoFile_data() {
        // Each row pairs one file with one gesture. A readable picture shows its effect as loads,
        // and the text file shows it as boxes.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("presses"); // the column pressed, then the one released on
        // Each list is read in pairs of column indices, press then release. {1, 1, 0, 0} is two
        // clicks, first in column 1 and then in column 0; {0, 1} is a press in column 0 and a
        // release in column 1.
        const QList<int> gestures[] = {{0, 0}, {1, 1}, {1, 1, 0, 0}, {0, 1}, {1, 0}, {0, 1, 1, 0}};
        // The row names go with `gestures` by index and are kept as they stand.
        const char* names[] = {"on Dateiname",
                               "on Pfad",
                               "on Pfad, then back on Dateiname",
                               "pressed on Dateiname, released on Pfad",
                               "pressed on Pfad, released on Dateiname",
                               "dragged there and back"};
        // Two files times six gestures gives twelve rows.
        for (const char* file : {"FOTO.JPG", "notes.txt"})
            for (std::size_t i = 0; i < std::size(gestures); ++i)
                QTest::addRow("%s, %s", file, names[i]) << QString::fromLatin1(file) << gestures[i];
    }
    void aClickOnTheSelectedEntryReadsNoFile() {
        QFETCH(QString, file);
        QFETCH(QList<int>, presses);
        // The text file has a name the preview does not take for a picture, so selecting it brings
        // one box and no load.
        QFile text(dir->filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        append({dir->filePath("wide.png"), dir->filePath(file)});
        // This first click selects the entry and reads its file once. The checks that follow take
        // that state as the baseline for the gestures.
        clickRow(1);
        QCOMPARE(list().selected(), 1u);
        const bool readable = file != QLatin1String("notes.txt");
        const QStringList loadedBefore = loaded();
        QCOMPARE(loadedBefore, readable ? QStringList{file} : QStringList{});
        const std::size_t boxes = recorder->boxes.size();
        QCOMPARE(boxes, readable ? 0u : 1u);
        QWidget* viewport = form->ListView1->viewport();
        // Gives the centre of row 1's cell in the given column, which is the row already selected.
        const auto cell = [&](int column) {
            return form->ListView1->visualRect(form->ListView1->model()->index(1, column)).center();
        };
        // When press and release columns differ, the pointer is moved in between, so the release
        // lands on the other cell; equal columns make a plain click.
        for (int i = 0; i < presses.size(); i += 2) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, cell(presses[i]));
            if (presses[i + 1] != presses[i])
                QTest::mouseMove(viewport, cell(presses[i + 1]));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell(presses[i + 1]));
        }
        // Reports of a mark moved outside a click would come once the event loop runs.
        QCoreApplication::processEvents();
        QCOMPARE(list().selected(), 1u);
        QCOMPARE(form->ListView1->currentIndex().row(), 1);
        QCOMPARE(loaded(), loadedBefore);
        QCOMPARE(recorder->boxes.size(), boxes);
    }

    // Reaching an entry while the mark stands on another row moves the mark and the selection in
    // one step; the row the mark leaves reports too, but before the entry reached is selected, so
    // the picture is read once and an unreadable one brings one box.
    void reachingAnEntryReadsItOnce_data() {
        // Two files, two start states and three gestures give twelve rows.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("gesture");
        for (const char* file : {"FOTO.JPG", "notes.txt"})
            for (const char* start : {"mark above the selection", "mark without a selection"})
                for (const char* gesture : {"End", "PageDown", "click"})
                    QTest::addRow("%s, %s, %s", file, start, gesture)
                        << QString::fromLatin1(file) << QString::fromLatin1(start)
                        << QString::fromLatin1(gesture);
    }
    void reachingAnEntryReadsItOnce() {
        QFETCH(QString, file);
        QFETCH(QString, start);
        QFETCH(QString, gesture);
        QFile text(dir->filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        // Three entries, so End, a page down, or a click on row 2 all reach the same entry, the
        // last one.
        append({dir->filePath("wide.png"), dir->filePath("tall.png"), dir->filePath(file)});
        clickRow(0);
        if (start == QLatin1String("mark above the selection")) {
            // The program's move takes the selection down and leaves the mark on row 0.
            QTest::mouseClick(form->MoveDownBtn, Qt::LeftButton);
            QCOMPARE(list().selected(), 1u);
        } else {
            // Ctrl+Space on the mark's row takes away its selection, so the gesture starts from a
            // mark with no entry selected.
            QTest::keyClick(form->ListView1, Qt::Key_Space, Qt::ControlModifier);
            QVERIFY(!list().selected());
        }
        QCOMPARE(form->ListView1->currentIndex().row(), 0);
        // Earlier loads and boxes are dropped, so only the reports of the gesture are counted.
        loads->clear();
        recorder->boxes.clear();
        if (gesture == QLatin1String("click"))
            clickRow(2);
        else
            QTest::keyClick(form->ListView1,
                            gesture == QLatin1String("End") ? Qt::Key_End : Qt::Key_PageDown);
        // Reports that are queued by the gesture come through here, before the counts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(list().selected(), 2u);
        QCOMPARE(form->ListView1->currentIndex().row(), 2);
        const bool readable = file != QLatin1String("notes.txt");
        // Readable: exactly one load of the entry reached. Unreadable: no load and exactly one
        // box, even though the row the mark leaves reports as well.
        QCOMPARE(loaded(), readable ? QStringList{file} : QStringList{});
        QCOMPARE(recorder->boxes.size(), readable ? 0u : 1u);
    }

    void unreadableEntriesReportAndKeepThePicture() {
        // Makes sure gone.png does not exist. Its entry can then be listed but not opened.
        QFile::remove(dir->filePath("gone.png"));
        QFile text(dir->filePath("notes.Txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        // The entries cover an extension in mixed case, a name without an extension, and a missing
        // file.
        append({dir->filePath("wide.png"), dir->filePath("notes.Txt"), dir->filePath("noext"),
                dir->filePath("gone.png")});
        clickRow(0);
        Picture* shown = form->Image1->Picture();
        clickRow(1);
        clickRow(2);
        clickRow(3);
        // The selection follows every click even when the load fails; the box keeps the picture of
        // row 0.
        QCOMPARE(list().selected(), 3u);
        QCOMPARE(form->Image1->Picture(), shown);
        QCOMPARE(recorder->boxes.size(), 3u);
        // The box shows the extension exactly as written; a name without a dot gives an empty
        // extension after the dot, as "(.)".
        QCOMPARE(recorder->boxes[0].text, QStringLiteral("Unknown picture file extension (.Txt)"));
        QCOMPARE(recorder->boxes[1].text, QStringLiteral("Unknown picture file extension (.)"));
        QVERIFY2(
            recorder->boxes[2].text.startsWith(
                QStringLiteral("Cannot open file \"%1\". ").arg(native(dir->filePath("gone.png")))),
            qPrintable(recorder->boxes[2].text));
        // The open error starts with the native path in quotes and ends with a full stop. Only its
        // start and end are fixed; the system's text comes in between.
        QVERIFY(recorder->boxes[2].text.endsWith(QLatin1Char('.')));
        QCOMPARE(recorder->boxes[2].caption, Application->Title);
    }

    // Checks which operations load the selected entry and which do not.
    void theReportsLoadTheSelectedPictureAtTheirMoment() {
        append({dir->filePath("wide.png"), dir->filePath("tall.png")});
        clickRow(1);
        loads->clear();
        // Appending while an entry is selected loads it once per appended file.
        append({dir->filePath("square.bmp"), dir->filePath("FOTO.JPG"), dir->filePath("wide.png")});
        // Three files appended while row 1 is selected give three loads, each of the
        // still-selected tall.png.
        QCOMPARE(loaded(), QStringList({"tall.png", "tall.png", "tall.png"}));
        loads->clear();
        // A move ends with the moved picture.
        QTest::mouseClick(form->MoveUpBtn, Qt::LeftButton);
        QCOMPARE(loaded().last(), QStringLiteral("tall.png"));
        QCOMPARE(list().selected(), 0u);
        // Remove and clear load nothing; the picture stays.
        loads->clear();
        Picture* shown = form->Image1->Picture();
        // Removing the entry and clearing the list load nothing, and the box keeps the picture
        // even though the list is now empty.
        QTest::mouseClick(form->RemoveBtn, Qt::LeftButton);
        QTest::mouseClick(form->ClearListBtn, Qt::LeftButton);
        QVERIFY(loaded().isEmpty());
        QCOMPARE(form->Image1->Picture(), shown);
        // Appending to an empty list with nothing selected loads nothing.
        append({dir->filePath("square.bmp")});
        QVERIFY(loaded().isEmpty());
        // Unticked, nothing is loaded and the last picture stays.
        form->VorschauCheck->setChecked(false);
        clickRow(0);
        QVERIFY(loaded().isEmpty());
        QCOMPARE(form->Image1->Picture(), shown);
        form->VorschauCheck->setChecked(true);
        QVERIFY(loaded().isEmpty());
    }

    // Each entry is renamed to the new name plus a four-digit index counting from 1, with its own
    // extension kept. That gives Ferien0001.png, Ferien0002.png and Ferien0003.bmp.
    void aRenameReloadsTheSelectedPictureFromWhereItIs() {
        append({dir->filePath("wide.png"), dir->filePath("tall.png"), dir->filePath("square.bmp")});
        clickRow(1);
        loads->clear();
        form->NameEd->setText(QStringLiteral("Ferien"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        // Before the selected entry its old path is read; from it on, its new one.
        QCOMPARE(loaded(), QStringList({"tall.png", "Ferien0002.png", "Ferien0002.png"}));
        QVERIFY(recorder->boxes.empty());
        QVERIFY(QFile::exists(dir->filePath("Ferien0003.bmp")));
    }

    // The selected entry is a text file, so each of the three renames loads it and shows a box.
    // The run still renames every entry.
    void aRenameGoesOnAfterEachErrorBox() {
        QFile text(dir->filePath("a.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        append({dir->filePath("wide.png"), dir->filePath("a.txt"), dir->filePath("tall.png")});
        clickRow(1);
        recorder->boxes.clear();
        form->NameEd->setText(QStringLiteral("R"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(recorder->boxes.size(), 3u);
        QCOMPARE(recorder->boxes[0].text, QStringLiteral("Unknown picture file extension (.txt)"));
        // Every entry is renamed despite the boxes, and the text file keeps its .txt extension in
        // the new name.
        for (const char* name : {"R0001.png", "R0002.txt", "R0003.png"})
            QVERIFY2(QFile::exists(dir->filePath(name)), name);
        // The list's caption for row 2 follows the rename.
        QCOMPARE(QString::fromStdU16String(list().caption(2)), QStringLiteral("R0003.png"));
    }

    // Checks the same rename with the program's real modal boxes in place of recorded ones. Each
    // box is closed by a timer while the rename waits.
    void aRenameWaitsForEachRealErrorBoxAndGoesOn() {
        QFile text(dir->filePath("a.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        append({dir->filePath("wide.png"), dir->filePath("a.txt"), dir->filePath("tall.png")});
        clickRow(1);
        // With the recorder reset, boxes are no longer recorded, so the program's own modal boxes
        // open.
        recorder.reset();
        // The program's own boxes, modal, each closed by "the user" while the rename waits.
        QStringList shown;
        QList<int> renamedWhileOpen;
        // Every 5 ms, if a message box is the active modal widget, the timer records its title,
        // text, icon and text format, counts the files already renamed, and presses Ok.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // One entry per box, such as "Title|Unknown picture file extension (.txt)|error".
                // "|?" marks any icon other than Critical, and "|markup" any format other than
                // plain text.
                shown << box->windowTitle() + QLatin1Char('|') + box->text() +
                             (box->icon() == QMessageBox::Critical ? "|error" : "|?") +
                             (box->textFormat() == Qt::PlainText ? "" : "|markup");
                // The number of files named R000* at the moment the box is open shows how far the
                // rename had got.
                renamedWhileOpen << int(QDir(dir->path()).entryList({"R000*"}).size());
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(5);
        form->NameEd->setText(QStringLiteral("R"));
        // The window must be active for the click to reach the button and for the focus check at
        // the end.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        // The click returns only after the rename has finished; the boxes were closed inside it.
        closer.stop();
        const QString expected =
            Application->Title + QStringLiteral("|Unknown picture file extension (.txt)|error");
        QCOMPARE(shown, QStringList({expected, expected, expected}));
        // Each box opened right after its entry's rename, and the run waited for it.
        QCOMPARE(renamedWhileOpen, QList<int>({1, 2, 3}));
        QVERIFY(QFile::exists(dir->filePath("R0003.png")));
        // Polled, because focus comes back to the button through events once the last box has
        // closed.
        QTRY_COMPARE(QApplication::focusWidget(), form->RenameBtn);
    }

    // Points the configuration folder at an empty temporary folder, opens the dialog, cancels it,
    // and requires the folder to still be empty afterwards.
    void theDialogKeepsNoSettingsFile() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        {
            // Fires inside the modal loop started by `Execute` and rejects whatever modal widget
            // is active; `Execute` must then give false.
            QTimer::singleShot(0, [] {
                if (auto* d = QApplication::activeModalWidget())
                    static_cast<QDialog*>(d)->reject();
            });
            QVERIFY(!form->OpenDialog1->Execute());
        }
        QCOMPARE(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The panel shows the picture's size after a space, and only when the file decodes. A file
    // with a picture extension but other content gets the bare caption, a disabled preview button
    // and no picture.
    void theDialogPanelShowsSizeOrNone() {
        PicturePanel panel(nullptr);
        panel.showFile(dir->filePath("wide.png"));
        QCOMPARE(panel.caption()->text(), QStringLiteral(" (40x30)"));
        QVERIFY(panel.previewButton()->isEnabled());
        QCOMPARE(panel.previewButton()->toolTip(), QStringLiteral("Preview"));
        QFile text(dir->filePath("t.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        panel.showFile(dir->filePath("t.jpg"));
        QCOMPARE(panel.caption()->text(), QStringLiteral("Picture:"));
        QVERIFY(!panel.previewButton()->isEnabled());
        QCOMPARE(panel.area()->picture(), nullptr);
#ifndef _WIN32
        // A link is followed to the picture it points to (Qt makes a shell shortcut on Windows,
        // which is no link to the file system).
        QVERIFY(QFile::link(dir->filePath("tall.png"), dir->filePath("link.png")));
        // The link points to tall.png, so the caption shows tall's 30x40 and not a size of the
        // link itself.
        panel.showFile(dir->filePath("link.png"));
        QCOMPARE(panel.caption()->text(), QStringLiteral(" (30x40)"));
#endif
        QVERIFY(recorder->boxes.empty());
    }

    // Row indices in the gestures count in the dialog's view, where row 0 is the subfolder, rows 1
    // to 6 are IMG_01 to IMG_06, and row 7 is the link. The picture IMG_0i is i*10 pixels wide, so
    // the caption tells which file is under the cursor: "click 3" gives IMG_03.png and " (30x5)".
    void theDialogHandsBackTheSelectionAsTheFieldShowsIt_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("selected"); // the list's selected rows, sorted by name
        QTest::addColumn<QStringList>("files");    // the names handed back, in their order
        QTest::addColumn<QString>("caption");      // the panel's caption: the file under the cursor
        const QStringList all{"IMG_01.png", "IMG_02.png", "IMG_03.png",
                              "IMG_04.png", "IMG_05.png", "IMG_06.png"};
        QTest::newRow("a click") << "click 3"
                                 << "IMG_03.png" << QStringList{"IMG_03.png"}
                                 << QStringList{"IMG_03.png"} << " (30x5)";
        // Ctrl+A selects the folder too; the field names only the files, the link among them,
        // which comes back as the file it points to.
        QTest::newRow("Ctrl+A") << "click 2, Ctrl+A"
                                << R"("IMG_01.png" "IMG_02.png" "IMG_03.png" "IMG_04.png" )"
                                   R"("IMG_05.png" "IMG_06.png" "Verweis.png")"
                                << QStringList(all) + QStringList{"Unterordner", "Verweis.png"}
                                << QStringList(all) + QStringList{"IMG_02.png"} << " (20x5)";
        // The field and the hand-back run from the anchor to the clicked row. The caption shows
        // IMG_04, the row under the cursor, at 40x5.
        QTest::newRow("Shift+click")
            << "click 2, Shift+click 4"
            << R"("IMG_02.png" "IMG_03.png" "IMG_04.png")"
            << QStringList{"IMG_02.png", "IMG_03.png", "IMG_04.png"}
            << QStringList{"IMG_02.png", "IMG_03.png", "IMG_04.png"} << " (40x5)";
        // The field and the hand-back keep the click order, 5 then 1, while `selected` is sorted.
        // The caption follows the last click, IMG_01 at 10x5.
        QTest::newRow("Ctrl+click")
            << "click 5, Ctrl+click 1"
            << R"("IMG_05.png" "IMG_01.png")" << QStringList{"IMG_01.png", "IMG_05.png"}
            << QStringList{"IMG_05.png", "IMG_01.png"} << " (10x5)";
        // The link shows its own name in the field but comes back as IMG_02.png, the file it
        // points to; the caption shows that file's 20x5.
        QTest::newRow("a link") << "click 7"
                                << "Verweis.png" << QStringList{"Verweis.png"}
                                << QStringList{"IMG_02.png"} << " (20x5)";
        // Typed names select their rows and come back in the typed order.
        QTest::newRow("typed names")
            << "type"
            << R"("IMG_04.png" "IMG_02.png")" << QStringList{"IMG_02.png", "IMG_04.png"}
            << QStringList{"IMG_04.png", "IMG_02.png"} << "";
    }

    // Builds Fotos with a subfolder, six pictures and a link, opens the dialog there with eight
    // rows, plays the gesture, checks the field, the selection, the Open button and the caption,
    // and confirms with Return.
    void theDialogHandsBackTheSelectionAsTheFieldShowsIt() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        QFETCH(QString, gesture);
        QFETCH(QString, field);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, files);
        QFETCH(QString, caption);
        QDir d(dir->path());
        QVERIFY(d.mkpath("Fotos/Unterordner"));
        for (int i = 1; i <= 6; ++i)
            makePicture(QDir(d.filePath("Fotos")), QStringLiteral("IMG_0%1.png").arg(i),
                        {i * 10, 5}, Qt::cyan);
        QVERIFY(QFile::link(d.filePath("Fotos/IMG_02.png"), d.filePath("Fotos/Verweis.png")));
        const bool confirmed = runDialogIn(
            d.filePath("Fotos"), 8,
            [&](PictureFileDialog* dialog, QTreeView* view, QLineEdit* edit) {
                // The folder first, then the files by name.
                QTRY_COMPARE(rowName(view, 7), QStringLiteral("Verweis.png"));
                QCOMPARE(rowName(view, 6), QStringLiteral("IMG_06.png"));
                QCOMPARE(rowName(view, 0), QStringLiteral("Unterordner"));
                auto* open = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                 ->button(QDialogButtonBox::Open);
                // Nothing chosen yet: Open waits for a name.
                QVERIFY(!open->isEnabled());
                QWidget* confirmIn = view;
                // Typed names are confirmed in the field itself, so Return goes to the field and
                // not to the list.
                if (gesture == QLatin1String("type")) {
                    edit->setFocus();
                    QTest::keyClicks(edit, field);
                    confirmIn = edit;
                } else {
                    view->setFocus();
                    // A step such as "Shift+click 4" splits into the modifier word and the row
                    // index; the index is taken from the last word.
                    for (const QString& step : gesture.split(QStringLiteral(", "))) {
                        const QStringList words = step.split(QLatin1Char(' '));
                        if (step == QLatin1String("Ctrl+A"))
                            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
                        else
                            clickDialogRow(
                                view, words.last().toInt(),
                                words.first() == QLatin1String("Ctrl+click") ? Qt::ControlModifier
                                : words.first() == QLatin1String("Shift+click") ? Qt::ShiftModifier
                                                                                : Qt::NoModifier);
                    }
                }
                QCOMPARE(edit->text(), field);
                QCOMPARE(selectedNames(view), selected);
                QVERIFY(open->isEnabled());
                if (!caption.isEmpty())
                    QCOMPARE(dialog->panel()->caption()->text(), caption);
                // Return in the widget that has the focus confirms the dialog; `runDialogIn` then
                // gives true.
                QTest::keyClick(confirmIn, Qt::Key_Return);
            });
        QVERIFY(confirmed);
        QStringList expected;
        for (const QString& name : files)
            expected << under("Fotos", name);
        // `Files` holds full paths in the handed-back order, which is the field's order and not
        // the list's.
        QCOMPARE(form->OpenDialog1->Files, expected);
    }

    // Selects 2,500 files with Ctrl+A, so the field's text grows past a line edit's default
    // length. Every name must still come back, in list order.
    void aSelectionLongerThanALineEditsTextComesBackWhole() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        // 2,500 names of 20 characters, each with its quotes and a space: 57,500 characters, well
        // past the 32,767 a line edit holds unless told otherwise.
        QDir d(dir->path());
        QVERIFY(d.mkdir("Urlaub"));
        QStringList expected;
        for (int i = 0; i < 2500; ++i) {
            // A four-digit, zero-padded index keeps every name at 20 characters and makes the list
            // order match the loop's.
            const QString path = under(
                "Urlaub", QStringLiteral("Urlaub_2026_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            expected << path;
        }
        QVERIFY(runDialogIn(
            d.filePath("Urlaub"), 2500, [&](PictureFileDialog*, QTreeView* view, QLineEdit* edit) {
                QTRY_COMPARE(rowName(view, 0), QStringLiteral("Urlaub_2026_0000.jpg"));
                view->setFocus();
                clickDialogRow(view, 0);
                QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
                // 20 characters plus two quotes and one space per name make 23. There is no space
                // after the last name, hence 2500*23 - 1 = 57,499 characters.
                QCOMPARE(edit->text().size(), 2500 * 23 - 1);
                QTest::keyClick(view, Qt::Key_Return);
            }));
        // The sizes are compared first, so a cut-off list fails with a short message before the
        // long comparison.
        QCOMPARE(form->OpenDialog1->Files.size(), expected.size());
        QCOMPARE(form->OpenDialog1->Files, expected);
    }

    // Checks the details view's Type column against Qt's own file icon provider for each row,
    // including a folder whose name ends in .png, then leaves with Escape.
    void theDetailsViewNamesEachFilesType() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        // Two files of each extension, one in capitals, and a folder named like a picture: each
        // row's type as Qt's own icon provider names it.
        QDir d(dir->path());
        // The folder is named like a picture, so its type must come from its being a folder and
        // not from its extension.
        QVERIFY(d.mkpath("Typen/Ordner.png"));
        const QStringList names{"a.png", "b.png", "c.JPG", "d.jpg", "e.bmp", "f.bmp"};
        for (const QString& name : names)
            makePicture(QDir(d.filePath("Typen")), name, {4, 4}, Qt::magenta);
        QVERIFY(runDialogIn(
                    d.filePath("Typen"), 7, [&](PictureFileDialog*, QTreeView* view, QLineEdit*) {
                        const QFileIconProvider qtIcons;
                        for (int row = 0; row < 7; ++row) {
                            const QString name = rowName(view, row);
                            const QString expected = qtIcons.type(QFileInfo(under("Typen", name)));
                            QVERIFY(!expected.isEmpty());
                            // Polled, because the view may fill in the type after it has listed
                            // the row.
                            QTRY_COMPARE(
                                view->model()->index(row, 2, view->rootIndex()).data().toString(),
                                expected);
                        }
                        QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(),
                                 QStringLiteral("Type"));
                        // Escape cancels the dialog, so `runDialogIn` must give false.
                        QTest::keyClick(view, Qt::Key_Escape);
                    }) == false);
    }

    // Selects p.png and the file literally named `q.png" "r.png`. The field shows that name
    // without quotes, and the view's selection must still be the two rows clicked, not q.png and
    // r.png.
    void namesTheSelectionWroteAreNotMatchedBackAgainstTheList() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog, and a name there holds no double quote");
#endif
        // The field cannot quote a name holding quotes: read back, `q.png" "r.png` would be the
        // two names q.png and r.png, and matching them against the list would select two files
        // the user never clicked.
        QDir d(dir->path());
        QVERIFY(d.mkdir("Zitat"));
        for (const char* name : {"p.png", "q.png\" \"r.png", "q.png", "r.png"}) {
            QFile file(under("Zitat", QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString quoted = QStringLiteral("q.png\" \"r.png");
        // The driver cancels the dialog itself, so the result of `runDialogIn` is not checked.
        runDialogIn(d.filePath("Zitat"), 4,
                    [&](PictureFileDialog* dialog, QTreeView* view, QLineEdit* edit) {
                        // Finds a row by its shown name among the folder's four rows, and gives -1
                        // when no row matches.
                        const auto rowOf = [view](const QString& name) {
                            for (int row = 0; row < 4; ++row)
                                if (rowName(view, row) == name)
                                    return row;
                            return -1;
                        };
                        QTRY_VERIFY(rowOf(quoted) >= 0);
                        view->setFocus();
                        clickDialogRow(view, rowOf(QStringLiteral("p.png")));
                        clickDialogRow(view, rowOf(quoted), Qt::ControlModifier);
                        QCOMPARE(edit->text(), QStringLiteral(R"("p.png" "q.png" "r.png")"));
                        QCOMPARE(selectedNames(view), QStringList({"p.png", quoted}));
                        dialog->reject();
                    });
    }

    // Runs the real dialog four times, typing names and picking filters, and checks what `Files`,
    // `FileName` and `FilterIndex` hold after each run, including after a cancel.
    void theDialogHandsBackTypedNamesAndKeepsItsChoice() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        // A chain of two links: link.png points to step.png, which points to tall.png. A typed
        // link.png must come back as tall.png.
        QVERIFY(QFile::link(dir->filePath("tall.png"), dir->filePath("step.png")));
        QVERIFY(QFile::link(dir->filePath("step.png"), dir->filePath("link.png")));
        TOpenPictureDialog& dialog = *form->OpenDialog1;
        // `FilterIndex` counts from 1, and the combo box from 0; the driver compares them with
        // that offset.
        QCOMPARE(dialog.FilterIndex, 1);
        QVERIFY(dialog.FileName.isEmpty());
        // The filter's words are the formats table's (their rule is PictureFormatsTest's).
        const std::vector<FilterEntry> entries = filterEntries();
        QCOMPARE(dialog.Filter, QString::fromStdU16String(buildFilter()));
        QCOMPARE(dialog.NameFilters.size(), qsizetype(entries.size()));

        // Drives the real dialog: types into its name field, picks a filter, confirms or cancels.
        enum How { Cancel, Accept, ClickOpen };
        // `typed`, `filter` and `how` are copied into the timer's lambda; the rest is captured by
        // reference.
        const auto run = [&](const QString& typed, int filter, How how) {
            QTimer::singleShot(0, [&, typed, filter, how] {
                auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget());
                QVERIFY(d);
                QCOMPARE(d->windowTitle(), QStringLiteral("Open"));
                auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                QCOMPARE(types->count(), int(entries.size()));
                for (int i = 0; i < types->count(); ++i)
                    QCOMPARE(types->itemText(i),
                             QString::fromStdU16String(entries[std::size_t(i)].displayText));
                QCOMPARE(types->currentIndex(), dialog.FilterIndex - 1);
                d->setDirectory(dir->path());
                // `filter` counts from 1, as `FilterIndex` does, so filter 6 is the sixth name
                // filter.
                d->selectNameFilter(dialog.NameFilters.at(filter - 1));
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // As when the user types: the name field has the focus, so the list's
                // selection of matching files does not overwrite it.
                QVERIFY(QTest::qWaitForWindowExposed(d));
                d->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(d));
                edit->setFocus();
                QVERIFY(edit->hasFocus());
                // A pattern filters the list and leaves the dialog open.
                QTest::keyClicks(edit, QStringLiteral("*.bmp"));
                QTest::keyClick(edit, Qt::Key_Return);
                QVERIFY(d->isVisible());
                QCOMPARE(edit->text(), QString());
                edit->setText(typed);
                // The button is enabled once the field holds a name, which is polled before
                // clicking.
                if (how == ClickOpen) {
                    auto* open = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                     ->button(QDialogButtonBox::Open);
                    QTRY_VERIFY(open->isEnabled());
                    QTest::mouseClick(open, Qt::LeftButton);
                } else {
                    how == Accept ? d->accept() : d->reject();
                }
            });
            return dialog.Execute();
        };
        // Four names: a plain one, one that does not exist, the link chain and an absolute path.
        // They come back in typed order, with the link resolved to tall.png.
        QVERIFY(run(QStringLiteral("\"tall.png\" \"missing.jpg\" \"link.png\" \"%1\"")
                        .arg(dir->filePath("wide.png")),
                    6, ClickOpen));
        QCOMPARE(dialog.Files, QStringList({dir->filePath("tall.png"), dir->filePath("missing.jpg"),
                                            dir->filePath("tall.png"), dir->filePath("wide.png")}));
        // `FileName` is the first name handed back, and `FilterIndex` is the filter that was
        // picked.
        QCOMPARE(dialog.FileName, dir->filePath("tall.png"));
        QCOMPARE(dialog.FilterIndex, 6);
        // A cancel changes neither the kept filter nor the kept name.
        QVERIFY(!run(QStringLiteral("wide.png"), 3, Cancel));
        QCOMPARE(dialog.FilterIndex, 6);
        QCOMPARE(dialog.FileName, dir->filePath("tall.png"));
        // A file that no picture filter shows is still handed back when it is typed.
        QVERIFY(run(QStringLiteral("notes.txt"), 2, Accept));
        QCOMPARE(dialog.Files, QStringList{dir->filePath("notes.txt")});
        QCOMPARE(dialog.FilterIndex, 2);
        // One name that does not exist, confirmed with the mouse.
        QVERIFY(run(QStringLiteral("neu.jpg"), 1, ClickOpen));
        QCOMPARE(dialog.Files, QStringList{dir->filePath("neu.jpg")});
    }

    // A step's first word is the action and the rest is the name, which may itself hold spaces and
    // quotes.
    void chosenFilesComeBackAsTheRowsName_data() {
        QTest::addColumn<QStringList>("steps"); // "click NAME", "Ctrl+click NAME", "type TEXT"
        QTest::addColumn<QString>("confirm");   // "Enter" or "Open"
        QTest::addColumn<QStringList>("files"); // the names handed back, in their order
        const QString quote = QStringLiteral("a\"b.png");
        const QString pair = QStringLiteral("q.png\" \"r.png");
        QTest::newRow("a quote") << QStringList{"click " + quote} << "Enter" << QStringList{quote};
        QTest::newRow("a quote and a plain name")
            << QStringList{"click " + quote, "Ctrl+click c.png"} << "Enter"
            << QStringList{quote, "c.png"};
        // Read back, the field would name q.png and r.png, two files the user never chose.
        QTest::newRow("a name that reads as two")
            << QStringList{"click p.png", "Ctrl+click " + pair} << "Enter"
            << QStringList{"p.png", pair};
        QTest::newRow("a question mark")
            << QStringList{"click wo?.png"} << "Enter" << QStringList{"wo?.png"};
        QTest::newRow("an asterisk, with the button")
            << QStringList{"click st*r.png"} << "Open" << QStringList{"st*r.png"};
        QTest::newRow("several, with the button")
            << QStringList{"click st*r.png", "Ctrl+click " + pair, "Ctrl+click wo?.png"} << "Open"
            << QStringList{"st*r.png", pair, "wo?.png"};
        // Every file, in the order the list shows them (empty: read from the list).
        QTest::newRow("Ctrl+A") << QStringList{"click c.png", "Ctrl+A"} << "Enter" << QStringList{};
        // What the user changed in the field is read as typed.
        QTest::newRow("the field changed after the click")
            << QStringList{"click " + quote, "type c.png"} << "Enter" << QStringList{"c.png"};
    }

    // Creates ten files whose names hold quotes, a space, ? or *, plays the clicks or typing,
    // confirms, and requires the dialog to close and to hand back the exact row names.
    void chosenFilesComeBackAsTheRowsName() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog, and a name there holds no \", ? or *");
#endif
        QFETCH(QStringList, steps);
        QFETCH(QString, confirm);
        QFETCH(QStringList, files);
        QDir d(dir->path());
        QVERIFY(d.mkdir("Zeichen"));
        const QStringList names{"a\"b.png", "b.png", "c.png",   "p.png",   "q.png\" \"r.png",
                                "q.png",    "r.png", "wo?.png", "wo1.png", "st*r.png"};
        for (const QString& name : names)
            makePicture(QDir(d.filePath("Zeichen")), name, {8, 8}, Qt::darkGreen);
        const bool confirmed = runDialogIn(
            d.filePath("Zeichen"), int(names.size()),
            [&](PictureFileDialog* dialog, QTreeView* view, QLineEdit* edit) {
                // Scans every row of the current folder for a name shown exactly so; -1 when none
                // matches, which the step loop reports with the name.
                const auto rowOf = [view](const QString& name) {
                    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                        if (rowName(view, row) == name)
                            return row;
                    return -1;
                };
                QWidget* confirmIn = view;
                view->setFocus();
                for (const QString& step : steps) {
                    // `section` splits at the first space only. "Ctrl+click q.png\" \"r.png" gives
                    // the action "Ctrl+click" and the whole name `q.png" "r.png`.
                    const QString how = step.section(QLatin1Char(' '), 0, 0);
                    const QString what = step.section(QLatin1Char(' '), 1);
                    if (step == QLatin1String("Ctrl+A")) {
                        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
                        continue;
                    }
                    if (how == QLatin1String("type")) {
                        edit->setFocus();
                        // Selecting all first makes the typed text replace what the clicks put in
                        // the field.
                        edit->selectAll();
                        QTest::keyClicks(edit, what);
                        confirmIn = edit;
                        continue;
                    }
                    const int row = rowOf(what);
                    QVERIFY2(row >= 0, qPrintable(what));
                    clickDialogRow(view, row,
                                   how == QLatin1String("Ctrl+click") ? Qt::ControlModifier
                                                                      : Qt::NoModifier);
                }
                // Appends every shown row to `files`, in the view's order, for the Ctrl+A row.
                if (files.isEmpty())
                    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                        files << rowName(view, row);
                auto* open = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                 ->button(QDialogButtonBox::Open);
                QVERIFY(open->isEnabled());
                if (confirm == QLatin1String("Open"))
                    QTest::mouseClick(open, Qt::LeftButton);
                else
                    QTest::keyClick(confirmIn, Qt::Key_Return);
                // A name taken for a pattern would leave the dialog open.
                QVERIFY(!dialog->isVisible());
            });
        QVERIFY(confirmed);
        QStringList expected;
        for (const QString& name : files)
            expected << under("Zeichen", name);
        QCOMPARE(form->OpenDialog1->Files, expected);
    }

    // Rows cover a first run with no kept name and a later run whose kept name no longer exists.
    // In both, a name in the field must open at once with the Open button.
    void openTakesATypedNameFromTheStart_data() {
        QTest::addColumn<QString>("preset"); // the kept name of the run before; empty: first run
        QTest::addColumn<QString>("typed");  // typed into the field; empty: the preset kept
        QTest::addColumn<QString>("file");
        // Hidden by the "All" filter.
        QTest::newRow("first run, a text file") << ""
                                                << "notes.txt"
                                                << "notes.txt";
        QTest::newRow("first run, no such file") << ""
                                                 << "neu.jpg"
                                                 << "neu.jpg";
        // After a rename the preset is the first file's old name.
        QTest::newRow("preset gone") << "alt.jpg"
                                     << ""
                                     << "alt.jpg";
        QTest::newRow("preset gone, another typed") << "alt.jpg"
                                                    << "neu.jpg"
                                                    << "neu.jpg";
    }

    // Presets `FileName` or leaves it empty, opens the dialog, optionally types a name over the
    // field, clicks Open, and requires `Files` to hold exactly the one expected path.
    void openTakesATypedNameFromTheStart() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        QFETCH(QString, preset);
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFile notes(dir->filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        TOpenPictureDialog& dialog = *form->OpenDialog1;
        // An empty preset clears `FileName`; otherwise it is the full path of a file that does not
        // exist in the folder.
        dialog.FileName = preset.isEmpty() ? QString() : dir->filePath(preset);
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            const auto closer = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            // Without a preset the driver moves the dialog to the test folder itself. With one,
            // the dialog is left to open on its own, and the four-row wait shows that it reached
            // the test folder.
            if (preset.isEmpty())
                d->setDirectory(dir->path());
            QVERIFY(QTest::qWaitForWindowExposed(d));
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* open = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                             ->button(QDialogButtonBox::Open);
            // Four rows: the pictures from `init`. notes.txt is hidden by the first filter.
            QTRY_COMPARE(dialogView(d)->model()->rowCount(dialogView(d)->rootIndex()), 4);
            QCOMPARE(edit->text(), preset);
            // With a preset the field already holds its name and Open is enabled before anything
            // is typed.
            QCOMPARE(open->isEnabled(), !preset.isEmpty());
            if (!typed.isEmpty()) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, typed);
            }
            QVERIFY(open->isEnabled());
            QTest::mouseClick(open, Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.Files, QStringList{dir->filePath(file)});
    }

    // A path in `files` is under the test's folder, except that one starting with ~/ is under the
    // home folder.
    void typedRelativeNamesComeBackClean_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>(
            "files"); // under the test's folder; "~/x": in the home folder
        // Typed from prev: ../fotos/notes.txt goes up one level and into the sibling folder fotos.
        QTest::newRow("up and into a sibling")
            << "../fotos/notes.txt" << QStringList{"fotos/notes.txt"};
        QTest::newRow("this folder") << "./a.png" << QStringList{"prev/a.png"};
        QTest::newRow("into and out of a folder") << "sub/./../b.png" << QStringList{"prev/b.png"};
        QTest::newRow("doubled slashes") << "sub//c.png" << QStringList{"prev/sub/c.png"};
        QTest::newRow("the home folder") << "~/bild.png" << QStringList{"~/bild.png"};
        // Resolved by the names, as the Windows dialog does: ".." after a link to a folder is the
        // folder that holds the link.
        QTest::newRow("up from a link") << "verweis/../d.png" << QStringList{"prev/d.png"};
        QTest::newRow("into a link") << "verweis/e.png" << QStringList{"prev/verweis/e.png"};
        QTest::newRow("several") << R"("../fotos/notes.txt" "./a.png" "~/bild.png")"
                                 << QStringList{"fotos/notes.txt", "prev/a.png", "~/bild.png"};
    }

    // Builds prev with a subfolder and a link to fotos/innen, types the name in prev's dialog, and
    // confirms with Return. The handed-back paths must have no ".", "..", doubled slashes or ~
    // left in them.
    void typedRelativeNamesComeBackClean() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/windows/session-test drives that one");
#endif
        QFETCH(QString, typed);
        QFETCH(QStringList, files);
        QDir d(dir->path());
        QVERIFY(d.mkpath("prev/sub"));
        QVERIFY(d.mkpath("fotos/innen"));
        QVERIFY(QFile::link(d.filePath("fotos/innen"), d.filePath("prev/verweis")));
        QFile notes(d.filePath("fotos/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        // prev lists two rows, sub and the link verweis.
        QVERIFY(runDialogIn(d.filePath("prev"), 2,
                            [&](PictureFileDialog*, QTreeView*, QLineEdit* edit) {
                                edit->setFocus();
                                QTest::keyClicks(edit, typed);
                                QTest::keyClick(edit, Qt::Key_Return);
                            }));
        QStringList expected;
        for (const QString& name : files)
            expected << (name.startsWith(QLatin1String("~/")) ? QDir::homePath() + name.mid(1)
                                                              : d.filePath(name));
        QCOMPARE(form->OpenDialog1->Files, expected);
    }

    // The first run confirms the file named a"b.png. The second run starts with that name preset
    // and confirms it unchanged, so it must come back whole and not as b.png.
    void aPresetNameComesBackAsItWas() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog, and a name there holds no double quote");
#endif
        // The next run presets the first file chosen; read as typed, a"b.png would be b.png.
        QDir d(dir->path());
        QVERIFY(d.mkdir("Zitat"));
        const QString quoted = QStringLiteral("a\"b.png");
        for (const QString& name : {quoted, QStringLiteral("b.png")})
            makePicture(QDir(d.filePath("Zitat")), name, {8, 8}, Qt::darkRed);
        QVERIFY(runDialogIn(d.filePath("Zitat"), 2,
                            [&](PictureFileDialog*, QTreeView* view, QLineEdit*) {
                                // Polled until the listing is sorted with the quoted name on row
                                // 0, so that the click takes that file.
                                QTRY_COMPARE(rowName(view, 0), quoted);
                                view->setFocus();
                                clickDialogRow(view, 0);
                                QTest::keyClick(view, Qt::Key_Return);
                            }));
        QCOMPARE(form->OpenDialog1->Files, QStringList{under("Zitat", quoted)});
        // An empty folder leaves the dialog where the previous run ended, in Zitat.
        QVERIFY(runDialogIn({}, 2, [&](PictureFileDialog*, QTreeView* view, QLineEdit* edit) {
            QCOMPARE(edit->text(), quoted);
            // The preset name selects its own row only, and not b.png, which the name would give
            // if it were read as typed.
            QCOMPARE(selectedNames(view), QStringList{quoted});
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
        }));
        QCOMPARE(form->OpenDialog1->Files, QStringList{under("Zitat", quoted)});
    }
};

QUORBEL_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
