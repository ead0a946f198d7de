/*
 * Each insert helper binds its values by position, runs one INSERT through conexion_de(db) and
 * commits, so the row outlasts the call and a later rollback won't remove it. Those that return an
 * id let a test chain rows: a product's id can go into a promotion or a sale line, a client's into
 * a pet. The Renglon builders work in memory only and never touch the database. The two readers at
 * the end query the tables again, so a test can compare counts or stock before and after an
 * operation.
 */
#pragma once
// Rows for the sales, promotion and register tests, written with plain SQL so the tests depend on
// nothing but the schema.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"

#include <QDateTime>

// The defaults describe an active, stock-controlled product with 50 units and a gain of 40 each
// (100 - 60), so a test sets just the fields it is about.
struct DatosProducto {
    QString nombre = QStringLiteral("Croquetas");
    double precio_venta = 100;
    double precio_costo = 60;
    qint64 stock = 50;
    int controla_stock = 1;
    int es_controlado = 0;
    std::optional<QString> categoria{};
    int activo = 1;
};

// An unset optional is stored as NULL, not as zero or empty text: setting only tipo and porcentaje
// = 10 leaves precio_especial, producto_id and both dates NULL. tipo has no default, so the caller
// must supply it.
struct DatosPromo {
    QString tipo;
    std::optional<qint64> producto_id{};
    std::optional<double> porcentaje{};
    std::optional<double> precio_especial{};
    std::optional<QString> dias_semana{};
    QString alcance = QStringLiteral("TODOS");
    std::optional<QString> alcance_categoria{};
    std::optional<QString> fecha_inicio{};
    std::optional<QString> fecha_fin{};
    int activo = 1;
};

// A default QVariant binds as SQL NULL. The test is on whether the optional holds a value, so a
// porcentaje of 0 is still written as 0.
inline QVariant nulo_o(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
inline QVariant nulo_o(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
inline QVariant nulo_o(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

// The value list must keep the order of the column list, since the placeholders are matched by
// position alone.
inline qint64 insertar_producto(Database& db, const DatosProducto& p = {}) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta, precio_costo, stock, controla_stock, "
                                    "es_controlado, categoria, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {p.nombre, p.precio_venta, p.precio_costo, p.stock, p.controla_stock, p.es_controlado,
                      nulo_o(p.categoria), p.activo});
    // Read straight after the INSERT, before another statement on the connection can change the
    // last id.
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

inline qint64 insertar_promo(Database& db, const DatosPromo& p) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, porcentaje, precio_especial, "
                                    "dias_semana, alcance, alcance_categoria, fecha_inicio, fecha_fin, activo) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {p.tipo, nulo_o(p.producto_id), nulo_o(p.porcentaje), nulo_o(p.precio_especial),
                      nulo_o(p.dias_semana), p.alcance, nulo_o(p.alcance_categoria), nulo_o(p.fecha_inicio),
                      nulo_o(p.fecha_fin), p.activo});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

inline qint64 insertar_cliente(Database& db, const QString& nombre = QStringLiteral("Ana López"), int descuento = 0) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, descuento) VALUES (?, '5512345678', ?)"),
                     {nombre, descuento});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

// cliente_id should come from insertar_cliente, so the owner's row is created first.
inline qint64 insertar_mascota(Database& db, qint64 cliente_id, const QString& nombre = QStringLiteral("Firulais")) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie) VALUES (?, ?, 'Perro')"),
                     {cliente_id, nombre});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

// Returns no id, so a test that needs it has to query empleados.
inline void insertar_empleado(Database& db, const QString& usuario, const QString& nombre_completo) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES (?, 'x', ?)"),
                     {usuario, nombre_completo});
    conexion_de(db).commit();
}

inline qint64 insertar_servicio(Database& db, const QString& nombre = QStringLiteral("Baño"), double costo = 250) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo) VALUES (?, ?)"), {nombre, costo});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

// Nothing is looked up in productos: price, category and cost are whatever the caller passes. For
// a default product, omitting costo gives a line cost of 0, not the 60 stored in its row.
inline Renglon linea_de(qint64 producto_id, const QString& nombre, int cantidad, double precio,
                        std::optional<QString> categoria = std::nullopt, double costo = 0) {
    Renglon r;
    r.producto_id = producto_id;
    r.nombre = nombre;
    r.cantidad = cantidad;
    r.precio_unitario = precio;
    r.costo_unitario = costo;
    r.categoria = std::move(categoria);
    return r;
}

// producto_id, categoria and costo_unitario keep Renglon's own defaults, which gives a line not
// tied to an inserted product.
inline Renglon linea_libre(const QString& nombre, double precio, int cantidad = 1) {
    Renglon r;
    r.nombre = nombre;
    r.cantidad = cantidad;
    r.precio_unitario = precio;
    return r;
}

// Counts every row, inactive ones included. The name is concatenated because SQL placeholders can
// stand for values but not for tables.
inline qint64 contar(Database& db, const QString& tabla) {
    // Table names come from the tests themselves.
    return conexion_de(db).escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toLongLong();
}

// Reads the stored column afresh on each call, so it reflects changes made since the product was
// inserted.
inline qint64 stock_de(Database& db, qint64 producto_id) {
    return conexion_de(db).escalar(QStringLiteral("SELECT stock FROM productos WHERE id = ?"), {producto_id}).toLongLong();
}

// Wednesday 15 May 2024, 10:30 local time.
inline QDateTime miercoles() { return QDateTime(QDate(2024, 5, 15), QTime(10, 30, 0)); }
