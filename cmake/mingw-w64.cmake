# Cross build for 64-bit Windows with Debian's mingw-w64. The -posix compilers: the win32 thread
# model has no std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORBEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORBEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORBEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORBEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORBEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run under wine (scripts/steps/windows chooses the wine binary).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUORBEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
    if(QUORBEL_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORBEL_WINE})
    endif()
endif()

# No mingw runtime DLLs to find at run time, under wine or on a bare Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
