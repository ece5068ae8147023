# Cross-builds the Windows core with Debian's mingw-w64 (64-bit) and runs its programs with Wine.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
# The -posix compilers: the -win32 ones have no std::thread, std::mutex or
# std::condition_variable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWICK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: without this every program needs libstdc++, libgcc and
# libwinpthread DLLs beside it, and Wine (with WINEDEBUG=-all) fails silently without them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest and test discovery run the built programs through Wine (/usr/bin/wine runs wine64).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
