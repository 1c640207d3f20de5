// The log box as the batch rename fills it: every line of a run is in the box before any error
// box of the run opens (the box shows the log as it stands), each line is one step of the undo
// history, the caret ends after the last line and the box shows the end of the text, drawn as a
// box that lays out and scrolls after every line draws it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>
#include <set>

#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/TMemo.h"

using namespace quorbel;

namespace {

// Moves nothing: fails for the paths it is told, succeeds for every other.
struct ScriptedMover final : FileMover {
    std::set<std::u16string> failing;
    bool move(const std::u16string& from, const std::u16string&) override {
        return failing.count(from) == 0;
    }
};

QString logLine(const QString& from, const QString& to) {
    return QStringLiteral("Fehler: Konnte die Datei %1 nicht in %2 umbenennen.").arg(from, to);
}

// A plain text box set up as the log box, that lays out and scrolls after every appended line:
// how the log box drew before it gathered that work.
std::unique_ptr<QPlainTextEdit> referenceBox(const TMemo& like) {
    auto box = std::make_unique<QPlainTextEdit>(like.parentWidget());
    box->setGeometry(like.geometry());
    box->setFont(like.font());
    box->setLineWrapMode(like.lineWrapMode());
    box->setWordWrapMode(like.wordWrapMode());
    box->setHorizontalScrollBarPolicy(like.horizontalScrollBarPolicy());
    box->setVerticalScrollBarPolicy(like.verticalScrollBarPolicy());
    box->show();
    return box;
}

void appendEachLaidOut(QPlainTextEdit& box, const QString& line) {
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    box.setTextCursor(cursor);
}

bool caretAtTheEnd(const QPlainTextEdit& box) {
    const QTextCursor caret = box.textCursor();
    return !caret.hasSelection() && caret.atEnd();
}

} // namespace

class LogBoxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::BoxRecorder> recorder;
    std::unique_ptr<TMainForm> form;
    ScriptedMover mover;

    void append(const QStringList& files) {
        std::vector<std::u16string> paths;
        for (const QString& f : files)
            paths.push_back(f.toStdU16String());
        form->ListView1->Items().append(paths);
    }

    // The log of a run with base name R in which the given rows fail.
    QString expectedLog(const QStringList& files, const std::set<int>& failingRows) {
        QString log;
        for (int row : failingRows)
            log += logLine(files[row],
                           test::native(
                               QStringLiteral("/f/R%1.jpg").arg(row + 1, 4, 10, QChar(u'0')))) +
                   QLatin1Char('\n');
        return log;
    }

