#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "pictures/PictureFile.h"
#include "pictures/PictureMessages.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowFixture.h"
#include "ui/MainUnit.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

// About a megabyte as a bitmap, so that each read of it shows in the process's read count.
constexpr QSize kBig(700, 500);

void writeBitmap(const QString& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, "bmp"))
        qFatal("cannot write %s", qPrintable(path));
}

// Bytes this process has read through system calls so far; -1 where the system does not say.
qint64 bytesRead() {
#ifdef __linux__
    QFile io(QStringLiteral("/proc/self/io"));
    if (io.open(QIODevice::ReadOnly))
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
#endif
    return -1;
}

// Counts the paints a widget gets from the event loop.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool settled(const QString& path) {
    try {
        return OpenPictureFile(path).settled();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// When the preview box reads the selected file again and when it may make the new picture from
// the current one: an unchanged file is not read again, any change of it is, and every load still
// opens the file, replaces the picture and shows its errors.
class PreviewReadsTest : public QObject, private WindowUnderTest {
    Q_OBJECT

    qint64 readMark = 0;

    QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    // Three reports that each load the selected picture: one per appended entry.
    void reportThrice() { append({path("n1.bmp"), path("n2.bmp"), path("n3.bmp")}); }
    QColor shown() const { return boxPixels().pixelColor(4, 4); }
    // How many times a file of this size was read since the last call.
    int readsOf(qint64 size) {
        const qint64 now = bytesRead();
        const qint64 delta = now - readMark;
        readMark = now;
        return int((delta + size / 2) / size);
    }
    void waitTillSettled(const QString& file) { QTRY_VERIFY_WITH_TIMEOUT(settled(file), 5000); }

private Q_SLOTS:
    void init() {
        makeWindow();
        QVERIFY(showWindow(false));
    }
    void cleanup() { closeWindow(); }

    void aChangedFileIsReadAgainAndShown_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QColor>("after");
        QTest::newRow("content, same size") << "content" << QColor(Qt::blue);
        QTest::newRow("size") << "size" << QColor(Qt::green);
        QTest::newRow("only its times") << "times" << QColor(Qt::red);
        QTest::newRow("replaced by a copy with the same times") << "replaced" << QColor(Qt::red);
        QTest::newRow("replaced by another picture") << "other" << QColor(Qt::yellow);
    }
    void aChangedFileIsReadAgainAndShown() {
        QFETCH(QString, change);
        QFETCH(QColor, after);
        if (bytesRead() < 0)
            QSKIP("counts reads through /proc/self/io (Linux)");
        const QString a = path("a.bmp");
        writeBitmap(a, kBig, Qt::red);
        const qint64 size = QFileInfo(a).size();
        waitTillSettled(a);
        append({a});
        readMark = bytesRead();
        test::clickRow(form->ListView1, 0);
        QCOMPARE(readsOf(size), 1);
        QCOMPARE(shown(), QColor(Qt::red));

        // Unchanged: each report opens the file and makes a new picture, without reading it.
        loads->clear();
        reportThrice();
        QCOMPARE(loads->count(), 3);
        QCOMPARE(readsOf(size), 0);
        QVERIFY(recorder->boxes.empty());

        const QDateTime stamp = QFileInfo(a).lastModified();
        if (change == "content") {
            writeBitmap(a, kBig, Qt::blue);
            QCOMPARE(QFileInfo(a).size(), size);
        } else if (change == "size") {
            writeBitmap(a, kBig - QSize(4, 4), Qt::green);
        } else if (change == "times") {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(stamp.addSecs(-3600), QFileDevice::FileModificationTime));
        } else {
            // Another file moved over the name: the same bytes and times, or another picture.
            const QString other = path("other.bmp");
            QVERIFY(QFile::copy(a, other));
            if (change == "other") {
                writeBitmap(other, kBig, Qt::yellow);
            } else {
                QFile file(other);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
            }
            QVERIFY(std::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(a).constData()) == 0);
        }
        waitTillSettled(a);
        readMark = bytesRead();
        loads->clear();
        reportThrice();
        // Read once, at the first report after the change; the picture is the file's as it is now.
        QCOMPARE(loads->count(), 3);
        QCOMPARE(readsOf(QFileInfo(a).size()), 1);
        QCOMPARE(shown(), after);
        QVERIFY(recorder->boxes.empty());
    }

    void theBoxIsDrawnAgainWhenItsPictureMayDiffer_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("unchanged") << "none" << false;
        // Read again, the same bytes: the decoded picture stays.
        QTest::newRow("only its times") << "times" << false;
        QTest::newRow("content") << "content" << true;
        // Rewritten in place with its last-write time put back ("keep the file date"): only the
        // change time tells.
        QTest::newRow("content, same size, its time put back") << "content, time kept" << true;
        QTest::newRow("another entry's file") << "other" << true;
        QTest::newRow("a file of another kind") << "kind" << true;
    }
    void theBoxIsDrawnAgainWhenItsPictureMayDiffer() {
        QFETCH(QString, change);
        QFETCH(bool, drawn);
        const QString a = path("a.bmp");
        writeBitmap(a, {40, 30}, Qt::red);
        // A time in whole seconds, which QFile sets back exactly.
        const QDateTime kept =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
        if (change == "content, time kept") {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(kept, QFileDevice::FileModificationTime));
        }
        waitTillSettled(a);
        append({a, path("b.bmp"), path("c.png")});
        writeBitmap(path("b.bmp"), {40, 30}, Qt::green);
        QImage black(QSize(40, 30), QImage::Format_RGB32);
        black.fill(Qt::black);
        QVERIFY(black.save(path("c.png")));
        PaintCounter paints(form->Image1);
        test::clickRow(form->ListView1, 0);
        QTRY_VERIFY(paints.count > 0);
        QCOMPARE(shown(), QColor(Qt::red));
        QTest::qWait(50);
        paints.count = 0;

        if (change == "content") {
            writeBitmap(a, {40, 30}, Qt::blue);
        } else if (change == "content, time kept") {
            writeBitmap(a, {40, 30}, Qt::blue);
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(kept, QFileDevice::FileModificationTime));
            file.close();
            QCOMPARE(QFileInfo(a).lastModified(), kept);
        } else if (change == "times") {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QFileInfo(a).lastModified().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        }
        if (change != "none")
            waitTillSettled(a);
        paints.count = 0;
        loads->clear();
        if (change == "other")
            test::clickRow(form->ListView1, 1);
        else if (change == "kind")
            test::clickRow(form->ListView1, 2);
        else
            reportThrice();
        QVERIFY(loads->count() > 0);
        QVERIFY(recorder->boxes.empty());
        // The event loop draws the box by itself when it must; it is not forced here.
        if (drawn)
            QTRY_VERIFY(paints.count > 0);
        else
            QTest::qWait(100);
        QCOMPARE(paints.count > 0, drawn);
        const QColor after = change.startsWith(QLatin1String("content")) ? QColor(Qt::blue)
                             : change == "other"                         ? QColor(Qt::green)
                             : change == "kind"                          ? QColor(Qt::black)
                                                                         : QColor(Qt::red);
        QCOMPARE(shown(), after);
    }

    void aFileChangedTooRecentlyIsReadAtEveryReport() {
        if (bytesRead() < 0)
            QSKIP("counts reads through /proc/self/io (Linux)");
        // Times that do not yet lie in the past prove nothing: a change within the same step of
        // the file system's clock would leave them as they are.
        const QString a = path("a.bmp");
        writeBitmap(a, kBig, Qt::red);
        {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600),
                                     QFileDevice::FileModificationTime));
        }
        const qint64 size = QFileInfo(a).size();
        append({a});
        readMark = bytesRead();
        test::clickRow(form->ListView1, 0);
        reportThrice();
        QCOMPARE(readsOf(size), 4);
        QCOMPARE(shown(), QColor(Qt::red));
    }

    void aJpegFaultShowsAtTheFirstDrawingOfEachNewPicture() {
        // A JPEG whose data end early: its header loads, its decode finds the fault.
        QImage image(256, 256, QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, seed >> 8);
            }
        const QByteArray whole = encodeJpeg(image);
        const QString cut = path("cut.jpg");
        {
            QFile file(cut);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(whole.left(whole.size() / 2));
        }
        waitTillSettled(cut);
        append({cut});
        test::clickRow(form->ListView1, 0);
        QCOMPARE(loads->count(), 1);
        form->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(recorder->boxes.size(), 1u);
        QVERIFY2(recorder->boxes[0].text.startsWith(QStringLiteral("JPEG error #")),
                 qPrintable(recorder->boxes[0].text));
        // Drawn again, the same picture shows its rows without a new error.
        form->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(recorder->boxes.size(), 1u);
        // Each new picture of the same unchanged file finds the fault again at its first drawing.
        for (std::size_t round = 2; round <= 3; ++round) {
            append({path("n3.jpg")});
            form->repaint();
            QCoreApplication::processEvents();
            QCOMPARE(recorder->boxes.size(), round);
            QCOMPARE(recorder->boxes.back().text, recorder->boxes[0].text);
        }
    }

    void aFileWithABadHeaderShowsItsBoxAtEveryReport() {
        // The same kind and size as the shown picture's file, so it is read and compared with
        // that picture's bytes; it differs, and its load fails. The picture shown stays, and
        // nothing of the failed load may let a later report take the file for that picture.
        const QString a = path("a.bmp");
        const QString b = path("b.bmp");
        writeBitmap(a, {40, 30}, Qt::red);
        QVERIFY(QFile::copy(a, b));
        {
            QFile file(b);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("XX"), qint64{2}); // the signature
        }
        QCOMPARE(QFileInfo(b).size(), QFileInfo(a).size());
        waitTillSettled(a);
        waitTillSettled(b);
        append({a, b});
        test::clickRow(form->ListView1, 0);
        QCOMPARE(shown(), QColor(Qt::red));
        Picture* current = form->Image1->Picture();
        test::clickRow(form->ListView1, 1);
        reportThrice();
        QCOMPARE(recorder->boxes.size(), 4u);
        for (const Box& box : recorder->boxes)
            QCOMPARE(box.text, QString::fromUtf16(picture_messages::kBitmapNotValid) + u'.');
        QCOMPARE(form->Image1->Picture(), current);
        QCOMPARE(shown(), QColor(Qt::red));
    }

    void aFileThatCannotBeOpenedAtTheNextReportShowsItsBox_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("removed") << "removed";
        QTest::newRow("a folder in its place") << "folder";
