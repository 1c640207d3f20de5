#pragma once

namespace quorbel {

enum class StartupShow { Normal, Maximized, MinimizedWithoutActivating };

// How the system asked the program to show its first window: on Windows the show command the
// process was started with (3 maximised, 7 minimised without activation); elsewhere there is no
// such request.
StartupShow startupShowRequest();

} // namespace quorbel
