#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

QAccessibleInterface* of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object) {
    return of(object)->text(QAccessible::Name);
}

} // namespace

// The window as assistive technology sees it through Qt (AT-SPI on Linux, UI Automation on
// Windows): names, roles, relations, values and their events.
class AccessibilityTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    std::unique_ptr<QSignalSpy> values;

    TRxSpinEdit* field(const QByteArray& name) const {
        return form->findChild<TRxSpinEdit*>(QString::fromLatin1(name));
    }
    // The values the field announced since the last look.
    std::vector<double> announced() const {
        std::vector<double> result;
        for (const QList<QVariant>& args : *values)
            result.push_back(args.at(0).toDouble());
        values->clear();
        return result;
    }

private Q_SLOTS:
    void init() {
        makeWindow();
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir->filePath("rot.png")));
        QFile text(dir->filePath("notiz.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        QVERIFY(showWindow(true));
    }
    void cleanup() { closeWindow(); }

    void everyControlHasANameAndRole_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("window") << "MainForm" << int(QAccessible::Window) << "Tembrik Quorbel 1.0";
        QTest::newRow("NameEd") << "NameEd" << int(QAccessible::EditableText) << "Neuer Name:";
        QTest::newRow("BeginNumEd")
            << "BeginNumEd" << int(QAccessible::SpinBox) << "Nummerierung beginnen bei Nummer:";
        QTest::newRow("NumSchritteEd")
            << "NumSchritteEd" << int(QAccessible::SpinBox) << "Nummerierung in Schritten von:";
        QTest::newRow("DezEd") << "DezEd" << int(QAccessible::SpinBox)
                               << "Anzahl an Dezimalstellen für die Nummerierung:";
        QTest::newRow("Memo1") << "Memo1" << int(QAccessible::EditableText) << "Fehlerprotokoll";
        QTest::newRow("ListView1") << "ListView1" << int(QAccessible::Tree) << "Fotoliste";
        QTest::newRow("Image1") << "Image1" << int(QAccessible::Graphic) << "Vorschaubild";
    }
    void everyControlHasANameAndRole() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QObject* object =
            control == QLatin1String("MainForm") ? form.get() : form->findChild<QWidget*>(control);
        QVERIFY(object);
        QCOMPARE(int(of(object)->role()), role);
        QCOMPARE(nameOf(object), name);
    }

    void everyFocusableControlIsNamed() {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()))
                continue;
            QVERIFY2(!nameOf(w).isEmpty(), qPrintable(w->objectName()));
        }
    }

    void theLabelsNameTheirFieldsWithoutAccessKeys() {
        const std::vector<std::pair<QLabel*, QWidget*>> pairs = {
            {form->Label1, form->NameEd},
            {form->Label2, form->BeginNumEd},
            {form->Label3, form->NumSchritteEd},
            {form->Label4, form->DezEd}};
        for (const auto& [label, field] : pairs) {
            QCOMPARE(label->buddy(), field);
            // The caption is shown as it was: no '&', so no underlined letter and no Alt key.
            QVERIFY(!label->text().contains(QLatin1Char('&')));
            const auto labelledBy = of(field)->relations(QAccessible::Label);
            QCOMPARE(labelledBy.size(), 1);
            QCOMPARE(labelledBy.first().first->object(), label);
            const auto labelFor = of(label)->relations(QAccessible::Labelled);
            QCOMPARE(labelFor.size(), 1);
            QCOMPARE(labelFor.first().first->object(), field);
        }
        // Alt with the label's first letter does not reach the field.
        form->OpenBtn->setFocus();
        QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), form->OpenBtn);
    }

    void theNumberFieldsHaveValueAndBounds_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::newRow("BeginNumEd at start")
            << QByteArray("BeginNumEd") << "" << 1.0 << 0.0 << 10'000'000.0;
        QTest::newRow("NumSchritteEd at start")
            << QByteArray("NumSchritteEd") << "" << 1.0 << 1.0 << 10'000'000.0;
        QTest::newRow("DezEd at start") << QByteArray("DezEd") << "" << 4.0 << 1.0 << 10'000'000.0;
        // The value is the number the text stands for, as the rename reads it.
        QTest::newRow("leading spaces")
            << QByteArray("BeginNumEd") << "  12" << 12.0 << 0.0 << 10'000'000.0;
        QTest::newRow("not yet clamped")
            << QByteArray("DezEd") << "20000000" << 20'000'000.0 << 1.0 << 10'000'000.0;
        QTest::newRow("no number")
            << QByteArray("NumSchritteEd") << "-" << 1.0 << 1.0 << 10'000'000.0;
    }
    void theNumberFieldsHaveValueAndBounds() {
        QFETCH(QByteArray, control);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        TRxSpinEdit* f = field(control);
        if (!text.isEmpty())
            f->setText(text);
        QAccessibleValueInterface* v = of(f)->valueInterface();
        QVERIFY(v);
        QCOMPARE(v->currentValue().toDouble(), value);
        QCOMPARE(v->currentValue().toDouble(), f->Value());
        QCOMPARE(v->minimumValue().toDouble(), minimum);
        QCOMPARE(v->maximumValue().toDouble(), maximum);
        QCOMPARE(v->minimumStepSize().toDouble(), 1.0);
        QAccessibleTextInterface* t = of(f)->textInterface();
        QVERIFY(t);
        QCOMPARE(t->text(0, t->characterCount()), f->text());
        QCOMPARE(of(f)->text(QAccessible::Value), f->text());
    }

    // Each change of the number sends a value-changed event to assistive technology (with the
    // signal, from the same place; the AT-SPI test sees the event itself).
    void eachNewValueIsAnnounced() {
        TRxSpinEdit* begin = form->BeginNumEd;
        values = std::make_unique<QSignalSpy>(begin, &TRxSpinEdit::valueChanged);
        begin->setFocus();
        QTest::keyClick(begin, Qt::Key_Up);
        QCOMPARE(announced(), std::vector<double>{2});
        // The spin button's lower half.
        QTest::mouseClick(begin, Qt::LeftButton, {}, begin->downButtonRect().center());
        QCOMPARE(announced(), std::vector<double>{1});
        // Typed over the selection: "7", then "75".
        begin->selectAll();
        QTest::keyClicks(begin, QStringLiteral("75"));
        QCOMPARE(announced(), (std::vector<double>{7, 75}));
        // A text that stands for the same number is no new value; nor is a refused character.
        begin->setText(QStringLiteral(" 75"));
        QTest::keyClicks(begin, QStringLiteral("x"));
        QVERIFY(announced().empty());
        // A paste the field undoes again announces nothing; one it keeps, its number once.
        begin->end(false);
        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        QTest::keyClick(begin, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(begin->Value(), 75.0);
        QVERIFY(announced().empty());
        QGuiApplication::clipboard()->setText(QStringLiteral("2"));
        QTest::keyClick(begin, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(announced(), std::vector<double>{752});
        // Clamped when the focus leaves: the clamped number is announced.
        begin->setText(QStringLiteral("99999999"));
        QCOMPARE(announced(), std::vector<double>{99'999'999});
        form->DezEd->setFocus();
        QCOMPARE(announced(), std::vector<double>{10'000'000});
        // Emptied, the field stands for its minimum.
        begin->clear();
        QCOMPARE(announced(), std::vector<double>{0});
    }

    // Leaving a numbering field drops its selection, as before, but reports no change of it:
    // the focus is elsewhere by then, and a screen reader would say "Text unselected" for a
    // field the user has left. A switch to another window keeps the selection (and sends
    // nothing either).
    void leavingAFieldReportsNoSelectionChange_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("keepsSelection");
        QTest::newRow("first number, Tab")
            << QByteArray("BeginNumEd") << Qt::TabFocusReason << false;
        QTest::newRow("step, Shift+Tab")
            << QByteArray("NumSchritteEd") << Qt::BacktabFocusReason << false;
        QTest::newRow("digits, a click") << QByteArray("DezEd") << Qt::MouseFocusReason << false;
        QTest::newRow("first number, another window")
            << QByteArray("BeginNumEd") << Qt::ActiveWindowFocusReason << true;
    }
    void leavingAFieldReportsNoSelectionChange() {
        QFETCH(QByteArray, name);
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, keepsSelection);
        TRxSpinEdit* f = field(name);
        f->setFocus(Qt::TabFocusReason);
        QVERIFY(f->hasSelectedText());
        // The toolkit sends its selection event from the place where it emits the field's
        // selectionChanged, so the signal stands for the event (which reaches no handler here).
        QSignalSpy reports(f, &QLineEdit::selectionChanged);
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(f, &out);
        QCOMPARE(f->hasSelectedText(), keepsSelection);
        QCOMPARE(reports.count(), 0);
        // What the user selects in the field is reported as ever.
        f->setSelection(0, 0);
        reports.clear();
        f->selectAll();
        QCOMPARE(reports.count(), 1);
    }

    void theListShowsRowsCellsHeadersAndSelection() {
        appendThroughDialog(*form, {dir->filePath("rot.png"), dir->filePath("notiz.txt")});
        QAccessibleTableInterface* table = of(form->ListView1)->tableInterface();
        QVERIFY(table);
        // The view lays its rows out when the event loop next runs, as before it paints.
        QTRY_COMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnDescription(0), QStringLiteral("Dateiname"));
        QCOMPARE(table->columnDescription(1), QStringLiteral("Pfad"));
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("rot.png"));
        QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), native(dir->filePath("notiz.txt")));
        QCOMPARE(table->selectedRowCount(), 0);
        clickRow(0);
        QCOMPARE(table->selectedRows(), QList<int>{0});
        QVERIFY(table->cellAt(0, 1)->state().selected);
        // The program's own moves show in the selection too.
        QTest::mouseClick(form->MoveDownBtn, Qt::LeftButton);
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("rot.png"));
    }

    void thePreviewIsDescribedByItsFile() {
        QCOMPARE(of(form->Image1)->text(QAccessible::Description), QString());
        appendThroughDialog(*form, {dir->filePath("rot.png"), dir->filePath("notiz.txt")});
        clickRow(0);
        QCOMPARE(of(form->Image1)->text(QAccessible::Description), QStringLiteral("rot.png"));
        // A file that cannot be shown leaves the picture, and so the description, as they were.
        clickRow(1);
        QCOMPARE(recorder->boxes.size(), 1u);
        QCOMPARE(of(form->Image1)->text(QAccessible::Description), QStringLiteral("rot.png"));
    }
};

QUORBEL_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