#ifdef _WIN32
        QTest::newRow("held open for writing") << "writing";
#endif
    }
    void aFileThatCannotBeOpenedAtTheNextReportShowsItsBox() {
        QFETCH(QString, how);
        const QString a = path("a.bmp");
        writeBitmap(a, {40, 30}, Qt::red);
        waitTillSettled(a);
        append({a});
        test::clickRow(form->ListView1, 0);
        QCOMPARE(shown(), QColor(Qt::red));
        Picture* current = form->Image1->Picture();
        QFile writer(a);
        if (how == "writing") {
            QVERIFY(writer.open(QIODevice::ReadWrite));
        } else {
            QVERIFY(QFile::remove(a));
            if (how == "folder")
                QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("a.bmp")));
        }
        loads->clear();
        append({path("n1.bmp"), path("n2.bmp")});
        // One box per report, each naming the file; the picture stays as it was.
        QCOMPARE(recorder->boxes.size(), 2u);
        for (const Box& box : recorder->boxes)
            QVERIFY2(
                box.text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(native(a))),
                qPrintable(box.text));
        QCOMPARE(loads->count(), 0);
        QCOMPARE(form->Image1->Picture(), current);
        QCOMPARE(shown(), QColor(Qt::red));
    }

    void aRenameEndsWithThePictureReadFromItsNewPath() {
        const QString selected = path("c.bmp");
        for (const char* name : {"a.bmp", "b.bmp", "d.bmp", "e.bmp"})
            writeBitmap(path(name), {8, 8}, Qt::black);
        writeBitmap(selected, kBig, Qt::green);
        const qint64 size = QFileInfo(selected).size();
        waitTillSettled(selected);
        append({path("a.bmp"), path("b.bmp"), selected, path("d.bmp"), path("e.bmp")});
        test::clickRow(form->ListView1, 2);
        QCOMPARE(shown(), QColor(Qt::green));
        // The reads done by the time of each load of the run.
        QList<qint64> readAtLoad;
        connect(form->Image1, &TImage::pictureLoaded, this, [&] { readAtLoad << bytesRead(); });
        loads->clear();
        const qint64 start = bytesRead();
        form->NameEd->setText(QStringLiteral("R"));
        QTest::mouseClick(form->RenameBtn, Qt::LeftButton);
        QStringList names;
        for (const auto& args : *loads)
            names << QFileInfo(args.at(0).toString()).fileName();
        QCOMPARE(names, QStringList({"c.bmp", "c.bmp", "R0003.bmp", "R0003.bmp", "R0003.bmp"}));
        QVERIFY(recorder->boxes.empty());
        QCOMPARE(shown(), QColor(Qt::green));
        QVERIFY(QFile::exists(path("R0003.bmp")));
        if (start >= 0) {
            // Before its own rename the selected file is unchanged and not read; the rename gives
            // it a new change time, so it is read from its new path.
            QCOMPARE(readAtLoad.size(), 5);
            QVERIFY2(readAtLoad[1] - start < size / 2, "read before its rename");
            QVERIFY2(readAtLoad[2] - readAtLoad[1] > size / 2, "not read after its rename");
        }
    }
};

QUORBEL_TEST_MAIN(PreviewReadsTest)
#include "PreviewReadsTest.moc"
