#!/usr/bin/env bash
# Installs what the 64-bit Linux build and its tests need, on Debian, as root:
# the build and test packages, the command-line host's libraries, and the
# encoders and peers the interoperability matrix is made and checked with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh"
"$here/install-tool-deps.sh"
"$here/install-interop-deps.sh"
