#include "pictures/IconPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>

#include <QPainter>

#include "core/Error.h"
#include "pictures/LoaderHelpers.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/PngPicture.h"
#include "pictures/RasterPicture.h"

namespace quorbel {

namespace picture_checks {

bool hasIconType(QByteArrayView data) {
    return data.size() >= 4 && u16(data, 2) <= 1;
}

HeaderNeeds iconImageNeeds(QByteArrayView data, int index) {
    HeaderNeeds needs;
    constexpr qsizetype directoryAt = 6;
    const qsizetype entry = directoryAt + qsizetype{index} * 16;
    if (index < 0 || data.size() < directoryAt || index >= u16(data, 4) || entry + 16 > data.size())
        return needs;
    const qint64 offset = u32(data, entry + 12);
    if (offset >= data.size())
        return needs;
    const QByteArrayView image =
        data.sliced(offset, std::min<qint64>(u32(data, entry + 8), data.size() - offset));
    if (hasPngSignature(image)) {
        // Qt's reader takes a copy of the embedded file for the PNG reader.
        HeaderNeeds png = pngNeeds(image);
        png.decodeBytes = saturatingSum(png.decodeBytes, image.size());
        return png;
    }
    constexpr qsizetype infoHeader = 40;
    if (image.size() < infoHeader)
        return needs;
    const int bits = u16(image, 14) != 0 ? u16(image, 14) : u16(data, entry + 6);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return needs;
    // The image's own header gives its size, whose height counts the mask too, whatever the
    // directory says: that is how the decoders take it.
    const qint64 width = i32(image, 4);
    const qint64 height = qint64{i32(image, 8)} / 2;
    if (width <= 0 || height <= 0)
        return needs;
    const qint64 used = u32(image, 32);
    const qint64 colours = bits >= 24 ? 0 : used != 0 ? used : qint64{1} << bits;
    if (colours > 256)
        return needs;
    const qint64 pixels = qtImageBytes(width, height, bits);
    const qint64 mask = qtImageBytes(width, height, 1);
    // A 32-bit image carries its transparency in its alpha: its mask may be cut short or missing.
    needs.holdsPicture = saturatingSum(saturatingSum(infoHeader + colours * 4, pixels),
                                       bits == 32 ? 0 : mask) <= image.size();
    // The picture at 32 bits, its mask, and the copy that taking the mask as alpha makes.
    needs.decodeBytes = saturatingSum(saturatingSum(qtImageBytes(width, height, 32), mask),
                                      qtImageBytes(width, height, 32));
    return needs;
}

} // namespace picture_checks

namespace {

constexpr qsizetype kDirectoryAt = 6;
constexpr qsizetype kEntrySize = 16;

std::uint32_t le(QByteArrayView d, qsizetype at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(d[at + i]);
    return value;
}

struct Entry {
    int side;         // the larger of width and height; 0 in the directory means 256
    int bitsPerPixel; // 0 where the writer left it out
    std::int64_t end; // offset of the image's data plus its length
};

Entry entryAt(QByteArrayView d, int index) {
    const qsizetype at = kDirectoryAt + index * kEntrySize;
    const int width = d[at] == 0 ? 256 : static_cast<std::uint8_t>(d[at]);
    const int height = d[at + 1] == 0 ? 256 : static_cast<std::uint8_t>(d[at + 1]);
    return {std::max(width, height), static_cast<int>(le(d, at + 6, 2)),
            std::int64_t{le(d, at + 12, 4)} + le(d, at + 8, 4)};
}

int entryCount(QByteArrayView d) {
    if (d.size() < kDirectoryAt)
        return 0;
    const int count = static_cast<int>(le(d, 4, 2));
    return d.size() >= kDirectoryAt + count * kEntrySize ? count : -1;
}

// The file with the chosen entry's size taken from its bitmap's own header (whose height counts
// the mask too) where the two disagree, as the other decoders take it; Qt's reader believes the
// directory and fails. An embedded PNG, or a header that says nothing usable, is left alone.
QByteArray judgedByTheImage(const QByteArray& data, int index) {
    if (index < 0)
        return data;
    const qsizetype at = kDirectoryAt + index * kEntrySize;
    const std::int64_t offset = le(data, at + 12, 4);
    if (offset + 12 > data.size() || le(data, offset, 4) < 40 ||
        picture_checks::hasPngSignature(QByteArrayView(data).sliced(offset)))
        return data;
    const auto width = static_cast<std::int32_t>(le(data, offset + 4, 4));
    const auto height = static_cast<std::int32_t>(le(data, offset + 8, 4)) / 2;
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        return data;
    const char w = static_cast<char>(width & 0xFF), h = static_cast<char>(height & 0xFF);
    if (data[at] == w && data[at + 1] == h)
        return data;
    QByteArray judged = data;
    judged[at] = w;
    judged[at + 1] = h;
    return judged;
}

} // namespace

IconPicture::IconPicture(QByteArray data, int iconSize)
    : data_(std::move(data)), iconSize_(iconSize) {}

int IconPicture::chooseImage(QByteArrayView data, int iconSize) {
    const int count = entryCount(data);
    int best = -1;
    // Smaller ranks better: exact size, then larger ones (shrunk) from the closest, then smaller
    // ones (enlarged) from the closest; more colours first at the same size.
    std::tuple<int, int, int> bestRank{};
    for (int i = 0; i < count; ++i) {
        const Entry e = entryAt(data, i);
        const int kind = e.side == iconSize ? 0 : e.side > iconSize ? 1 : 2;
        const std::tuple<int, int, int> rank{kind, std::abs(e.side - iconSize), -e.bitsPerPixel};
        if (best < 0 || rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

void IconPicture::decode() const {
    decoded_ = true;
    const QByteArray data = std::move(data_);
    data_ = QByteArray();
    if (entryCount(data) < 0)
        throw Error(std::u16string(picture_messages::kIconTruncated));
    const int chosen = chooseImage(data, iconSize_);
    if (chosen >= 0 && entryAt(data, chosen).end > data.size())
        throw Error(std::u16string(picture_messages::kIconTruncated));
    if (chosen >= 0)
        refuseBeyondHeader(data.size(), picture_checks::iconImageNeeds(data, chosen),
                           picture_messages::kIconTruncated);
    // An empty directory goes to the decoder too, which has its own words for it.
    QString error;
    QImage image = readWithQt(judgedByTheImage(data, chosen), "ico", &error, std::max(chosen, 0));
    if (image.isNull())
        throw Error(
            (error.isEmpty() ? QString::fromUtf16(picture_messages::kImageDataUnreadable) : error)
                .toStdU16String());
    convertForDrawing(image, QImage::Format_ARGB32_Premultiplied);
    if (image.size() != QSize(iconSize_, iconSize_))
        image = image.scaled(iconSize_, iconSize_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image_ = std::move(image);
}

std::unique_ptr<Picture> IconPicture::again() const {
    if (!decoded_)
        return std::make_unique<IconPicture>(data_, iconSize_);
    // A fault left the icon empty; only a new read shows that fault again.
    if (image_.isNull())
        return nullptr;
    auto same = std::make_unique<IconPicture>(QByteArray(), iconSize_);
    same->image_ = image_;
    same->decoded_ = true;
    return same;
}

QSize IconPicture::size() const {
    if (!decoded_)
        decode();
    return image_.size();
}

void IconPicture::draw(QPainter& painter, const QRect& target) {
    if (!decoded_)
        decode();
    // At the box's top-left corner, where target starts, unscaled; transparent parts show what is
    // behind.
    drawNearest(painter, image_, image_.rect(), QRectF(target.topLeft(), QSizeF(image_.size())));
}

std::unique_ptr<Picture> loadIcon(QByteArray data, int iconSize) {
    if (!picture_checks::hasIconType(data))
        throw Error(std::u16string(picture_messages::kIconNotValid));
    return std::make_unique<IconPicture>(std::move(data), iconSize);
}

} // namespace quorbel
