#pragma once

#include <QString>

// The decoder modules on Linux (TIFF with libtiff, JPEG with libjpeg): built with the program,
// installed in <libdir>/quorbel/ beside bin/, and loaded at the first picture that needs one, so
// that a start maps none of the libraries they link.
namespace quorbel::decoder_module {

// The module's path from the program file's folder to the module (CMake gives it), made absolute.
QString besideProgram(const char* fromBin);

// Loads the module once for the run and finds its entry by name. A module that cannot be loaded
// is tried again at the next call; meanwhile each call throws Error(notLoaded(path, reason)).
void* entry(const QString& path, const char* entryName,
            QString (*notLoaded)(const QString& path, const QString& reason));

} // namespace quorbel::decoder_module
