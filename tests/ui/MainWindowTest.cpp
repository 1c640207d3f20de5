/*
 * Qt Test cases drive the program's main window as a user would: its layout, fonts and pictures,
 * keyboard focus and keys, editing of the photo list, renaming through the rename button, and the
 * way failures reach message boxes. MainWindowTest inherits the fixture WindowUnderTest and uses
 * its form, recorder and helpers such as clickRow and errorDisplay. init builds and shows a fresh
 * window before every test function and every data row, and cleanup closes it. The form moves
 * files through NameMover, which keeps only a set of names, so each rename succeeds or fails by
 * that set alone. Tests read recorder->boxes to see which message boxes were raised, with their
 * text, caption, flags and owner.
 */
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/Error.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

// Names only: a move succeeds when the source is known and the target is not.
struct NameMover : FileMover {
    // The names the form's moves act on. append adds the native spelling of each added path, and
    // init empties the set before every test, so one test's renames never reach the next.
    std::set<std::u16string> files;
    // Returns false and leaves the set as it was when the source is unknown or the target is
    // already taken. For example, with p0 and p1 both present, moving p0 to p1 fails and both
    // names stay. On success one name is swapped for another, so the set's size never changes.
    bool move(const std::u16string& from, const std::u16string& to) override {
        if (!files.count(from) || files.count(to))
            return false;
        files.erase(from);
        files.insert(to);
        return true;
    }
};

// Builds n made-up paths /f/p0.jpg to /f/p(n-1).jpg, whose list captions are p0.jpg and so on; n
// of 0 gives an empty list.
QStringList paths(int n) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("/f/p%1.jpg").arg(i);
    return list;
}

} // namespace

class MainWindowTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    NameMover mover;

    // Adds the files through the fixture's open dialog, then records their native spellings in the
    // mover so that later renames of these entries find their source names.
    void append(const QStringList& files) {
        appendThroughDialog(*form, files);
        for (const QString& f : test::native(files))
            mover.files.insert(f.toStdU16String());
    }
    // Reads the caption of each entry of the form's list in row order, which is the file name
    // without its folder, e.g. "p2.jpg".
    QStringList captions() const {
        QStringList out;
        const PhotoList& list = form->ListView1->Items();
        for (std::size_t i = 0; i < list.count(); ++i)
            out << QString::fromStdU16String(list.caption(i));
        return out;
    }
    // Asks the application rather than the form, so a widget in another window or a popup would
    // also show up here.
    QWidget* focused() const { return QApplication::focusWidget(); }

