/*
 * Prices and records returns against a sale. _tasar_devolucion compares the requested items with
 * what the sale sold and with earlier returns, caps the prices and settles the rounding; the
 * preview shows its result and registrar_devolucion stores it. Recording writes the return, its
 * lines, the stock and the cash movement in one transaction. Sold and returned lines are matched
 * through clave_devolucion, so both sides must build their keys with it.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

#include <algorithm>
#include <cmath>

namespace {

using captura::opcional;

std::optional<qint64> id_de(const Fila& f, const QString& columna) { return f.entero_opt(columna); }

}  // namespace

// SQL groups NULL ids together, so all returned lines without product end up in one entry under
// std::nullopt, whatever their names.
QMap<std::optional<qint64>, qint64> Database::cantidades_devueltas(qint64 venta_id) {
    QMap<std::optional<qint64>, qint64> r;
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT dd.producto_id, SUM(dd.cantidad) AS cantidad FROM devolucion_detalle dd "
                       "JOIN devoluciones d ON d.id = dd.devolucion_id WHERE d.venta_id = ? GROUP BY dd.producto_id"),
        {venta_id});
    for (const Fila& f : filas) r.insert(id_de(f, QStringLiteral("producto_id")), f.entero(QStringLiteral("cantidad")));
    return r;
}

// Here lines without product stay apart by name. The CASE blanks the name of lines with a product,
// so one product returned under two names is still one group; GROUP BY 1, 2 refers to the first
// two selected columns.
QMap<ClaveDevolucion, qint64> Database::devueltas_por_renglon(qint64 venta_id) {
    QMap<ClaveDevolucion, qint64> r;
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT dd.producto_id, CASE WHEN dd.producto_id IS NULL THEN dd.nombre_producto END AS nombre, "
                       "SUM(dd.cantidad) AS cantidad FROM devolucion_detalle dd "
                       "JOIN devoluciones d ON d.id = dd.devolucion_id WHERE d.venta_id = ? GROUP BY 1, 2"),
        {venta_id});
    for (const Fila& f : filas)
        r.insert(clave_devolucion(id_de(f, QStringLiteral("producto_id")), f.texto(QStringLiteral("nombre"))),
                 f.entero(QStringLiteral("cantidad")));
    return r;
}

// Writes nothing and throws ErrorValidacion when an item asks for more than is left. The caller
// checks that the sale exists; an empty item list gives an empty refund of 0.
ReembolsoDevolucion Database::_tasar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items) {
    struct Vendido {
        qint64 cantidad = 0;
        double cobrado = 0.0;
    };
    // A sale can hold several lines with the same key, so units and charges are added up and the
    // price cap becomes their average: 1 unit for 10 and 1 for 8 give 9 per unit.
    QMap<ClaveDevolucion, Vendido> vendidos;
    qint64 vendidas_sin_producto = 0;
    for (const Fila& f : conn.consultar(QStringLiteral("SELECT producto_id, nombre_producto, cantidad, subtotal "
                                                      "FROM venta_detalle WHERE venta_id = ?"),
                                       {venta_id})) {
        const auto id = id_de(f, QStringLiteral("producto_id"));
        Vendido& v = vendidos[clave_devolucion(id, f.texto(QStringLiteral("nombre_producto")))];
        v.cantidad += f.entero(QStringLiteral("cantidad"));
        v.cobrado += f.real(QStringLiteral("subtotal"));
        if (!id) vendidas_sin_producto += f.entero(QStringLiteral("cantidad"));
    }
    const auto devueltas = devueltas_por_renglon(venta_id);
    // Returns recorded before lines without product were told apart by name still empty the shared pool.
    qint64 libres_sin_producto = vendidas_sin_producto - cantidades_devueltas(venta_id).value(std::nullopt, 0);
    // Starts as what is still returnable before this call; the item loop takes off the units
    // requested.
    qint64 por_devolver = 0;  // units of the sale still returnable after this return
    for (auto it = vendidos.cbegin(); it != vendidos.cend(); ++it)
        por_devolver += std::max<qint64>(0, it->cantidad - devueltas.value(it.key(), 0));

    ReembolsoDevolucion r;
    // Units of each sold line taken by the earlier items of this same call.
    QMap<ClaveDevolucion, qint64> pedidas;
    for (const RenglonDevolucion& it : items) {
        if (it.cantidad <= 0) throw ErrorValidacion(QStringLiteral("La cantidad a devolver debe ser mayor a cero."));
        const ClaveDevolucion clave = clave_devolucion(it.producto_id, it.nombre_producto);
        // A key that was not sold gives an empty Vendido with nothing available, so the check
        // below refuses it before the division by v.cantidad.
        const Vendido v = vendidos.value(clave);
        const qint64 previas = pedidas.value(clave, 0);
        qint64 disponible = std::max<qint64>(0, v.cantidad - devueltas.value(clave, 0) - previas);
        // A line without product must fit both its own name and the shared pool. With A and B sold
        // once each and one old return under another name, the pool holds 1: returning A leaves 0,
        // and B is then refused.
        if (!it.producto_id) disponible = std::min(disponible, std::max<qint64>(0, libres_sin_producto));
        if (it.cantidad > disponible)
            throw ErrorValidacion(QStringLiteral("No puedes devolver %1 de '%2'. Disponible para devolución: %3")
                                      .arg(it.cantidad)
                                      .arg(it.nombre_producto)
                                      .arg(disponible));
        // Without this, two items for the same product in one call could each claim the full
        // available quantity.
        pedidas.insert(clave, previas + it.cantidad);
        if (!it.producto_id) libres_sin_producto -= it.cantidad;
        por_devolver -= it.cantidad;
        // The unit price refunded is never above what that line charged per unit (promotions, the
        // client's discount), and is a whole number of cents.
        const double cobrado_unidad = v.cobrado / static_cast<double>(v.cantidad);
        RenglonDevolucion tasado = it;
        tasado.precio_unitario = database::redondear_centavos(std::min(it.precio_unitario, cobrado_unidad));
        tasado.subtotal = database::redondear_centavos(static_cast<double>(it.cantidad) * tasado.precio_unitario);
        r.monto_total += tasado.subtotal;
        r.renglones << tasado;
    }
    r.monto_total = database::redondear_centavos(r.monto_total);
    if (r.renglones.isEmpty()) return r;

    // The sale charged its total rounded to whole pesos: its refunds add up to that total and no more,
    // and the return that takes its last units takes exactly what is left of it.
    const double total = conn.escalar(QStringLiteral("SELECT total FROM ventas WHERE id = ?"), {venta_id}).toDouble();
    const double reembolsado =
        conn.escalar(QStringLiteral("SELECT COALESCE(SUM(monto_total), 0) FROM devoluciones WHERE venta_id = ?"), {venta_id})
            .toDouble();
    // What earlier returns have left of the sale's total, not below zero even if they add up to
    // more.
    const double resto = database::redondear_centavos(std::max(0.0, total - reembolsado));
    // Within a peso is the sale's own rounding (and the cents of earlier returns), not a lower price.
    const double monto = por_devolver <= 0 && std::fabs(resto - r.monto_total) < 1.0 ? resto : std::min(r.monto_total, resto);
    // Example: 3 units at 33.50 make 100.50 and the sale charged 101. Returning all 3 with no
    // earlier return leaves por_devolver at 0 and resto at 101, so monto is 101 and ajuste 0.50;
    // the last line becomes 101.00 with a unit price of 33.67. A return that leaves units behind
    // refunds its own sum, capped at resto.
    double ajuste = database::redondear_centavos(monto - r.monto_total);
    // The difference goes onto the last lines (never below zero), so the lines add up to the refund.
    for (qsizetype k = r.renglones.size() - 1; k >= 0 && std::fabs(ajuste) >= 0.005; --k) {
        RenglonDevolucion& l = r.renglones[k];
        const double nuevo = std::max(0.0, database::redondear_centavos(l.subtotal + ajuste));
        // What a line could not absorb because it stopped at zero passes to the line before it.
        // Taking 0.40 off a last line of 0.25 leaves 0.15 to take off the previous one.
        ajuste = database::redondear_centavos(ajuste - (nuevo - l.subtotal));
        l.subtotal = nuevo;
        l.precio_unitario = database::redondear_centavos(nuevo / static_cast<double>(l.cantidad));
    }
    r.monto_total = monto;
    return r;
}

// Takes no write lock and reserves nothing; registrar_devolucion prices the items again, so its
// refund can differ if another return was recorded in between.
ReembolsoDevolucion Database::vista_previa_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items) {
    if (!conn.escalar(QStringLiteral("SELECT 1 FROM ventas WHERE id = ?"), {venta_id}).isValid())
        throw ErrorValidacion(QStringLiteral("La venta no existe."));
    return _tasar_devolucion(venta_id, items);
}

// Returns the id of the new return. The checks run inside the transaction and before the first
// insert.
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
        // The priced lines, not the caller's items, are what gets stored, so the saved amounts add
        // up to the refund.
        const ReembolsoDevolucion tasado = _tasar_devolucion(venta_id, items);
        const double reembolso = tasado.monto_total;
        // Written as a negation so that NaN is refused too. A return whose lines were charged at 0
        // also stops here.
        if (!(reembolso > 0.0)) throw ErrorValidacion(QStringLiteral("El monto a reembolsar debe ser mayor a cero."));

        conn.ejecutar(QStringLiteral("INSERT INTO devoluciones (venta_id, fecha, motivo, monto_total, empleado_usuario) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {venta_id, reloj::ahora_texto(), m, reembolso, opcional(empleado_usuario)});
        // Read before the detail inserts, which would change the last id.
        const qint64 devolucion_id = conn.ultimo_id();
        for (const RenglonDevolucion& it : tasado.renglones) {
            conn.ejecutar(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, producto_id, nombre_producto, "
                                         "cantidad, precio_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
                          {devolucion_id, it.producto_id ? QVariant(static_cast<qlonglong>(*it.producto_id)) : QVariant(),
                           it.nombre_producto, it.cantidad, it.precio_unitario, it.subtotal});
            // Lines without product have no stock to give back, and products that do not track
            // stock are left alone by the WHERE.
            if (it.producto_id)
                conn.ejecutar(
                    QStringLiteral("UPDATE productos SET stock = stock + ? WHERE id = ? AND controla_stock = 1"),
                    {it.cantidad, *it.producto_id});
        }
        // The refund leaves the drawer in the same transaction as the return. The sale number is
        // padded to six digits: 42 becomes #000042.
        _insertar_movimiento_caja(QStringLiteral("SALIDA"), reembolso,
                                  QStringLiteral("Devolución venta #%1").arg(venta_id, 6, 10, QLatin1Char('0')),
                                  empleado_usuario);
        return devolucion_id;
    });
}

// Gives the header row alone, without its detail lines; nullopt when the id is unknown.
std::optional<Fila> Database::obtener_devolucion(qint64 devolucion_id) {
    const Filas filas = conn.consultar(QStringLiteral("SELECT * FROM devoluciones WHERE id = ?"), {devolucion_id});
    if (filas.isEmpty()) return std::nullopt;
    return filas.first();
}
