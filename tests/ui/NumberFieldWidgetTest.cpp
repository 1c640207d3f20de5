/*
 * Drives two TRxSpinEdit fields, created with kBeginNumEd and kDezEd, and a plain QLineEdit inside
 * a fresh window for each test. The tests send key, mouse, wheel, context-menu and clipboard
 * events and check the shown text, Value() and the characterRefused signal. init builds and
 * activates the window before each test, and cleanup deletes it with all its children, so no text,
 * focus or timer state carries over between tests. The plain line edit is only a place to move
 * focus to, which makes a field lose focus. The expected results show begin held between 0 and
 * 10000000 and dez between 1 and 10000000.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "tests/support/TestMain.h"
#include "ui/TRxSpinEdit.h"

using namespace quorbel;

// The numbering field as a widget: typing, keys, the spin button, paste and leaving.
class NumberFieldWidgetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    TRxSpinEdit* begin = nullptr;
    TRxSpinEdit* dez = nullptr;
    QLineEdit* other = nullptr;

    // Gives the field the focus and then moves it to the plain line edit, so the field receives a
    // focus-out.
    void leave(TRxSpinEdit* field) {
        field->setFocus(Qt::TabFocusReason);
        other->setFocus(Qt::TabFocusReason);
    }

private Q_SLOTS:
    void init() {
        window = std::make_unique<QWidget>();
        begin = new TRxSpinEdit(window.get(), kBeginNumEd);
        begin->setGeometry(8, 8, 81, 24);
        dez = new TRxSpinEdit(window.get(), kDezEd);
        dez->setGeometry(8, 40, 81, 24);
        other = new QLineEdit(window.get());
        other->setGeometry(8, 72, 81, 24);
        window->show();
        window->activateWindow();
        // Focus-in and focus-out only reach widgets of the active window, and every test here
        // relies on them, so init fails early if activation never arrives.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    void leavingNormalisesTheText_data() {
        QTest::addColumn<bool>("isDez");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("readBefore");
        QTest::addColumn<QString>("shownAfter");
        // Each row types into a cleared field, reads Value() while the raw text is still shown,
        // then leaves. For example, "-5" in begin reads -5 but is shown as "0" after leaving, and
        // an empty dez reads 1 and is shown as "1".
        QTest::newRow("empty begin") << false << "" << 0.0 << "0";
        QTest::newRow("empty dez") << true << "" << 1.0 << "1";
        QTest::newRow("minus five") << false << "-5" << -5.0 << "0";
        QTest::newRow("zero dez") << true << "0" << 0.0 << "1";
        QTest::newRow("twice max") << false << "20000000" << 20000000.0 << "10000000";
        QTest::newRow("leading zeros") << false << "007" << 7.0 << "7";
        QTest::newRow("plus") << false << "+5" << 5.0 << "5";
        QTest::newRow("sign after digit") << true << "1-2" << 1.0 << "1";
        QTest::newRow("eleven nines") << false << "99999999999" << 0.0 << "0";
    }
    void leavingNormalisesTheText() {
        QFETCH(bool, isDez);
        QFETCH(QString, typed);
        QFETCH(double, readBefore);
        QFETCH(QString, shownAfter);
        TRxSpinEdit* field = isDez ? dez : begin;
        field->setFocus(Qt::TabFocusReason);
        // A tab focus selects the whole text, as focusOtherThanByClickSelectsAll checks, so one
        // Backspace empties the field before typing.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        // While the field keeps the focus, the typed text stays exactly as entered; normalising
        // only happens on leaving.
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->Value(), readBefore);
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(field->text(), shownAfter);
    }

    void refusedCharactersBeepAndStayOut() {
        QSignalSpy refused(begin, &TRxSpinEdit::characterRefused);
        begin->setFocus(Qt::TabFocusReason);
        // End drops the selection made by focusing, so the characters below are appended after the
        // initial "1" instead of replacing it.
        QTest::keyClick(begin, Qt::Key_End);
        for (const char* c : {"a", " ", ".", ",", "Z"})
            QTest::keyClicks(begin, QString::fromLatin1(c));
        // Key code 0 with only a text, so the refusal is decided by the character and not by a
        // known key; five Latin characters plus this one give the six refusals counted below.
        QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00E4"));
        QApplication::sendEvent(begin, &umlaut);
        QCOMPARE(begin->text(), QStringLiteral("1"));
        QCOMPARE(refused.count(), 6);
        // Digits and both signs pass while typing, even in an order that would not form a number.
        QTest::keyClicks(begin, QStringLiteral("2+-"));
        QCOMPARE(begin->text(), QStringLiteral("12+-"));
        QCOMPARE(refused.count(), 6);
        // Editing shortcuts are no typed characters.
        QTest::keyClick(begin, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(begin->selectedText(), QStringLiteral("12+-"));
        QTest::keyClick(begin, Qt::Key_Backspace);
        QTest::keyClick(begin, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(begin->text(), QStringLiteral("12+-"));
        QCOMPARE(refused.count(), 6);
    }

    // X11 sends Delete with the text U+007F, which as a typed character would be refused.
    void deleteAndCutWorkWhateverTextTheKeyCarries() {
        QSignalSpy refused(begin, &TRxSpinEdit::characterRefused);
        // Sends a Delete press and release that both carry U+007F as text, so the key has to be
        // handled as a key even though its text would be refused as a character.
        const auto press = [this](Qt::KeyboardModifiers mods) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Delete, mods, QStringLiteral("\u007F"));
            QApplication::sendEvent(begin, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Delete, mods, QStringLiteral("\u007F"));
            QApplication::sendEvent(begin, &up);
        };
        begin->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(begin, QStringLiteral("123"));
        QTest::keyClick(begin, Qt::Key_Home);
        // With the cursor at Home, a plain Delete removes the character after it, turning "123"
        // into "23".
        press(Qt::NoModifier);
        QCOMPARE(begin->text(), QStringLiteral("23"));
        // The clipboard is emptied first, so finding "23" in it afterwards proves that the
        // Shift+Delete cut wrote it.
        QApplication::clipboard()->clear();
        begin->selectAll();
        press(Qt::ShiftModifier);
        QCOMPARE(begin->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("23"));
        QCOMPARE(refused.count(), 0);
        // Typed as a character, with no key behind it, U+007F is still refused.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u007F"));
        QApplication::sendEvent(begin, &typed);
        QCOMPARE(refused.count(), 1);
    }

    void keysStepAndEnterIsSwallowed() {
        begin->setFocus(Qt::TabFocusReason);
        begin->clear();
        // The field was cleared, and one Up step shows "1". Shift+Ctrl+Up still moves by only one,
        // and three Down steps from 2 stop at begin's floor of 0.
        QTest::keyClick(begin, Qt::Key_Up);
        QCOMPARE(begin->text(), QStringLiteral("1"));
        QTest::keyClick(begin, Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(begin->text(), QStringLiteral("2"));
        QTest::keyClick(begin, Qt::Key_Down);
        QTest::keyClick(begin, Qt::Key_Down);
        QTest::keyClick(begin, Qt::Key_Down);
        QCOMPARE(begin->text(), QStringLiteral("0"));
        // Neither PageUp nor Return changes the text; the test expects "0" after both.
        QTest::keyClick(begin, Qt::Key_PageUp);
        QTest::keyClick(begin, Qt::Key_Return);
        QCOMPARE(begin->text(), QStringLiteral("0"));
        dez->setFocus(Qt::TabFocusReason);
        dez->setText(QStringLiteral("10000000"));
        // Up at dez's upper bound and Down at its lower bound 1 both leave the text unchanged.
        QTest::keyClick(dez, Qt::Key_Up);
        QCOMPARE(dez->text(), QStringLiteral("10000000"));
        dez->setText(QStringLiteral("1"));
        QTest::keyClick(dez, Qt::Key_Down);
        QCOMPARE(dez->text(), QStringLiteral("1"));
        // A wheel notch of 120 upward over dez is expected not to step the value.
        QWheelEvent wheel(QPointF(10, 10), dez->mapToGlobal(QPointF(10, 10)), {}, {0, 120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(dez, &wheel);
        QCOMPARE(dez->text(), QStringLiteral("1"));
    }

    void theSpinButtonFocusesStepsAndRepeats() {
        other->setFocus(Qt::TabFocusReason);
        // The auto-repeat timer is looked up by its object name, so renaming it inside the widget
        // breaks this test.
        auto* timer = dez->findChild<QTimer*>(QStringLiteral("repeatTimer"));
        QVERIFY(timer);
        const QPoint up = dez->upButtonRect().center();
        // Pressing the up half from outside the field moves focus into dez and steps it once at
        // once. The timer starts at 400 ms before the first repeat, then runs at 100 ms, which
        // takes dez from 5 to 6 and on to 8.
        QTest::mousePress(dez, Qt::LeftButton, {}, up);
        QVERIFY(dez->hasFocus());
        QCOMPARE(dez->text(), QStringLiteral("5"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 400);
        QTRY_COMPARE(dez->text(), QStringLiteral("6"));
        QCOMPARE(timer->interval(), 100);
        QTRY_COMPARE(dez->text(), QStringLiteral("8"));
        // Off the half the repetition pauses; back on it, it goes on.
        QMouseEvent off(QEvent::MouseMove, QPointF(5, 5), dez->mapToGlobal(QPointF(5, 5)),
                        Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(dez, &off);
        const QString paused = dez->text();
        // Two ticks of the repeat timer pass without a step.
        QSignalSpy ticks(timer, &QTimer::timeout);
        QVERIFY(ticks.wait());
        QVERIFY(ticks.wait());
        QCOMPARE(dez->text(), paused);
        QMouseEvent on(QEvent::MouseMove, QPointF(up), dez->mapToGlobal(QPointF(up)), Qt::NoButton,
                       Qt::LeftButton, {});
        QApplication::sendEvent(dez, &on);
        QTRY_VERIFY(dez->text().toInt() > paused.toInt());
        QTest::mouseRelease(dez, Qt::LeftButton, {}, up);
        QVERIFY(!timer->isActive());
        const QString last = dez->text();
        // A right press on the down half does not step. A full left click steps dez down by
        // exactly one.
        QTest::mousePress(dez, Qt::RightButton, {}, dez->downButtonRect().center());
        QCOMPARE(dez->text(), last);
        QTest::mousePress(dez, Qt::LeftButton, {}, dez->downButtonRect().center());
        QTest::mouseRelease(dez, Qt::LeftButton, {}, dez->downButtonRect().center());
        QCOMPARE(dez->text().toInt(), last.toInt() - 1);
    }

    void otherButtonsOnTheSpinButtonDoNothing() {
        dez->setFocus(Qt::TabFocusReason);
        dez->setText(QStringLiteral("-7"));
        // Right and middle presses on begin's up half, and a context menu there, must not step
        // begin, must not take focus from dez and must not open any popup.
        for (auto button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(begin, button, {}, begin->upButtonRect().center());
            QTest::mouseRelease(begin, button, {}, begin->upButtonRect().center());
            const QPoint at = begin->upButtonRect().center();
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, begin->mapToGlobal(at));
            QApplication::sendEvent(begin, &menuEvent);
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
            QVERIFY(dez->hasFocus());
            QCOMPARE(dez->text(), QStringLiteral("-7"));
            QCOMPARE(begin->text(), QStringLiteral("1"));
        }
    }

    void pasteKeepsOnlyNumbers_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::addColumn<double>("value");
        // Pasting drops characters that are not allowed and keeps the rest. "e5" stays, so "1e5"
        // is shown while Value() reads 0. Five thousand nines stay in the text and also read 0.
        // Five thousand x characters leave "3" unchanged.
        QTest::newRow("letters") << "12"
                                 << "abc"
                                 << "12" << 12.0;
        QTest::newRow("digit") << "1"
                               << "2"
                               << "12" << 12.0;
        QTest::newRow("exponent stays") << "1"
                                        << "e5"
                                        << "1e5" << 0.0;
        QTest::newRow("huge") << "3" << QString(5000, QLatin1Char('9'))
                              << QString(5000, '9').prepend("3") << 0.0;
        QTest::newRow("garbage long") << "3" << QString(5000, QLatin1Char('x')) << "3" << 3.0;
    }
    void pasteKeepsOnlyNumbers() {
        QFETCH(QString, before);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        QFETCH(double, value);
        QGuiApplication::clipboard()->setText(clipboard);
        begin->setFocus(Qt::TabFocusReason);
        begin->setText(before);
        // Puts the cursor at the end without selecting, so the paste is appended to the existing
        // text instead of replacing it.
        begin->end(false);
        QTest::keyClick(begin, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(begin->text(), after);
        QCOMPARE(begin->Value(), value);
    }

    void theContextMenuPastesLikeTheKeyboard() {
        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        begin->setFocus(Qt::TabFocusReason);
        begin->setText(QStringLiteral("12"));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    begin->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(begin, &menuEvent);
        // Held in a QPointer, because the menu may delete itself after closing and the later check
        // must not touch a deleted object.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        // Matched by prefix on the translated label, so any text after the label, such as a
        // shortcut, still matches.
        for (QAction* a : menu->actions())
            if (a->text().startsWith(QLineEdit::tr("&Paste")))
                paste = a;
        QVERIFY(paste);
        // Clicked as a person clicks it: the menu closes and gives the focus back, then pastes.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
        // Closing the menu returns focus to the field before the paste runs, and the clipboard's
        // "abc" is filtered out just as with Ctrl+V, leaving "12".
        QTRY_VERIFY(!menu || !menu->isVisible());
        QCOMPARE(begin->text(), QStringLiteral("12"));
    }

    void focusOtherThanByClickSelectsAll() {
        // The window's first show gives its first field the focus: that enters the field.
        QVERIFY(begin->hasFocus());
        QCOMPARE(begin->selectedText(), QStringLiteral("1"));
        begin->setText(QStringLiteral("123"));
        other->setFocus(Qt::TabFocusReason);
        begin->setFocus(Qt::TabFocusReason);
        QCOMPARE(begin->selectedText(), QStringLiteral("123"));
        other->setFocus(Qt::TabFocusReason);
        // A left click places the cursor and selects nothing, while a right press, which prepares
        // a context menu, focuses the field and selects all of it.
        QTest::mouseClick(begin, Qt::LeftButton, {}, QPoint(20, 12));
        QVERIFY(begin->hasFocus());
        QCOMPARE(begin->selectedText(), QString());
        other->setFocus(Qt::TabFocusReason);
        QTest::mousePress(begin, Qt::RightButton, {}, QPoint(20, 12));
        QVERIFY(begin->hasFocus());
        QCOMPARE(begin->selectedText(), QStringLiteral("123"));
        QTest::mouseRelease(begin, Qt::RightButton, {}, QPoint(20, 12));
    }
};

QUORBEL_TEST_MAIN(NumberFieldWidgetTest)
#include "NumberFieldWidgetTest.moc"
