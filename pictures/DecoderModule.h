#pragma once

#include <cstring>

#include <QString>

// The decoder modules on Linux (TIFF with libtiff, JPEG with libjpeg): built with the program,
// installed in <libdir>/quorbel/ beside bin/, and loaded at the first picture that needs one, so
// that a start maps none of the libraries they link. Each has one boundary of the same shape
// (jpeg/JpegDecoder.h, tiff/TiffDecoder.h): a table of plain functions, Functions, that its one
// exported entry, kEntryName, returns; modulePath() says where it is looked for.
namespace quorbel::decoder_module {

// The module's path from the program file's folder to the module (CMake gives it), made absolute.
QString besideProgram(const char* fromBin);

// Loads the module once for the run and finds its entry by name. A module that cannot be loaded
// is tried again at the next call; meanwhile each call throws Error(notLoaded(path, reason)).
void* entry(const QString& path, const char* entryName,
            QString (*notLoaded)(const QString& path, const QString& reason));

// The module's table of functions: its entry, found by name, gives it. Loaded at the first call,
// kept for the run.
template <typename Functions>
const Functions& functions(const QString& path, const char* entryName,
                           QString (*notLoaded)(const QString& path, const QString& reason)) {
    void* symbol = entry(path, entryName, notLoaded);
    const Functions* (*found)() = nullptr;
    static_assert(sizeof symbol == sizeof found);
    std::memcpy(&found, &symbol, sizeof found);
    return *found();
}

} // namespace quorbel::decoder_module
