// Reads two pictures of the test data through the installed decoder modules, as the program does
// at the first file of each format: the TIFF module's first page of tiff_two_pages.tif (3 by 2,
// red) and the JPEG module's jpeg_rows.jpg (16 by 64, red above blue). Exits with 0 when both
// decode to what was written into them.
//
//   read-pictures MODULE_DIR TEST_DATA_DIR

#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/tiff/TiffDecoder.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

void* entry(const QString& module, const char* name) {
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::printf("cannot load %s: %s\n", qPrintable(module), dlerror());
        std::exit(1);
    }
    void* found = dlsym(handle, name);
    if (found == nullptr) {
        std::printf("%s has no %s\n", qPrintable(module), name);
        std::exit(1);
    }
    return found;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

// Near, as a JPEG's colours come back from its lossy coding.
bool near(QRgb pixel, QColor wanted) {
    return std::abs(qRed(pixel) - wanted.red()) < 16 &&
           std::abs(qGreen(pixel) - wanted.green()) < 16 &&
           std::abs(qBlue(pixel) - wanted.blue()) < 16;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: read-pictures MODULE_DIR TEST_DATA_DIR\n");
        return 2;
    }
    const QString modules = QFile::decodeName(argv[1]);
    const QString data = QFile::decodeName(argv[2]);

    auto tiff = reinterpret_cast<quorbel::tiff_decoder::Entry>(
        entry(modules + "/quorbel-tiff.so", quorbel::tiff_decoder::kEntryName))();
    QImage page;
    check(tiff->decodeFirstPage(contents(data + "/tiff_two_pages.tif"), &page) ==
              quorbel::tiff_decoder::kDecoded,
          "the TIFF module decodes tiff_two_pages.tif");
    check(page.size() == QSize(3, 2), "its first page is 3 by 2");
    check(!page.isNull() && page.pixelColor(2, 1) == QColor(Qt::red), "and red");

    auto jpeg = reinterpret_cast<quorbel::jpeg_decoder::Entry>(
        entry(modules + "/quorbel-jpeg.so", quorbel::jpeg_decoder::kEntryName))();
    const QByteArray file = contents(data + "/jpeg_rows.jpg");
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    const auto size = static_cast<unsigned long>(file.size());
    quorbel::jpeg_decoder::Header header{};
    check(jpeg->readHeader(bytes, size, &header) == 0,
          "the JPEG module reads the header of jpeg_rows.jpg");
    check(header.width == 16 && header.height == 64, "it is 16 by 64");
    if (header.width == 16 && header.height == 64) {
        QImage image(header.width, header.height, QImage::Format_RGB32);
        quorbel::jpeg_decoder::Target target{
            image.bits(), image.bytesPerLine(), header, 64 << 20, 0, 0, false, 0, 0};
        check(jpeg->decodeRows(bytes, size, &target) == 0 && target.rowsDone == 64,
              "the JPEG module decodes its 64 rows");
        check(near(image.pixel(8, 4), Qt::red) && near(image.pixel(8, 60), Qt::blue),
              "red above blue");
    }
    return failures == 0 ? 0 : 1;
}
