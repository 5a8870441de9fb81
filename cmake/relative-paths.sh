#!/usr/bin/env bash
# Runs a compiler or linker command with the build's own folders spelled as
# paths relative to the build folder, the folder the command runs in:
#   relative-paths.sh BUILD-DIR SOURCE-DIR DEPS-DIR COMMAND [ARGS...]
# BUILD-DIR becomes ".", SOURCE-DIR "src" and DEPS-DIR "mingw-deps" (links
# in the build folder, which plugin/CMakeLists.txt makes), in every argument.
#
# Clang 14 writes its whole command line into the CodeView it makes, and lld
# its own into the PDB; neither can be told not to. Spelled this way, both
# are the same wherever the sources, the build and the libraries are.
set -euo pipefail
build=$1 source=$2 deps=$3
shift 3
real_deps=$(realpath "$deps")
args=()
for arg in "$@"; do
  # The longest first: the build folder may lie inside the sources.
  arg=${arg//"$build"/.}
  arg=${arg//"$real_deps"/mingw-deps}
  arg=${arg//"$deps"/mingw-deps}
  arg=${arg//"$source"/src}
  args+=("$arg")
done
exec "${args[@]}"
