#pragma once

// What the loader tests of every format share: a picture drawn where the preview box draws it,
// the stage at which a file fails and its message.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMetaType>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/Error.h"
#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "tests/support/PictureDrawing.h"

namespace quorbel::test {

inline constexpr int kBoxWidth = 121;
inline constexpr int kBoxHeight = 113;

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QString text(const Error& error) {
    return QString::fromStdU16String(error.message());
}

inline QString text(const char16_t* message) {
    return QString::fromUtf16(message);
}

// The picture drawn into a box over the panel colour, where the box would draw it.
inline QImage paintBox(Picture& picture, QImage::Format format = QImage::Format_RGB32,
                       QRgb panel = kPanel) {
    QImage canvas(kBoxWidth, kBoxHeight, format);
    canvas.fill(panel);
    QPainter painter(&canvas);
    const QSize size = picture.size();
    const TargetSize target = previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
    picture.draw(painter, QRect(0, 0, target.width, target.height));
    return canvas;
}

inline QRect targetOf(const Picture& picture) {
    const QSize size = picture.size();
    const TargetSize target = previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
    return {0, 0, target.width, target.height};
}

inline bool closeTo(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QString rgbText(QRgb c) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

enum class Stage {
    Loaded,        // loads, and its size and first drawing raise nothing
    LoadFails,     // the load throws
    FirstUseFails, // loads; the first size() or draw() throws, later ones do not
    FailsAgain,    // a fault at first use came back at the next use: never wanted
};

struct Outcome {
    Stage stage;
    QString message;
};

inline Outcome loadAndUse(const QString& path) {
    std::unique_ptr<Picture> picture;
    try {
        picture = loadPictureFromFile(path);
    } catch (const Error& e) {
        return {Stage::LoadFails, text(e)};
    }
    try {
        paintBox(*picture);
    } catch (const Error& e) {
        try {
            paintBox(*picture);
        } catch (const Error& again) {
            return {Stage::FailsAgain, text(again)};
        }
        return {Stage::FirstUseFails, text(e)};
    }
    return {Stage::Loaded, {}};
}

inline QByteArray patched(QByteArray bytes, qsizetype at, const QByteArray& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

inline QByteArray firstHalf(const QByteArray& bytes) {
    return bytes.left(bytes.size() / 2);
}

#ifdef _WIN32
// A file that another program holds open with no sharing at all: nothing else can open it.
struct ExclusiveFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit ExclusiveFile(const QString& path) {
        handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                               GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~ExclusiveFile() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
};
#endif

} // namespace quorbel::test

Q_DECLARE_METATYPE(quorbel::test::Stage)
