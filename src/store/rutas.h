#pragma once
// Where the program's own files live: every path is beside the executable, so the program and its
// data travel together. Paths use "/" separators (Qt's form on every system); nothing here creates
// a folder: each writer creates its own when it is missing.
#include <QString>

namespace rutas {

// The folder holding the executable, absolute. Computed once, on first use.
QString BASE_DIR();
QString DB_PATH();       // BASE_DIR/veterinaria.db
QString TICKETS_DIR();   // BASE_DIR/tickets
QString REPORTES_DIR();  // BASE_DIR/reportes
QString RESPALDOS_DIR(); // BASE_DIR/respaldos
QString FACTURAS_DIR();  // BASE_DIR/facturas

// Tests only: put the program folder somewhere else, or go back to the executable's folder.
void fijar_base(const QString& carpeta);
void soltar_base();

}  // namespace rutas
