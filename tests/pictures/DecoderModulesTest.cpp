// The decoder modules on Linux (TIFF with libtiff, JPEG with libjpeg): found at the same place
// relative to the program file in the build tree as installed (<libdir>/quorbel/ beside bin/), each
// library mapped only when the first file of its format is read, and when a module is missing, each
// file of its format gives its message while every other picture loads as before. A copy of this
// executable in a folder of its own stands for the installed program, with and without the modules
// beside it; run with --child, it loads the files it is given and says what it saw.

#include <QtTest>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/tiff/TiffDecoder.h"
#include "tests/support/Fixtures.h"

using namespace quorbel;
using test::fixture;

namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

QString mapping() {
    QStringList libraries;
    for (const char* library : {"libtiff", "libjpeg"})
        if (mapped((std::string("/") + library + ".so").c_str()))
            libraries << QString::fromLatin1(library);
    return libraries.isEmpty() ? QStringLiteral("none mapped")
                               : libraries.join(QLatin1Char('+')) + QStringLiteral(" mapped");
}

// The child: one line at its start, then one for each file, each with which libraries are mapped.
int child(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("start: %s\n", qPrintable(mapping()));
    for (int i = 2; i < argc; ++i) {
        QString result;
        try {
            const auto picture = loadPictureFromFile(QString::fromLocal8Bit(argv[i]));
            result =
                QStringLiteral("%1x%2").arg(picture->size().width()).arg(picture->size().height());
        } catch (const Error& e) {
            result = QString::fromStdU16String(e.message());
        }
        std::printf("%s: %s; %s\n",
                    qPrintable(QFileInfo(QString::fromLocal8Bit(argv[i])).fileName()),
                    qPrintable(result), qPrintable(mapping()));
    }
    return 0;
}

} // namespace

class DecoderModulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installedProgram_data();
    void installedProgram();
};

void DecoderModulesTest::installedProgram_data() {
    QTest::addColumn<bool>("withModules");
    QTest::addColumn<QStringList>(
        "expected"); // %1 and %2: the modules' paths in the copy's folders
    const QString tiff = QStringLiteral("tiff_two_pages.tif: ");
    const QString jpeg = QStringLiteral("jpeg_grey.jpg: ");
    const QString png = QStringLiteral("png_alpha.png: 2x1; ");
    const QString none = QStringLiteral("none mapped");
    const QString reason =
        QStringLiteral("Cannot open shared object file: No such file or directory");
    const QString noTiff = tiff +
                           picture_messages::tiffModuleNotLoaded(QStringLiteral("%1"), reason) +
                           QStringLiteral("; ");
    const QString noJpeg = jpeg +
                           picture_messages::jpegModuleNotLoaded(QStringLiteral("%2"), reason) +
                           QStringLiteral("; ");
    // libtiff links libjpeg itself.
    QTest::newRow("modules beside it")
        << true
        << QStringList{QStringLiteral("start: ") + none,
                       png + none,
                       jpeg + QStringLiteral("8x8; libjpeg mapped"),
                       png + QStringLiteral("libjpeg mapped"),
                       tiff + QStringLiteral("3x2; libtiff+libjpeg mapped"),
                       tiff + QStringLiteral("3x2; libtiff+libjpeg mapped")};
    // Each file says so; the module is looked for again each time.
    QTest::newRow("modules missing") << false
                                     << QStringList{QStringLiteral("start: ") + none,
                                                    png + none,
                                                    noJpeg + none,
                                                    png + none,
                                                    noTiff + none,
                                                    noTiff + none};
}

void DecoderModulesTest::installedProgram() {
    QFETCH(bool, withModules);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("bin/DecoderModulesTest"));
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    // The modules' place relative to the program file is the build tree's, as installed.
    QStringList modules;
    for (const QString& built : {tiff_decoder::modulePath(), jpeg_decoder::modulePath()}) {
        QVERIFY2(QFile::exists(built), qPrintable(built));
        const QString fromProgram =
            QDir(QCoreApplication::applicationDirPath()).relativeFilePath(built);
        modules << QDir::cleanPath(root.filePath(QStringLiteral("bin/")) + fromProgram);
        if (withModules) {
            QVERIFY(QDir().mkpath(QFileInfo(modules.last()).path()));
            QVERIFY(QFile::copy(built, modules.last()));
        }
    }

    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, {QStringLiteral("--child"), fixture("png_alpha.png"),
                        fixture("jpeg_grey.jpg"), fixture("png_alpha.png"),
                        fixture("tiff_two_pages.tif"), fixture("tiff_two_pages.tif")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList want;
    for (const QString& line : expected)
        want << QString(line)
                    .replace(QStringLiteral("%1"), modules[0])
                    .replace(QStringLiteral("%2"), modules[1]);
    QCOMPARE(lines, want);
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    DecoderModulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DecoderModulesTest.moc"
