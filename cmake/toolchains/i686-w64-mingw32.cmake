# 32-bit Windows with Debian's mingw-w64 cross compilers.
#
# The posix thread model is used, so that std::thread and std::mutex exist;
# programs and the plug-in link the compiler's runtime statically, so nothing
# of it is needed beside them at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(OGGDEMUX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${OGGDEMUX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OGGDEMUX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OGGDEMUX_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${OGGDEMUX_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${OGGDEMUX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Floating point in SSE2 registers, as MSVC does for x86 and as every x86-64
# build does: libvorbis then rounds as it does on 64-bit Linux, and a decode
# gives the same samples. The x87 unit's extended precision rounds some
# samples one step apart. scripts/build-mingw-deps.sh builds libogg and
# libvorbis with this file too. The DLL needs a processor with SSE2.
string(APPEND CMAKE_C_FLAGS_INIT " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")

# libgcc, libstdc++ and winpthread linked in: every .exe and .dll we build
# needs only Windows system DLLs and our own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Reproducible binaries: the same sources give the same bytes wherever they
# are checked out and built. No link time in the PE headers, and no build
# machine paths in the objects or their debug information: sources are named
# from the source folder (plugin/exports.cpp), which a debugger run there
# finds. The build folder comes last, since the last matching map wins and the
# presets build inside the source folder.
string(APPEND CMAKE_C_FLAGS_INIT
       " -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
string(APPEND CMAKE_CXX_FLAGS_INIT
       " -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
endforeach()
