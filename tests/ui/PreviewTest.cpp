#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "JpegWriter.h"
#include "MainUnit.h"
#include "PicturePanel.h"
#include "TestMain.h"
#include "WindowFixture.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

QString makePicture(const QDir& dir, const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    bool written = false;
    if (name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive)) {
        QFile file(path);
        written = file.open(QIODevice::WriteOnly) && file.write(encodeJpeg(image)) > 0;
    } else {
        written = image.save(path);
    }
    if (!written)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

// The preview through the window: which operations load the selected picture, what the box
// shows, and what a picture that cannot be shown does to the operation that caused the load.
class PreviewTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    PhotoList& list() { return form->ListView1->Items(); }
    QStringList loaded() const {
        QStringList paths;
        for (const auto& args : *loads)
            paths << QFileInfo(args.at(0).toString()).fileName();
        return paths;
    }

private Q_SLOTS:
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

    void selectingShowsThePictureScaledFromTheTopLeft() {
        QCOMPARE(form->Image1->Picture(), nullptr);
        append({dir->filePath("wide.png"), dir->filePath("tall.png"), dir->filePath("square.bmp"),
                dir->filePath("FOTO.JPG")});
        QVERIFY(loaded().isEmpty());
        clickRow(0);
        QCOMPARE(loaded(), QStringList{"wide.png"});
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 90));
        QImage pixels = boxPixels();
        QCOMPARE(pixels.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(pixels.pixelColor(120, 89), QColor(Qt::red));
        QVERIFY(pixels.pixelColor(60, 100) != QColor(Qt::red));
        clickRow(2);
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 112));
        clickRow(1);
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 84, 113));
        // Capitals in the extension load like small letters.
        clickRow(3);
        QCOMPARE(loaded().last(), QStringLiteral("FOTO.JPG"));
        QCOMPARE(form->Image1->targetRect(), QRect(0, 0, 121, 90));
        pixels = boxPixels();
        QVERIFY2(qAbs(pixels.pixelColor(10, 10).red() - 255) < 8,
                 qPrintable(pixels.pixelColor(10, 10).name()));
        QVERIFY(recorder->boxes.empty());
    }

    // A click on the entry that is already selected, in either column, is no change of the
    // entry: the toolkit moves its mark to the clicked cell, but the entry keeps its selection
    // and its focus. An unreadable file shows the fault as boxes, a picture as loads.
    void aClickOnTheSelectedEntryReadsNoFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("presses"); // the column pressed, then the one released on
        const QList<int> gestures[] = {{0, 0}, {1, 1}, {1, 1, 0, 0}, {0, 1}, {1, 0}, {0, 1, 1, 0}};
        const char* names[] = {"on Dateiname",
                               "on Pfad",
                               "on Pfad, then back on Dateiname",
                               "pressed on Dateiname, released on Pfad",
                               "pressed on Pfad, released on Dateiname",
                               "dragged there and back"};
        for (const char* file : {"FOTO.JPG", "notes.txt"})
            for (std::size_t i = 0; i < std::size(gestures); ++i)
                QTest::addRow("%s, %s", file, names[i]) << QString::fromLatin1(file) << gestures[i];
    }
    void aClickOnTheSelectedEntryReadsNoFile() {
        QFETCH(QString, file);
        QFETCH(QList<int>, presses);
        QFile text(dir->filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        append({dir->filePath("wide.png"), dir->filePath(file)});
        clickRow(1);
        QCOMPARE(list().selected(), 1u);
        const bool readable = file != QLatin1String("notes.txt");
        const QStringList loadedBefore = loaded();
        QCOMPARE(loadedBefore, readable ? QStringList{file} : QStringList{});
        const std::size_t boxes = recorder->boxes.size();
        QCOMPARE(boxes, readable ? 0u : 1u);
        QWidget* viewport = form->ListView1->viewport();
        const auto cell = [&](int column) {
            return form->ListView1->visualRect(form->ListView1->model()->index(1, column)).center();
        };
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

    void unreadableEntriesReportAndKeepThePicture() {
        QFile::remove(dir->filePath("gone.png"));
        QFile text(dir->filePath("notes.Txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        append({dir->filePath("wide.png"), dir->filePath("notes.Txt"), dir->filePath("noext"),
                dir->filePath("gone.png")});
        clickRow(0);
        Picture* shown = form->Image1->Picture();
        clickRow(1);
        clickRow(2);
        clickRow(3);
        QCOMPARE(list().selected(), 3u);
        QCOMPARE(form->Image1->Picture(), shown);
        QCOMPARE(recorder->boxes.size(), 3u);
        QCOMPARE(recorder->boxes[0].text, QStringLiteral("Unknown picture file extension (.Txt)"));
        QCOMPARE(recorder->boxes[1].text, QStringLiteral("Unknown picture file extension (.)"));
        QVERIFY2(
            recorder->boxes[2].text.startsWith(
                QStringLiteral("Cannot open file \"%1\". ").arg(native(dir->filePath("gone.png")))),
            qPrintable(recorder->boxes[2].text));
        QVERIFY(recorder->boxes[2].text.endsWith(QLatin1Char('.')));
        QCOMPARE(recorder->boxes[2].caption, Application->Title);
    }

    void theReportsLoadTheSelectedPictureAtTheirMoment() {
        append({dir->filePath("wide.png"), dir->filePath("tall.png")});
        clickRow(1);
        loads->clear();
        // Appending while an entry is selected loads it once per appended file.
        append({dir->filePath("square.bmp"), dir->filePath("FOTO.JPG"), dir->filePath("wide.png")});
        QCOMPARE(loaded(), QStringList({"tall.png", "tall.png", "tall.png"}));
        loads->clear();
        // A move ends with the moved picture.
        QTest::mouseClick(form->MoveUpBtn, Qt::LeftButton);
        QCOMPARE(loaded().last(), QStringLiteral("tall.png"));
        QCOMPARE(list().selected(), 0u);
        // Remove and clear load nothing; the picture stays.
        loads->clear();
        Picture* shown = form->Image1->Picture();
        QTest::mouseClick(form->RemoveBtn, Qt::LeftButton);
        QTest::mouseClick(form->ClearListBtn, Qt::LeftButton);
        QVERIFY(loaded().isEmpty());
        QCOMPARE(form->Image1->Picture(), shown);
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
        for (const char* name : {"R0001.png", "R0002.txt", "R0003.png"})
            QVERIFY2(QFile::exists(dir->filePath(name)), name);
        QCOMPARE(QString::fromStdU16String(list().caption(2)), QStringLiteral("R0003.png"));
    }

    void aRenameWaitsForEachRealErrorBoxAndGoesOn() {
        QFile text(dir->filePath("a.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        append({dir->filePath("wide.png"), dir->filePath("a.txt"), dir->filePath("tall.png")});
        clickRow(1);
        recorder.reset();
        // The program's own boxes, modal, each closed by "the user" while the rename waits.
        QStringList shown;
        QList<int> renamedWhileOpen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->windowTitle() + QLatin1Char('|') + box->text() +
                             (box->icon() == QMessageBox::Critical ? "|error" : "|?") +
                             (box->textFormat() == Qt::PlainText ? "" : "|markup");
                renamedWhileOpen << int(QDir(dir->path()).entryList({"R000*"}).size());
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(5);
        form->NameEd->setText(QStringLiteral("R"));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        closer.stop();
        const QString expected =
            Application->Title + QStringLiteral("|Unknown picture file extension (.txt)|error");
        QCOMPARE(shown, QStringList({expected, expected, expected}));
        // Each box opened right after its entry's rename, and the run waited for it.
        QCOMPARE(renamedWhileOpen, QList<int>({1, 2, 3}));
        QVERIFY(QFile::exists(dir->filePath("R0003.png")));
        QTRY_COMPARE(QApplication::focusWidget(), form->RenameBtn);
    }

    void theDialogKeepsNoSettingsFile() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/wine-session-test drives that one");
#endif
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        {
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
        panel.showFile(dir->filePath("link.png"));
        QCOMPARE(panel.caption()->text(), QStringLiteral(" (30x40)"));
#endif
        QVERIFY(recorder->boxes.empty());
    }

    void theDialogHandsBackTypedNamesAndKeepsItsChoice() {
#ifdef _WIN32
        QSKIP("Windows shows the system's dialog; scripts/wine-session-test drives that one");
#endif
        QVERIFY(QFile::link(dir->filePath("tall.png"), dir->filePath("step.png")));
        QVERIFY(QFile::link(dir->filePath("step.png"), dir->filePath("link.png")));
        TOpenPictureDialog& dialog = *form->OpenDialog1;
        QCOMPARE(dialog.FilterIndex, 1);
        QVERIFY(dialog.FileName.isEmpty());
        QCOMPARE(dialog.Filter,
                 QStringLiteral("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*."
                                "wmf)|*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*."
                                "wmf|GIF Image (*.gif)|*.gif|Portable Network Graphics (*.png)|*."
                                "png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*."
                                "jpeg|Bitmaps (*.bmp)|*.bmp|TIFF Images (*.tif)|*.tif|TIFF Images "
                                "(*.tiff)|*.tiff|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*."
                                "emf|Metafiles (*.wmf)|*.wmf"));
        QCOMPARE(dialog.NameFilters.size(), 11);

        // Drives the real dialog: types into its name field, picks a filter, confirms or cancels.
        enum How { Cancel, Accept, ClickOpen };
        const auto run = [&](const QString& typed, int filter, How how) {
            QTimer::singleShot(0, [&, typed, filter, how] {
                auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget());
                QVERIFY(d);
                QCOMPARE(d->windowTitle(), QStringLiteral("Open"));
                auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                QCOMPARE(types->count(), 11);
                QCOMPARE(types->itemText(0),
                         QStringLiteral("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;"
                                        "*.emf;*.wmf)"));
                QCOMPARE(types->itemText(1), QStringLiteral("GIF Image (*.gif)"));
                QCOMPARE(types->itemText(10), QStringLiteral("Metafiles (*.wmf)"));
                QCOMPARE(types->currentIndex(), dialog.FilterIndex - 1);
                d->setDirectory(dir->path());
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
        QVERIFY(run(QStringLiteral("\"tall.png\" \"missing.jpg\" \"link.png\" \"%1\"")
                        .arg(dir->filePath("wide.png")),
                    6, ClickOpen));
        QCOMPARE(dialog.Files, QStringList({dir->filePath("tall.png"), dir->filePath("missing.jpg"),
                                            dir->filePath("tall.png"), dir->filePath("wide.png")}));
        QCOMPARE(dialog.FileName, dir->filePath("tall.png"));
        QCOMPARE(dialog.FilterIndex, 6);
        QVERIFY(!run(QStringLiteral("wide.png"), 3, Cancel));
        QCOMPARE(dialog.FilterIndex, 6);
        QCOMPARE(dialog.FileName, dir->filePath("tall.png"));
        QVERIFY(run(QStringLiteral("notes.txt"), 2, Accept));
        QCOMPARE(dialog.Files, QStringList{dir->filePath("notes.txt")});
        QCOMPARE(dialog.FilterIndex, 2);
        // One name that does not exist, confirmed with the mouse.
        QVERIFY(run(QStringLiteral("neu.jpg"), 1, ClickOpen));
        QCOMPARE(dialog.Files, QStringList{dir->filePath("neu.jpg")});
    }
};

QUORBEL_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
