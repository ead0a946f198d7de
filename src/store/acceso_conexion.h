#pragma once
// The store's connection, for the store's own modules, its tests and benchmarks. Screens never include
// this: what they need from the file is a Database method (CMake refuses the include under src/qt_ui).
#include "store/database.h"

#ifdef VET_PANTALLAS
#error "Screens reach stored data through Database methods, never through its connection."
#endif

struct AccesoConexion {
    static Conexion& de(Database& db) { return db.conn; }
};

inline Conexion& conexion_de(Database& db) { return AccesoConexion::de(db); }
inline Conexion& conexion_de(Database&& db) { return AccesoConexion::de(db); }
