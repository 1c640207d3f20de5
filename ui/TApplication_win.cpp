// The application object's platform half on Windows.

#include "ui/TApplication.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace quorbel {

QIcon TApplication::programFileIcon() {
    // "MAINICON" in the program file, each size drawn on its own.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        auto* handle = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON",
                                                     IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!handle)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
}

void TApplication::keepNoSettings() {
    // Left as the system has it: Qt's native settings here are the registry, and the open dialog
    // is the system's (runSystemOpenDialog).
}

} // namespace quorbel
