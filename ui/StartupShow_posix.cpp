// Outside Windows a program is not started with a show command.

#include "ui/StartupShow.h"

namespace quorbel {

StartupShow startupShowRequest() {
    return StartupShow::Normal;
}

} // namespace quorbel
