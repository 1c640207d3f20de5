#pragma once

#include <QByteArray>
#include <QImage>

// The boundary between the program and its TIFF module (Linux): libtiff and the libraries it pulls
// in are mapped only when the first TIFF file is read, not at every start. The module exports one
// function, found by name; it throws nothing of ours across the boundary.
namespace quorbel::tiff_module {

enum Result : int {
    kDecoded = 0,
    kRejected = 1,    // the file or its first page is not what this reads: an invalid image
    kBeyondLimit = 2, // the page would pass the allocation limit; nothing of its size allocated
};

// int quorbelDecodeTiff(const QByteArray& data, QImage& image): the first page of the file.
inline constexpr char kEntryName[] = "quorbelDecodeTiff";
using Entry = int (*)(const QByteArray& data, QImage& image);

} // namespace quorbel::tiff_module
