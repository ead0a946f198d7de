/*
 * Adds up the units returned and the money refunded for one sale, by product or, for lines without
 * product, by name.
 */
#include "store/database.h"

QMap<ClaveDevuelto, DevueltoDeVenta> Database::devuelto_de_venta(qint64 venta_id) {
    QMap<ClaveDevuelto, DevueltoDeVenta> r;
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT dd.producto_id, CASE WHEN dd.producto_id IS NULL THEN dd.nombre_producto ELSE '' END AS nombre, "
                       "SUM(dd.cantidad) AS cantidad, SUM(dd.subtotal) AS reembolso "
                       "FROM devolucion_detalle dd JOIN devoluciones d ON d.id = dd.devolucion_id "
                       "WHERE d.venta_id = ? GROUP BY dd.producto_id, nombre"),
        {venta_id});
    // Keys with a product carry an empty name, so look them up as {id, ""}.
    for (const Fila& f : filas)
        r.insert({f.entero_opt(QStringLiteral("producto_id")), f.texto(QStringLiteral("nombre"))},
                 {f.entero(QStringLiteral("cantidad")), f.real(QStringLiteral("reembolso"))});
    return r;
}
