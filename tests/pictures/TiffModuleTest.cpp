// The TIFF module on Linux: found at the same place relative to the program file in the build tree
// as installed (<libdir>/quorbel/ beside bin/), mapped only when the first TIFF file is read, and
// when it is missing, each TIFF file gives its message while every other picture loads as before. A
// copy of this executable in a folder of its own stands for the installed program, with and without
// the module beside it; run with --child, it loads the files it is given and says what it saw.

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

#include "Fixtures.h"
#include "Picture.h"
#include "PictureMessages.h"
#include "Text.h"
#include "TiffDecoder.h"

using namespace quorbel;
using test::fixture;

namespace {

bool libtiffMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libtiff.so") != std::string::npos)
            return true;
    return false;
}

QString mapping() {
    return libtiffMapped() ? QStringLiteral("libtiff mapped") : QStringLiteral("no libtiff");
}

// The child: one line at its start, then one for each file, each with whether libtiff is mapped.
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

class TiffModuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installedProgram_data();
    void installedProgram();
};

void TiffModuleTest::installedProgram_data() {
    QTest::addColumn<bool>("withModule");
    QTest::addColumn<QStringList>("expected"); // %1 the module's path in the copy's folders
    const QString tiff = QStringLiteral("tiff_two_pages.tif: ");
    const QString png = QStringLiteral("png_alpha.png: 2x1; ");
    const QString none = QStringLiteral("no libtiff");
    const QString mapped = QStringLiteral("libtiff mapped");
    const QString missing = picture_messages::tiffModuleNotLoaded(
        QStringLiteral("%1"),
        QStringLiteral("Cannot open shared object file: No such file or directory"));
    QTest::newRow("module beside it")
        << true
        << QStringList{QStringLiteral("start: ") + none, png + none,
                       tiff + QStringLiteral("3x2; ") + mapped,
                       tiff + QStringLiteral("3x2; ") + mapped, png + mapped};
    // Each TIFF file says so; the module is looked for again each time.
    QTest::newRow("module missing")
        << false
        << QStringList{QStringLiteral("start: ") + none, png + none,
                       tiff + missing + QStringLiteral("; ") + none,
                       tiff + missing + QStringLiteral("; ") + none, png + none};
}

void TiffModuleTest::installedProgram() {
    QFETCH(bool, withModule);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The module's place relative to the program file is the build tree's, as installed.
    const QString fromProgram =
        QDir(QCoreApplication::applicationDirPath()).relativeFilePath(tiffModulePath());
    QVERIFY2(QFile::exists(tiffModulePath()), qPrintable(tiffModulePath()));
    const QString program = root.filePath(QStringLiteral("bin/TiffModuleTest"));
    const QString module = QDir::cleanPath(root.filePath(QStringLiteral("bin/")) + fromProgram);
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    if (withModule) {
        QVERIFY(QDir().mkpath(QFileInfo(module).path()));
        QVERIFY(QFile::copy(tiffModulePath(), module));
    }

    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program,
              {QStringLiteral("--child"), fixture("png_alpha.png"), fixture("tiff_two_pages.tif"),
               fixture("tiff_two_pages.tif"), fixture("png_alpha.png")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList want;
    for (const QString& line : expected)
        want << QString(line).replace(QStringLiteral("%1"), module);
    QCOMPARE(lines, want);
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    TiffModuleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TiffModuleTest.moc"
