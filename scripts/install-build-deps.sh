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

# The Python module, its tests and the Dask example, against Debian's Python
# (pip under --no-build-isolation checks none of these, so they are brought
# here), and SQLite for the loadable extension.
py=/usr/bin/python3
[ -x $py ] || need+=(python3)
py_has() { [ -x $py ] && $py -c "import $1" 2>/dev/null; }
py_has pybind11 || need+=(python3-pybind11 pybind11-dev)
py_has pytest || need+=(python3-pytest)
py_has hypothesis || need+=(python3-hypothesis)
py_has venv && py_has ensurepip || need+=(python3-venv)
py_has setuptools || need+=(python3-setuptools)
py_has wheel || need+=(python3-wheel)
py_has pip || need+=(python3-pip)
py_has dask.bag || need+=(python3-dask)
py_has distributed || need+=(python3-distributed)
[ -x $py ] && [ -f "$($py -c 'import sysconfig; print(sysconfig.get_paths()["include"])' 2>/dev/null)/Python.h" ] ||
  need+=(python3-dev)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
command -v sqlite3 >/dev/null || need+=(sqlite3)

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "${need[@]}"
fi
