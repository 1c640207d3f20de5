#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "metafile/MetafileCanvas.h"

// Enhanced metafiles (EMF) and placeable Windows metafiles (WMF): the header test that decides
// whether a file is one, its size, and a player that draws its records onto a Canvas. The bytes
// are untrusted: every size, count, offset and index is checked before it is used, and a record
// that does not fit is skipped or ends the playback, never read past.
namespace quorbel::metafile {

enum class Kind : std::uint8_t { Enhanced, Placeable };

struct Header {
    Kind kind = Kind::Enhanced;
    // Pixels at 96 dots per inch: the enhanced header's frame (hundredths of a millimetre), or
    // the placeable header's bounding box in its units per inch.
    int width = 0;
    int height = 0;
};

// An enhanced metafile (first record type 1 with the " EMF" signature), or a placeable
// metafile whose header checksum matches. nullopt: neither.
std::optional<Header> readHeader(std::span<const std::uint8_t> data);

// Plays the records in order, the picture's frame (or bounding box) scaled into the target
// rectangle (target pixels). Draws what it can of a damaged file. data must be a file that
// readHeader accepts; anything else draws nothing.
void play(std::span<const std::uint8_t> data, Canvas& canvas, double x, double y, double width,
          double height);

} // namespace quorbel::metafile
