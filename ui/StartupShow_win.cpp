// The show command the process was started with, on Windows.

#include "ui/StartupShow.h"

#include <windows.h>

namespace quorbel {

StartupShow startupShowRequest() {
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    if (info.dwFlags & STARTF_USESHOWWINDOW) {
        if (info.wShowWindow == SW_SHOWMAXIMIZED)
            return StartupShow::Maximized;
        if (info.wShowWindow == SW_SHOWMINNOACTIVE)
            return StartupShow::MinimizedWithoutActivating;
    }
    return StartupShow::Normal;
}

} // namespace quorbel
