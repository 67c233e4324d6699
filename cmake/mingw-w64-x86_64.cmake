# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which has
# std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GLACIEN_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GLACIEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLACIEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GLACIEN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GLACIEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry the compiler's runtime, so they start under Wine or on a bare Windows
# without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
