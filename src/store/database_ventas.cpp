/*
 * Prices a cart, records it as a sale, and reads sales and the controlled-medicine book back.
 * registrar_venta is the centre: under one write lock it checks the lines, asks
 * calcular_subtotal_linea for prices unless they are fixed, checks the terminal charge, and only
 * then inserts the sale, its lines, the stock decrements and the book entries.
 * calcular_subtotal_linea gets the offers of promotions from _subtotal_de_promocion and keeps the
 * cheapest. The listings by date start their WHERE with a day range and bind values in placeholder
 * order.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/rango_dias.h"
#include "store/reloj.h"

#include <QScopeGuard>

#include <cmath>
#include <cstdio>

namespace {

using captura::opcional;

// Null and empty both mean "no bound", but a bound made only of blanks counts as given and is left
// for date() to judge.
bool dado(const std::optional<QString>& v) { return v && !v->isEmpty(); }
// Stricter than dado: text made only of blanks counts as missing, so a prescription field cannot
// be satisfied with spaces.
bool dado_en_limpio(const std::optional<QString>& v) { return v && !v->trimmed().isEmpty(); }

}  // namespace

// Builds a WHERE fragment and its parameters, in matching order. The column is compared bare, not
// wrapped in date(), so an index on it stays usable. For 2024-03-01 to 2024-03-31 the result is
// columna >= '2024-03-01' AND columna < '2024-03-31~', which keeps a row stamped '2024-03-31
// 23:59:59'.
CondicionSql database::rango_de_dias(Conexion& conn, const QString& columna, const std::optional<QString>& inicio,
                                     const std::optional<QString>& fin) {
    QVariantList parametros;
    const bool hay_inicio = dado(inicio);
    const bool hay_fin = dado(fin);
    // With no bounds the condition is the constant 1, true for every row, so a caller can still
    // append " AND ..." or ORDER BY. Past this point the SELECT has no FROM and yields exactly one
    // row, which is why its result is dereferenced untested.
    if (!hay_inicio && !hay_fin) return {QStringLiteral("1"), {}};
    // SQLite itself reads the bounds, so any text date() accepts (or refuses) counts exactly as it would.
    const Fila d = *conn.consultar_uno(QStringLiteral("SELECT date(?) AS desde, date(?) AS hasta"),
                                       {hay_inicio ? QVariant(*inicio) : QVariant(), hay_fin ? QVariant(*fin) : QVariant()});
    QStringList condiciones;
    // A bound date() cannot read stays NULL, and the comparison then matches no row, as date() would.
    if (hay_inicio) {
        // date(x) >= D exactly when x >= D, for x starting with its "%Y-%m-%d" date.
        condiciones << columna + QStringLiteral(" >= ?");
        parametros << d[QStringLiteral("desde")];
    }
    if (hay_fin) {
        // date(x) <= D exactly when x < D followed by "~": the date part is what differs, or else
        // what follows it (nothing, a blank or "T") sorts below "~". This holds even for a D that
        // date() passes through unchanged without being a real day, such as "2024-02-30".
        condiciones << columna + QStringLiteral(" < ?");
        // NULL is handled apart because text with "~" appended is no longer NULL: the comparison
        // would start matching rows instead of none.
        parametros << (d.es_nulo(QStringLiteral("hasta")) ? QVariant()
                                                          : QVariant(d.texto(QStringLiteral("hasta")) + QLatin1Char('~')));
    }
    return {condiciones.join(QStringLiteral(" AND ")), parametros};
}

// Prices the whole line under one promotion, without checking whether it is running or applies;
// calcular_subtotal_linea does that first. Any type other than 2X1 and 3X2 is priced as a
// percentage.
PrecioLinea Database::_subtotal_de_promocion(const Fila& promo, int cantidad, double precio_unitario,
                                             const QString& etiqueta_porcentaje) {
    const QString tipo = promo.texto(QStringLiteral("tipo"));
    if (tipo == QLatin1String("2X1") || tipo == QLatin1String("3X2")) {
        const int n = tipo == QLatin1String("2X1") ? 2 : 3;
        const int m = n - 1;
        // Each full group of n pays for m units and the remainder pays in full. 3X2 with 8 units:
        // 8 / 3 = 2 groups, 2 * 2 + 2 = 6 units paid. 2X1 with 5 units: 2 * 1 + 1 = 3. Below n
        // units nothing is free.
        const int unidades = (cantidad / n) * m + (cantidad % n);
        return {unidades * precio_unitario,
                tipo == QLatin1String("2X1") ? QStringLiteral("Promoción 2x1") : QStringLiteral("Promoción 3x2")};
    }
    // A percentage of 15 on 2 units at 40 gives 80 * 0.85 = 68.
    const double porcentaje = promo.real(QStringLiteral("porcentaje"));
    // The label passes through UTF-8 because snprintf works on bytes, and is decoded the same way.
    // It shows the percentage without decimals (33.4 reads "33%"), while the subtotal uses the
    // exact value.
    char etiqueta[256];
    std::snprintf(etiqueta, sizeof etiqueta, "%s (%.0f%%)", etiqueta_porcentaje.toUtf8().constData(), porcentaje);
    return {cantidad * precio_unitario * (1 - porcentaje / 100), QString::fromUtf8(etiqueta)};
}

// Finds the cheapest single offer for a line: the product's own promotion, the day's promotions
// and the client's percentage compete and are not added together. Comparisons are strict, so on a
// tie the earlier offer keeps its label. A line without producto_id skips promotions and can only
// get the client's percentage. The result is not rounded here.
PrecioLinea Database::calcular_subtotal_linea(std::optional<qint64> producto_id, const std::optional<QString>& categoria,
                                              int cantidad, double precio_unitario,
                                              double descuento_cliente_porcentaje, bool es_controlado) {
    double precio = precio_unitario;
    double lista = cantidad * precio;
    PrecioLinea mejor{lista, std::nullopt};
    if (producto_id) {
        // The clock is read once, so both groups of promotions are judged at the same moment even
        // if midnight passes between the queries.
        const QDateTime ahora = reloj::ahora();
        // PORCENTAJE_DIA rows are left out even when they name this product, since the second
        // query picks them up; otherwise one could take the place of the product's own promotion.
        const Filas propias = conn.consultar(
            QStringLiteral("SELECT * FROM promociones WHERE producto_id = ? AND activo = 1 "
                           "AND tipo <> 'PORCENTAJE_DIA' ORDER BY id"),
            {*producto_id});
        // The first running one is the product's promotion; older files may hold several for one day.
        for (const Fila& p : propias) {
            if (!_corre_hoy(p, ahora)) continue;
            // A special price replaces the base price instead of competing with it: later offers
            // are computed from it. With a list price of 100, a special price of 80 and a client
            // percentage of 10, one unit goes to 80 and then to 72.
            if (p.texto(QStringLiteral("tipo")) == QLatin1String("PRECIO_ESPECIAL")) {
                if (!p.es_nulo(QStringLiteral("precio_especial"))) {
                    precio = p.real(QStringLiteral("precio_especial"));
                    lista = cantidad * precio;
                    mejor = {lista, QStringLiteral("Precio especial")};
                }
            } else {
                const PrecioLinea c = _subtotal_de_promocion(p, cantidad, precio, QStringLiteral("Promoción producto"));
                if (c.subtotal < mejor.subtotal) mejor = c;
            }
            // Reached only by a promotion that runs now, because the others hit the continue
            // above. It ends the search even when a special price had no value and changed
            // nothing.
            break;
        }
        // Unlike the product's own promotions, these are all tried and the lowest subtotal wins,
        // so the id order matters only for ties.
        const Filas alcance = conn.consultar(
            QStringLiteral("SELECT * FROM promociones WHERE activo = 1 "
                           "AND (tipo = 'PORCENTAJE_DIA' OR producto_id IS NULL) ORDER BY id"));
        for (const Fila& p : alcance) {
            if (!_corre_hoy(p, ahora) || !_promocion_dia_aplica(p, categoria, es_controlado, producto_id)) continue;
            const PrecioLinea c = _subtotal_de_promocion(p, cantidad, precio, QStringLiteral("Promoción del día"));
            if (c.subtotal < mejor.subtotal) mejor = c;
        }
    }
    // The client's percentage is taken from lista, not from the best subtotal so far, so it never
    // piles on top of a 2x1 or a day's percentage. For 4 units at 50, lista is 200: a 2x1 gives
    // 100, a client percentage of 10 gives 180, and the 2x1 stands.
    if (descuento_cliente_porcentaje != 0) {
        const double c = lista * (1 - descuento_cliente_porcentaje / 100);
        if (c < mejor.subtotal)
            mejor = {c, QStringLiteral("Descuento cliente (%1)")
                            .arg(utilidades::_formato_descuento(descuento_cliente_porcentaje))};
    }
    return mejor;
}

// Returns the id of the new ventas row. The business checks that throw ErrorValidacion here all
// come before the first INSERT, so the order of the steps matters: lines, prices, amounts,
// terminal charge, then writes. A new check belongs above the INSERT into ventas.
qint64 Database::registrar_venta(const Carrito& carrito, const QString& metodo_pago, const QString& cliente,
                                 std::optional<double> recibido, const OpcionesVenta& op) {
    if (carrito.isEmpty()) throw ErrorValidacion(QStringLiteral("El carrito está vacío."));
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(op.descuento_porcentaje >= 0 && op.descuento_porcentaje <= 100))
        throw ErrorValidacion(QStringLiteral("El porcentaje de descuento debe estar entre 0 y 100."));

    // Counted whether the sale stands or fails: the change count never goes back on a rollback.
    const qint64 cambios_antes = conn.cambios_propios();
    // The guard fires when the function is left, by return or by exception, and therefore after
    // _escritura has finished with the transaction.
    const auto anotar = qScopeGuard([&] { cambios_de_ventas_ += conn.cambios_propios() - cambios_antes; });
    return _escritura(op.commit, [&]() -> qint64 {
        // The write lock first: the stock test then reads what the decrement will change.
        conn.comenzar_escritura();

        // Runs parallel to the cart by index. It is filled from the product rows here and used
        // again for pricing and for the book; lines without a product stay false.
        QList<bool> controlado(carrito.size(), false);
        for (int i = 0; i < carrito.size(); ++i) {
            const Renglon& r = carrito.at(i);
            // Besides being meaningless, a negative quantity would raise the stock in the later
            // "stock - ?" update.
            if (r.cantidad <= 0)
                throw ErrorValidacion(QStringLiteral("La cantidad de '%1' debe ser mayor a cero.").arg(r.nombre));
            database::validar_monto(r.precio_unitario, QStringLiteral("el precio de '%1'").arg(r.nombre));
            database::validar_monto(r.costo_unitario, QStringLiteral("el costo de '%1'").arg(r.nombre));
            if (!r.producto_id) continue;
            const auto prod = conn.consultar_uno(
                QStringLiteral("SELECT stock, nombre, es_controlado, controla_stock FROM productos WHERE id = ?"),
                {*r.producto_id});
            // The cart may have been filled long before the checkout, so the product can be gone
            // by now; the message uses the cart's name because there is no row to take it from.
            if (!prod) throw ErrorValidacion(QStringLiteral("El producto '%1' ya no existe.").arg(r.nombre));
            const qint64 stock = prod->entero(QStringLiteral("stock"));
            // Stock limits the sale only for products with controla_stock = 1, and
            // permitir_sin_stock lifts the limit; the decrement below then stops at 0.
            if (prod->entero(QStringLiteral("controla_stock")) == 1 && stock < r.cantidad && !op.permitir_sin_stock)
                throw ErrorValidacion(QStringLiteral("Stock insuficiente para '%1'. Disponible: %2, solicitado: %3")
                                          .arg(prod->texto(QStringLiteral("nombre")))
                                          .arg(stock)
                                          .arg(r.cantidad));
            controlado[i] = prod->entero(QStringLiteral("es_controlado")) == 1;
            // The book is what an inspection reads: a controlled line never goes in without its prescription.
            if (controlado[i] && !op.receta_pendiente && (!dado_en_limpio(op.doctor_nombre) || !dado_en_limpio(op.folio_receta)))
                throw ErrorValidacion(QStringLiteral("'%1' es un medicamento controlado: la venta necesita el nombre del "
                                                     "doctor que receta y el folio de la receta.")
                                          .arg(prod->texto(QStringLiteral("nombre"))));
        }

        // The sum at the cart's unit prices, before promotions and discounts; its distance from
        // the total becomes descuento_monto.
        double subtotal_lista = 0;
        double costo_total = 0;
        QList<double> subtotales;
        subtotales.reserve(carrito.size());
        double suma = 0;
        for (int i = 0; i < carrito.size(); ++i) {
            const Renglon& r = carrito.at(i);
            subtotal_lista += r.cantidad * r.precio_unitario;
            costo_total += r.cantidad * r.costo_unitario;
            // With precios_fijos the cart's prices are final and promotions are not even looked
            // up. Otherwise the controlled flag passed on is the one read from the product row,
            // not the one carried by the cart.
            const double s = op.precios_fijos
                                 ? r.cantidad * r.precio_unitario
                                 : calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario,
                                                           op.descuento_porcentaje, controlado.at(i))
                                       .subtotal;
            // Kept unrounded and in cart order: suma adds these exact values, and the insert loop
            // picks them by index and rounds them only when writing.
            subtotales.append(s);
            suma += s;
        }
        const double total = database::redondear_moneda(suma);
        database::validar_monto(total, QStringLiteral("el total de la venta"));
        // Every amount written is a whole number of cents; the total alone is taken from the unrounded sum.
        const double descuento_monto = database::redondear_centavos(subtotal_lista - total);
        costo_total = database::redondear_centavos(costo_total);
        // Stays empty when no received amount was given, which keeps "not recorded" apart from a
        // change of 0 for exact payment. Receiving 200 for a total of 185.50 gives 14.50.
        std::optional<double> cambio;
        if (recibido) {
            database::validar_monto(*recibido, QStringLiteral("el monto recibido"));
            if (*recibido < total)
                throw ErrorValidacion(QStringLiteral("El monto recibido es menor al total de la venta."));
            cambio = database::redondear_centavos(*recibido - total);
        }
        // Compared with the rounded total, the same figure the sale row will hold, and before
        // anything is inserted.
        if (op.cobro_terminal_id) _comprobar_cobro_de_la_venta(*op.cobro_terminal_id, total);

        // The name is copied into the sale, so renaming the pet later does not alter past sales.
        // An id with no matching row is not refused at this point; the name just stays empty.
        std::optional<QString> mascota_nombre;
        if (op.mascota_id) {
            const auto mascota =
                conn.consultar_uno(QStringLiteral("SELECT nombre FROM mascotas WHERE id = ?"), {*op.mascota_id});
            if (mascota) mascota_nombre = mascota->texto_opt(QStringLiteral("nombre"));
        }

        conn.ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, "
                                     "recibido, cambio, empleado_usuario, descuento_porcentaje, descuento_monto, "
                                     "tipo_venta, doctor_nombre, doctor_cedula, mascota_id, mascota_nombre) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {reloj::ahora_texto(), total, costo_total, metodo_pago, cliente, opcional(op.cliente_id),
                       opcional(recibido), opcional(cambio), opcional(op.empleado_usuario), op.descuento_porcentaje,
                       descuento_monto, opcional(op.tipo_venta), opcional(op.doctor_nombre),
                       opcional(op.doctor_cedula), opcional(op.mascota_id), opcional(mascota_nombre)});
        // Must be read before the detail and book inserts, which produce ids of their own. It ties
        // the charge, the lines and the book entries to this sale.
        const qint64 venta_id = conn.ultimo_id();
        if (op.cobro_terminal_id)
            // Guarded: the check above ran under this transaction's write lock, so it still holds.
            conn.ejecutar(QStringLiteral("UPDATE cobros_terminal SET estado = 'aprobado', venta_id = ?, "
                                         "respuesta_raw = COALESCE(?, respuesta_raw) WHERE id = ? AND venta_id IS NULL"),
                          {venta_id, opcional(database::sin_client_secret(op.cobro_terminal_respuesta)),
                           *op.cobro_terminal_id});

        // Second pass over the cart, now only writing. precio_unitario keeps the price before
        // discounts while subtotal holds what was charged, so quantity times price need not equal
        // the subtotal of a discounted line.
        for (int i = 0; i < carrito.size(); ++i) {
            const Renglon& r = carrito.at(i);
            conn.ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                         "precio_unitario, costo_unitario, subtotal, servicio_id, empleado_atendio) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {venta_id, opcional(r.producto_id), r.nombre, r.cantidad, r.precio_unitario,
                           r.costo_unitario, database::redondear_centavos(subtotales.at(i)), opcional(r.servicio_id),
                           opcional(r.empleado_atendio)});
            // Lines without a product, such as services, have no stock to lower and no book entry
            // to make.
            if (!r.producto_id) continue;
            // Relative and clamped, so a sale that raced for the last units never drives stock below 0.
            conn.ejecutar(QStringLiteral("UPDATE productos SET stock = MAX(stock - ?, 0) "
                                         "WHERE id = ? AND controla_stock = 1"),
                          {r.cantidad, *r.producto_id});
            // One book entry per controlled line, not per sale. Doctor and folio can be missing
            // here only under receta_pendiente, because the first loop refused the other cases.
            if (controlado.at(i))
                conn.ejecutar(QStringLiteral("INSERT INTO registro_controlados (fecha, venta_id, producto_id, "
                                             "nombre_producto, cantidad, folio_receta, paciente_nombre, doctor_nombre, "
                                             "doctor_cedula, empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {reloj::ahora_texto(), venta_id, *r.producto_id, r.nombre, r.cantidad,
                               opcional(op.folio_receta), opcional(op.paciente_nombre), opcional(op.doctor_nombre),
                               opcional(op.doctor_cedula), opcional(op.empleado_usuario)});
        }
        return venta_id;
    });
}

// Only reads and throws; registrar_venta does the linking afterwards. It has to run inside that
// method's write transaction, or another sale could claim the charge between this check and the
// UPDATE.
void Database::_comprobar_cobro_de_la_venta(qint64 cobro_id, double total) {
    const auto cobro = conn.consultar_uno(
        QStringLiteral("SELECT monto, venta_id FROM cobros_terminal WHERE id = ?"), {cobro_id});
    if (!cobro) throw ErrorValidacion(QStringLiteral("El cobro con terminal de esta venta ya no está en el registro."));
    // A linked charge cannot pay a second sale. The number is padded with zeros to six digits, so
    // sale 42 reads #000042.
    if (!cobro->es_nulo(QStringLiteral("venta_id")))
        throw ErrorValidacion(QStringLiteral("Ese cobro con terminal ya pertenece a la venta #%1.")
                                  .arg(cobro->entero(QStringLiteral("venta_id")), 6, 10, QLatin1Char('0')));
    const double monto = cobro->real(QStringLiteral("monto"));
    // Amounts are doubles, so they are compared within a tolerance instead of for equality; a
    // difference that reaches the tolerance is already refused, in either direction.
    if (std::fabs(monto - total) >= database::TOLERANCIA_DESCUADRE_CAJA)
        throw ErrorValidacion(QStringLiteral("La terminal cobró %1 y la venta suma %2: no se puede guardar la venta con "
                                             "ese cobro. Revisa el cobro con el proveedor antes de volver a cobrar.")
                                  .arg(utilidades::formatear_moneda(monto), utilidades::formatear_moneda(total)));
}

// An unknown id is not an error: venta stays empty and the lines are not queried, so callers must
// test venta first. The employee's name comes from a subquery, so a sale whose user no longer
// exists is still returned, with a NULL name.
VentaConDetalle Database::obtener_venta(qint64 venta_id) {
    VentaConDetalle r;
    r.venta = conn.consultar_uno(
        QStringLiteral("SELECT v.*, (SELECT e.nombre_completo FROM empleados e WHERE e.usuario = v.empleado_usuario "
                       "LIMIT 1) AS empleado_nombre_completo FROM ventas v WHERE v.id = ?"),
        {venta_id});
    if (r.venta)
        r.detalle = conn.consultar(QStringLiteral("SELECT * FROM venta_detalle WHERE venta_id = ? ORDER BY id"),
                                   {venta_id});
    return r;
}

// Newest first, with the id settling sales that share the same fecha, so the order is stable
// between readings. A screen or export that needs another column has to add it to the SELECT list
// here.
Filas Database::historial_ventas(const std::optional<QString>& fecha_inicio, const std::optional<QString>& fecha_fin) {
    // Years of sales are listed again at every showing of the history and every repaint.
    return _releer(historial_visto_, {fecha_inicio ? QVariant(*fecha_inicio) : QVariant(),
                                      fecha_fin ? QVariant(*fecha_fin) : QVariant()},
                   [&] {
                       const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
                       // Only what the history, the balance and their exports show: every column of years of
                       // sales held twice the memory.
                       return conn.consultar(QStringLiteral("SELECT id, fecha, total, costo_total, metodo_pago, cliente, "
                                                            "empleado_usuario, tipo_venta FROM ventas WHERE ") +
                                                 dias.sql +
                                                 QStringLiteral(" ORDER BY fecha DESC, id DESC"),
                                             dias.parametros);
                   });
}

// The limit applies only to the listed sales; the count and the sum cover the client's whole
// history. With a limite of 20 and 35 purchases, ventas has 20 rows and num_compras is 35.
HistorialComprasCliente Database::historial_compras_cliente(qint64 cliente_id, int limite) {
    HistorialComprasCliente h;
    h.ventas = conn.consultar(
        QStringLiteral("SELECT * FROM ventas WHERE cliente_id = ? ORDER BY fecha DESC, id DESC LIMIT ?"),
        {cliente_id, limite});
    // An aggregate without GROUP BY returns one row even for a client with no sales, so the
    // dereference holds; COALESCE turns the NULL sum of that case into 0.
    const Fila t = *conn.consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(total), 0) AS s FROM ventas WHERE cliente_id = ?"),
        {cliente_id});
    h.num_compras = t.entero(QStringLiteral("n"));
    h.total_gastado = t.real(QStringLiteral("s"));
    return h;
}

// The SQL text and the parameter list grow together: placeholders are positional, so each added
// condition must append its values at the same step, and the limit goes last.
Filas Database::listar_registro_controlados(const FiltroControlados& f) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha"), f.fecha_inicio, f.fecha_fin);
    QVariantList p = dias.parametros;
    QString sql = QStringLiteral("SELECT * FROM registro_controlados WHERE ") + dias.sql;
    if (f.producto_id) {
        sql += QStringLiteral(" AND producto_id = ?");
        p << *f.producto_id;
    }
    // A search of only blanks counts as no search, so it does not narrow the list.
    const QString texto = f.texto.value_or(QString()).trimmed();
    if (!texto.isEmpty()) {
        sql += QStringLiteral(" AND (contiene_plegado(paciente_nombre, ?) OR contiene_plegado(doctor_nombre, ?) "
                              "OR contiene_plegado(nombre_producto, ?) OR contiene_plegado(folio_receta, ?))");
        // The same text is bound four times, once for each column searched; a match in any of them
        // is enough.
        p << texto << texto << texto << texto;
    }
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC LIMIT ?");
    p << f.limite;
    return conn.consultar(sql, p);
}

// Totals per product over the range, largest quantity first. Grouping uses the name written in the
// book as well as the id, so a product renamed between sales appears once per name. Two entries of
// 3 and 2 units under one name give num_surtidos 2 and cantidad_total 5.
Filas Database::resumen_surtido_controlados(const std::optional<QString>& fecha_inicio,
                                            const std::optional<QString>& fecha_fin) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = dias.parametros;
    const QString rango = dias.sql;
    return conn.consultar(QStringLiteral("SELECT nombre_producto, producto_id, COUNT(*) AS num_surtidos, "
                                         "COALESCE(SUM(cantidad), 0) AS cantidad_total FROM registro_controlados "
                                         "WHERE ") +
                              rango +
                              QStringLiteral(" GROUP BY producto_id, nombre_producto "
                                             "ORDER BY cantidad_total DESC, nombre_producto"),
                          p);
}
