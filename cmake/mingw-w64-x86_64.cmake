# Cross-building the Windows program (x86-64) with Debian's MinGW-w64 GCC,
# its POSIX threads flavour (std::thread and friends over winpthreads).
# Everything the program links comes from the MinGW sysroot or the setup
# script's win64 prefixes, never from the Linux system; programs (the m68k
# cross gcc, glslang, python) come from the build machine.
#
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVANTOR_HOST_TOOLS=build/host/vantor_host_tools.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTOR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOR_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${VANTOR_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${VANTOR_MINGW}-windres)

if(NOT VANTOR_DEPS)
  set(VANTOR_DEPS /opt/vantorium-deps)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_MINGW} ${VANTOR_DEPS}/win64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe per program: the GCC runtime, the C++ library and
# winpthreads linked in, so the zip carries no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Our own build runs its test binaries under Wine with a prefix in its build
# folder (the top CMakeLists.txt sets the emulator); builds of the libraries
# in the setup script run nothing they make.
