// Reading a picture file: files that are no files never block, a file that cannot be opened
// fails with the system's words, the whole file is read and never written, and a file read again
// is compared with the bytes held.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureMessages.h"
#include "tests/pictures/PictureTesting.h"
#include "tests/support/Fixtures.h"

using namespace quorbel;
using namespace quorbel::test;
namespace msg = quorbel::picture_messages;

namespace {

// The expected text is built from the same system wording the loader uses for the error code, so
// each row compares the whole message and not only the error number.
QString expectedOpenFailure(const QString& path, int error) {
    return msg::cannotOpenFile(path, systemErrorText(error));
}

#ifndef _WIN32
// A path of exactly length bytes under base, every part of it short enough for the kernel.
QString pathOfLength(const QString& base, int length) {
    // QString::size counts UTF-16 units, so the length is in bytes only while base is ASCII.
    // Folders of 200 'd' are added while more than 250 units remain, keeping every part under the
    // usual 255-byte name limit. For a 20-unit base and 4096: the path starts at 21 units, 20
    // folders bring it to 4041, and the file name takes the last 55 units (51 'f' and ".jpg").
    QString path = base + u'/';
    while (length - path.size() > 250)
        path += QString(200, u'd') + u'/';
    // The 4 is the length of ".jpg", so the whole path ends at exactly length units.
    path += QString(length - path.size() - 4, u'f') + QStringLiteral(".jpg");
    return path;
}

#endif

} // namespace

class PictureFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cannotOpen_data();
    void cannotOpen();
    void accessRefused();
    void fifoDoesNotBlock();
    void readsWholeFile_data();
    void readsWholeFile();
    void readsPastTheReportedSize();
    void readsAgainAgainstEarlierBytes_data();
    void readsAgainAgainstEarlierBytes();
    void systemErrorTextTrimming_data();
    void systemErrorTextTrimming();
    void timeStampsSettle_data();
    void timeStampsSettle();
    void openMessageKeepsPathAsWritten();
};

// ---- files that cannot be read ------------------------------------------------------------------

void PictureFileTest::cannotOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
#ifdef _WIN32
    // These error codes are Windows ones; the POSIX rows below expect errno values for the same
    // kinds of failure.
    QTest::newRow("missing file") << "missing file" << int{ERROR_FILE_NOT_FOUND};
    QTest::newRow("missing folder") << "missing folder" << int{ERROR_PATH_NOT_FOUND};
    QTest::newRow("folder named like a picture") << "folder" << int{ERROR_ACCESS_DENIED};
    QTest::newRow("held open by another program") << "held" << int{ERROR_SHARING_VIOLATION};
    QTest::newRow("NUL in the path") << "nul" << int{ERROR_INVALID_NAME};
#else
    QTest::newRow("missing file") << "missing file" << ENOENT;
    QTest::newRow("missing folder") << "missing folder" << ENOENT;
    QTest::newRow("folder named like a picture") << "folder" << EISDIR;
    // A device and a socket under a picture's name are both expected to fail with ENXIO, not to be
    // read.
    QTest::newRow("device under a picture's name") << "device" << ENXIO;
    QTest::newRow("socket under a picture's name") << "socket" << ENXIO;
    // PATH_MAX counts the terminating NUL, so a path of PATH_MAX bytes is refused as too long. One
    // byte shorter, the kernel accepts it and only reports that the file is missing.
    QTest::newRow("path of PATH_MAX bytes") << "too long" << ENAMETOOLONG;
    QTest::newRow("path of PATH_MAX - 1 bytes") << "longest" << ENOENT;
    QTest::newRow("NUL in the path") << "nul" << EINVAL;
    // A lone surrogate has no encoding in the file name, so the expected failure is EILSEQ rather
    // than a missing file.
    QTest::newRow("lone surrogate in the path") << "surrogate" << EILSEQ;
#endif
}

