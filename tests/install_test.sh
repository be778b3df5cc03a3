#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds a project against it.
set -euo pipefail
build_dir=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
for file in bin/bmove-demo include/bmove.h lib/libbmove.a \
            lib/cmake/bmove/bmoveConfig.cmake share/man/man1/bmove-demo.1; do
  [ -e "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ "$("$scratch/prefix/bin/bmove-demo" 3)" = "$(printf '   0    1    2 \n   x    x    x ')" ]

cmake -S "$source_dir/tests/consumer" -B "$scratch/consumer" \
      -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
[ "$("$scratch/consumer/consumer")" = copied ]
echo "installed and used from another project"
