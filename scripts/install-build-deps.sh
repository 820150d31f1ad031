#!/usr/bin/env bash
# Installs what building and testing need, where the machine lacks it.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
# pkg-config, for the install check's second consumer.
command -v pkg-config >/dev/null || need+=(pkgconf)
# ThreadSanitizer's runtime for g++, for the tsan preset.
if command -v g++ >/dev/null && [ ! -e "$(g++ -print-file-name=libtsan.so.2)" ]; then
  need+=(libtsan2)
fi
# GNU grep, which pattern-grep's tests compare the tool against.
grep --version 2>/dev/null | grep -q 'GNU grep' || need+=(grep)
# libFuzzer's runtime, for the fuzz preset.
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  need+=(libclang-rt-dev)

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "${need[@]}"
fi
