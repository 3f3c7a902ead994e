#!/usr/bin/env bash
# Remakes docs/architecture.svg from docs/architecture.dot with Graphviz
# (Debian's graphviz package, which ./dev installs). With --png FILE it also
# writes a PNG, for looking at the picture.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
command -v dot >/dev/null || { echo "make_architecture: needs Graphviz (apt-get install graphviz)" >&2; exit 1; }
dot -Tsvg architecture.dot -o architecture.svg
if [ "${1:-}" = --png ]; then
  dot -Tpng -Gdpi=110 architecture.dot -o "${2:?--png needs a file name}"
fi
