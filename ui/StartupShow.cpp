/*
 * Maps the Windows startup show command to StartupShow. It returns Normal when the flag is unset,
 * for any other command, and outside Windows.
 */
#include "StartupShow.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorbel {

StartupShow startupShowRequest() {
#ifdef _WIN32
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    // wShowWindow is only meaningful when this flag is set.
    if (info.dwFlags & STARTF_USESHOWWINDOW) {
        if (info.wShowWindow == SW_SHOWMAXIMIZED)
            return StartupShow::Maximized;
        if (info.wShowWindow == SW_SHOWMINNOACTIVE)
            return StartupShow::MinimizedWithoutActivating;
    }
#endif
    return StartupShow::Normal;
}

} // namespace quorbel
