# Hardening of every Linux binary: stack canaries in functions with arrays or
# address-taken locals, glibc's checked string and memory functions where an
# object's size is known (they need optimisation, so not in Debug builds), and
# relocations resolved at load time then made read-only (full RELRO), so that
# a stray write cannot redirect a call through the GOT.
#
# Windows builds get none of it: the stack protector brings libssp, an
# ADVAPI32 import and work at load time into a plug-in that needs only
# kernel32 and msvcrt.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MSVC)
  add_compile_options(-fstack-protector-strong)
  # Undefined first: some compilers define it already, and a redefinition
  # warns.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro,-z,now)
endif()
