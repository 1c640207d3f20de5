/*
 * Builds the bytes of enhanced and placeable metafiles for the player's tests, and records what
 * the player draws. Emf and Wmf append records to a private buffer: rec() packs integer
 * parameters, and raw() pads them and frames them as one record. The text, font and bitmap helpers
 * lay out their fixed fields first and then go through raw(). finish() works on a copy, adding the
 * end record and, for Emf, the header's byte and record counts, so it belongs after the last
 * record. RecordingCanvas turns each canvas call into a Call that owns copies of its paths, pixels
 * and strings, and playInto() plays bytes into a fresh canvas.
 */
#include "tests/support/MetafileWriter.h"

#include <span>

#include "metafile/MetafilePlayer.h"

namespace metafile_test {

using namespace quorbel::metafile;

// Fills the 40-byte header in field order: size, width, height, one plane, bit count, compression,
// image size taken from bits.size(), 2835 in both resolution fields, colours used equal to the
// table's length, and important colours 0. The table follows as one 32-bit entry per colour, and
// the bits are kept exactly as given.
DibParts makeDib(int width, int height, int bitCount, const std::vector<std::uint32_t>& table,
                 const Bytes& bits, std::uint32_t compression) {
    DibParts d;
    put32(d.info, 40);
    putI32(d.info, width);
    putI32(d.info, height);
    put16(d.info, 1);
    put16(d.info, static_cast<std::uint32_t>(bitCount));
    put32(d.info, compression);
    put32(d.info, static_cast<std::uint32_t>(bits.size()));
    put32(d.info, 2835);
    put32(d.info, 2835);
    put32(d.info, static_cast<std::uint32_t>(table.size()));
    put32(d.info, 0);
    for (const std::uint32_t c : table)
        put32(d.info, c); // 0x00RRGGBB is the RGBQUAD's byte order
    d.bits = bits;
    return d;
}

// The header's fields run as follows: bounds (0,0)-(99,99); the frame in hundredths of a
// millimetre, so 2500 is 25 mm; signature; version; nBytes at offset 48; nRecords at 52; handles;
// then zero reserved, description and palette fields; then the device sizes. These end at exactly
// 88 bytes, so the loop at the end adds nothing unless fields are removed.
Emf::Emf(std::int32_t frameRight, std::int32_t frameBottom, std::uint16_t handles,
         EmfDevice device) {
    put32(bytes_, emf::kHeader);
    put32(bytes_, 88);
    for (std::int32_t v : {0, 0, 99, 99, 0, 0, frameRight, frameBottom})
        putI32(bytes_, v);
    put32(bytes_, emf::kSignature);
    put32(bytes_, 0x10000);
    put32(bytes_, 0); // nBytes, set by finish()
    put32(bytes_, 0); // nRecords
    put16(bytes_, handles);
    put16(bytes_, 0);
    put32(bytes_, 0);
    put32(bytes_, 0);
    put32(bytes_, 0);
    for (std::int32_t v :
         {device.pixelsX, device.pixelsY, device.millimetresX, device.millimetresY})
        putI32(bytes_, v);
    while (bytes_.size() < 88)
        bytes_.push_back(0);
}

// Each parameter takes four bytes, so rec(t, {1, 2}) makes a 16-byte record.
Emf& Emf::rec(std::uint32_t type, std::initializer_list<std::int32_t> params) {
    Bytes b;
    for (const std::int32_t p : params)
        putI32(b, p);
    return raw(type, b);
}

// The size counts the 8 bytes of type and size plus the padded parameters. For example, 5
// parameter bytes pad to 8, giving a size of 16. records_ started at 1 for the header.
Emf& Emf::raw(std::uint32_t type, const Bytes& params) {
    Bytes padded = params;
    while (padded.size() % 4)
        padded.push_back(0);
    put32(bytes_, type);
    put32(bytes_, static_cast<std::uint32_t>(8 + padded.size()));
    bytes_.insert(bytes_.end(), padded.begin(), padded.end());
    ++records_;
    return *this;
}

// Lays out 16 bytes of empty bounds, the graphics mode and two unit scales, then the 40-byte
// EMRTEXT (reference point, character count, string offset, options, empty rectangle, advance
// offset), then the string and the advances.
Emf& Emf::text(std::int32_t x, std::int32_t y, std::u16string_view text,
               const std::vector<std::int32_t>& advances, std::uint32_t options) {
    Bytes b;
    for (std::int32_t v : {0, 0, 0, 0})
        putI32(b, v); // rclBounds
    put32(b, 1);      // GM_COMPATIBLE
    putF32(b, 1);
    putF32(b, 1);
    // EMRTEXT, then the string and the advances; offsets count from the record's start.
    const std::uint32_t stringAt = 8 + 28 + 40;
    // Rounds the UTF-16 bytes up to a multiple of 4. Three characters take 6 bytes, which become
    // 8, so the advances start at 84.
    const std::uint32_t stringBytes = static_cast<std::uint32_t>((text.size() * 2 + 3) / 4 * 4);
    putI32(b, x);
    putI32(b, y);
    put32(b, static_cast<std::uint32_t>(text.size()));
    put32(b, stringAt);
    put32(b, options);
    for (std::int32_t v : {0, 0, 0, 0})
        putI32(b, v);
    // The advance offset stays 0 when there are no advances; otherwise it points past the padded
    // string.
    put32(b, advances.empty() ? 0 : stringAt + stringBytes);
    for (const char16_t c : text)
        put16(b, c);
    while (b.size() % 4)
        b.push_back(0);
    for (const std::int32_t a : advances)
        putI32(b, a);
    return raw(emf::kExtTextOutW, b);
}

// After the handle comes a LOGFONTW. Escapement is written for orientation too. The italic byte is
// followed by zero underline, strike-out and charset bytes and four zero precision, quality and
// family bytes. The face fills 32 UTF-16 units: it is cut after 32 and zero-filled below that.
Emf& Emf::font(std::uint32_t handle, std::int32_t height, std::int32_t escapement,
               std::int32_t weight, bool italic, std::u16string_view face) {
    Bytes b;
    put32(b, handle);
    putI32(b, height);
    putI32(b, 0);
    putI32(b, escapement);
    putI32(b, escapement);
    putI32(b, weight);
    b.push_back(italic ? 1 : 0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 4; ++i)
        b.push_back(0);
    for (std::size_t i = 0; i < 32; ++i)
        put16(b, i < face.size() ? face[i] : 0);
    return raw(emf::kExtCreateFontIndirectW, b);
}

// fixed holds the fields after type and size. offBmiAt is the byte offset within fixed of four
// 32-bit fields: header offset, header size, bits offset and bits size. The code overwrites these,
// so fixed must extend at least 16 bytes past offBmiAt. Offsets count from the record's start:
// with a 72-byte fixed part, the header sits at 80 and the bits at 80 plus the header's size.
Emf& Emf::dibRecord(std::uint32_t type, const Bytes& fixed, const DibParts& dib,
                    std::size_t offBmiAt) {
    Bytes b = fixed;
    const auto bmiAt = static_cast<std::uint32_t>(8 + b.size());
    const auto bitsAt = static_cast<std::uint32_t>(bmiAt + dib.info.size());
    set32(b, offBmiAt, bmiAt);
    set32(b, offBmiAt + 4, static_cast<std::uint32_t>(dib.info.size()));
    set32(b, offBmiAt + 8, bitsAt);
    set32(b, offBmiAt + 12, static_cast<std::uint32_t>(dib.bits.size()));
    b.insert(b.end(), dib.info.begin(), dib.info.end());
    b.insert(b.end(), dib.bits.begin(), dib.bits.end());
    return raw(type, b);
}

Emf& Emf::stretchDiBits(const DibParts& dib, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, std::uint32_t rop) {
    // Reads the DIB's width and height back from the header bytes. A negative, top-down height is
    // made positive, so the source rectangle (0, 0, width, height) covers the whole bitmap.
    const std::int32_t width = static_cast<std::int32_t>(dib.info[4] | (dib.info[5] << 8));
    std::int32_t height = static_cast<std::int32_t>(dib.info[8] | (dib.info[9] << 8) |
                                                    (dib.info[10] << 16) | (dib.info[11] << 24));
    height = height < 0 ? -height : height;
    Bytes fixed;
    for (std::int32_t v : {0, 0, 0, 0, x, y, 0, 0, width, height})
        putI32(fixed, v);
    // These four zeros sit at offset 40 of fixed, where dibRecord() writes the header and bits
    // placement.
    for (int i = 0; i < 4; ++i)
        put32(fixed, 0); // offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc
    put32(fixed, 0);     // DIB_RGB_COLORS
    put32(fixed, rop);
    putI32(fixed, w);
    putI32(fixed, h);
    return dibRecord(emf::kStretchDiBits, fixed, dib, 40);
}

// Appends EMR_EOF with its size 20, no palette entries, palette offset 16 and trailing size 20. It
// then writes the total length at offset 48 and the records plus the end record at 52. A header
// and two records give 4.
Bytes Emf::finish() const {
    Bytes out = bytes_;
    for (std::int32_t v : {std::int32_t{emf::kEof}, 20, 0, 16, 20})
        putI32(out, v);
    set32(out, 48, static_cast<std::uint32_t>(out.size()));
    set32(out, 52, records_ + 1);
    return out;
}

// The placeable header has its key, a zero handle, the box, 1000 units to the inch and zero
// reserved bytes. Its checksum is the XOR of the ten 16-bit words before it. A standard header of
// 9 words follows, with type 1, version 0x300, the object count and zeros.
Wmf::Wmf(std::int16_t right, std::int16_t bottom, std::uint16_t objects) {
    put32(bytes_, wmf::kPlaceableKey);
    put16(bytes_, 0);
    for (std::int16_t v : {std::int16_t{0}, std::int16_t{0}, right, bottom})
        put16(bytes_, static_cast<std::uint16_t>(v));
    put16(bytes_, 1000);
    put32(bytes_, 0);
    std::uint16_t checksum = 0;
    for (std::size_t at = 0; at < 20; at += 2)
        checksum ^= static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    put16(bytes_, checksum);
    for (std::uint32_t v : {1u, 9u, 0x300u})
        put16(bytes_, v);
    put32(bytes_, 0); // size in words: not read by the player
    put16(bytes_, objects);
    put32(bytes_, 0);
    put16(bytes_, 0);
}

Wmf& Wmf::rec(std::uint16_t function, std::initializer_list<std::int16_t> params) {
    Bytes b;
    for (const std::int16_t p : params)
        put16(b, static_cast<std::uint16_t>(p));
    return raw(function, b);
}

// The size is in 16-bit words and includes the 3 words of size and function, so 4 parameter bytes
// give 5.
Wmf& Wmf::raw(std::uint16_t function, const Bytes& params) {
    Bytes padded = params;
    if (padded.size() % 2)
        padded.push_back(0);
    put32(bytes_, static_cast<std::uint32_t>(3 + padded.size() / 2));
    put16(bytes_, function);
    bytes_.insert(bytes_.end(), padded.begin(), padded.end());
    return *this;
}

// Appends the 3-word end record, whose function is 0.
Bytes Wmf::finish() const {
    Bytes out = bytes_;
    put32(out, 3);
    put16(out, 0);
    return out;
}

// The result follows recording order and is empty when no call matches.
std::vector<std::shared_ptr<const Call>> RecordingCanvas::of(Call::Kind kind) const {
    std::vector<std::shared_ptr<const Call>> out;
    for (const Call& c : calls)
        if (c.kind == kind)
            out.push_back(std::make_shared<const Call>(c));
    return out;
}

// hasPen and hasBrush keep null apart from a default pen or brush. A brush pattern's width times
// height pixels move into the Call's pixels, and the stored brush's pattern is cleared so the Call
// points into nothing of the player's.
void RecordingCanvas::drawPath(PathView path, const Pen* pen, const Brush* brush, FillRule rule) {
    Call c;
    c.kind = Call::Kind::Path;
    c.verbs.assign(path.verbs.begin(), path.verbs.end());
    c.points.assign(path.points.begin(), path.points.end());
    c.hasPen = pen != nullptr;
    c.hasBrush = brush != nullptr;
    if (pen)
        c.pen = *pen;
    if (brush) {
        c.brush = *brush;
        if (!brush->pattern.empty()) {
            c.bitmapWidth = brush->pattern.width;
            c.bitmapHeight = brush->pattern.height;
            c.pixels.assign(brush->pattern.pixels,
                            brush->pattern.pixels + brush->pattern.width * brush->pattern.height);
        }
        c.brush.pattern = {};
    }
    c.rule = rule;
    calls.push_back(std::move(c));
}

// Text, face and advances go into owned members, and their views in the copied run are blanked.
void RecordingCanvas::drawText(const TextRun& run) {
    Call c;
    c.kind = Call::Kind::Text;
    c.text = std::u16string(run.text);
    c.face = std::u16string(run.font.face);
    c.run = run;
    c.run.text = {};
    c.run.font.face = {};
    c.advances.assign(run.advances.begin(), run.advances.end());
    c.run.advances = {};
    calls.push_back(std::move(c));
}

// Copies width times height pixels, taken as one contiguous block.
void RecordingCanvas::drawBitmap(const BitmapView& bitmap, double sx, double sy, double sw,
                                 double sh, Point origin, Point xEdge, Point yEdge, Blend blend) {
    Call c;
    c.kind = Call::Kind::Bitmap;
    c.bitmapWidth = bitmap.width;
    c.bitmapHeight = bitmap.height;
    c.pixels.assign(bitmap.pixels, bitmap.pixels + bitmap.width * bitmap.height);
    c.sx = sx;
    c.sy = sy;
    c.sw = sw;
    c.sh = sh;
    c.origin = origin;
    c.xEdge = xEdge;
    c.yEdge = yEdge;
    c.blend = blend;
    calls.push_back(std::move(c));
}

void RecordingCanvas::clip(PathView region, FillRule rule, ClipOp op) {
    Call c;
    c.kind = Call::Kind::Clip;
    c.verbs.assign(region.verbs.begin(), region.verbs.end());
    c.points.assign(region.points.begin(), region.points.end());
    c.rule = rule;
    c.op = op;
    calls.push_back(std::move(c));
}

// The offset is kept in origin as (dx, dy).
void RecordingCanvas::offsetClip(double dx, double dy) {
    Call c;
    c.kind = Call::Kind::OffsetClip;
    c.origin = {dx, dy};
    calls.push_back(std::move(c));
}

void RecordingCanvas::save() {
    Call c;
    c.kind = Call::Kind::Save;
    calls.push_back(std::move(c));
}

void RecordingCanvas::restore() {
    Call c;
    c.kind = Call::Kind::Restore;
    calls.push_back(std::move(c));
}

// Plays into the rectangle from (0, 0) to (width, height).
RecordingCanvas playInto(const Bytes& data, double width, double height) {
    RecordingCanvas canvas;
    play(std::span<const std::uint8_t>(data), canvas, 0, 0, width, height);
    return canvas;
}

} // namespace metafile_test
