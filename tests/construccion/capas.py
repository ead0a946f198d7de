#!/usr/bin/python3
"""scripts/revisar_capas passes on the real tree and fails on an include planted against the layers.

Each case copies src/ to a temporary folder, adds one line to one file and runs the check on the copy:
an include the layers refuse must fail it with a line that names the file and the include; one they
allow must leave it passing. Exits non-zero with one line per fault.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

raiz = pathlib.Path(sys.argv[1])
revisar = raiz / "scripts" / "revisar_capas"
fallas = []


def correr(arbol):
    r = subprocess.run([sys.executable, str(revisar), str(arbol)], capture_output=True, text=True)
    return r.returncode, r.stderr


codigo, salida = correr(raiz)
if codigo != 0:
    fallas.append(f"el árbol real no pasa la revisión de capas:\n{salida}")

# (file, line to add, refused?) The line goes after the file's first line, among its includes.
CASOS = [
    # the kit includes no screen
    ("src/qt_ui/kit/tablas_qt.cpp", '#include "qt_ui/mostrador/caja_qt.h"', True),
    # a part includes no other part
    ("src/qt_ui/clinica/hospital_qt.cpp", '#include "qt_ui/mostrador/caja_qt.h"', True),
    # ... nor a documents file that is not one of the shared windows
    ("src/qt_ui/mostrador/caja_qt.cpp", '#include "qt_ui/documentos/reportes_qt.h"', True),
    # ... nor the main window, in whatever form the include takes
    ("src/qt_ui/mostrador/caja_qt.h", '#include "qt_ui/principal/ventana_qt.h"', True),
    ("src/qt_ui/mostrador/caja_qt.cpp", "#include <qt_ui/principal/ventana_qt.h>", True),
    ("src/qt_ui/ajustes/mantenimiento_qt.cpp", '#include "../principal/ventana_qt.h"', True),
    # the store knows no window
    ("src/store/database_caja.cpp", '#include "qt_ui/kit/dialogos_qt.h"', True),
    # allowed: a part over the kit and a shared window, the shell over anything, a neighbour in the folder
    ("src/qt_ui/clinica/hospital_qt.cpp", '#include "qt_ui/documentos/ticket_qt.h"', False),
    ("src/qt_ui/clinica/hospital_qt.cpp", '#include "qt_ui/kit/dialogos_qt.h"', False),
    ("src/qt_ui/principal/ventana_qt.cpp", '#include "qt_ui/trastienda/catalogo_qt.h"', False),
    ("src/qt_ui/mostrador/cobros_qt.cpp", '#include "caja_qt.h"', False),
]

for archivo, linea, rechazada in CASOS:
    with tempfile.TemporaryDirectory() as tmp:
        copia = pathlib.Path(tmp)
        shutil.copytree(raiz / "src", copia / "src")
        destino = copia / archivo
        renglones = destino.read_text(encoding="utf-8").split("\n")
        renglones.insert(1, linea)
        destino.write_text("\n".join(renglones), encoding="utf-8")
        codigo, salida = correr(copia)
        incluido = linea.split(None, 1)[1].strip('<>"')
        nombrada = f"{archivo}:2: incluye {incluido}"
        if rechazada and (codigo != 1 or nombrada not in salida):
            fallas.append(f"{archivo} + {linea}: se esperaba el rechazo «{nombrada}…»; salió {codigo}:\n{salida}")
        if not rechazada and codigo != 0:
            fallas.append(f"{archivo} + {linea}: permitido, y la revisión lo rechazó:\n{salida}")

# A file right in src/qt_ui belongs to no layer.
with tempfile.TemporaryDirectory() as tmp:
    copia = pathlib.Path(tmp)
    shutil.copytree(raiz / "src", copia / "src")
    (copia / "src/qt_ui/suelto_qt.h").write_text("#pragma once\n", encoding="utf-8")
    codigo, salida = correr(copia)
    if codigo != 1 or "src/qt_ui/suelto_qt.h: está suelto" not in salida:
        fallas.append(f"un archivo suelto en src/qt_ui no se rechazó; salió {codigo}:\n{salida}")

for f in fallas:
    print(f, file=sys.stderr)
sys.exit(1 if fallas else 0)
