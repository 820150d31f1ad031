"""Builds patternre: the engine's sources from ../pattern compiled into the
extension module and into the SQLite extension that the package carries.

The engine is compiled once per build into objects that both link; its two
generated headers (the version and the export mark) are written from their
templates here as CMake writes them, with the version taken from the
project's CMakeLists.txt, so the package is the engine of the checkout that
holds it. PATTERNRE_BUILD_JOBS sets how many compilers run at once (all
cores by default) and PATTERNRE_WERROR=1 makes warnings errors.
"""

import os
import platform
import re
from pathlib import Path

from setuptools import Extension, setup
from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
ENGINE = ROOT / "pattern"

# The scans built for a vector extension, with the flags CMake gives them.
VECTOR_SOURCES = {"scan_avx2.cpp": ["-mavx2"], "scan_avx512.cpp": ["-mavx512bw", "-mbmi2"]}
SQLITE_EXTENSION = "pattern_sqlite"  # SQLite calls sqlite3_patternsqlite_init
ON_X86_64 = platform.machine().lower() in ("x86_64", "amd64")
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic"] + (
    ["-Werror"] if os.environ.get("PATTERNRE_WERROR") == "1" else [])


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(pattern VERSION (\d+)\.(\d+)\.(\d+)", text).groups()


def write_generated_headers(include_dir):
    """pattern/export.h and pattern/version.h, as a static build of the engine has them."""
    major, minor, patch = project_version()
    values = {
        "PATTERN_EXPORT_ATTRIBUTE": "",
        "PROJECT_VERSION_MAJOR": major,
        "PROJECT_VERSION_MINOR": minor,
        "PROJECT_VERSION_PATCH": patch,
        "PROJECT_VERSION": f"{major}.{minor}.{patch}",
    }
    (include_dir / "pattern").mkdir(parents=True, exist_ok=True)
    for name in ("export.h", "version.h"):
        text = (ENGINE / f"{name}.in").read_text()
        text = re.sub(r"@(\w+)@", lambda m: values[m.group(1)], text)
        target = include_dir / "pattern" / name
        if not target.exists() or target.read_text() != text:
            target.write_text(text)


def engine_sources():
    sources = sorted(p.name for p in ENGINE.glob("*.cpp"))
    return [s for s in sources if s not in VECTOR_SOURCES or ON_X86_64]


class BuildWithEngine(build_ext):
    """Compiles the engine, then links it into each extension."""

    def build_extensions(self):
        include_dir = Path(self.build_temp) / "include"
        write_generated_headers(include_dir)
        includes = [str(ROOT), str(include_dir)]
        objects = []
        flags = ["-std=c++17", "-O3", "-fvisibility=hidden", "-fvisibility-inlines-hidden"] + WARNINGS
        plain = [str(ENGINE / s) for s in engine_sources() if s not in VECTOR_SOURCES]
        objects += self.compiler.compile(plain, output_dir=self.build_temp, include_dirs=includes,
                                         extra_postargs=flags)
        for source in engine_sources():
            if source in VECTOR_SOURCES:
                objects += self.compiler.compile(
                    [str(ENGINE / source)], output_dir=self.build_temp, include_dirs=includes,
                    extra_postargs=flags + VECTOR_SOURCES[source])
        headers = [str(p) for p in ENGINE.glob("*.h")]
        for extension in self.extensions:
            extension.include_dirs += includes
            extension.extra_objects = objects
            extension.depends = headers + [str(ENGINE / s) for s in engine_sources()]
        super().build_extensions()

    def get_ext_filename(self, fullname):
        # SQLite loads a plain shared library, named for its entry point.
        if fullname.split(".")[-1] == SQLITE_EXTENSION:
            return os.path.join(*fullname.split(".")) + ".so"
        return super().get_ext_filename(fullname)


ParallelCompile("PATTERNRE_BUILD_JOBS").install()

setup(
    version=".".join(project_version()),
    ext_modules=[
        Pybind11Extension(
            "patternre._patternre",
            ["src/module.cpp"],
            cxx_std=17,
            extra_compile_args=list(WARNINGS),  # which the extension extends
        ),
        Extension(
            "patternre." + SQLITE_EXTENSION,
            ["src/sqlite_extension.c"],
            extra_compile_args=["-std=c99", "-fvisibility=hidden"] + WARNINGS,
            language="c++",
        ),
    ],
    cmdclass={"build_ext": BuildWithEngine},
)
