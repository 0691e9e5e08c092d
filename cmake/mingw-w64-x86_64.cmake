# Windows x86_64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the posix
# thread model, so std::thread and std::mutex work). The preset "windows" of
# CMakePresets.json uses it; scripts/windows.sh names the libraries' prefixes:
#   cmake --preset windows -DTESSARY_WINDOWS_DEPS="build-win/deps;QT_PREFIX"
# Programs are linked statically: no libstdc++, libgcc or winpthread DLL beside
# them, only KERNEL32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32 CACHE STRING "MinGW-w64 target triple")
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${MINGW_TRIPLE}-gcc-ar-posix ${MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${MINGW_TRIPLE}-gcc-ranlib-posix ${MINGW_TRIPLE}-ranlib)

# Headers and libraries only from the MinGW sysroot and the folder of the
# libraries built for Windows (never the host's /usr/include); programs from the host.
set(MINGW_SYSROOT "/usr/${MINGW_TRIPLE}" CACHE PATH "MinGW-w64 sysroot")
set(TESSARY_WINDOWS_DEPS "" CACHE STRING "Prefixes of the libraries built for Windows (include/, lib/, share/cmake/): the deps folder, Qt")
set(CMAKE_FIND_ROOT_PATH ${MINGW_SYSROOT} ${TESSARY_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest runs the test programs through wine when it is there.
find_program(WINE_PROGRAM NAMES wine)
if(WINE_PROGRAM AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
