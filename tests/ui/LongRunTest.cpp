// A long run on a slow medium: between two renames the window draws itself and answers the
// system, while user input and a close request wait until the run is over. The moves are made
// slow (50 ms each) by a fake; no slow file system is needed.
//
// Most cases run offscreen. The held keys and clicks need a platform with an input queue of its
// own: keysAndClicksDuringTheRunActAfterItInOrder runs under X (ctest's LongRunTest_x11, an Xvfb
// of its own) and on Windows, and is skipped offscreen.
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

constexpr auto kMoveTime = std::chrono::milliseconds(50);

// Moves names only, each taking kMoveTime; `during` runs before each move with the moves done
// so far.
struct SlowMover : FileMover {
    std::set<std::u16string> files;
    std::function<void(int done)> during;
    int done = 0;
    bool move(const std::u16string& from, const std::u16string& to) override {
        if (during)
            during(done);
        std::this_thread::sleep_for(kMoveTime);
        ++done;
        if (!files.count(from) || files.count(to))
            return false;
        files.erase(from);
        files.insert(to);
        return true;
    }
};

// The same on real files: the system's move after the wait.
struct SlowSystemMover : FileMover {
    SystemFileMover system;
    std::function<void(int done)> during;
    int done = 0;
    bool move(const std::u16string& from, const std::u16string& to) override {
        if (during)
            during(done);
        std::this_thread::sleep_for(kMoveTime);
        ++done;
        return system.move(from, to);
    }
};

QStringList names(int n) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("/f/p%1.jpg").arg(i);
    return list;
}

// What a paint of the list found: how many moves were done, and the first entry's name.
struct ListPaint {
    int done;
    QString first;
};

class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPaint)
            onPaint();
        return QObject::eventFilter(watched, event);
    }
};

// Keys and a click as the system delivers them, into the program's input queue: through the X
// server's test extension (xdotool), or SendInput on Windows.
#ifdef _WIN32
bool typeIntoQueue(const QString& text) {
    std::vector<INPUT> inputs;
    for (QChar c : text)
        for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = c.unicode();
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}
bool clickIntoQueue(QPoint at) {
    if (!SetCursorPos(at.x(), at.y()))
        return false;
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}
#else
bool typeIntoQueue(const QString& text) {
    return QProcess::execute(
               QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text}) == 0;
}
bool clickIntoQueue(QPoint at) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click"),
                              QStringLiteral("1")}) == 0;
}
#endif

} // namespace

class LongRunTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    SlowMover mover;

    void appendNames(const QStringList& files) {
        append(files);
        for (const QString& f : native(files))
            mover.files.insert(f.toStdU16String());
    }
    QStringList captions() const {
        QStringList out;
        const PhotoList& list = form->ListView1->Items();
        for (std::size_t i = 0; i < list.count(); ++i)
            out << QString::fromStdU16String(list.caption(i));
        return out;
    }
    static QStringList expected(const QString& base, int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << base + QStringLiteral("%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        return out;
    }
    static Qt::CursorShape pointer() {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    }
    static bool canQueueInput() {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
    }

private Q_SLOTS:
    void init() {
        makeWindow();
        mover = SlowMover{};
        form->setFileMover(&mover);
        QVERIFY(showWindow(true));
    }
    void cleanup() { closeWindow(); }

    void aLongRunDrawsTheListAndAnswersBetweenRenames() {
        const int n = 60; // 3 s
        appendNames(names(n));
        form->NameEd->setText(QStringLiteral("Sommer"));

        // A timer of someone else's, ticking through the run.
        QElapsedTimer clock;
        std::vector<qint64> ticks;
        QTimer outside;
        outside.setInterval(10);
        connect(&outside, &QTimer::timeout, this, [&] { ticks.push_back(clock.elapsed()); });

        std::vector<ListPaint> paints;
        PaintWatch watch;
        watch.onPaint = [&] {
            paints.push_back(
                {mover.done,
                 form->ListView1->model()->index(0, 0).data(Qt::DisplayRole).toString()});
        };
        form->ListView1->viewport()->installEventFilter(&watch);

        std::vector<Qt::CursorShape> pointers;
        qint64 firstMove = -1;
        mover.during = [&](int) {
            if (firstMove < 0)
                firstMove = clock.elapsed();
            pointers.push_back(pointer());
        };
        QCOMPARE(pointer(), Qt::ArrowCursor);
        clock.start();
        outside.start();
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        const qint64 end = clock.elapsed();
        outside.stop();
        form->ListView1->viewport()->removeEventFilter(&watch);

        QCOMPARE(captions(), expected(QStringLiteral("Sommer"), n));
        QVERIFY(end >= 3000);
        // From the first move to the end, the timer never waited more than 0.2 s.
        qint64 last = firstMove;
        for (qint64 t : ticks) {
            if (t < firstMove)
                continue;
            QVERIFY2(t - last <= 200,
                     qPrintable(QStringLiteral("%1 ms at %2").arg(t - last).arg(t)));
            last = t;
        }
        QVERIFY2(end - last <= 200, qPrintable(QStringLiteral("%1 ms at the end").arg(end - last)));

        // The list was drawn in the middle of the run, with the first entry's new name.
        const bool drawnMidRun = std::any_of(paints.begin(), paints.end(), [&](const ListPaint& p) {
            return p.done > 0 && p.done < n && p.first == QStringLiteral("Sommer0001.jpg");
        });
        QVERIFY(drawnMidRun);

        // The busy pointer from the first move to the end, and the arrow again after it.
        QCOMPARE(pointers, std::vector<Qt::CursorShape>(std::size_t(n), Qt::WaitCursor));
        QCOMPARE(pointer(), Qt::ArrowCursor);
    }

    void aRunWithoutMovesKeepsThePointer() {
        // The "Kein Name" box comes before any rename: no busy pointer, no events looked at.
        appendNames(names(2));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QCOMPARE(recorder->boxes.size(), std::size_t(1));
        QCOMPARE(recorder->boxes[0].caption, QStringLiteral("Kein Name"));
        QCOMPARE(mover.done, 0);
        QCOMPARE(pointer(), Qt::ArrowCursor);
    }

    void aCloseDuringTheRunWaitsForItsEnd() {
        // Real files, so that "nothing half done" is seen on the disk.
        SlowSystemMover system;
        form->setFileMover(&system);
        const int n = 20;
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const QString f = dir->filePath(QStringLiteral("IMG_%1.JPG").arg(i));
            std::ofstream(fs::path(f.toStdString())) << i;
            files << f;
        }
        append(files);
        form->NameEd->setText(QStringLiteral("Sommer"));

        std::vector<bool> shownAtMove;
        system.during = [&](int done) {
            // A close from the window manager, as Qt hands it to the window: not user input.
            if (done == 3)
                QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
            shownAtMove.push_back(form->isVisible());
        };
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);

        // Every move made with the window still there, every file renamed.
        QCOMPARE(shownAtMove, std::vector<bool>(std::size_t(n), true));
        QStringList onDisk;
        for (const auto& e : fs::directory_iterator(dir->path().toStdString()))
            onDisk << QString::fromStdString(e.path().filename().string());
        onDisk.sort();
        QStringList wanted;
        for (int i = 1; i <= n; ++i)
            wanted << QStringLiteral("Sommer%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(onDisk, wanted);
        QCOMPARE(form->Memo1->toPlainText(), QString());
        // Then the held close closes it.
        QTRY_VERIFY(!form->isVisible());
    }

    void aCloseAfterTheRunIsNotHeld() {
        appendNames(names(2));
        form->NameEd->setText(QStringLiteral("Sommer"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
    }

    void aFailingPreviewDuringTheRunShowsItsBoxesAndGoesOn() {
        SlowSystemMover system;
        form->setFileMover(&system);
        // The selected entry cannot be shown: every entry whose name changes reloads it and
        // brings a box; the run goes on after each.
        const int n = 5;
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const QString f = dir->filePath(QStringLiteral("p%1.bmp").arg(i));
            std::ofstream(fs::path(f.toStdString())) << "no bitmap";
            files << f;
        }
        append(files);
        clickRow(4);
        recorder->boxes.clear();
        form->NameEd->setText(QStringLiteral("Sommer"));

        std::vector<int> boxAtMove;
        std::vector<Qt::CursorShape> boxPointer;
        ErrorDisplay::setMessageBoxFunction(
            [&](QWidget*, const QString& text, const QString&, unsigned) {
                recorder->boxes.push_back({text, {}, 0, nullptr});
                boxAtMove.push_back(system.done);
                boxPointer.push_back(pointer());
                return kIdOk;
            });
        std::vector<Qt::CursorShape> movePointer;
        system.during = [&](int) { movePointer.push_back(pointer()); };
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);

        // One box for each renamed entry, right after its move, before the next one.
        QCOMPARE(boxAtMove, (std::vector<int>{1, 2, 3, 4, 5}));
        for (const Box& box : recorder->boxes)
            QCOMPARE(box.text, QStringLiteral("Bitmap image is not valid."));
        QCOMPARE(captions(), expected(QStringLiteral("Sommer"), n)
                                 .replaceInStrings(QStringLiteral(".jpg"), QStringLiteral(".bmp")));
        // A box needs a click: the arrow over it, the busy pointer again for the next move.
        QCOMPARE(boxPointer, std::vector<Qt::CursorShape>(std::size_t(n), Qt::ArrowCursor));
        QCOMPARE(movePointer, std::vector<Qt::CursorShape>(std::size_t(n), Qt::WaitCursor));
        QCOMPARE(pointer(), Qt::ArrowCursor);
    }

    void aHeldSpinButtonDoesNotStepItsFieldDuringTheRun() {
        // The press on a numbering field's up button starts its repeat; Tab and Space then start
        // the run while the button is still held down.
        appendNames(names(30));
        form->NameEd->setText(QStringLiteral("Sommer"));
        TRxSpinEdit* field = form->NumSchritteEd;
        const QRect up = field->upButtonRect();
        QTest::mousePress(field, Qt::LeftButton, {}, up.center());
        QCOMPARE(field->text(), QStringLiteral("2"));
        QStringList stepDuring;
        mover.during = [&](int) { stepDuring << field->text(); };
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->RenameBtn);
        QTest::keyClick(form->RenameBtn, Qt::Key_Space);

        QCOMPARE(stepDuring, QStringList(30, QStringLiteral("2")));
        QStringList wanted;
        for (int i = 0; i < 30; ++i)
            wanted << QStringLiteral("Sommer%1.jpg").arg(1 + 2 * i, 4, 10, QLatin1Char('0'));
        QCOMPARE(captions(), wanted);
        QTest::mouseRelease(field, Qt::LeftButton, {}, up.center());
    }

    void keysAndClicksDuringTheRunActAfterItInOrder() {
        if (!canQueueInput())
            QSKIP(
                "needs an X server or Windows: input waits in their queue (ctest LongRunTest_x11)");
        const int n = 30; // 1.5 s
        appendNames(names(n));
        form->NameEd->setText(QStringLiteral("Sommer"));
        form->NameEd->setFocus();
        form->NameEd->end(false);
        QTRY_COMPARE(QApplication::focusWidget(), form->NameEd);
        const QPoint button = form->RenameBtn->mapToGlobal(form->RenameBtn->rect().center());

        QStringList nameDuring;
        mover.during = [&](int done) {
            // Typed into the base name, then a click on the button: both as the system
            // delivers them, into the program's queue.
            if (done == 3) {
                QVERIFY(typeIntoQueue(QStringLiteral("Rom")));
                QVERIFY(clickIntoQueue(button));
            }
            nameDuring << form->NameEd->text();
        };
        // Started without a click, which would take the focus from the base name.
        form->RenameBtn->click();
        // The first run saw no key: the field, and every new name, as before.
        QCOMPARE(nameDuring.mid(0, n), QStringList(n, QStringLiteral("Sommer")));
        QCOMPARE(captions(), expected(QStringLiteral("Sommer"), n));
        QCOMPARE(form->NameEd->text(), QStringLiteral("Sommer"));

        // After it, the keys, then the click, which starts a second run with the new name.
        QTRY_COMPARE_WITH_TIMEOUT(captions(), expected(QStringLiteral("SommerRom"), n), 20000);
        QCOMPARE(form->NameEd->text(), QStringLiteral("SommerRom"));
        QCOMPARE(nameDuring.mid(n), QStringList(n, QStringLiteral("SommerRom")));
    }

    void aClickBeforeACloseDuringTheRunRunsAgainFirst() {
        // On Windows the title bar's close and Alt+F4 are input themselves and keep their place
        // in the queue; under X the window manager's request is no input and overtakes it.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("an X window manager's close (ctest LongRunTest_x11)");
        const int n = 20;
        appendNames(names(n));
        form->NameEd->setText(QStringLiteral("Sommer"));
        const QPoint button = form->RenameBtn->mapToGlobal(form->RenameBtn->rect().center());
        std::vector<bool> shownAtMove;
        mover.during = [&](int done) {
            if (done == 3)
                QVERIFY(clickIntoQueue(button));
            // The window manager's close, after the click.
            if (done == 6)
                QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
            shownAtMove.push_back(form->isVisible());
        };
        form->RenameBtn->click();
        // The second run (its moves all fail: the names are taken by the first) with the
        // window still open, then the close.
        QCOMPARE(shownAtMove, std::vector<bool>(std::size_t(2 * n), true));
        QCOMPARE(captions(), expected(QStringLiteral("Sommer"), n));
        QTRY_VERIFY(!form->isVisible());
    }

    void windowsNeverTakesTheWindowForHung() {
#ifdef _WIN32
        // Windows calls a window hung when its thread has not looked at its queue for 5 s;
        // asked from another thread, all through a run of 6.5 s.
        const int n = 130;
        appendNames(names(n));
        form->NameEd->setText(QStringLiteral("Sommer"));
        const auto window = reinterpret_cast<HWND>(form->winId());
        std::atomic<bool> running{true}, hung{false};
        std::atomic<int> asked{0};
        std::thread watch([&] {
            while (running) {
                if (IsHungAppWindow(window))
                    hung = true;
                ++asked;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        form->RenameBtn->click();
        running = false;
        watch.join();
        QCOMPARE(captions(), expected(QStringLiteral("Sommer"), n));
        QVERIFY(asked > 0);
        QVERIFY(!hung);
#else
        QSKIP("Windows only");
#endif
    }
};

QUORBEL_TEST_MAIN(LongRunTest)

#include "LongRunTest.moc"
