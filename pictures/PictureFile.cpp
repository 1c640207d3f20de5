// The reading every platform shares; opening, reading a piece and the system's error texts are
// in PictureFile_posix.cpp and PictureFile_win.cpp.

#include "pictures/PictureFile.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"

namespace quorbel {

namespace {

// The next size of the read buffer once it is full: at least one more chunk, never past one byte
// beyond the largest file, so that a file that grows past it is noticed.
qsizetype grownSize(qsizetype filled) {
    constexpr qsizetype chunk = 64 * 1024;
    return static_cast<qsizetype>(
        std::min<qint64>(kLargestPictureFile + 1, std::max<qint64>(filled * 2, filled + chunk)));
}

// The first buffer: the size the file has now, plus one byte to see its end in the same read.
qsizetype firstSize(qint64 reportedSize) {
    return static_cast<qsizetype>(std::clamp<qint64>(reportedSize, 0, kLargestPictureFile) + 1);
}

// The step of a file's time stamp, in units of which perSecond make a second.
std::int64_t stampStep(std::int64_t stamp, std::int64_t perSecond, std::int64_t clockStep) {
    if (stamp % perSecond == 0)
        return 2 * perSecond;
    if (stamp % (perSecond / 100) == 0)
        return perSecond / 100;
    return std::clamp<std::int64_t>(clockStep, 1, perSecond / 100);
}

} // namespace

void OpenPictureFile::failToOpen(const QString& path, int code) {
    throw Error(picture_messages::cannotOpenFile(path, systemErrorText(code)).toStdU16String());
}

bool stampSettled(std::int64_t stamp, std::int64_t now, std::int64_t perSecond,
                  std::int64_t clockStep) {
    return stamp <= now - stampStep(stamp, perSecond, clockStep);
}

QString trimSystemErrorText(QString text) {
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != u'.' && !c.isSpace() && c.category() != QChar::Other_Control)
            break;
        --end;
    }
    text.truncate(end);
    return text;
}

OpenPictureFile::~OpenPictureFile() {
    close();
}

QByteArray OpenPictureFile::readOn(QByteArray data, qsizetype filled) {
    // The size may change while the file is read: read to its end, whatever the handle said.
    for (;;) {
        if (filled > kLargestPictureFile)
            failTooLarge();
        if (filled == data.size())
            data.resize(grownSize(filled));
        const qsizetype got = readSome(data.data() + filled, data.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    close();
    data.truncate(filled);
    // The buffer grew for a file that grew while it was read: the box may hold these bytes for
    // long, so they get a buffer of their own size.
    if (data.capacity() - filled > filled / 8 + 64 * 1024)
        data.squeeze();
    return data;
}

QByteArray OpenPictureFile::readAll() {
    return readOn(QByteArray(firstSize(identity_.size), Qt::Uninitialized), 0);
}

std::optional<QByteArray> OpenPictureFile::readAllUnlessSame(const QByteArray& earlier) {
    constexpr qsizetype piece = 64 * 1024;
    QByteArray buffer(piece, Qt::Uninitialized);
    qsizetype matched = 0;
    for (;;) {
        const qsizetype got = readSome(buffer.data(), piece);
        if (got == 0 && matched == earlier.size()) {
            close();
            return std::nullopt;
        }
        if (got == 0 || got > earlier.size() - matched ||
            std::memcmp(earlier.constData() + matched, buffer.constData(),
                        static_cast<std::size_t>(got)) != 0) {
            // Different: what matched is the file's start, then this piece, then the rest.
            QByteArray data(std::max(firstSize(identity_.size), matched + got + 1),
                            Qt::Uninitialized);
            std::memcpy(data.data(), earlier.constData(), static_cast<std::size_t>(matched));
            std::memcpy(data.data() + matched, buffer.constData(), static_cast<std::size_t>(got));
            return readOn(std::move(data), matched + got);
        }
        matched += got;
    }
}

QByteArray readWholeFile(const QString& path) {
    return OpenPictureFile(path).readAll();
}

} // namespace quorbel
