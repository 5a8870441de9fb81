# The plug-in DLL for 32-bit Windows: Clang and lld, with the mingw-w64 C
# runtime and GCC's libstdc++ and libgcc of the win32 thread model.
#
# Clang writes CodeView and lld a PDB beside the DLL, which WinDbg and Visual
# Studio read. The win32 thread model keeps winpthreads out of the DLL: it
# takes a TLS index when the DLL attaches and never frees it, so a host that
# loads and frees the plug-in again and again would run out of them. The
# plug-in starts no thread and needs none of it. The tools and the tests keep
# the GCC toolchain (std::thread needs the posix model); libogg and libvorbis
# are the same static libraries, built by GCC.
#
# Everything else is the GCC toolchain's, which this reads first: SSE2
# floating point, the runtime linked in, no build paths and no link time.
include(${CMAKE_CURRENT_LIST_DIR}/i686-w64-mingw32.cmake)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${OGGDEMUX_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${OGGDEMUX_MINGW_TRIPLE})

# mingw-w64's headers and libraries; the build machine's /usr/include stays
# out of reach, which Clang would otherwise search after them.
set(CMAKE_SYSROOT /usr/${OGGDEMUX_MINGW_TRIPLE})

# GCC's folder of the win32 model: libstdc++'s headers, libgcc, and the
# crtbegin.o that registers the DWARF unwind tables libgcc's unwinder reads
# (mingw-w64's own crtbegin.o is empty, made for another unwinder).
execute_process(COMMAND ${OGGDEMUX_MINGW_TRIPLE}-gcc-win32 -print-libgcc-file-name
                OUTPUT_VARIABLE _oggdemux_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _oggdemux_status)
if(NOT _oggdemux_status EQUAL 0 OR NOT EXISTS "${_oggdemux_libgcc}")
  message(FATAL_ERROR "${OGGDEMUX_MINGW_TRIPLE}-gcc-win32 not found: run scripts/install.sh win32")
endif()
get_filename_component(_oggdemux_gcc_dir "${_oggdemux_libgcc}" DIRECTORY)
set(_oggdemux_cxx_include "${_oggdemux_gcc_dir}/include/c++")
string(APPEND CMAKE_CXX_FLAGS_INIT
       " -isystem ${_oggdemux_cxx_include} -isystem ${_oggdemux_cxx_include}/${OGGDEMUX_MINGW_TRIPLE}"
       " -isystem ${_oggdemux_cxx_include}/backward")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT
         " -fuse-ld=lld -B${_oggdemux_gcc_dir} -L${_oggdemux_gcc_dir}")
endforeach()
# The debug information is CodeView, and the commands are spelled with
# relative paths, since they are written into it (CMakeLists.txt); the PDB's
# own paths are set where the DLL is linked (plugin/CMakeLists.txt).
