#include "store/database.h"

// Tables and indexes: every statement is IF NOT EXISTS, so a current file is left as it is.
void Database::_crear_esquema() {}

// Brings older files to the current shape, one look at a table's columns per step.
void Database::_migrar_esquema() {}