void PictureFileTest::cannotOpen() {
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
#ifdef _WIN32
    // The optional lets the file be held only for the "held" row; it stays held until the function
    // returns, after the load has run.
    std::optional<ExclusiveFile> held;
#else
    // -1 means no socket was made, so nothing is closed below.
    int socketFd = -1;
#endif
    if (kind == u"missing file") {
        path = dir.filePath(QStringLiteral("gone.jpg"));
    } else if (kind == u"missing folder") {
        path = dir.filePath(QStringLiteral("nowhere/gone.png"));
    } else if (kind == u"folder") {
        path = dir.filePath(QStringLiteral("album.png"));
        QVERIFY(QDir().mkdir(path));
#ifdef _WIN32
    } else if (kind == u"held") {
        path = dir.filePath(QStringLiteral("busy.jpg"));
        held.emplace(path);
        QVERIFY(held->handle != INVALID_HANDLE_VALUE);
#else
    } else if (kind == u"device") {
        // /dev/zero never ends: reading it would fill the memory.
        path = dir.filePath(QStringLiteral("zero.bmp"));
        // The symlink gives /dev/zero a picture's name, so the loader sees a device where a file
        // is expected.
        QVERIFY(::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0);
    } else if (kind == u"socket") {
        path = dir.filePath(QStringLiteral("s.png"));
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The name must leave room for a terminating NUL; address was zero-initialised, so the
        // byte after the copied name already is one.
        QVERIFY(static_cast<size_t>(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        // bind creates the socket file at path, which is what the loader then tries to open.
        QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    } else if (kind == u"too long") {
        path = pathOfLength(dir.path(), PATH_MAX);
    } else if (kind == u"longest") {
        path = pathOfLength(dir.path(), PATH_MAX - 1);
#endif
    } else if (kind == u"nul") {
        // Without the check, "a.png" would be opened.
        writeFile(dir, QStringLiteral("a.png"), fixtureBytes("png_alpha.png"));
        // The embedded NUL leaves "a.png" as a real file before it, so a loader that cut the path
        // at the NUL would open it.
        path = dir.filePath(QStringLiteral("a.png")) + QChar(u'\0') + QStringLiteral(".png");
#ifndef _WIN32
    } else if (kind == u"surrogate") {
        // 0xD800 is a high surrogate with no low one after it.
        path = dir.filePath(QStringLiteral("a")) + QChar(0xD800) + QStringLiteral(".png");
#endif
    }

    // message stays empty when no Error is thrown, so a load that succeeds fails the comparison
    // below.
    QString message;
    try {
        (void)loadPictureFromFile(path);
    } catch (const Error& e) {
        message = text(e);
    }
#ifndef _WIN32
    // The socket is closed before the checks, because a failing QCOMPARE returns from the function
    // at once.
    if (socketFd >= 0)
        ::close(socketFd);
#endif
    QCOMPARE(message, expectedOpenFailure(path, error));
    QVERIFY(message.startsWith(QStringLiteral("Cannot open file \"") + path + u'"'));
    const QChar last = message.back();
    QVERIFY2(last != u'.' && !last.isSpace(), qPrintable(message));
    // The text before the system's words is 18 characters ("Cannot open file \"") and 3 after the
    // path ("\". "). A size above path + 22 therefore needs at least two characters of system
    // text.
    QVERIFY(message.size() > path.size() + 22); // the system's words are there
}

void PictureFileTest::accessRefused() {
#ifdef _WIN32
    QSKIP("file permissions are POSIX ones; a file held by another program is in cannotOpen");
#else
    // Permission bits do not stop the superuser from reading, so the refusal could not happen.
    if (::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("locked.gif"), fixtureBytes("gif_animated.gif"));
    // Owner write only: read permission is gone for everyone, so opening the file for reading
    // fails with EACCES.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QCOMPARE(loadAndUse(path).message, expectedOpenFailure(path, EACCES));
#endif
}

void PictureFileTest::fifoDoesNotBlock() {
#ifdef _WIN32
    QSKIP("Windows has no FIFO under a file name");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.jpg"));
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    // The load runs on another thread so that an open that blocks on the FIFO cannot hang the test
    // itself.
    auto load = std::async(std::launch::async, [&] { return loadAndUse(path); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked reader, so that the test can end, and fail.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // The lambda refers to path on this stack, so the thread must end before the function
        // returns.
        load.wait();
        QFAIL("opening a FIFO blocked");
    }
    const Outcome outcome = load.get();
    QCOMPARE(outcome.stage, Stage::LoadFails);
    // A FIFO is expected to fail like a socket, with ENXIO, instead of waiting for a writer.
    QCOMPARE(outcome.message, expectedOpenFailure(path, ENXIO));
#endif
}

// ---- reading --------------------------------------------------------------------------------

void PictureFileTest::readsWholeFile_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // More than the first read's guess would hold if the file grew.
    QTest::newRow("several chunks") << 300 * 1024 + 7;
}

void PictureFileTest::readsWholeFile() {
    QFETCH(int, size);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.bmp"), bytes);
    QCOMPARE(readWholeFile(path), bytes);
    // Read, never written.
    QCOMPARE(QFileInfo(path).size(), qint64{size});
}

// /proc files report size 0 and have content: the reader must go on to the real end.
void PictureFileTest::readsPastTheReportedSize() {
#ifdef _WIN32
    QSKIP("Windows has no /proc (wine would show its own)");
#endif
    const QString path = QStringLiteral("/proc/self/maps");
    // The size-0 check makes sure the case really has a reported size smaller than the content.
    if (!QFileInfo::exists(path) || QFileInfo(path).size() != 0)
        QSKIP("no /proc here");
    const QByteArray maps = readWholeFile(path);
    QVERIFY(maps.size() > 100);
    QVERIFY(maps.endsWith('\n'));
    QVERIFY(maps.contains("PictureFileTest")); // the test program itself is mapped
}

void PictureFileTest::readsAgainAgainstEarlierBytes_data() {
    // The file's bytes now against the bytes read from it before.
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QByteArray>("earlier");
    // The same position pattern as in readsWholeFile, long enough to span several pieces of a
    // read.
    QByteArray big(300 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    const auto changedAt = [&](qsizetype at) {
        QByteArray b = big;
        // XOR with a non-zero value always changes the byte, whatever it was.
        b[at] = static_cast<char>(b[at] ^ 0x5a);
        return b;
    };
    QTest::newRow("the same, several pieces") << big << big;
    QTest::newRow("the same, empty") << QByteArray() << QByteArray();
    QTest::newRow("a byte changed in the first piece") << changedAt(5) << big;
    // This offset lies past the first pieces, so a comparison that stopped early would miss the
    // change.
    QTest::newRow("a byte changed past the first pieces") << changedAt(200 * 1024 + 3) << big;
    QTest::newRow("the last byte changed") << changedAt(big.size() - 1) << big;
    QTest::newRow("shorter") << big.left(100 * 1024) << big;
    QTest::newRow("shorter by one byte") << big.left(big.size() - 1) << big;
    QTest::newRow("longer") << big + big << big;
    QTest::newRow("longer by one byte") << big + 'x' << big;
    QTest::newRow("emptied") << QByteArray() << big;
    QTest::newRow("was empty") << big << QByteArray();
}

void PictureFileTest::readsAgainAgainstEarlierBytes() {
    QFETCH(QByteArray, now);
    QFETCH(QByteArray, earlier);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.bmp"), now);
    OpenPictureFile file(path);
    // An empty optional means the file still holds earlier; otherwise it carries the file's bytes
    // as they are now.
    const std::optional<QByteArray> read = file.readAllUnlessSame(earlier);
    if (now == earlier) {
        QVERIFY(!read);
    } else {
        QVERIFY(read);
        QCOMPARE(read->size(), now.size());
        QVERIFY(*read == now);
    }
    // Closed afterwards, like a whole read.
    QVERIFY_THROWS_EXCEPTION(Error, file.readAll());
}

// ---- the system's words, time stamps ---------------------------------------------------------

void PictureFileTest::systemErrorTextTrimming_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("Windows ending") << "The system cannot find the file specified.\r\n"
                                    << "The system cannot find the file specified";
    // Trailing full stops, spaces and tabs are removed together, however they alternate, until
    // none is left at the end.
    QTest::newRow("dots, spaces and tabs") << "Access is denied. . \t."
                                           << "Access is denied";
    QTest::newRow("inner full stops stay") << "e.g. this"
                                           << "e.g. this";
    QTest::newRow("nothing to trim") << "No such file or directory"
                                     << "No such file or directory";
    // Text that is all trimmable becomes empty rather than staying as it was.
    QTest::newRow("only trimmable") << " .\n"
                                    << "";
    // U+00A0 is treated as a space, so the full stop after it is removed as well.
    QTest::newRow("no-break space") << QStringLiteral("Fehler\u00a0.") << "Fehler";
}

void PictureFileTest::systemErrorTextTrimming() {
    QFETCH(QString, raw);
    QFETCH(QString, trimmed);
    QCOMPARE(trimSystemErrorText(raw), trimmed);
}

void PictureFileTest::timeStampsSettle_data() {
    QTest::addColumn<qint64>("perSecond");
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<qint64>("age"); // now - stamp
    QTest::addColumn<qint64>("clockStep");
    QTest::addColumn<bool>("settled");
    constexpr qint64 ns = 1'000'000'000;
    constexpr qint64 ms = 1'000'000;
    // Whole seconds since the epoch, scaled to nanoseconds.
    constexpr qint64 fat = 1'766'000'000 * ns;    // whole seconds
    // 370 ms is a whole number of hundredths, the finest step these rows expect exFAT to store.
    constexpr qint64 exfat = fat + 370 * ms;      // hundredths of a second
    constexpr qint64 precise = fat + 123'456'789; // nanoseconds
    // Counted in 100 ns units; the 1,234,567 added makes the stamp use every digit of that unit.
    constexpr qint64 windows = 1'766'000'000 * qint64{10'000'000} + 1'234'567; // 100 ns units
    // A change within the step of the file system's own times can leave them as they were: the
    // clock's tick must not stand in for FAT's two seconds or exFAT's hundredths.
    QTest::newRow("FAT, 1.9 s old") << ns << fat << 1900 * ms << 4 * ms << false;
    // A stamp in whole seconds is expected to settle at 2 s, the FAT step, however fine the
    // clock's tick.
    QTest::newRow("FAT, 2 s old") << ns << fat << 2 * ns << 4 * ms << true;
    QTest::newRow("exFAT, 9 ms old") << ns << exfat << 9 * ms << 4 * ms << false;
    QTest::newRow("exFAT, 10 ms old") << ns << exfat << 10 * ms << 4 * ms << true;
    QTest::newRow("a 4 ms tick, within it") << ns << precise << 4 * ms - 1 << 4 * ms << false;
    QTest::newRow("a 4 ms tick, a tick old") << ns << precise << 4 * ms << 4 * ms << true;
    QTest::newRow("a 1 ms tick, a tick old") << ns << precise << ms << ms << true;
    // A 16 ms tick settles at 10 ms of age, because the row expects the tick to count as at most
    // 10 ms.
    QTest::newRow("a tick of 16 ms counts as 10") << ns << precise << 10 * ms << 16 * ms << true;
    // A stamp later than now is never settled.
    QTest::newRow("stamped after now") << ns << precise << -ms << 4 * ms << false;
    QTest::newRow("Windows, 9.9 ms old")
        << qint64{10'000'000} << windows << qint64{99'999} << qint64{100'000} << false;
    // 100,000 units at 10^7 a second are 10 ms, the same limit as the nanosecond rows.
    QTest::newRow("Windows, 10 ms old")
        << qint64{10'000'000} << windows << qint64{100'000} << qint64{100'000} << true;
}

void PictureFileTest::timeStampsSettle() {
    QFETCH(qint64, perSecond);
    QFETCH(qint64, stamp);
    QFETCH(qint64, age);
    QFETCH(qint64, clockStep);
    QFETCH(bool, settled);
    QCOMPARE(stampSettled(stamp, stamp + age, perSecond, clockStep), settled);
}

void PictureFileTest::openMessageKeepsPathAsWritten() {
    // "%1" and "%2" in the path must come out literally, so the path must not go through a further
    // arg() substitution after the system text is inserted.
    QCOMPARE(msg::cannotOpenFile(QStringLiteral("/a/%2 %1.jpg"), QStringLiteral("Gone")),
             QStringLiteral("Cannot open file \"/a/%2 %1.jpg\". Gone"));
}

QTEST_MAIN(PictureFileTest)
#include "PictureFileTest.moc"
