#pragma once
// Reads back what the store wrote to the audit log, for tests that check an action's entry.
#include "store/acceso_conexion.h"
#include "store/database.h"

inline Filas filas_auditoria(Database& db) {
    return conexion_de(db).consultar(QStringLiteral(
        "SELECT empleado_usuario, accion, entidad, entidad_id, detalle FROM auditoria ORDER BY id"));
}
