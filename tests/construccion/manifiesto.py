#!/usr/bin/python3
"""The Windows build's manifest and presets agree with what CMakeLists.txt finds.

Every package the CMake files look for (find_package, pkg_check_modules) is either Qt, which Windows
takes from Qt's own installer, or a port of the vcpkg manifest; the presets are the ones the scripts and
the README name. Exits non-zero with one line per fault.
"""
import json
import pathlib
import re
import subprocess
import sys

raiz = pathlib.Path(sys.argv[1])
fallas = []

# What each CMake package is called in the manifest; None: not the manifest's to bring.
PUERTOS = {
    "Qt6": None,
    "PkgConfig": None,
    "SQLite3": "sqlite3",
    "OpenSSL": "openssl",
    "CURL": "curl",
    "ZLIB": "zlib",
    "nlohmann_json": "nlohmann-json",
    "httplib": "cpp-httplib",
    "cpp-httplib": "cpp-httplib",
    "libqrencode": "libqrencode",
    "GTest": "gtest",
    "benchmark": "benchmark",
}

buscados = set()
for cm in raiz.glob("**/CMakeLists.txt"):
    if "build" in cm.relative_to(raiz).parts:
        continue
    texto = re.sub(r"#.*", "", cm.read_text())
    buscados.update(re.findall(r"find_package\(\s*([A-Za-z0-9_]+)", texto))
    buscados.update(re.findall(r"pkg_check_modules\(\s*\w+\s+(?:\w+\s+)*?([a-z][\w-]*)\s*\)", texto))

try:
    manifiesto = json.loads((raiz / "vcpkg.json").read_text())
except (OSError, ValueError) as e:
    sys.exit(f"vcpkg.json no se puede leer: {e}")
if not re.fullmatch(r"[a-z0-9]+(-[a-z0-9]+)*", manifiesto.get("name", "")):
    fallas.append("vcpkg.json: 'name' debe ser minúsculas, dígitos y guiones")
if not any(k in manifiesto for k in ("version", "version-string", "version-semver", "version-date")):
    fallas.append("vcpkg.json: falta la versión")
puertos = set()
for d in manifiesto.get("dependencies", []):
    nombre = d if isinstance(d, str) else d.get("name")
    if not nombre:
        fallas.append(f"vcpkg.json: una dependencia sin nombre: {d!r}")
        continue
    puertos.add(nombre)
    if isinstance(d, dict) and not all(isinstance(f, str) for f in d.get("features", [])):
        fallas.append(f"vcpkg.json: las funciones de {nombre} deben ser textos")

for paquete in sorted(buscados):
    if paquete not in PUERTOS:
        fallas.append(f"CMake busca {paquete}, que este revisor no conoce: añádelo a PUERTOS y al manifiesto")
    elif PUERTOS[paquete] and PUERTOS[paquete] not in puertos:
        fallas.append(f"CMake busca {paquete}, pero vcpkg.json no trae {PUERTOS[paquete]}")

try:
    presets = json.loads((raiz / "CMakePresets.json").read_text())
except (OSError, ValueError) as e:
    sys.exit(f"CMakePresets.json no se puede leer: {e}")
configurar = {p["name"]: p for p in presets.get("configurePresets", [])}
for nombre in ("release", "test", "windows"):
    if nombre not in configurar:
        fallas.append(f"CMakePresets.json: falta el preset {nombre}")
w = configurar.get("windows", {})
if "vcpkg.cmake" not in w.get("toolchainFile", w.get("cacheVariables", {}).get("CMAKE_TOOLCHAIN_FILE", "")):
    fallas.append("CMakePresets.json: el preset windows no usa el toolchain de vcpkg")
if w.get("generator") != "Ninja" or w.get("cacheVariables", {}).get("CMAKE_CXX_COMPILER") != "cl":
    fallas.append("CMakePresets.json: el preset windows debe ser Ninja con MSVC (cl)")
for archivo, preset in (("scripts/test", "test"), ("scripts/run", "release")):
    if f"--preset {preset}" not in (raiz / archivo).read_text():
        fallas.append(f"{archivo} no construye con el preset {preset}")

# CMake itself reads the presets: a schema fault is refused here as it would be on Windows.
r = subprocess.run(["cmake", "--list-presets=all"], cwd=raiz, capture_output=True, text=True)
if r.returncode != 0:
    fallas.append("cmake no acepta CMakePresets.json: " + r.stderr.strip())

for f in fallas:
    print(f)
sys.exit(1 if fallas else 0)
