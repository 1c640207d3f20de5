#pragma once

#include <QByteArray>
#include <QImage>

#include "pictures/Picture.h"
#include "pictures/jpeg/JpegDecoder.h"

namespace quorbel {

// A JPEG file held whole in memory with only its header decoded. The first draw decodes the
// picture at full size, at libjpeg's best quality and in 24-bit colour, straight into the image
// that every later draw scales, and then lets the file's bytes go, so that only the decoded
// picture stays in memory. again() shares the bytes before the first draw, the decoded picture
// after it when it has no fault; a picture with a fault has nothing to share.
//
// A fault in the picture data ends the decode there: the first draw draws the rows decoded before
// it and then throws "JPEG error #n" with libjpeg's message code; later draws draw the same rows
// without an error. Of libjpeg's corrupt-data warnings, those past which it goes on with made-up
// data (a premature end of the file, a bad Huffman code, ...) count as such faults; those where
// it loses nothing (extraneous bytes before a marker) do not. In a file of several scans
// (progressive), the rows decoded before the fault are the whole picture as the scans before the
// one with the fault give it, none where the first scan has it.
class JpegPicture final : public Picture {
public:
    using Header = jpeg_decoder::Header;

    JpegPicture(QByteArray data, Header header);
    QSize size() const override { return {header_.width, header_.height}; }
    void draw(QPainter& painter, const QRect& target) override;
    std::unique_ptr<Picture> again() const override;

    // How much of the file is still held (0 once decoded) and how many rows are decoded.
    qsizetype encodedBytesHeld() const { return data_.size(); }
    int rowsDecoded() const { return rows_; }

private:
    int decode(); // 0, or libjpeg's message code of the fault

    QByteArray data_;
    Header header_;
    QImage image_;
    int rows_ = 0;
    bool decodeTried_ = false;
    bool faultFound_ = false;
};

// Reads only the header; throws Error("JPEG error #n").
std::unique_ptr<Picture> loadJpeg(QByteArray data);

} // namespace quorbel
