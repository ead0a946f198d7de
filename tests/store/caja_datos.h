/*
 * Writes rows straight into the store's tables and reads back single values, so that tests start
 * from known data. The inserting helpers go through conexion_de(db) and commit before they return;
 * those whose row others refer to give back its id. Nothing is derived beyond a sale's sums: a
 * sale does not lower stock, so a test that needs both states both. Absent optional values are
 * stored as NULL.
 */
#pragma once
// Plain-SQL rows for the cash, stock, returns, report and maintenance tests: sales are written as
// they are stored, so each test states exactly the totals, costs and times it computes with.
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <QDateTime>

namespace caja_datos {

// The defaults describe an active product with stock control on, no stock and a minimum of 5, so a
// test that is not about low stock should set stock itself.
struct Producto {
    QString nombre{};
    qint64 stock = 0;
    double costo = 0.0;
    double precio = 0.0;
    bool controla_stock = true;
    bool alerta_stock = true;
    qint64 stock_minimo = 5;
    bool activo = true;
    std::optional<QString> codigo{};
};

inline qint64 producto(Database& db, const Producto& p) {
    // A missing codigo is bound as NULL and not as an empty text, so products without a code do
    // not share a value.
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO productos (codigo, nombre, precio_costo, precio_venta, stock, "
                                    "stock_minimo, controla_stock, alerta_stock, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {p.codigo ? QVariant(*p.codigo) : QVariant(), p.nombre, p.costo, p.precio, p.stock, p.stock_minimo,
                      p.controla_stock, p.alerta_stock, p.activo});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

// Without producto_id the line is stored with a NULL product and is known only by its name, as for
// a service.
struct Linea {
    std::optional<qint64> producto_id{};
    QString nombre{};
    qint64 cantidad = 1;
    double precio_unitario = 0.0;
    double costo_unitario = 0.0;
    // Negative: cantidad × precio_unitario.
    double subtotal = -1.0;
};

struct Venta {
    QString fecha{};
    QString metodo_pago = QStringLiteral("Efectivo");
    std::optional<QString> empleado_usuario{};
    QList<Linea> lineas{};
    // Negative: the sum of the lines' subtotals.
    double total = -1.0;
};

// Writes the header and then its lines. A line of 3 at 20.0 with a unit cost of 12.0 gives total
// 60 and costo_total 36; with v.total set to 50 the header says 50 while the line keeps 60, which
// is how a test states a discount.
inline qint64 venta(Database& db, const Venta& v) {
    double total = 0.0, costo = 0.0;
    for (const Linea& l : v.lineas) {
        // Zero is a real subtotal, a line given away; only a negative one asks for the product of
        // quantity and price.
        total += l.subtotal >= 0 ? l.subtotal : l.cantidad * l.precio_unitario;
        costo += l.cantidad * l.costo_unitario;
    }
    // Replaces the total alone; costo_total remains the sum of the lines' costs.
    if (v.total >= 0) total = v.total;
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, empleado_usuario) "
                                    "VALUES (?, ?, ?, ?, 'Cliente Mostrador', ?)"),
                     {v.fecha, total, costo, v.metodo_pago,
                      v.empleado_usuario ? QVariant(*v.empleado_usuario) : QVariant()});
    // Read before the lines are inserted, because each of those inserts changes the last id.
    const qint64 id = conexion_de(db).ultimo_id();
    for (const Linea& l : v.lineas)
        conexion_de(db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                        "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {id, l.producto_id ? QVariant(static_cast<qlonglong>(*l.producto_id)) : QVariant(), l.nombre,
                          l.cantidad, l.precio_unitario, l.costo_unitario,
                          l.subtotal >= 0 ? l.subtotal : l.cantidad * l.precio_unitario});
    // A single commit for header and lines, so the sale is stored as a whole.
    conexion_de(db).commit();
    return id;
}

// A cash sale of one line without product, for tests that only need a total.
inline qint64 venta_simple(Database& db, const QString& fecha, double total,
                           const QString& metodo = QStringLiteral("Efectivo"),
                           std::optional<QString> empleado = std::nullopt) {
    // The amount goes in as the unit price of a quantity of 1, so header and line agree. The unit
    // cost stays 0, which makes the whole sale profit in a report.
    return venta(db, {.fecha = fecha,
                      .metodo_pago = metodo,
                      .empleado_usuario = empleado,
                      .lineas = {{.nombre = QStringLiteral("Servicio"), .precio_unitario = total}}});
}

inline qint64 proveedor(Database& db, const QString& nombre, bool activo = true) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, activo) VALUES (?, ?)"), {nombre, activo});
    const qint64 id = conexion_de(db).ultimo_id();
    conexion_de(db).commit();
    return id;
}

// Meant for matching a sale's empleado_usuario to a full name; the stored password is a filler and
// not a real hash.
inline void empleado(Database& db, const QString& usuario, const QString& nombre_completo) {
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin, activo) "
                                    "VALUES (?, 'x', ?, 0, 1)"),
                     {usuario, nombre_completo});
    conexion_de(db).commit();
}

// The ledger row the phone link writes with each sale it records.
inline void operacion_movil(Database& db, const QString& uuid, const QString& tipo, const QString& resultado,
                            std::optional<qint64> entidad_id) {
    // procesada comes from reloj, so a test that depends on that time calls fijar first.
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, procesada) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {uuid, tipo, resultado, entidad_id ? QVariant(static_cast<qlonglong>(*entidad_id)) : QVariant(),
                      reloj::ahora_texto()});
    conexion_de(db).commit();
}

// The text must have exactly this format; any other yields an invalid date and time.
inline void fijar(const QString& momento) {
    reloj::fijar(QDateTime::fromString(momento, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

inline qint64 stock_de(Database& db, qint64 producto_id) {
    return conexion_de(db).escalar(QStringLiteral("SELECT stock FROM productos WHERE id = ?"), {producto_id}).toLongLong();
}

// A table name cannot be a bound parameter, so it is pasted into the SQL and must be a name
// written in the test itself.
inline qint64 contar(Database& db, const QString& tabla) {
    return conexion_de(db).escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toLongLong();
}

}  // namespace caja_datos
