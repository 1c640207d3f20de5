#pragma once

// Small writers of enhanced and placeable metafiles for the player's tests, and a canvas that
// records what the player draws.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileRecords.h"
#include "tests/support/LittleEndian.h"

namespace metafile_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
    quorbel::test::putLe16(b, v);
}
inline void put32(Bytes& b, std::uint32_t v) {
    quorbel::test::putLe32(b, v);
}
inline void putI32(Bytes& b, std::int32_t v) {
    quorbel::test::putLeI32(b, v);
}
inline void putF32(Bytes& b, float v) {
    quorbel::test::putLeF32(b, v);
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    quorbel::test::setLe32(b, at, v);
}

// A BITMAPINFOHEADER with its colour table, and the rows, bottom-up unless height < 0.
struct DibParts {
    Bytes info;
    Bytes bits;
};
DibParts makeDib(int width, int height, int bitCount, const std::vector<std::uint32_t>& table,
                 const Bytes& bits, std::uint32_t compression = 0);

// The reference device of an enhanced metafile's header: its size in pixels and in millimetres.
struct EmfDevice {
    std::int32_t pixelsX = 1000, pixelsY = 1000, millimetresX = 250, millimetresY = 250;
};

// An enhanced metafile whose reference device has, unless told otherwise, 4 pixels to the
// millimetre and whose frame is 25 by 25 millimetres: 100 by 100 reference pixels, logical units
// in MM_TEXT.
class Emf {
public:
    explicit Emf(std::int32_t frameRight = 2500, std::int32_t frameBottom = 2500,
                 std::uint16_t handles = 16, EmfDevice device = {});
    // A record of 32-bit parameters.
    Emf& rec(std::uint32_t type, std::initializer_list<std::int32_t> params);
    // A record with raw parameter bytes (padded to a multiple of 4).
    Emf& raw(std::uint32_t type, const Bytes& params);
    // EMR_EXTTEXTOUTW at (x, y), with advances when given.
    Emf& text(std::int32_t x, std::int32_t y, std::u16string_view text,
              const std::vector<std::int32_t>& advances = {}, std::uint32_t options = 0);
    Emf& font(std::uint32_t handle, std::int32_t height, std::int32_t escapement = 0,
              std::int32_t weight = 400, bool italic = false, std::u16string_view face = u"Arial");
    // EMR_STRETCHDIBITS of the whole bitmap onto the logical rectangle.
    Emf& stretchDiBits(const DibParts& dib, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::uint32_t rop = 0x00CC0020);
    Emf& dibRecord(std::uint32_t type, const Bytes& fixed, const DibParts& dib,
                   std::size_t offBmiAt);
    Bytes finish() const; // with the end record and the header's byte and record counts
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
    std::uint32_t records_ = 1;
};

// A placeable metafile with the bounding box (0, 0)-(right, bottom) at 1000 units to the inch.
class Wmf {
public:
    explicit Wmf(std::int16_t right = 1000, std::int16_t bottom = 500, std::uint16_t objects = 8);
    Wmf& rec(std::uint16_t function, std::initializer_list<std::int16_t> params);
    Wmf& raw(std::uint16_t function, const Bytes& params);
    Bytes finish() const;

private:
    Bytes bytes_;
};

// One call the player made on the canvas.
struct Call {
    enum class Kind { Path, Text, Bitmap, Clip, OffsetClip, Save, Restore } kind = Kind::Path;
    std::vector<quorbel::metafile::Verb> verbs;
    std::vector<quorbel::metafile::Point> points;
    bool hasPen = false, hasBrush = false;
    quorbel::metafile::Pen pen;
    quorbel::metafile::Brush brush;
    quorbel::metafile::FillRule rule{};
    std::u16string text;
    std::u16string face;
    quorbel::metafile::TextRun run; // its views are not kept
    std::vector<double> advances;
    int bitmapWidth = 0, bitmapHeight = 0;
    std::vector<std::uint32_t> pixels;
    double sx = 0, sy = 0, sw = 0, sh = 0;
    quorbel::metafile::Point origin, xEdge, yEdge;
    quorbel::metafile::Blend blend{};
    quorbel::metafile::ClipOp op{};
};

class RecordingCanvas final : public quorbel::metafile::Canvas {
public:
    std::vector<Call> calls;
    // Copies, so that they outlive a canvas that was only a temporary.
    std::vector<std::shared_ptr<const Call>> of(Call::Kind kind) const;

    void drawPath(quorbel::metafile::PathView path, const quorbel::metafile::Pen* pen,
                  const quorbel::metafile::Brush* brush, quorbel::metafile::FillRule rule) override;
    void drawText(const quorbel::metafile::TextRun& run) override;
    void drawBitmap(const quorbel::metafile::BitmapView& bitmap, double sx, double sy, double sw,
                    double sh, quorbel::metafile::Point origin, quorbel::metafile::Point xEdge,
                    quorbel::metafile::Point yEdge, quorbel::metafile::Blend blend) override;
    void clip(quorbel::metafile::PathView region, quorbel::metafile::FillRule rule,
              quorbel::metafile::ClipOp op) override;
    void offsetClip(double dx, double dy) override;
    void save() override;
    void restore() override;
};

// Plays data into (0, 0, width, height) and returns what was drawn.
RecordingCanvas playInto(const Bytes& data, double width = 200, double height = 100);

} // namespace metafile_test
