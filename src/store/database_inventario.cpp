/*
 * Handles stock movements, purchases from suppliers and shopping lists. A manual movement or a
 * purchase changes productos.stock and adds a row to movimientos_inventario in the same unit of
 * work, so the log explains the stock. Shopping lists are plans: saving, marking or deleting one
 * leaves the stock alone. Purchases and lists are stored as a header plus detail rows, with the
 * header written first because the details need its id. Names of products and suppliers are copied
 * into the rows beside their ids, so the history keeps the name used at the time.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

#include <cmath>

namespace {

using captura::opcional;

}  // namespace

// Writes only the log row. The caller must change the stock itself, within the same transaction,
// or log and stock drift apart. The quantity goes in as given; registrar_movimiento_inventario
// passes a positive one and lets tipo carry the direction.
qint64 Database::_insertar_movimiento_inventario(qint64 producto_id, const QString& nombre_producto, const QString& tipo,
                                                 qint64 cantidad, const QString& motivo,
                                                 const std::optional<QString>& empleado_usuario) {
    conn.ejecutar(QStringLiteral("INSERT INTO movimientos_inventario "
                                 "(fecha, producto_id, nombre_producto, tipo, cantidad, motivo, empleado_usuario) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {reloj::ahora_texto(), producto_id, nombre_producto, tipo, cantidad, motivo.trimmed(),
                   opcional(empleado_usuario)});
    return conn.ultimo_id();
}

qint64 Database::registrar_movimiento_inventario(qint64 producto_id, const QString& tipo, std::optional<qint64> cantidad,
                                                 const QString& motivo, const std::optional<QString>& empleado_usuario,
                                                 OpcionesCommit opciones) {
    // Normalised first, so " entrada " is accepted as ENTRADA. The normalised text is also what
    // the log stores.
    const QString t = tipo.trimmed().toUpper();
    if (t != QLatin1String("ENTRADA") && t != QLatin1String("SALIDA"))
        throw ErrorValidacion(QStringLiteral("Tipo de movimiento inválido."));
    if (!cantidad || *cantidad <= 0) throw ErrorValidacion(QStringLiteral("La cantidad debe ser mayor a cero."));
    const qint64 n = *cantidad;
    return _escritura(opciones.commit, [&] {
        // The stock change is a relative, guarded statement: a sale another connection commits in
        // between is never overwritten, and an exit never takes the stock below what is there.
        const qint64 cambiadas =
            t == QLatin1String("ENTRADA")
                ? conn.ejecutar(QStringLiteral("UPDATE productos SET stock = stock + ? WHERE id = ?"), {n, producto_id})
                : conn.ejecutar(QStringLiteral("UPDATE productos SET stock = stock - ? WHERE id = ? AND stock >= ?"),
                                {n, producto_id, n});
        // Read after the update, so the row shows the stock as it now stands. It also separates
        // the two reasons for zero changed rows: no such product, or too little stock.
        const auto producto =
            conn.consultar_uno(QStringLiteral("SELECT nombre, stock FROM productos WHERE id = ?"), {producto_id});
        if (!producto) throw ErrorValidacion(QStringLiteral("El producto no existe."));
        // Only an exit gets here with zero rows, because an entry fails to match only when the
        // product is missing. With 3 in stock, an exit of 5 fails the guard and reports 3
        // available and 5 requested; an exit of exactly 3 passes and leaves 0.
        if (cambiadas == 0)
            throw ErrorValidacion(QStringLiteral("Stock insuficiente. Disponible: %1, solicitado: %2")
                                      .arg(producto->entero(QStringLiteral("stock")))
                                      .arg(n));
        return _insertar_movimiento_inventario(producto_id, producto->texto(QStringLiteral("nombre")), t, n, motivo,
                                               empleado_usuario);
    });
}

Filas Database::listar_movimientos_inventario(const std::optional<QString>& fecha_inicio,
                                              const std::optional<QString>& fecha_fin) {
    // The helper returns the condition together with its values. Only the condition is pasted into
    // the SQL text; the dates stay bound parameters.
    const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    return conn.consultar(
        QStringLiteral("SELECT * FROM movimientos_inventario WHERE %1 ORDER BY fecha DESC, id DESC").arg(cond), p);
}

qint64 Database::registrar_compra(qint64 proveedor_id, const QList<RenglonCompra>& items,
                                  const std::optional<QString>& empleado_usuario, const OpcionesCompra& opciones) {
    // Only active suppliers can be bought from, whereas guardar_lista_compra looks the supplier up
    // without that filter.
    const auto proveedor = conn.consultar_uno(
        QStringLiteral("SELECT nombre FROM proveedores WHERE id = ? AND activo = 1"), {proveedor_id});
    if (!proveedor) throw ErrorValidacion(QStringLiteral("El proveedor seleccionado no existe."));
    if (items.isEmpty()) throw ErrorValidacion(QStringLiteral("Agrega al menos un producto a la compra."));
    double total = 0.0;
    // All lines are checked before anything is written. A cost of zero is allowed, a quantity of
    // zero is not.
    for (const RenglonCompra& it : items) {
        if (it.cantidad <= 0)
            throw ErrorValidacion(QStringLiteral("La cantidad de '%1' debe ser mayor a cero.").arg(it.nombre));
        if (it.costo_unitario < 0.0)
            throw ErrorValidacion(QStringLiteral("El costo de '%1' no puede ser negativo.").arg(it.nombre));
        // Same product as the subtotal stored per line, so header and details agree: 3 units at
        // 12.50 plus 2 at 10.00 give 37.50 + 20.00 = 57.50.
        total += static_cast<double>(it.cantidad) * it.costo_unitario;
    }
    const QString nombre_proveedor = proveedor->texto(QStringLiteral("nombre"));
    return en_una_transaccion([&] {
        conn.ejecutar(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total, notas, "
                                     "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?)"),
                      {reloj::ahora_texto(), proveedor_id, nombre_proveedor, total, opciones.notas.trimmed(),
                       opcional(empleado_usuario)});
        // Taken before the loop, whose own inserts would replace the last id. The detail rows and
        // the folio in the movement reason both depend on it.
        const qint64 compra_id = conn.ultimo_id();
        const QString motivo = QStringLiteral("Compra a '%1' (folio #%2)").arg(nombre_proveedor).arg(compra_id);
        // Lines are applied one by one and not merged. A product that appears twice gains both
        // quantities, and when actualizar_costo is set it ends with the cost of the later line.
        for (const RenglonCompra& it : items) {
            conn.ejecutar(QStringLiteral("INSERT INTO compra_detalle (compra_id, producto_id, nombre_producto, "
                                         "cantidad, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
                          {compra_id, opcional(it.producto_id), it.nombre, it.cantidad, it.costo_unitario,
                           static_cast<double>(it.cantidad) * it.costo_unitario});
            // Every product bought takes the last cost paid (its margin depends on it); only those that
            // count stock take the units.
            conn.ejecutar(QStringLiteral("UPDATE productos SET stock = CASE WHEN controla_stock = 1 THEN stock + ? "
                                         "ELSE stock END, precio_costo = CASE WHEN ? THEN ? ELSE precio_costo END "
                                         "WHERE id = ?"),
                          {it.cantidad, opciones.actualizar_costo, it.costo_unitario, opcional(it.producto_id)});
            // A line without product fails here on the NOT NULL constraint and takes the purchase down.
            conn.ejecutar(QStringLiteral("INSERT INTO movimientos_inventario "
                                         "(fecha, producto_id, nombre_producto, tipo, cantidad, motivo, empleado_usuario) "
                                         "VALUES (?, ?, ?, 'ENTRADA', ?, ?, ?)"),
                          {reloj::ahora_texto(), opcional(it.producto_id), it.nombre, it.cantidad, motivo,
                           opcional(empleado_usuario)});
        }
        return compra_id;
    });
}

std::pair<std::optional<Fila>, Filas> Database::obtener_compra(qint64 compra_id) {
    auto compra = conn.consultar_uno(QStringLiteral("SELECT * FROM compras WHERE id = ?"), {compra_id});
    // An unknown id is not an error: the caller gets an empty optional and no lines, and must test
    // the first part of the pair.
    if (!compra) return {std::nullopt, {}};
    return {compra, conn.consultar(QStringLiteral("SELECT * FROM compra_detalle WHERE compra_id = ? ORDER BY id"),
                                   {compra_id})};
}

Filas Database::listar_compras(const std::optional<QString>& fecha_inicio, const std::optional<QString>& fecha_fin,
                               std::optional<qint64> proveedor_id) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    QString cond = rango.sql;
    if (proveedor_id) {
        // The placeholders are positional, so the supplier's value has to be appended after those
        // of the date range, in the same order as the conditions.
        cond += QStringLiteral(" AND proveedor_id = ?");
        p << *proveedor_id;
    }
    return conn.consultar(QStringLiteral("SELECT * FROM compras WHERE %1 ORDER BY fecha DESC, id DESC").arg(cond),
                          p);
}

// Creates a list when opciones.lista_id is empty and otherwise replaces the contents of that list.
// Input is validated in full before the transaction starts, so a bad line cannot leave a list half
// rewritten.
qint64 Database::guardar_lista_compra(const QString& nombre, const QList<RenglonListaCompra>& items,
                                      const OpcionesListaCompra& opciones) {
    const QString n = nombre.trimmed();
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("La lista necesita un nombre para poder encontrarla después."));
    if (items.isEmpty()) throw ErrorValidacion(QStringLiteral("La lista está vacía: agrégale al menos un producto."));
    QList<qint64> cantidades;
    for (const RenglonListaCompra& it : items) {
        // Stored as a whole number, so the check is on what would be stored (0.5 would store 0).
        const double c = it.cantidad.value_or(0.0);
        // Truncates instead of rounding: 2.9 becomes 2 and 0.5 becomes 0, which is refused below.
        // A missing quantity, infinity or NaN also ends as 0; the finite check must come first
        // because converting those last two to an integer is undefined.
        const qint64 entera = std::isfinite(c) ? static_cast<qint64>(std::trunc(c)) : 0;
        if (entera <= 0)
            throw ErrorValidacion(QStringLiteral("La cantidad de '%1' debe ser mayor a cero.")
                                      .arg(it.nombre_producto.isEmpty() ? QStringLiteral("?") : it.nombre_producto));
        // Filled in the order of items, one entry per line, because the insert loop below pairs
        // both lists by index.
        cantidades << entera;
    }
    QVariant nombre_proveedor;
    if (opciones.proveedor_id) {
        const auto prov =
            conn.consultar_uno(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"), {*opciones.proveedor_id});
        // A supplier that is not found raises no error at this point; the name just stays null.
        if (prov) nombre_proveedor = prov->valor(QStringLiteral("nombre"));
    }
    const QString notas = opciones.notas.trimmed();
    // Blank notes are stored as null rather than as empty text.
    const QVariant notas_v = notas.isEmpty() ? QVariant() : QVariant(notas);
    return en_una_transaccion([&] {
        qint64 lista_id = 0;
        if (!opciones.lista_id) {
            conn.ejecutar(QStringLiteral("INSERT INTO listas_compra (nombre, fecha, proveedor_id, nombre_proveedor, "
                                         "notas, empleado_usuario) VALUES (?, ?, ?, ?, ?, ?)"),
                          {n, reloj::ahora_texto(), opcional(opciones.proveedor_id), nombre_proveedor, notas_v,
                           opcional(opciones.empleado_usuario)});
            lista_id = conn.ultimo_id();
        } else {
            lista_id = *opciones.lista_id;
            // Editing leaves the original fecha and empleado_usuario untouched, as well as the
            // bought mark. The changed row count doubles as the existence check, and it comes
            // before the old lines are deleted.
            const qint64 cambiadas =
                conn.ejecutar(QStringLiteral("UPDATE listas_compra SET nombre = ?, proveedor_id = ?, "
                                             "nombre_proveedor = ?, notas = ? WHERE id = ?"),
                              {n, opcional(opciones.proveedor_id), nombre_proveedor, notas_v, lista_id});
            if (cambiadas == 0) throw ErrorValidacion(QStringLiteral("Esa lista ya no existe."));
            // Old lines are dropped and the whole set is inserted again, so detail ids do not
            // survive an edit and must not be kept as lasting references.
            conn.ejecutar(QStringLiteral("DELETE FROM lista_compra_detalle WHERE lista_id = ?"), {lista_id});
        }
        // Inserted in the order given, which obtener_lista_compra relies on when it sorts the
        // lines by id.
        for (int i = 0; i < items.size(); ++i) {
            const RenglonListaCompra& it = items.at(i);
            conn.ejecutar(QStringLiteral("INSERT INTO lista_compra_detalle (lista_id, producto_id, nombre_producto, "
                                         "cantidad, costo_estimado) VALUES (?, ?, ?, ?, ?)"),
                          {lista_id, opcional(it.producto_id), it.nombre_producto, cantidades.at(i),
                           it.costo_estimado ? QVariant(*it.costo_estimado) : QVariant()});
        }
        return lista_id;
    });
}

// With incluir_compradas true the first half of the OR lets all lists through; with false only
// pending ones remain. Pending lists sort first, then the newest. A line without an estimate adds
// 0 to the total: 2 units at 10 plus 3 with no estimate give 20. The outer COALESCE turns the null
// sum of a list without lines into 0.
Filas Database::listar_listas_compra(bool incluir_compradas) {
    return conn.consultar(
        QStringLiteral("SELECT l.*, "
                       "(SELECT COUNT(*) FROM lista_compra_detalle d WHERE d.lista_id = l.id) AS renglones, "
                       "(SELECT COALESCE(SUM(d.cantidad * COALESCE(d.costo_estimado, 0)), 0) "
                       " FROM lista_compra_detalle d WHERE d.lista_id = l.id) AS total_estimado "
                       "FROM listas_compra l WHERE (? OR l.comprada = 0) "
                       "ORDER BY l.comprada ASC, l.fecha DESC, l.id DESC"),
        {incluir_compradas});
}

// Follows the same contract as obtener_compra: an empty optional and no lines when the id is
// unknown.
std::pair<std::optional<Fila>, Filas> Database::obtener_lista_compra(qint64 lista_id) {
    auto lista = conn.consultar_uno(QStringLiteral("SELECT * FROM listas_compra WHERE id = ?"), {lista_id});
    if (!lista) return {std::nullopt, {}};
    return {lista, conn.consultar(QStringLiteral("SELECT * FROM lista_compra_detalle WHERE lista_id = ? ORDER BY id"),
                                  {lista_id})};
}

void Database::eliminar_lista_compra(qint64 lista_id, const std::optional<QString>& empleado_usuario) {
    en_una_transaccion([&] {
        // The name is read before deleting because the audit text needs it once the row is gone.
        const auto lista = conn.consultar_uno(QStringLiteral("SELECT nombre FROM listas_compra WHERE id = ?"), {lista_id});
        if (!lista) throw ErrorValidacion(QStringLiteral("Esa lista ya no existe."));
        // Lines go before their list, so no detail row is left pointing at a deleted header at any
        // step.
        conn.ejecutar(QStringLiteral("DELETE FROM lista_compra_detalle WHERE lista_id = ?"), {lista_id});
        conn.ejecutar(QStringLiteral("DELETE FROM listas_compra WHERE id = ?"), {lista_id});
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_LISTA_COMPRA"), QStringLiteral("listas_compra"),
                             lista_id,
                             QStringLiteral("Se eliminó la lista de compra '%1'.")
                                 .arg(lista->texto(QStringLiteral("nombre"))));
    });
}

// Only flips the mark and its date; receiving the goods is the job of registrar_compra. Marking a
// list again replaces the date with the current time, and unmarking clears it.
void Database::marcar_lista_comprada(qint64 lista_id, bool comprada) {
    en_una_transaccion([&] {
        const qint64 cambiadas =
            conn.ejecutar(QStringLiteral("UPDATE listas_compra SET comprada = ?, fecha_comprada = ? WHERE id = ?"),
                          {comprada ? 1 : 0, comprada ? QVariant(reloj::ahora_texto()) : QVariant(), lista_id});
        if (cambiadas == 0) throw ErrorValidacion(QStringLiteral("Esa lista ya no existe."));
    });
}

// Builds lines in memory from productos_stock_bajo and saves nothing; the result has the type that
// guardar_lista_compra takes.
QList<RenglonListaCompra> Database::sugerencia_lista_compra() {
    QList<RenglonListaCompra> r;
    for (const Fila& p : productos_stock_bajo()) {
        RenglonListaCompra it;
        it.producto_id = p.entero(QStringLiteral("id"));
        it.nombre_producto = p.texto(QStringLiteral("nombre"));
        const qint64 stock = p.entero(QStringLiteral("stock"));
        const qint64 minimo = p.entero(QStringLiteral("stock_minimo"));
        // Proposes what is needed to get back to the minimum: minimum 10 with 4 in stock gives 6.
        // A product exactly at its minimum would give 0, so at least 1 is suggested, which also
        // satisfies the quantity check in guardar_lista_compra.
        it.cantidad = static_cast<double>(std::max<qint64>(1, minimo - stock));
        // The estimate is the cost stored on the product, which registrar_compra updates when
        // actualizar_costo is set.
        it.costo_estimado = p.real(QStringLiteral("precio_costo"));
        it.stock = stock;
        it.stock_minimo = minimo;
        r << it;
    }
    return r;
}