private Q_SLOTS:
    void init() {
        recorder = std::make_unique<test::BoxRecorder>();
        form = std::make_unique<TMainForm>();
        mover.failing.clear();
        form->setFileMover(&mover);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->NameEd->setText(QStringLiteral("R"));
    }

    void cleanup() {
        form.reset();
        recorder.reset();
    }

    // An error box during the run (the selected entry's picture cannot be shown) finds every
    // line logged so far in the box, and the box, once the error box's own loop has run, showing
    // its end with the caret after the last line.
    void eachErrorBoxFindsTheLinesLoggedBeforeIt() {
        // Row 5 is selected and no picture (its extension is no picture format): every caption
        // change reloads it and fails. Rows 5 and 7 are renamed; the others fail, enough lines
        // for the box to scroll.
        QStringList files;
        for (int row = 0; row < 8; ++row)
            files << test::native(
                QStringLiteral("/f/IMG_%1.%2").arg(row).arg(row == 5 ? "txt" : "jpg"));
        append(files);
        form->ListView1->Items().select(5);
        for (int row : {0, 1, 2, 3, 4, 6})
            mover.failing.insert(files[row].toStdU16String());

        struct Seen {
            QString text;
            bool caretAtEnd;
            bool caretShown;
            bool scrolled;
        };
        std::vector<Seen> seen;
        ErrorDisplay::setMessageBoxFunction(
            [&](QWidget*, const QString&, const QString&, unsigned) {
                // A real box runs an event loop of its own, in which the window repaints.
                QCoreApplication::processEvents();
                TMemo* memo = form->Memo1;
                seen.push_back({memo->toPlainText(), caretAtTheEnd(*memo),
                                memo->viewport()->rect().contains(memo->cursorRect()),
                                memo->cursorForPosition(QPoint(0, 0)).blockNumber() > 0});
                return kIdOk;
            });
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);

        // Boxes after the renames of rows 5 and 7, the rows that succeed.
        QCOMPARE(seen.size(), 2u);
        QCOMPARE(seen[0].text, expectedLog(files, {0, 1, 2, 3, 4}));
        QCOMPARE(seen[1].text, expectedLog(files, {0, 1, 2, 3, 4, 6}));
        for (const Seen& s : seen) {
            QVERIFY(s.caretAtEnd);
            QVERIFY(s.caretShown);
            QVERIFY(s.scrolled);
        }
        QCOMPARE(form->Memo1->toPlainText(), expectedLog(files, {0, 1, 2, 3, 4, 6}));
        QVERIFY(caretAtTheEnd(*form->Memo1));
    }

    // Each appended line is one step of the undo history: Ctrl+Z takes the lines back one at a
    // time, last first, and Ctrl+Y puts them back.
    void undoTakesBackOneLineAtATime() {
        form->Memo1->setPlainText(QStringLiteral("alt"));
        const QStringList files = test::native(QStringList{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"});
        append(files);
        for (const QString& f : files)
            mover.failing.insert(f.toStdU16String());
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCoreApplication::processEvents();

        TMemo* memo = form->Memo1;
        memo->setFocus(Qt::TabFocusReason);
        QCOMPARE(memo->toPlainText(), expectedLog(files, {0, 1, 2}));
        for (const std::set<int>& left : std::vector<std::set<int>>{{0, 1}, {0}, {}}) {
            QTest::keySequence(memo, QKeySequence::Undo);
            QCOMPARE(memo->toPlainText(), expectedLog(files, left));
            QVERIFY(caretAtTheEnd(*memo));
        }
        // The run emptied the box first: the text before it is not in the history.
        QVERIFY(!memo->document()->isUndoAvailable());
        QTest::keySequence(memo, QKeySequence::Redo);
        QCOMPARE(memo->toPlainText(), expectedLog(files, {0}));
    }

    // Many wrapped lines, drawn once the event loop has run: pixel for pixel what a box draws that
    // lays out and scrolls after every line, and the caret after the last line.
    void theBoxShowsTheEndAsWhenEachLineWasLaidOut() {
        QStringList files;
        for (int i = 0; i < 60; ++i)
            files << test::native(QStringLiteral("/f/a folder with a long name/IMG_%1.jpg").arg(i));
        append(files);
        for (const QString& f : files)
            mover.failing.insert(f.toStdU16String());
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);

        auto reference = referenceBox(*form->Memo1);
        for (const QString& line :
             form->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            appendEachLaidOut(*reference, line);
        QCOMPARE(reference->toPlainText(), form->Memo1->toPlainText());
        QCoreApplication::processEvents();

        QVERIFY(caretAtTheEnd(*form->Memo1));
        QCOMPARE(form->Memo1->document()->blockCount(), 61);
        QCOMPARE(form->Memo1->grab().toImage(), reference->grab().toImage());
        // And again after the user scrolls back to the top: the same layout throughout.
        for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(form->Memo1), reference.get()}) {
            box->moveCursor(QTextCursor::Start);
            box->ensureCursorVisible();
        }
        QCoreApplication::processEvents();
        QCOMPARE(form->Memo1->grab().toImage(), reference->grab().toImage());
    }

    // Lines held back in a run and written together, at each box and at the end: each box finds
    // every line so far, and afterwards Ctrl+Z and Ctrl+Y step through the history exactly as
    // they do in a box that takes each line at once (the reference): one line per step, the
    // caret at the end, the same text and modified state at every step. The rows cover the
    // ways a write is made: one at the end, at boxes between the lines, a few lines after many
    // (written one by one, then taken into a later write), lines that hold line breaks, and a
    // change to the text while a box is open, whose step and the lines before it stay.
    void eachGatheredLineIsOneUndoStep_data() {
        QTest::addColumn<QList<QStringList>>("groups"); // the lines between two boxes
        QTest::addColumn<bool>("editAtFirstBox");
        auto many = [](const QString& prefix, int n) {
            QStringList lines;
            for (int i = 0; i < n; ++i)
                lines << prefix + QString::number(i);
            return lines;
        };
        using Groups = QList<QStringList>;
        QTest::newRow("one write") << Groups{{"a", "b", "c", "d", "e"}} << false;
        QTest::newRow("a box between") << Groups{{"a", "b", "c"}, {"d", "e", "f", "g"}} << false;
        QTest::newRow("a box after each line") << Groups{{"a"}, {"b"}, {"c"}, {"d"}} << false;
        QTest::newRow("a few after many")
            << Groups{many("m", 20), {"x"}, {"y"}, many("n", 30)} << false;
        QTest::newRow("line breaks in lines")
            << Groups{{"a\nb", "c\r\nd", QStringLiteral("e\u2029f"), "plain"}, {"g\rh", "", "x"}}
            << false;
        QTest::newRow("edited at a box") << Groups{{"a", "b"}, {"c", "d"}} << true;
        QTest::newRow("edited at a box, many lines")
            << Groups{many("m", 20), many("n", 30)} << true;
    }

    void eachGatheredLineIsOneUndoStep() {
        QFETCH(QList<QStringList>, groups);
        QFETCH(bool, editAtFirstBox);
        TMemo* memo = form->Memo1;
        TMemo reference(form->Panel2);
        memo->setPlainText(QStringLiteral("alt"));
        auto edit = [](TMemo& box) {
            QTextCursor cursor(box.document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("edit"));
        };
        QStringList seen;
        ErrorDisplay::setMessageBoxFunction(
            [&](QWidget*, const QString&, const QString&, unsigned) {
                seen << memo->toPlainText();
                if (editAtFirstBox && seen.size() == 1) {
                    edit(*memo);
                    edit(reference);
                }
                return kIdOk;
            });
        QStringList expectedAtBoxes;
        int lines = 0;
        {
            const TMemo::Gathering gathering(*memo);
            memo->Clear();
            reference.Clear();
            for (int g = 0; g < groups.size(); ++g) {
                if (g > 0) {
                    expectedAtBoxes << reference.toPlainText();
                    errorDisplay()->MessageBox(QStringLiteral("Fehler"), QStringLiteral("Quorbel"),
                                               kErrorBoxFlags);
                }
                for (const QString& line : groups[g]) {
                    memo->appendLine(line);
                    reference.appendLine(line);
                    ++lines;
                }
            }
        }
        QCOMPARE(seen, expectedAtBoxes);
        QCOMPARE(memo->toPlainText(), reference.toPlainText());
        QVERIFY(caretAtTheEnd(*memo));

        // Every state the reference passes through, from the end back to the cleared box.
        const int steps = lines + (editAtFirstBox ? 1 : 0);
        QStringList texts;
        std::vector<bool> modified;
        for (int k = 0; k <= steps; ++k) {
            texts << reference.toPlainText();
            modified.push_back(reference.document()->isModified());
            reference.undo();
        }
        QVERIFY(!reference.document()->isUndoAvailable());
        QCOMPARE(texts.last(), QString());

        memo->setFocus(Qt::TabFocusReason);
        for (int k = 1; k <= steps; ++k) {
            QTest::keySequence(memo, QKeySequence::Undo);
            QCOMPARE(memo->toPlainText(), texts[k]);
            QCOMPARE(memo->document()->isModified(), modified[std::size_t(k)]);
            QVERIFY(caretAtTheEnd(*memo));
        }
        QVERIFY(!memo->document()->isUndoAvailable());
        for (int k = steps - 1; k >= 0; --k) {
            QTest::keySequence(memo, QKeySequence::Redo);
            QCOMPARE(memo->toPlainText(), texts[k]);
            QCOMPARE(memo->document()->isModified(), modified[std::size_t(k)]);
            QVERIFY(caretAtTheEnd(*memo));
        }
        QVERIFY(!memo->document()->isRedoAvailable());
    }

    // A caret the user left inside the text, with a selection, ends after the appended line.
    void anAppendPutsTheCaretAfterTheLine() {
        TMemo* memo = form->Memo1;
        memo->setPlainText(QStringLiteral("eins\nzwei"));
        QTextCursor inside(memo->document());
        inside.setPosition(1);
        inside.setPosition(3, QTextCursor::KeepAnchor);
        memo->setTextCursor(inside);
        memo->appendLine(QStringLiteral("drei"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("eins\nzweidrei\n"));
        QVERIFY(caretAtTheEnd(*memo));
        memo->appendLine(QStringLiteral("vier"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("eins\nzweidrei\nvier\n"));
        QVERIFY(caretAtTheEnd(*memo));
    }
};

QUORBEL_TEST_MAIN(LogBoxTest)
#include "LogBoxTest.moc"
