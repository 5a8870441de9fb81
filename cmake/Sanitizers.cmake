# OGGDEMUX_SANITIZE: a list of sanitizers to build everything with, for
# example "address;undefined", or "thread" for ThreadSanitizer (64-bit Linux;
# the presets sanitize and thread-sanitize). Every target of the build gets
# them, and the first report ends the program (-fno-sanitize-recover=all), so
# a test that trips one fails.
set(OGGDEMUX_SANITIZE "" CACHE STRING
    "Sanitizers for the whole build, e.g. address;undefined, or thread")

# A fuzz build instruments the plug-in's layers for libFuzzer; the whole tree
# gets AddressSanitizer and UndefinedBehaviorSanitizer unless told otherwise,
# so that whatever links those layers (the shared plug-in, the tests, ogghost)
# links the runtimes their code calls.
set(_oggdemux_sanitize_list ${OGGDEMUX_SANITIZE})
if(OGGDEMUX_FUZZ AND NOT _oggdemux_sanitize_list)
  set(_oggdemux_sanitize_list address undefined)
endif()
if(OGGDEMUX_FUZZ AND NOT ("address" IN_LIST _oggdemux_sanitize_list AND
                          "undefined" IN_LIST _oggdemux_sanitize_list))
  message(FATAL_ERROR "OGGDEMUX_FUZZ builds with OGGDEMUX_SANITIZE=address;undefined")
endif()

if(_oggdemux_sanitize_list)
  if(MSVC)
    message(FATAL_ERROR "OGGDEMUX_SANITIZE is for GCC and Clang builds")
  endif()
  if("thread" IN_LIST _oggdemux_sanitize_list AND ("address" IN_LIST _oggdemux_sanitize_list OR
                                                   "leak" IN_LIST _oggdemux_sanitize_list))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  list(JOIN _oggdemux_sanitize_list "," _oggdemux_sanitizers)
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
