#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

#include <algorithm>

namespace {

using captura::opcional;

std::optional<qint64> id_de(const Fila& f, const QString& columna) { return f.entero_opt(columna); }

}  // namespace

QMap<std::optional<qint64>, qint64> Database::cantidades_devueltas(qint64 venta_id) {
    QMap<std::optional<qint64>, qint64> r;
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT dd.producto_id, SUM(dd.cantidad) AS cantidad FROM devolucion_detalle dd "
                       "JOIN devoluciones d ON d.id = dd.devolucion_id WHERE d.venta_id = ? GROUP BY dd.producto_id"),
        {venta_id});
    for (const Fila& f : filas) r.insert(id_de(f, QStringLiteral("producto_id")), f.entero(QStringLiteral("cantidad")));
    return r;
}

ReembolsoDevolucion Database::_tasar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items) {
    struct Vendido {
        qint64 cantidad = 0;
        double cobrado = 0.0;
    };
    QMap<std::optional<qint64>, Vendido> vendidos;
    for (const Fila& f : conn.consultar(QStringLiteral("SELECT producto_id, SUM(cantidad) AS cantidad, "
                                                      "SUM(subtotal) AS cobrado FROM venta_detalle "
                                                      "WHERE venta_id = ? GROUP BY producto_id"),
                                       {venta_id}))
        vendidos.insert(id_de(f, QStringLiteral("producto_id")),
                        {f.entero(QStringLiteral("cantidad")), f.real(QStringLiteral("cobrado"))});
    const auto devueltas = cantidades_devueltas(venta_id);

    ReembolsoDevolucion r;
    // Units of each product taken by the earlier items of this same call.
    QMap<std::optional<qint64>, qint64> pedidas;
    for (const RenglonDevolucion& it : items) {
        if (it.cantidad <= 0) throw ErrorValidacion(QStringLiteral("La cantidad a devolver debe ser mayor a cero."));
        const Vendido v = vendidos.value(it.producto_id);
        const qint64 previas = pedidas.value(it.producto_id, 0);
        const qint64 disponible = std::max<qint64>(0, v.cantidad - devueltas.value(it.producto_id, 0) - previas);
        if (it.cantidad > disponible)
            throw ErrorValidacion(QStringLiteral("No puedes devolver %1 de '%2'. Disponible para devolución: %3")
                                      .arg(it.cantidad)
                                      .arg(it.nombre_producto)
                                      .arg(disponible));
        pedidas.insert(it.producto_id, previas + it.cantidad);
        // The unit price refunded is never above what the sale charged per unit of it (promotions,
        // the client's discount).
        const double cobrado_unidad = v.cobrado / static_cast<double>(v.cantidad);
        RenglonDevolucion tasado = it;
        tasado.precio_unitario = std::min(it.precio_unitario, cobrado_unidad);
        r.monto_total += static_cast<double>(it.cantidad) * tasado.precio_unitario;
        r.renglones << tasado;
    }
    return r;
}

ReembolsoDevolucion Database::vista_previa_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items) {
    if (!conn.escalar(QStringLiteral("SELECT 1 FROM ventas WHERE id = ?"), {venta_id}).isValid())
        throw ErrorValidacion(QStringLiteral("La venta no existe."));
    return _tasar_devolucion(venta_id, items);
}

qint64 Database::registrar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items, const QString& motivo,
                                      const std::optional<QString>& empleado_usuario) {
    return en_una_transaccion([&] {
        // Take the write lock before reading what was sold and returned, so that the check and the
        // insert see the same state even with the phone link writing on its own connection.
        conn.comenzar_escritura();
        if (!conn.escalar(QStringLiteral("SELECT 1 FROM ventas WHERE id = ?"), {venta_id}).isValid())
            throw ErrorValidacion(QStringLiteral("La venta no existe."));
        if (items.isEmpty()) throw ErrorValidacion(QStringLiteral("Selecciona al menos un producto para devolver."));
        const QString m = motivo.trimmed();
        if (m.isEmpty()) throw ErrorValidacion(QStringLiteral("El motivo de la devolución es obligatorio."));
        const ReembolsoDevolucion tasado = _tasar_devolucion(venta_id, items);
        const double reembolso = tasado.monto_total;
        if (!(reembolso > 0.0)) throw ErrorValidacion(QStringLiteral("El monto a reembolsar debe ser mayor a cero."));

        conn.ejecutar(QStringLiteral("INSERT INTO devoluciones (venta_id, fecha, motivo, monto_total, empleado_usuario) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {venta_id, reloj::ahora_texto(), m, reembolso, opcional(empleado_usuario)});
        const qint64 devolucion_id = conn.ultimo_id();
        for (const RenglonDevolucion& it : tasado.renglones) {
            conn.ejecutar(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, producto_id, nombre_producto, "
                                         "cantidad, precio_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
                          {devolucion_id, it.producto_id ? QVariant(static_cast<qlonglong>(*it.producto_id)) : QVariant(),
                           it.nombre_producto, it.cantidad, it.precio_unitario,
                           static_cast<double>(it.cantidad) * it.precio_unitario});
            if (it.producto_id)
                conn.ejecutar(
                    QStringLiteral("UPDATE productos SET stock = stock + ? WHERE id = ? AND controla_stock = 1"),
                    {it.cantidad, *it.producto_id});
        }
        _insertar_movimiento_caja(QStringLiteral("SALIDA"), reembolso,
                                  QStringLiteral("Devolución venta #%1").arg(venta_id, 6, 10, QLatin1Char('0')),
                                  empleado_usuario);
        return devolucion_id;
    });
}

std::optional<Fila> Database::obtener_devolucion(qint64 devolucion_id) {
    const Filas filas = conn.consultar(QStringLiteral("SELECT * FROM devoluciones WHERE id = ?"), {devolucion_id});
    if (filas.isEmpty()) return std::nullopt;
    return filas.first();
}
