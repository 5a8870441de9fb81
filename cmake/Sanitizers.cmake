# OGGDEMUX_SANITIZE: a list of sanitizers to build everything with, for
# example "address;undefined", or "thread" for ThreadSanitizer (64-bit Linux;
# scripts/test-thread-sanitizer.sh). Every target of the build gets them, and
# the first report ends the program (-fno-sanitize-recover=all), so a test
# that trips one fails.
set(OGGDEMUX_SANITIZE "" CACHE STRING
    "Sanitizers for the whole build, e.g. address;undefined, or thread")

if(OGGDEMUX_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "OGGDEMUX_SANITIZE is for GCC and Clang builds")
  endif()
  if("thread" IN_LIST OGGDEMUX_SANITIZE AND ("address" IN_LIST OGGDEMUX_SANITIZE OR
                                             "leak" IN_LIST OGGDEMUX_SANITIZE))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  list(JOIN OGGDEMUX_SANITIZE "," _oggdemux_sanitizers)
  set(_oggdemux_sanitize_flags -fsanitize=${_oggdemux_sanitizers} -fno-sanitize-recover=all
                               -fno-omit-frame-pointer)
  add_compile_options(${_oggdemux_sanitize_flags} -g)
  add_link_options(${_oggdemux_sanitize_flags})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang links the sanitizer runtimes into executables only, so a shared
    # library linked with --no-undefined (the plug-in) finds no definition of
    # them. Its shared runtime serves libraries and programs alike.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                    OUTPUT_VARIABLE _oggdemux_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan "LINKER:-rpath,${_oggdemux_resource_dir}/lib/linux")
  endif()
  # Tests that replace the C allocator step aside: the sanitizers have their
  # own.
  add_compile_definitions(OGGDEMUX_SANITIZED_BUILD)
endif()
