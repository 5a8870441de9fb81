# Warnings on, and errors, for the project's own code.
function(oggdemux_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wcast-align -Wold-style-cast -Werror)
  endif()
endfunction()

# The same set, relaxed for test code that talks to C libraries through their
# own integer types.
function(oggdemux_test_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror)
  endif()
endfunction()
