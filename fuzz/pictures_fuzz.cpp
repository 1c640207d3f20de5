// Fuzz target for the picture loaders: the first byte picks the loader (as a file's extension
// would; a row of kPictureLoaders), the rest is the file. Each input is loaded and, when the load
// succeeds, measured and drawn twice, into the preview box's size and scaled up, as the box and the
// dialog's panel draw it. A loader may refuse with its message (quorbel::Error); anything else is a
// finding.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/PictureLoaders.h"
#include "pictures/PictureMessages.h"
#include "pictures/jpeg/JpegDecoder.h"
#include "pictures/tiff/TiffDecoder.h"

using namespace quorbel;

namespace {

void ensureApplication() {
    // Qt's readers and fonts need an application object; no display is used.
    static int argc = 1;
    static char name[] = "pictures_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

void drawInto(Picture& picture, QSize canvas, const QRect& target) {
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    try {
        picture.draw(painter, target);
    } catch (const Error&) {
        // A fault found at the first drawing (JPEG data, icon images) is the user's message.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    ensureApplication();
    // The loader table's rows, in its order: the corpus's first bytes mean those.
    const PictureLoader loader = kPictureLoaders[data[0] % kPictureLoaders.size()].loader;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    std::unique_ptr<Picture> picture;
    try {
        picture = loadPictureFromData(loader, std::move(bytes));
    } catch (const Error& e) {
#ifndef _WIN32
        // Without its module every TIFF or JPEG input would be refused unread.
        const QString message = QString::fromStdU16String(e.message());
        if (message.startsWith(
                picture_messages::tiffModuleNotLoaded(tiff_decoder::modulePath(), {})) ||
            message.startsWith(
                picture_messages::jpegModuleNotLoaded(jpeg_decoder::modulePath(), {})))
            std::abort();
#else
        (void)e;
#endif
        return 0;
    }
    if (!picture)
        std::abort(); // a load that neither fails nor gives a picture
    QSize measured;
    try {
        measured = picture->size();
    } catch (const Error&) {
        return 0;
    }
    if (measured.width() < 0 || measured.height() < 0)
        std::abort();
    drawInto(*picture, QSize(121, 113), QRect(0, 0, 121, 113));
    drawInto(*picture, QSize(300, 200), QRect(10, 5, 280, 190));
    return 0;
}
