/*
 * Seeds a temporary clinic database for tests. Customers and pets go in through the store's own
 * methods, while services, vets and employees are inserted with plain SQL on the store's
 * connection and committed at once. Ids returned by one helper feed the next, so a customer must
 * exist before its pet. A test that depends on dates sets the clock before it writes rows.
 */
#pragma once
// A fresh store with a few helpers for the clinic tests: an owner, a pet, a service, a vet, an employee,
// the audit rows and a way to expect an exact validation message.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"

#include <functional>

class BdClinica : public BdTemporal {
protected:
    qint64 cliente(const QString& nombre = QStringLiteral("Ana López"),
                   const QString& telefono = QStringLiteral("5512345678")) {
        return db->agregar_cliente(nombre, telefono, QStringLiteral("ana@correo.mx"), QStringLiteral("Centro 1"));
    }
    qint64 mascota(qint64 cliente_id, const QString& nombre = QStringLiteral("Firulais"),
                   const QString& especie = QStringLiteral("Perro")) {
        return db->agregar_mascota(cliente_id, nombre, especie);
    }
    qint64 servicio(const QString& nombre = QStringLiteral("Baño"), qint64 duracion = 30, bool activo = true) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo, duracion_minutos, activo) VALUES (?, 150, ?, ?)"),
                          {nombre, duracion, activo ? 1 : 0});
        // Read straight after the insert, before another insert on this connection can replace the
        // last id.
        const qint64 id = conexion_de(*db).ultimo_id();
        conexion_de(*db).commit();
        return id;
    }
    qint64 doctor(const QString& nombre = QStringLiteral("Dra. Ruiz")) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO doctores (nombre_completo, telefono, cedula) VALUES (?, '5500000000', 'C123')"),
                          {nombre});
        const qint64 id = conexion_de(*db).ultimo_id();
        conexion_de(*db).commit();
        return id;
    }
    void empleado(const QString& usuario, const QString& nombre_completo) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES (?, 'x', ?)"),
                          {usuario, nombre_completo});
        conexion_de(*db).commit();
    }
    qint64 contar(const QString& tabla) {
        // A placeholder can bind a value but not a table name, so the name is joined into the SQL.
        return conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toLongLong();
    }
    void fijar_hoy(const QString& momento) {
        // Text in another format gives an invalid QDateTime, and nothing here checks for it.
        reloj::fijar(QDateTime::fromString(momento, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
};


// Inline because several test files may include this header.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