private Q_SLOTS:
    // Runs before every test function and data row. The mover is attached before the window is
    // shown, and QVERIFY ends the test at once if the window cannot be shown.
    void init() {
        makeWindow();
        mover.files.clear();
        form->setFileMover(&mover);
        QVERIFY(showWindow(true));
    }
    // Runs after every test function and data row, so each one starts from a new window.
    void cleanup() { closeWindow(); }

    // One row per control: its object name, its parent's object name, its geometry relative to
    // that parent, and the text it shows (empty for controls that show none).
    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The control's name doubles as the row's tag, so a failure names the control.
        const auto row = [](const char* n, const char* p, QRect g, const QString& t) {
            QTest::newRow(n) << QString::fromLatin1(n) << QString::fromLatin1(p) << g << t;
        };
        row("OpenBtn", "Panel1", {8, 8, 177, 57}, QStringLiteral("Fotos auswählen..."));
        row("ClearListBtn", "Panel1", {184, 8, 145, 57}, QStringLiteral("Liste leeren"));
        row("NameEd", "Panel2", {8, 24, 153, 24}, QString());
        row("BeginNumEd", "Panel2", {8, 64, 81, 24}, QStringLiteral("1"));
        row("NumSchritteEd", "Panel2", {8, 104, 81, 24}, QStringLiteral("1"));
        row("DezEd", "Panel2", {8, 144, 81, 24}, QStringLiteral("4"));
        row("RenameBtn", "Panel2", {272, 16, 241, 57}, QStringLiteral("Fotos jetzt umbenennen..."));
        row("Memo1", "Panel2", {344, 80, 289, 89}, QString());
        row("MoveUpBtn", "Panel4", {8, 32, 121, 41}, QStringLiteral("Nach oben"));
        row("MoveDownBtn", "Panel4", {8, 72, 121, 41}, QStringLiteral("Nach unten"));
        row("RemoveBtn", "Panel4", {8, 120, 121, 41}, QStringLiteral("Entfernen"));
        row("Image1", "Panel4", {8, 168, 121, 113}, QString());
        row("VorschauCheck", "Panel4", {8, 288, 97, 17}, QStringLiteral("Vorschau"));
        row("ListView1", "Panel3", {0, 0, 504, 279}, QString());
        row("Panel1", "MainForm", {0, 0, 642, 73}, QString());
        row("Panel2", "MainForm", {0, 352, 642, 177}, QString());
        row("Panel3", "MainForm", {0, 73, 642, 279}, QString());
        row("Panel4", "Panel3", {504, 0, 138, 279}, QString());
    }
    // QVERIFY(w) stops the row before the pointer is used when no child has that name.
    void controlsStandWhereTheLayoutPutsThem() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* w = form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        // Reads the text according to the widget's kind; the list, the image and the panels match
        // none of the casts and keep an empty string, which their rows expect.
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            shown = e->text();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            shown = m->toPlainText();
        QCOMPARE(shown, text);
        // Every control in the table must carry the window's bold 13-pixel font.
        QCOMPARE(w->font().bold(), true);
        QCOMPARE(w->font().pixelSize(), 13);
    }

    // Checks the window's state right after init: title, stored size, font, label texts, check
    // box, focus, buttons, list columns and number alignment.
    void windowAtStart() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Tembrik Quorbel 1.0"));
        QCOMPARE(form->size(), QSize(642, 529));
        // The font drawn, not the one asked for: Tahoma, or where the system has none, the
        // substitute of its width rather than the much wider fontconfig default.
        const QFontInfo used(form->font());
        // The expected family depends on the fonts installed on the machine running the test.
        const bool hasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
        QCOMPARE(used.family(),
                 hasTahoma ? QStringLiteral("Tahoma") : QStringLiteral("Liberation Sans"));
        QVERIFY(used.bold());
        QCOMPARE(used.pixelSize(), 13);
        // The rename button must resolve to the same family as the window, not fall back on its
        // own.
        QCOMPARE(QFontInfo(form->RenameBtn->font()).family(), used.family());
        QCOMPARE(form->Label1->text(), QStringLiteral("Neuer Name:"));
        QCOMPARE(form->Label2->text(), QStringLiteral("Nummerierung beginnen bei Nummer:"));
        QCOMPARE(form->Label3->text(), QStringLiteral("Nummerierung in Schritten von:"));
        QCOMPARE(form->Label4->text(),
                 QStringLiteral("Anzahl an Dezimalstellen für die Nummerierung:"));
        QVERIFY(form->VorschauCheck->isChecked());
        QVERIFY(!form->VorschauCheck->isTristate());
        // The focus starts on the open button, which later tests rely on when they press keys
        // before moving the focus.
        QCOMPARE(focused(), form->OpenBtn);
        // No push button is a default or auto-default button, so Return clicks only the focused
        // one (see enterClicksOnlyAFocusedButton). No button text holds '&', so none gets a
        // mnemonic.
        for (auto* b : form->findChildren<QPushButton*>()) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->text().contains(QLatin1Char('&')));
        }
        // The list's two columns keep fixed widths of 200 and 300 pixels.
        QCOMPARE(form->ListView1->header()->sectionSize(0), 200);
        QCOMPARE(form->ListView1->header()->sectionSize(1), 300);
        QCOMPARE(form->ListView1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Dateiname"));
        QCOMPARE(form->ListView1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Pfad"));
        // The vertical alignment bits are masked off, so only the horizontal placement is
        // compared.
        QCOMPARE(form->BeginNumEd->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    // Each button's picture at its size, in its colours, and the stock ones with their own
    // disabled look; the window's icon. A pixel in the middle of each (or where the two looks of a
    // strip differ) catches a picture read with its rows or colour channels out of place.
    void everyButtonShowsItsPicture_data() {
        // Each row names a TBitBtn, the icon size it must have, a pixel to sample, and that
        // pixel's expected colour in the normal and disabled looks.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("normal");
        QTest::addColumn<QColor>("disabled"); // invalid: Qt's own greying of the normal look
        QTest::newRow("open") << "OpenBtn" << QSize(32, 32) << QPoint(16, 16)
                              << QColor(255, 247, 202) << QColor();
        QTest::newRow("up") << "MoveUpBtn" << QSize(32, 32) << QPoint(16, 16) << QColor(55, 177, 54)
                            << QColor();
        QTest::newRow("down") << "MoveDownBtn" << QSize(32, 32) << QPoint(16, 16)
                              << QColor(55, 177, 54) << QColor();
        QTest::newRow("clear") << "ClearListBtn" << QSize(18, 18) << QPoint(3, 3)
                               << QColor(255, 0, 0) << QColor(128, 128, 128);
        QTest::newRow("remove") << "RemoveBtn" << QSize(18, 18) << QPoint(3, 3) << QColor(255, 0, 0)
                                << QColor(128, 128, 128);
        QTest::newRow("rename") << "RenameBtn" << QSize(18, 19) << QPoint(9, 5) << QColor(0, 128, 0)
                                << QColor(128, 128, 128);
    }
    // Finds the button by name. Its icon must hold exactly one normal picture, at the button's
    // icon size.
    void everyButtonShowsItsPicture() {
        QFETCH(QString, button);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(QColor, normal);
        QFETCH(QColor, disabled);
        auto* b = form->findChild<TBitBtn*>(button);
        QVERIFY(b);
        QCOMPARE(b->iconSize(), size);
        QCOMPARE(b->icon().availableSizes(QIcon::Normal), QList<QSize>{size});
        // The pixmap is taken at a device pixel ratio of 1.0, so the image has the nominal size
        // whatever the screen's scaling.
        const QImage look = b->icon().pixmap(size, 1.0, QIcon::Normal).toImage();
        QCOMPARE(look.size(), size);
        QCOMPARE(look.pixelColor(0, 0).alpha(), 0); // the corners are see-through
        QCOMPARE(look.pixelColor(at), normal);
        // With a colour given, the disabled picture must show exactly that colour; otherwise it
        // need only differ from the normal look at the sampled pixel.
        const QImage grey = b->icon().pixmap(size, 1.0, QIcon::Disabled).toImage();
        if (disabled.isValid())
            QCOMPARE(grey.pixelColor(at), disabled);
        else
            QVERIFY(grey.pixelColor(at) != normal);
    }
    // Away from Windows, the application icon must be a single 64x64 picture with a see-through
    // corner and the given colour at its centre. On Windows the test checks only that an icon is
    // set.
    void theWindowHasTheProgramsIcon() {
#ifndef _WIN32
        const QIcon icon = qApp->windowIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
        const QImage look = icon.pixmap(QSize(64, 64), 1.0).toImage();
        QCOMPARE(look.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(look.pixelColor(32, 32), QColor(248, 201, 22));
#else
        QVERIFY(!qApp->windowIcon().isNull());
#endif
    }

    // A second, independent TMainForm is shown through showAtStart, so the check covers a first
    // show rather than the fixture's window.
    void theFirstShowIsCentredOnTheWorkArea() {
        TMainForm second;
        second.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        const QRect area = second.screen()->availableGeometry();
        // The distance between the frame's centre and the work area's centre. Up to 8 pixels in x
        // plus y are allowed, and the frame must not reach past the area's top-left corner.
        const QPoint offset = second.frameGeometry().center() - area.center();
        // The frame's size is known only once the window is shown; it may shift it a few pixels.
        QVERIFY2(offset.manhattanLength() <= 8,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QVERIFY(second.frameGeometry().left() >= area.left());
        QVERIFY(second.frameGeometry().top() >= area.top());
    }

    // Resizing to 900x700 worked through: Panel1 keeps its 73-pixel height at the top; Panel2
    // keeps 177 at the bottom, so it starts at 700 - 177 = 523. Panel3 fills the 523 - 73 = 450
    // pixels between them. Panel4 keeps 138 pixels at Panel3's right edge, starting at 900 - 138 =
    // 762, and the list takes the remaining 762 pixels.
    void resizingMovesOnlyTheBandsListAndColumn() {
        const auto unchanged = [this] {
            return std::vector<QRect>{form->OpenBtn->geometry(), form->RenameBtn->geometry(),
                                      form->Memo1->geometry(),   form->MoveUpBtn->geometry(),
                                      form->Image1->geometry(),  form->VorschauCheck->geometry()};
        };
        // Snapshot of controls that must keep their geometry through the resize.
        const auto before = unchanged();
        form->resize(900, 700);
        QCOMPARE(form->Panel1->geometry(), QRect(0, 0, 900, 73));
        QCOMPARE(form->Panel2->geometry(), QRect(0, 523, 900, 177));
        QCOMPARE(form->Panel3->geometry(), QRect(0, 73, 900, 450));
        QCOMPARE(form->Panel4->geometry(), QRect(762, 0, 138, 450));
        QCOMPARE(form->ListView1->geometry(), QRect(0, 0, 762, 450));
        QCOMPARE(unchanged(), before);
        // At the stored size the check box lies below the column; 26 pixels more show it whole.
        form->resize(642, 529 + 26);
        // At 555 pixels high, Panel3 and with it Panel4 get 555 - 73 - 177 = 305 pixels. The check
        // box's bottom row is 288 + 17 - 1 = 304, inside that height; at the stored 529 the column
        // is only 279 high.
        QVERIFY(form->VorschauCheck->geometry().bottom() < form->Panel4->height());
    }

    // The order ends back at OpenBtn, so Tab must wrap round. The first loop starts at index 1
    // because the focus starts on OpenBtn. The second loop walks from the second-last entry down
    // to 0 with Shift+Backtab, checking the same order in reverse. RenameBtn comes before DezEd
    // here, so the tab order does not follow the layout.
    void tabWalksTheWholeWindowInOrder() {
        const QList<QWidget*> order = {form->OpenBtn,     form->ClearListBtn,  form->NameEd,
                                       form->BeginNumEd,  form->NumSchritteEd, form->RenameBtn,
                                       form->DezEd,       form->Memo1,         form->MoveUpBtn,
                                       form->MoveDownBtn, form->RemoveBtn,     form->VorschauCheck,
                                       form->ListView1,   form->OpenBtn};
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), order[i]);
        }
        for (qsizetype i = order.size() - 2; i >= 0; --i) {
            QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focused(), order[i]);
        }
    }

    // For each control in turn, the list is refilled with three entries and row 1 is clicked, so
    // every Escape has a non-empty list with a selection to clear.
    void escapeEmptiesTheListFromEveryControlButTheLog() {
        const QList<QWidget*> controls = {form->OpenBtn,    form->ClearListBtn,  form->NameEd,
                                          form->BeginNumEd, form->NumSchritteEd, form->RenameBtn,
                                          form->DezEd,      form->MoveUpBtn,     form->MoveDownBtn,
                                          form->RemoveBtn,  form->VorschauCheck, form->ListView1};
        for (QWidget* w : controls) {
            append(paths(3));
            clickRow(1);
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Escape);
            // The control's object name becomes the failure message, telling which control let
            // Escape through.
            QVERIFY2(form->ListView1->Items().count() == 0, qPrintable(w->objectName()));
        }
        // The log is the exception: Escape there keeps both entries. Escape with Shift, Ctrl or
        // Alt in the name field must also leave the list alone.
        append(paths(2));
        form->Memo1->setFocus();
        QTest::keyClick(form->Memo1, Qt::Key_Escape);
        QCOMPARE(form->ListView1->Items().count(), 2u);
        form->NameEd->setFocus();
        for (auto mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
            QTest::keyClick(form->NameEd, Qt::Key_Escape, mod);
        QCOMPARE(form->ListView1->Items().count(), 2u);
    }

    // The focus is still on OpenBtn from init, so Return must run the open dialog exactly once.
    // The runner counts the calls and returns false. It is set back to an empty function
    // afterwards.
    void enterClicksOnlyAFocusedButton() {
        int dialogs = 0;
        TOpenPictureDialog::setRunner([&](TOpenPictureDialog&) {
            ++dialogs;
            return false;
        });
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(dialogs, 1);
        TOpenPictureDialog::setRunner({});

        // With an empty name a started rename shows its box: that tells whether Enter started it.
        for (QWidget* w : std::initializer_list<QWidget*>{form->NameEd, form->BeginNumEd,
                                                          form->VorschauCheck, form->ListView1}) {
            // Return and keypad Enter go to each non-button control in turn. With the name empty,
            // a rename started by either would raise a box, and none may appear.
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QVERIFY(recorder->boxes.empty());
        // Enter in the number field must also leave its text alone, not normalise or change it.
        QCOMPARE(form->BeginNumEd->text(), QStringLiteral("1"));
        // Return on the focused rename button does start it, and the empty name brings exactly one
        // "Kein Name" box with the error flags.
        form->RenameBtn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->RenameBtn, Qt::Key_Return);
        QCOMPARE(recorder->boxes.size(), 1u);
        QCOMPARE(recorder->boxes[0].caption, QStringLiteral("Kein Name"));
        QCOMPARE(recorder->boxes[0].flags, kErrorBoxFlags);

        // In the log, Return inserts a line break between the typed letters instead of acting on
        // the window.
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, QStringLiteral("a"));
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QTest::keyClicks(form->Memo1, QStringLiteral("b"));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("a\nb"));
    }

    // Each row: the control that has the focus, the arrow key pressed, and the control expected to
    // get the focus. Several rows cover the wrap at either end of a panel's group.
    void arrowKeysMoveTheFocusWithinThePanel_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("open right") << "OpenBtn" << int(Qt::Key_Right) << "ClearListBtn";
        QTest::newRow("clear wraps") << "ClearListBtn" << int(Qt::Key_Down) << "OpenBtn";
        QTest::newRow("open left wraps") << "OpenBtn" << int(Qt::Key_Left) << "ClearListBtn";
        QTest::newRow("up down") << "MoveUpBtn" << int(Qt::Key_Down) << "MoveDownBtn";
        QTest::newRow("remove to check") << "RemoveBtn" << int(Qt::Key_Right) << "VorschauCheck";
        QTest::newRow("check wraps") << "VorschauCheck" << int(Qt::Key_Down) << "MoveUpBtn";
        QTest::newRow("check back") << "VorschauCheck" << int(Qt::Key_Up) << "RemoveBtn";
        QTest::newRow("rename next") << "RenameBtn" << int(Qt::Key_Right) << "DezEd";
        QTest::newRow("rename prev") << "RenameBtn" << int(Qt::Key_Left) << "NumSchritteEd";
    }
    // Alt with the arrow must leave the focus where it was. The same arrow without a modifier then
    // moves it to the row's target.
    void arrowKeysMoveTheFocusWithinThePanel() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        auto* w = form->findChild<QWidget*>(from);
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key(key), Qt::AltModifier);
        QCOMPARE(focused(), w);
        QTest::keyClick(w, Qt::Key(key));
        QCOMPARE(focused()->objectName(), to);
    }

    // The check box starts checked (see windowAtStart), so Space unchecks it. Space on the focused
    // clear button empties both entries.
    void spaceClicksButtonsAndTogglesTheCheckBox() {
        append(paths(2));
        form->VorschauCheck->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->VorschauCheck, Qt::Key_Space);
        QVERIFY(!form->VorschauCheck->isChecked());
        form->ClearListBtn->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->ClearListBtn, Qt::Key_Space);
        QCOMPARE(form->ListView1->Items().count(), 0u);
    }

    // Traced from p0..p4: clicking row 2 selects p2, and Up swaps it with p1, giving p0 p2 p1 p3
    // p4. The selection follows to row 1 and the focus stays on the button.
    void listButtonsEditTheList() {
        append(paths(5));
        QCOMPARE(form->ListView1->model()->rowCount(), 5);
        QVERIFY(!form->ListView1->Items().selected());
        clickRow(2);
        QCOMPARE(form->ListView1->Items().selected(), 2u);
        QTest::mouseClick(form->MoveUpBtn, Qt::LeftButton);
        QCOMPARE(captions(), QStringList({"p0.jpg", "p2.jpg", "p1.jpg", "p3.jpg", "p4.jpg"}));
        QCOMPARE(form->ListView1->selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(focused(), form->MoveUpBtn);
        // A double click counts as two clicks. Sent to the window, so that Qt itself turns the
        // second press into a double click as it does for the system's events.
        const QPoint at = form->MoveDownBtn->mapTo(form.get(), form->MoveDownBtn->rect().center());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        // The two clicks move p2 down twice, from row 1 to row 3, and the selection follows it.
        QCOMPARE(captions(), QStringList({"p0.jpg", "p1.jpg", "p3.jpg", "p2.jpg", "p4.jpg"}));
        QCOMPARE(form->ListView1->Items().selected(), 3u);
        // Removing the selected p2 leaves four entries and no selection, in the list and in the
        // view alike.
        QTest::mouseClick(form->RemoveBtn, Qt::LeftButton);
        QCOMPARE(captions(), QStringList({"p0.jpg", "p1.jpg", "p3.jpg", "p4.jpg"}));
        QVERIFY(!form->ListView1->Items().selected());
        QVERIFY(form->ListView1->selectionModel()->selectedRows().isEmpty());
        QTest::mouseClick(form->ClearListBtn, Qt::LeftButton);
        QCOMPARE(form->ListView1->model()->rowCount(), 0);
        // Clearing the list empties the model but does not hide or close the window.
        QVERIFY(form->isVisible());
    }

    // The view moves its current row to a neighbour, and selects it, when that row goes; none of
    // that may reach the list as the user's choice.
    void removingAClickedEntryLeavesNothingSelected_data() {
        // Each row gives the number of entries and the row clicked; together they cover the
        // middle, both ends and a single entry.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("clicked");
        QTest::newRow("middle of five") << 5 << 2;
        QTest::newRow("middle of three") << 3 << 1;
        QTest::newRow("last") << 3 << 2;
        QTest::newRow("first") << 3 << 0;
        QTest::newRow("only") << 1 << 0;
    }
    // left holds the expected captions once the clicked entry is gone.
    void removingAClickedEntryLeavesNothingSelected() {
        QFETCH(int, count);
        QFETCH(int, clicked);
        append(paths(count));
        QStringList left = captions();
        left.removeAt(clicked);
        clickRow(clicked);
        // The click's box says the made-up file cannot be opened; the rest must bring none.
        QCOMPARE(recorder->boxes.size(), 1u);
        // The click's box is dropped, so the checks at the end count only boxes raised by the
        // removal and by the button clicks.
        recorder->boxes.clear();
        QTest::mouseClick(form->RemoveBtn, Qt::LeftButton);
        QCOMPARE(captions(), left);
        QVERIFY(!form->ListView1->Items().selected());
        QVERIFY(form->ListView1->selectionModel()->selectedRows().isEmpty());
        // With nothing selected, the list buttons do nothing.
        for (TBitBtn* b : {form->MoveUpBtn, form->MoveDownBtn, form->RemoveBtn})
            QTest::mouseClick(b, Qt::LeftButton);
        // Up, down and remove with nothing selected must change neither the order nor the
        // selection and raise no box.
        QCOMPARE(captions(), left);
        QVERIFY(form->ListView1->selectionModel()->selectedRows().isEmpty());
        QVERIFY(recorder->boxes.empty());
    }

    // Each navigation key selects the row it lands on, also the row the focus mark stands on.
    void navigationKeysSelectTheRowTheyLandOn_data() {
        // Builds 18 rows, three starting states times six keys, tagged like "last Up" with the row
        // expected to end up selected.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        // The keys' order matches the index of each start's vector in expected below.
        const std::pair<Qt::Key, const char*> keys[] = {
            {Qt::Key_Home, "Home"}, {Qt::Key_End, "End"},       {Qt::Key_Up, "Up"},
            {Qt::Key_Down, "Down"}, {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageDown, "PageDown"}};
        // "tab": Tab into the list, the mark on the first row. "last": the last row clicked and
        // removed, the mark on the new last row. "middle": the mark on row 1, row 1 selected.
        const std::map<QString, std::vector<int>> expected = {{"tab", {0, 3, 0, 1, 0, 3}},
                                                              {"last", {0, 3, 2, 3, 0, 3}},
                                                              {"middle", {0, 3, 0, 2, 0, 3}}};
        // Structured bindings walk the map in key order; qPrintable turns the start into the row
        // tag's text.
        for (const auto& [start, rows] : expected)
            for (std::size_t k = 0; k < std::size(keys); ++k)
                QTest::addRow("%s %s", qPrintable(start), keys[k].second)
                    << start << int(keys[k].first) << rows[k];
    }
    // "last" starts with five entries; row 4 is clicked and removed, which leaves the view's
    // current row on the new last row 3. The other starts use four entries, and "middle" also
    // clicks row 1.
    void navigationKeysSelectTheRowTheyLandOn() {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(int, selected);
        if (start == QLatin1String("last")) {
            append(paths(5));
            clickRow(4);
            QTest::mouseClick(form->RemoveBtn, Qt::LeftButton);
            QCOMPARE(form->ListView1->currentIndex().row(), 3);
        } else {
            append(paths(4));
            if (start == QLatin1String("middle"))
                clickRow(1);
        }
        // The list is entered with Tab from the check box, which comes just before it in the tab
        // order, as a user would enter it.
        form->VorschauCheck->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), form->ListView1);
        QTest::keyClick(form->ListView1, Qt::Key(key));
        // The list, the view's selection model and the current index must all agree on the row the
        // key landed on.
        QCOMPARE(form->ListView1->Items().selected(), std::optional<std::size_t>(selected));
        QCOMPARE(form->ListView1->selectionModel()->selectedRows().value(0).row(), selected);
        QCOMPARE(form->ListView1->currentIndex().row(), selected);
    }

    // Each report stores the reporting entry and the list's selection at that moment, so the tests
    // can tell when a report ran.
    void theUsersSelectionReachesTheListAndReportsOncePerEntry() {
        append(paths(4));
        std::vector<std::pair<std::size_t, std::optional<std::size_t>>> reports;
        // Replaces the list's change handler for this test; the lambda refers to reports by
        // reference.
        form->ListView1->setOnChange([&](TListView* sender, std::size_t item, ChangeKind) {
            reports.emplace_back(item, sender->Items().selected());
        });
        clickRow(1);
        QCOMPARE(form->ListView1->Items().selected(), 1u);
        // The entry gaining the selection reports while it is selected; nothing reports twice.
        QVERIFY(std::count(reports.begin(), reports.end(),
                           std::pair(std::size_t(1), std::optional<std::size_t>(1))) == 1);
        reports.clear();
        // A second click on the row already selected must report nothing.
        clickRow(1);
        QVERIFY(reports.empty());
        // Moving the selection from row 1 to 3 brings exactly two reports, the last from entry 3
        // while 3 is selected.
        clickRow(3);
        QCOMPARE(form->ListView1->Items().selected(), 3u);
        QCOMPARE(reports.back(), std::pair(std::size_t(3), std::optional<std::size_t>(3)));
        QCOMPARE(reports.size(), 2u);
        reports.clear();
        // Keys move selection and focus mark as the toolkit's list does; the list follows.
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            // std::nullopt means no entry may be selected after the key.
            std::optional<std::size_t> selected;
            // The row the view's current index must stand on after the key.
            int mark;
        };
        // Traced from row 3: Up selects 2, Home 0, Ctrl+Down moves mark and selection to 1,
        // Ctrl+Space clears the selection but leaves the mark on 1, and End selects 3.
        for (const Step& step :
             {Step{Qt::Key_Up, Qt::NoModifier, 2, 2}, Step{Qt::Key_Home, Qt::NoModifier, 0, 0},
              Step{Qt::Key_Down, Qt::ControlModifier, 1, 1},
              Step{Qt::Key_Space, Qt::ControlModifier, std::nullopt, 1},
              Step{Qt::Key_End, Qt::NoModifier, 3, 3}}) {
            QTest::keyClick(form->ListView1, step.key, step.mods);
            QCOMPARE(form->ListView1->Items().selected(), step.selected);
            const auto rows = form->ListView1->selectionModel()->selectedRows();
            // The view's selection model holds one row when something is selected and none
            // otherwise.
            QCOMPARE(rows.size(), step.selected ? 1 : 0);
            if (step.selected)
                QCOMPARE(std::size_t(rows[0].row()), *step.selected);
            QCOMPARE(form->ListView1->currentIndex().row(), step.mark);
        }
        QCOMPARE(form->ListView1->Items().selected(), 3u);
        QCOMPARE(form->ListView1->currentIndex().row(), 3);
        QVERIFY(!reports.empty());
        // A current index set by the program also selects the row in the list.
        form->ListView1->setCurrentIndex(form->ListView1->model()->index(2, 0));
        QCOMPARE(form->ListView1->Items().selected(), 2u);
        // Runs the event loop before the loop below clears reports, so that only reports caused by
        // its own calls are counted.
        QCoreApplication::processEvents();
        // A focus change from outside a click or key reports once the event loop runs, each time.
        for (int row : {1, 0}) {
            reports.clear();
            form->ListView1->selectionModel()->setCurrentIndex(
                form->ListView1->model()->index(row, 0), QItemSelectionModel::NoUpdate);
            QTRY_COMPARE(reports.size(), 2u);
        }
        // Row 2 is made current and selected again before the list moves the entry.
        form->ListView1->setCurrentIndex(form->ListView1->model()->index(2, 0));
        // The program's move leaves the focus mark where it was.
        form->ListView1->Items().moveUp();
        // moveUp moves entry 2 to row 1 and the selection follows it, while the view's current
        // index stays on row 2.
        QCOMPARE(form->ListView1->Items().selected(), 1u);
        QCOMPARE(form->ListView1->currentIndex().row(), 2);
        QCOMPARE(form->ListView1->selectionModel()->selectedRows().value(0).row(), 1);
    }

    // Traced with name "Urlaub" and the default start 1, step 1, four digits: a.jpg should become
    // Urlaub0001.jpg, but that name is already in the mover's set, so the move fails and is
    // logged. Urlaub0001.jpg becomes Urlaub0002.jpg, and c, which has no extension, becomes
    // Urlaub0003.
    void renameThroughTheWindowLogsFailures() {
        append({"/f/a.jpg", "/f/Urlaub0001.jpg", "/f/c"});
        // The log starts with text of its own; after the run it holds only the failure line, so a
        // rename starts from an empty log.
        form->Memo1->setPlainText(QStringLiteral("alt"));
        QTest::keyClicks(form->NameEd, QStringLiteral("Urlaub"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(captions(), QStringList({"a.jpg", "Urlaub0002.jpg", "Urlaub0003"}));
        QCOMPARE(form->Memo1->toPlainText(),
                 test::native(QStringLiteral("Fehler: Konnte die Datei /f/a.jpg nicht in "
                                             "/f/Urlaub0001.jpg umbenennen.\n")));
        // The path column of the renamed entry shows its new full path in native form.
        QCOMPARE(form->ListView1->model()->index(1, 1).data().toString(),
                 test::native(QStringLiteral("/f/Urlaub0002.jpg")));
    }

    // With an empty name, the click brings one box with this text, and the log and the list stay
    // as they were.
    void emptyNameLeavesTheLog() {
        append({"/f/a.jpg"});
        form->Memo1->setPlainText(QStringLiteral("alt"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(recorder->boxes.size(), 1u);
        QCOMPARE(recorder->boxes[0].text,
                 QStringLiteral("Sie müssen zunächst einen neuen Namen eingeben. Dieser Name "
                                "erscheint dann für alle Bilder vor der fortlaufenden "
                                "Nummerierung."));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("alt"));
        QCOMPARE(captions(), QStringList({"a.jpg"}));
    }

    // A start of -5 is accepted while typing, but the click normalises the field to 0 before
    // numbering, so the two entries become N0000.jpg and N0001.jpg.
    void aClickOnRenameFindsTheFieldsNormalised() {
        append({"/f/a.jpg", "/f/b.jpg"});
        QTest::keyClicks(form->NameEd, QStringLiteral("N"));
        form->BeginNumEd->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form->BeginNumEd, QStringLiteral("-5"));
        // Value reports the number as typed, before any normalisation.
        QCOMPARE(form->BeginNumEd->Value(), -5.0);
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(form->BeginNumEd->text(), QStringLiteral("0"));
        QCOMPARE(captions(), QStringList({"N0000.jpg", "N0001.jpg"}));
    }

    // Fifty entries; the click on row 0 raises the box about a made-up file that cannot be opened,
    // which is dropped. The handler then throws on every report, yet the rename must run to the
    // end: 50 reports, 50 boxes, and the last entry named R0050.jpg.
    void failuresInReportsAreShownAndTheRunGoesOn() {
        append(paths(50));
        clickRow(0);
        recorder->boxes.clear();
        int reports = 0;
        form->ListView1->setOnChange([&](TListView*, std::size_t, ChangeKind) {
            ++reports;
            throw Error(u"Cannot open file \"x\". No such file or directory");
        });
        QTest::keyClicks(form->NameEd, QStringLiteral("R"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(reports, 50);
        QCOMPARE(recorder->boxes.size(), 50u);
        // The box text gains a full stop after the message's last letter, and the caption is the
        // application's title.
        QCOMPARE(recorder->boxes[0].text,
                 QStringLiteral("Cannot open file \"x\". No such file or directory."));
        QCOMPARE(recorder->boxes[0].caption, Application->Title);
        QCOMPARE(captions().last(), QStringLiteral("R0050.jpg"));
        // Each successful move swaps one name for another, so the set still holds 50 names.
        QCOMPARE(mover.files.size(), 50u);
    }

    // The rows show the endings: a full stop is added after a letter and after '?', none after '.'
    // or ')', and an empty message stays empty.
    void theErrorDisplayAppliesTheFullStopAndInnermostRules_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Invalid image"
                                << "Invalid image.";
        QTest::newRow("paren") << "Unknown picture file extension (.)"
                               << "Unknown picture file extension (.)";
        QTest::newRow("stop") << "Fertig."
                              << "Fertig.";
        QTest::newRow("question") << "Wirklich?"
                                  << "Wirklich?.";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Each row raises the message twice, once alone and once nested inside a std::runtime_error
    // "outer"; both must show the same text.
    void theErrorDisplayAppliesTheFullStopAndInnermostRules() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        errorDisplay()->guard([&] { throw Error(message.toStdU16String()); });
        // The same message as the innermost of a chain speaks for the chain, with the same full
        // stop rule; an empty innermost leaves the outer text.
        errorDisplay()->guard([&] {
            try {
                throw Error(message.toStdU16String());
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer"));
            }
        });
        // Two boxes per row. The nested one shows "outer." only when the innermost message is
        // empty.
        QCOMPARE(recorder->boxes.size(), 2u);
        QCOMPARE(recorder->boxes[0].text, shown);
        QCOMPARE(recorder->boxes[1].text, message.isEmpty() ? QStringLiteral("outer.") : shown);
        // Every box carries the same caption and the error flags.
        for (const Box& box : recorder->boxes) {
            QCOMPARE(box.caption, QStringLiteral("Mainwindowtest"));
            QCOMPARE(box.flags, kErrorBoxFlags);
        }
    }

    // Three boxes and their owners: the other window while it is active, the visible main window
    // when none is active, and no owner once the main window is hidden too.
    void aBoxBelongsToTheActiveWindowElseToTheVisibleMainWindow() {
        recorder->boxes.clear();
        QLineEdit other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        errorDisplay()->MessageBox(QStringLiteral("Fehler"), Application->Title, kErrorBoxFlags);
        // No window is active right after a box closes: the next box of the same operation
        // belongs to the main window, unless it is hidden.
        other.hide();
        // Clears the active window by hand, the state the comment above describes after a box has
        // closed.
        QApplication::setActiveWindow(nullptr);
        errorDisplay()->MessageBox(QStringLiteral("Fehler"), Application->Title, kErrorBoxFlags);
        form->hide();
        QApplication::setActiveWindow(nullptr);
        errorDisplay()->MessageBox(QStringLiteral("Fehler"), Application->Title, kErrorBoxFlags);
        QCOMPARE(recorder->boxes.size(), 3u);
        QCOMPARE(recorder->boxes[0].owner.data(), static_cast<QWidget*>(&other));
        QCOMPARE(recorder->boxes[1].owner.data(), static_cast<QWidget*>(form.get()));
        QVERIFY(!recorder->boxes[2].owner);
    }

    // Three chains: "inner" speaks for its chain. An empty innermost gives the outermost text with
    // a stop. So does a chain three deep, whose "middle" text is skipped.
    void theInnermostFailureSpeaks() {
        errorDisplay()->guard([] {
            try {
                throw std::runtime_error("inner");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer"));
            }
        });
        errorDisplay()->guard([] {
            try {
                throw std::runtime_error("");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer"));
            }
        });
        // Three deep, the innermost empty: the failure's own text, not the one in between.
        errorDisplay()->guard([] {
            try {
                try {
                    throw std::runtime_error("");
                } catch (...) {
                    std::throw_with_nested(std::runtime_error("middle"));
                }
            } catch (...) {
                std::throw_with_nested(std::runtime_error("outer"));
            }
        });
        QCOMPARE(recorder->boxes.size(), 3u);
        QCOMPARE(recorder->boxes[0].text, QStringLiteral("inner."));
        QCOMPARE(recorder->boxes[1].text, QStringLiteral("outer."));
        QCOMPARE(recorder->boxes[2].text, QStringLiteral("outer."));
    }

    // The title through the toolkit's full Unicode mapping: every script, letters that lower to
    // two, letters outside the BMP.
    void theTitleLowersEveryLetterAfterTheFirst_data() {
        // Each row pairs a program file name with the title expected for it: the first letter kept
        // as it is, every later letter lowered, and ".exe" or ".EXE" dropped. The row without an
        // extension keeps all its letters.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("polish") << QStringLiteral("\u0141\u00D3D\u0179.exe")
                                << QStringLiteral("\u0141\u00F3d\u017A");
        QTest::newRow("greek") << QStringLiteral("\u03A6\u03A9\u03A4\u039F.EXE")
                               << QStringLiteral("\u03A6\u03C9\u03C4\u03BF");
        QTest::newRow("cyrillic") << QStringLiteral("\u0424\u041E\u0422\u041E.exe")
                                  << QStringLiteral("\u0424\u043E\u0442\u043E");
        QTest::newRow("latin-1") << QStringLiteral("\u00C4RGER\u00D7\u00DE\u00DF\u0178.exe")
                                 << QStringLiteral("\u00C4rger\u00D7\u00FE\u00DF\u00FF");
        // U+0130 lowers to 'i' followed by U+0307, two code units for one letter, so the title is
        // longer than the name.
        QTest::newRow("dotted I") << QStringLiteral("A\u0130B.exe") << QStringLiteral("Ai\u0307b");
        QTest::newRow("first kept")
            << QStringLiteral("\u0130STANBUL") << QStringLiteral("\u0130stanbul");
        // The letters outside the BMP are surrogate pairs. The first is kept and the second
        // lowered, so the mapping must treat each pair as one letter.
        QTest::newRow("deseret") << QStringLiteral("\U00010400\U00010400.exe")
                                 << QStringLiteral("\U00010400\U00010428");
    }
    // titleOf is a static member, so the rows need no window state.
    void theTitleLowersEveryLetterAfterTheFirst() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(TApplication::titleOf(file), title);
    }

    // appendLine ends each line with a newline, so two lines give "eins\nzwei\n". The log shows no
    // scroll bars and wraps at the widget's width.
    void theLogBoxAppendsLinesAndKeepsTabForTheWindow() {
        form->Memo1->appendLine(QStringLiteral("eins"));
        form->Memo1->appendLine(QStringLiteral("zwei"));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("eins\nzwei\n"));
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Tab goes on to the next control, Shift+Tab back; neither lands in the text.
        form->Memo1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Memo1, Qt::Key_Tab);
        // From the log, Tab goes to MoveUpBtn and Shift+Backtab to DezEd, its neighbours in the
        // order checked by tabWalksTheWholeWindowInOrder.
        QCOMPARE(focused(), form->MoveUpBtn);
        form->Memo1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), form->DezEd);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("eins\nzwei\n"));
        // Clear leaves an empty text.
        form->Memo1->Clear();
        QCOMPARE(form->Memo1->toPlainText(), QString());
    }

    // Entering the field with Tab selects the whole name, while a click into it leaves nothing
    // selected. A name of 10000 characters is kept whole.
    void nameFieldSelectsAllUnlessClicked() {
        form->NameEd->setText(QStringLiteral("Urlaub"));
        form->NameEd->setFocus(Qt::TabFocusReason);
        QCOMPARE(form->NameEd->selectedText(), QStringLiteral("Urlaub"));
        form->OpenBtn->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(form->NameEd, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(form->NameEd->selectedText(), QString());
        const QString longName(10000, QLatin1Char('x'));
        form->NameEd->setText(longName);
        QCOMPARE(form->NameEd->text(), longName);
    }

    // Photos dragged from a file manager that miss the list: no control takes their file://
    // names, and no text of the window changes. The drag goes to the window as the platform
    // sends it, which finds the control under the pointer.
    void noControlTakesDroppedText_data() {
        // The five text fields and the list; each row drags onto one of them.
        QTest::addColumn<QString>("control");
        for (const char* name : {"NameEd", "Memo1", "BeginNumEd", "NumSchritteEd", "DezEd"})
            QTest::newRow(name) << QString::fromLatin1(name);
        QTest::newRow("ListView1") << QStringLiteral("ListView1");
    }
    void noControlTakesDroppedText() {
        QFETCH(QString, control);
        auto* target = form->findChild<QWidget*>(control);
        QVERIFY(target);
        // The log gets a line first, so a change to its text would show in the comparison.
        form->Memo1->appendLine(QStringLiteral("eins"));
        const auto texts = [this] {
            QStringList all{form->NameEd->text(), form->Memo1->toPlainText()};
            for (QLineEdit* f : {form->BeginNumEd, form->NumSchritteEd, form->DezEd})
                all << f->text();
            return all;
        };
        // before snapshots every text of the window: name, log and the three numbering fields.
        const QStringList before = texts();
        // The data carries the photo both as a file URL and as plain text, the two forms a text
        // field could take.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/anna/Bilder/p0.jpg"))});
        data.setText(QStringLiteral("file:///home/anna/Bilder/p0.jpg"));
        QWindow* window = form->windowHandle();
        QVERIFY(window);
        // The point 20,10 inside the target, in the window's coordinates, because the events go to
        // the QWindow, which finds the control under the pointer.
        const QPoint at = target->mapTo(form.get(), QPoint(20, 10));
        const auto actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        // The platform drops only where the drag was taken.
        bool dropped = false;
        // A drop is sent only when the enter or the move was accepted.
        if (enter.isAccepted() || move.isAccepted()) {
            QDropEvent drop(at, actions, &data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window, &drop);
            dropped = drop.isAccepted();
        }
        // The texts must be unchanged, nothing may have been accepted, and the list must stay
        // empty, so the dragged photo is not added either.
        QCOMPARE(texts(), before);
        QVERIFY(!enter.isAccepted());
        QVERIFY(!move.isAccepted());
        QVERIFY(!dropped);
        QCOMPARE(texts(), before);
        QCOMPARE(form->ListView1->Items().count(), 0u);
    }

    // The field's own context menu takes the focus while it is open and gives it back before its
    // action runs; another window and a message box take it and give it back when the window is
    // active again. None of these returns is entering the field: it must not select the whole
    // text (or the action and the next key work on all of it), and a numbering field left so
    // does not normalise.
    void theFocusComingBackActsAtTheCaretAndOnTheSelection_data() {
        // Each row: the field, its starting text, where the selection starts, the clipboard
        // before, how the focus goes away, the menu entry or Esc, what is typed afterwards, and
        // the expected text and clipboard.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectFrom"); // -1: no selection, the caret at the end
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("away");  // "menu", "window" or "box"
        QTest::addColumn<QString>("item");  // the menu entry's untranslated text, or "" for Esc
        QTest::addColumn<QString>("typed"); // typed once the focus is back
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::newRow("paste at the caret") << "NameEd"
                                            << "abc" << -1 << "X"
                                            << "menu"
                                            << "&Paste"
                                            << ""
                                            << "abcX"
                                            << "X";
        QTest::newRow("cut the selection") << "NameEd"
                                           << "Urlaub2020" << 6 << ""
                                           << "menu"
                                           << "Cu&t"
                                           << ""
                                           << "Urlaub"
                                           << "2020";
        QTest::newRow("copy the selection") << "NameEd"
                                            << "Urlaub2020" << 6 << ""
                                            << "menu"
                                            << "&Copy"
                                            << ""
                                            << "Urlaub2020"
                                            << "2020";
        QTest::newRow("delete the selection") << "NameEd"
                                              << "Urlaub2020" << 6 << "keep"
                                              << "menu"
                                              << "Delete"
                                              << ""
                                              << "Urlaub"
                                              << "keep";
        QTest::newRow("Esc, then typing") << "NameEd"
                                          << "abc" << -1 << ""
                                          << "menu"
                                          << ""
                                          << "Z"
                                          << "abcZ"
                                          << "";
        QTest::newRow("numbering field: paste at the caret") << "BeginNumEd"
                                                             << "12" << -1 << "3"
                                                             << "menu"
                                                             << "&Paste"
                                                             << ""
                                                             << "123"
                                                             << "3";
        // Selecting from 2 in "1234" selects "34"; Delete removes it and leaves "12", and the
        // clipboard keeps "keep".
        QTest::newRow("numbering field: delete the selection") << "BeginNumEd"
                                                               << "1234" << 2 << "keep"
                                                               << "menu"
                                                               << "Delete"
                                                               << ""
                                                               << "12"
                                                               << "keep";
        QTest::newRow("step field: cut the selection") << "NumSchritteEd"
                                                       << "1234" << 2 << ""
                                                       << "menu"
                                                       << "Cu&t"
                                                       << ""
                                                       << "12"
                                                       << "34";
        QTest::newRow("digit field: Esc, then typing") << "DezEd"
                                                       << "12" << -1 << ""
                                                       << "menu"
                                                       << ""
                                                       << "5"
                                                       << "125"
                                                       << "";
        // Another window activated and then this one again.
        QTest::newRow("another window, then typing at the caret") << "NameEd"
                                                                  << "Urlaub" << -1 << ""
                                                                  << "window"
                                                                  << ""
                                                                  << "2020"
                                                                  << "Urlaub2020"
                                                                  << "";
        // The selection "2020" survives the other window, so the typed "X" replaces it, giving
        // "UrlaubX".
        QTest::newRow("another window, then typing over the selection") << "NameEd"
                                                                        << "Urlaub2020" << 6 << ""
                                                                        << "window"
                                                                        << ""
                                                                        << "X"
                                                                        << "UrlaubX"
                                                                        << "";
        QTest::newRow("numbering field: another window, then typing") << "BeginNumEd"
                                                                      << "12" << -1 << ""
                                                                      << "window"
                                                                      << ""
                                                                      << "3"
                                                                      << "123"
                                                                      << "";
        // Not normalised while the window was away: -5 would have become 0.
        QTest::newRow("numbering field: another window, the text as typed") << "BeginNumEd"
                                                                            << "-5" << -1 << ""
                                                                            << "window"
                                                                            << ""
                                                                            << "1"
                                                                            << "-51"
                                                                            << "";
        QTest::newRow("step field: another window, then typing over the selection")
            << "NumSchritteEd"
            << "1234" << 2 << ""
            << "window"
            << ""
            << "9"
            << "129"
            << "";
        QTest::newRow("digit field: another window, then typing") << "DezEd"
                                                                  << "4" << -1 << ""
                                                                  << "window"
                                                                  << ""
                                                                  << "2"
                                                                  << "42"
                                                                  << "";
        // The program's message box, closed by the user.
        QTest::newRow("message box, then typing at the caret") << "NameEd"
                                                               << "Urlaub" << -1 << ""
                                                               << "box"
                                                               << ""
                                                               << "2020"
                                                               << "Urlaub2020"
                                                               << "";
        // In the digit field the selection "34" survives the box, and typing 5 replaces it, giving
        // "125".
        QTest::newRow("numbering field: message box, then typing over the selection")
            << "DezEd"
            << "1234" << 2 << ""
            << "box"
            << ""
            << "5"
            << "125"
            << "";
    }
    // The field gets the focus as if by Tab, then its text, then the caret or the selection, so
    // any select-all from entering is overwritten before the focus leaves.
    void theFocusComingBackActsAtTheCaretAndOnTheSelection() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, selectFrom);
        QFETCH(QString, clipboard);
        QFETCH(QString, away);
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QString, clipboardAfter);
        auto* edit = form->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        QGuiApplication::clipboard()->setText(clipboard);
        edit->setFocus(Qt::TabFocusReason);
        edit->setText(text);
        // A negative selectFrom puts the caret at the end with nothing selected. Otherwise the
        // selection runs from selectFrom to the end, e.g. 6 in "Urlaub2020" selects "2020".
        if (selectFrom < 0)
            edit->end(false);
        else
            edit->setSelection(selectFrom, int(text.size()) - selectFrom);
        if (away == QLatin1String("menu")) {
            // The menu is asked for 10 pixels from the field's left edge at half its height, as a
            // right click there would.
            const QPoint at(10, edit->height() / 2);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
            QApplication::sendEvent(edit, &menuEvent);
            // QPointer clears itself if the menu is deleted after closing, which is why the waits
            // accept a null menu or a hidden one.
            QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            if (item.isEmpty()) {
                QTest::keyClick(menu, Qt::Key_Escape);
                QTRY_VERIFY(!menu || !menu->isVisible());
            } else {
                // Entries are matched on their text before the tab, the part without the shortcut,
                // against QLineEdit's translation of the item, so the search works in any
                // language.
                QAction* action = nullptr;
                for (QAction* a : menu->actions())
                    if (a->text().section(QLatin1Char('\t'), 0, 0) ==
                        QLineEdit::tr(qPrintable(item)))
                        action = a;
                QVERIFY2(action, qPrintable(item));
                QVERIFY(action->isEnabled());
                // A click on the entry, as a person makes it: the menu closes first, then acts.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                QTRY_VERIFY(!menu || !menu->isVisible());
            }
        } else if (away == QLatin1String("window")) {
            // Activating another window takes the focus from the field; activating the form again
            // must give it back.
            QLineEdit other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!edit->hasFocus());
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        } else {
            // The standard box, closed with Enter once it is the active window (a box counts
            // as active as soon as the window it belongs to is).
            recorder.reset();
            bool shown = false;
            // The timer fires inside the box's modal loop. It waits until the box is the active
            // window, records that the field has lost the focus, and closes the box with Return.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }))
                    return;
                shown = !edit->hasFocus();
                QTest::keyClick(box, Qt::Key_Return);
            });
            // Blocks until the box is closed, so the checks below run after the focus has come
            // back.
            errorDisplay()->MessageBox(QStringLiteral("Fehler"), Application->Title,
                                       kErrorBoxFlags);
            // shown is set only when the box appeared, became active and took the focus from the
            // field.
            QVERIFY(shown);
            QTRY_COMPARE(QApplication::activeWindow(), form.get());
        }
        // The field must have the focus again, so the typed text lands at the caret or over the
        // kept selection, never over the whole text.
        QVERIFY(edit->hasFocus());
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), after);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    }
};

QUORBEL_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
