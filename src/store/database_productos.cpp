/*
 * Adds, edits, retires and looks up products, and lists the catalogue, the low stock and the
 * coming expiries. Adding and editing share the same checks and the same normalising of the stock
 * columns, so the stored figures agree with the two stock flags. An edit can also depend on the
 * stock stored at that moment, which it reads under the write lock. The three listings go through
 * _releer, each with its own remembered result and a key made of the arguments that shape its
 * query; lookups by id or code query directly.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/orden.h"
#include "store/reloj.h"
#include "store/utilidades.h"

namespace {

using captura::opcional;
using captura::vacio_a_nulo;

// The three stored stock modes: a product that counts no stock keeps stock, minimum and alert at 0.
struct ModoStock {
    qint64 stock;
    qint64 stock_minimo;
    // When this is 0 the other three fields are 0 too.
    int controla_stock;
    int alerta_stock;
};

ModoStock normalizar_modo(qint64 stock, qint64 stock_minimo, bool controla_stock, bool alerta_stock) {
    // With stock 12 and minimum 5: both flags on store 12, 5, 1, 1; alerts off store 12, 0, 1, 0;
    // counting off stores four zeros, whatever the alert flag says.
    if (!controla_stock) return {0, 0, 0, 0};
    // "Omitir alertas": counted, never listed as low, its minimum stored as 0.
    return {stock, alerta_stock ? stock_minimo : 0, 1, alerta_stock ? 1 : 0};
}

void validar_producto(double precio_costo, double precio_venta, qint64 stock, const QString& nombre) {
    database::validar_monto(precio_costo, QStringLiteral("el precio de costo"));
    database::validar_monto(precio_venta, QStringLiteral("el precio de venta"));
    // Zero is accepted as a price; only amounts below it are refused.
    if (precio_costo < 0 || precio_venta < 0)
        throw ErrorValidacion(QStringLiteral("Los precios no pueden ser negativos."));
    // A caller that cannot judge the stock yet passes 0 here and tests it later, as
    // editar_producto does.
    if (stock < 0) throw ErrorValidacion(QStringLiteral("El stock no puede ser negativo."));
    // A name made only of spaces counts as empty, since it would be stored trimmed.
    if (nombre.trimmed().isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del producto es obligatorio."));
}

// The product's texts: lengths the screens, tickets and labels show.
void revisar_textos_producto(const QString& codigo, const QString& nombre, const QString& descripcion,
                             const QString& categoria, const QString& proveedor, const QString& lote) {
    using namespace utilidades;
    rechazar_si(falla_de_largo(codigo, LARGO_NOMBRE, QStringLiteral("Código / SKU")));
    rechazar_si(falla_de_largo(nombre, LARGO_NOMBRE_PRODUCTO, QStringLiteral("Nombre")));
    rechazar_si(falla_de_largo(descripcion, LARGO_TEXTO, QStringLiteral("Descripción")));
    rechazar_si(falla_de_largo(categoria, LARGO_NOMBRE, QStringLiteral("Categoría")));
    rechazar_si(falla_de_largo(proveedor, LARGO_NOMBRE, QStringLiteral("Proveedor")));
    rechazar_si(falla_de_largo(lote, LARGO_NOMBRE, QStringLiteral("Lote")));
}

}  // namespace

qint64 Database::agregar_producto(const QString& codigo, const QString& nombre, const QString& descripcion,
                                  const QString& categoria, double precio_costo, double precio_venta, qint64 stock,
                                  qint64 stock_minimo, const QString& fecha_vencimiento, const QString& proveedor,
                                  const QString& lote, const OpcionesAgregarProducto& o) {
    // Flags are normalised before the stock test, so a product that counts no stock never trips it.
    const ModoStock modo = normalizar_modo(stock, stock_minimo, o.controla_stock, o.alerta_stock);
    // Checked before the write block opens, so a refused product never reaches the database. A
    // stock of -3 is refused when stock is counted, but arrives here as 0 when it is not.
    validar_producto(precio_costo, precio_venta, modo.stock, nombre);
    revisar_textos_producto(codigo, nombre, descripcion, categoria, proveedor, lote);
    return _escritura(o.commit, [&] {
        // Values are bound by position: 19 of them for 20 columns, because activo is the literal 1
        // between lote and es_controlado. A new column must keep its place in all three lists.
        conn.ejecutar(QStringLiteral(
                          "INSERT INTO productos (codigo, nombre, descripcion, categoria, tipo_producto, precio_costo, "
                          "precio_venta, stock, stock_minimo, controla_stock, alerta_stock, fecha_vencimiento, "
                          "proveedor, proveedor_id, lote, activo, es_controlado, es_ejemplo, clave_prod_serv, "
                          "clave_unidad) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"),
                      {vacio_a_nulo(codigo), nombre.trimmed(), descripcion, categoria, o.tipo_producto, precio_costo,
                       precio_venta, modo.stock, modo.stock_minimo, modo.controla_stock, modo.alerta_stock,
                       vacio_a_nulo(fecha_vencimiento), proveedor, opcional(o.proveedor_id), lote,
                       o.es_controlado ? 1 : 0, o.es_ejemplo ? 1 : 0, vacio_a_nulo(o.clave_prod_serv),
                       vacio_a_nulo(o.clave_unidad)});
        // Read inside the block, before another insert on this connection can replace the last id.
        return conn.ultimo_id();
    });
}

void Database::editar_producto(qint64 producto_id, const QString& codigo, const QString& nombre,
                               const QString& descripcion, const QString& categoria, double precio_costo,
                               double precio_venta, qint64 stock, qint64 stock_minimo,
                               const QString& fecha_vencimiento, const QString& proveedor, const QString& lote,
                               const OpcionesEditarProducto& o) {
    // The new stock depends on the stored one in two cases: the caller wants it kept as it is, or
    // says which figure the user was shown while editing.
    const bool relativo = o.conservar_stock || o.stock_mostrado.has_value();
    // In the relative cases the stock argument may be ignored or out of date, so 0 stands in for
    // it and its sign is tested inside the transaction.
    validar_producto(precio_costo, precio_venta, relativo ? 0 : stock, nombre);
    revisar_textos_producto(codigo, nombre, descripcion, categoria, proveedor, lote);
    const QString nombre_limpio = nombre.trimmed();
    _escritura(true, [&] {
        qint64 nuevo_stock = stock;
        // A product that counts no stock skips the comparison: normalizar_modo stores 0 for it
        // anyway.
        if (relativo && o.controla_stock) {
            // The write lock first, so no sale can slip in between the check and the update.
            _reservar_escritura();
            const QVariant guardado =
                conn.escalar(QStringLiteral("SELECT stock FROM productos WHERE id = ?"), {producto_id});
            // A missing product reads as 0 here.
            const qint64 actual = guardado.isNull() ? 0 : guardado.toLongLong();
            // Keeping the stock wins when both options are given, so the shown figure is then not
            // compared.
            if (o.conservar_stock) {
                nuevo_stock = actual;
            } else if (actual != *o.stock_mostrado) {
                // If the form showed 10, the user typed 15 and a sale has left 8, saving 15 would
                // wipe out that sale. The edit stops before the update, and the error carries the
                // 8 so that the caller has the current figure.
                throw ErrorStockCambiado(QStringLiteral("El stock de '%1' cambió mientras lo editabas: ahora hay %2. "
                                                        "Revisa la cantidad y guarda otra vez.")
                                             .arg(nombre_limpio)
                                             .arg(actual),
                                         actual);
            } else if (stock < 0) {
                // Tested after the comparison, so an outdated form is reported as such first, even
                // if the typed figure is negative too.
                throw ErrorValidacion(QStringLiteral("El stock no puede ser negativo."));
            }
        }
        // Normalised only now, because nuevo_stock may have been replaced by the stored figure.
        const ModoStock modo = normalizar_modo(nuevo_stock, stock_minimo, o.controla_stock, o.alerta_stock);
        // activo and es_ejemplo are left out of the list on purpose of the statement's effect: an
        // edit neither revives a retired product nor changes its example mark.
        conn.ejecutar(QStringLiteral("UPDATE productos SET codigo = ?, nombre = ?, descripcion = ?, categoria = ?, "
                                     "tipo_producto = ?, precio_costo = ?, precio_venta = ?, stock = ?, "
                                     "stock_minimo = ?, controla_stock = ?, alerta_stock = ?, fecha_vencimiento = ?, "
                                     "proveedor = ?, proveedor_id = ?, lote = ?, es_controlado = ?, "
                                     "clave_prod_serv = ?, clave_unidad = ? WHERE id = ?"),
                      {vacio_a_nulo(codigo), nombre_limpio, descripcion, categoria, o.tipo_producto, precio_costo,
                       precio_venta, modo.stock, modo.stock_minimo, modo.controla_stock, modo.alerta_stock,
                       vacio_a_nulo(fecha_vencimiento), proveedor, opcional(o.proveedor_id), lote,
                       o.es_controlado ? 1 : 0, vacio_a_nulo(o.clave_prod_serv), vacio_a_nulo(o.clave_unidad),
                       producto_id});
        // The entry records modo.stock, the figure really stored, which can differ from the stock
        // argument.
        _registrar_auditoria(o.empleado_usuario, QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"),
                             producto_id,
                             QStringLiteral("Editó '%1' (costo %2, venta %3, stock %4)")
                                 .arg(nombre_limpio, utilidades::formatear_moneda(precio_costo),
                                      utilidades::formatear_moneda(precio_venta), QString::number(modo.stock)));
    });
}

void Database::eliminar_producto(qint64 producto_id, const std::optional<QString>& empleado_usuario) {
    _escritura(true, [&] {
        // Unlinking the list lines first opens the write transaction, so the references read below
        // cannot gain a sale or movement from another connection before the delete.
        conn.ejecutar(QStringLiteral("UPDATE lista_compra_detalle SET producto_id = NULL WHERE producto_id = ?"),
                      {producto_id});
        // The name is read before the row can be deleted, since the audit entry needs it
        // afterwards. With no row to read, the text becomes for example "id 7".
        const QVariant nombre = conn.escalar(QStringLiteral("SELECT nombre FROM productos WHERE id = ?"), {producto_id});
        const QString nombre_texto =
            nombre.isNull() ? QStringLiteral("id %1").arg(producto_id) : nombre.toString();
        // The numbered parameter ?1 lets one bound id serve all six tests. Purchase list lines are
        // not among them: they were unlinked above, so they do not keep a product alive.
        const bool referido =
            conn.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM venta_detalle WHERE producto_id = ?1) "
                                        "OR EXISTS (SELECT 1 FROM movimientos_inventario WHERE producto_id = ?1) "
                                        "OR EXISTS (SELECT 1 FROM devolucion_detalle WHERE producto_id = ?1) "
                                        "OR EXISTS (SELECT 1 FROM promociones WHERE producto_id = ?1) "
                                        "OR EXISTS (SELECT 1 FROM compra_detalle WHERE producto_id = ?1) "
                                        "OR EXISTS (SELECT 1 FROM registro_controlados WHERE producto_id = ?1)"),
                         {producto_id})
                .toLongLong() != 0;
        // A product that other records point to is only hidden, so those records can still reach
        // its row. Any new table that refers to products needs its own test above, or the row
        // would be deleted in spite of it.
        if (referido)
            conn.ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {producto_id});
        else
            conn.ejecutar(QStringLiteral("DELETE FROM productos WHERE id = ?"), {producto_id});
        // The audit wording is the same whether the row was deleted or only deactivated.
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("producto"),
                             producto_id, QStringLiteral("Eliminó '%1'").arg(nombre_texto));
    });
}

// Finds retired products too, as activo is not tested.
std::optional<Fila> Database::obtener_producto(qint64 producto_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM productos WHERE id = ?"), {producto_id});
}

// The key must hold every option that _leer_productos uses. An option added to the query but not
// to the key would let one search answer for another.
Filas Database::buscar_productos(const QString& texto, const OpcionesBuscarProductos& o) {
    // The catalogue is listed again at every showing of its screen and every repaint.
    return _releer(productos_vistos_,
                   {texto, o.solo_activos, o.campo, o.proveedor_id ? QVariant(*o.proveedor_id) : QVariant(),
                    o.limite ? QVariant(*o.limite) : QVariant()},
                   [&] { return _leer_productos(texto, o); });
}

Filas Database::_leer_productos(const QString& texto, const OpcionesBuscarProductos& o) {
    // The statement is put together from fixed fragments only; the user's text is always bound.
    QString filtro;
    // Values must be added in the order their placeholders appear in the SQL. Searching "gato" in
    // all columns for supplier 4 with limit 20 binds gato, gato, gato, 4, 20.
    QVariantList parametros;
    // A text of only spaces becomes empty and lists products without a text filter.
    const QString limpio = texto.trimmed();
    if (!limpio.isEmpty()) {
        // Any campo other than "nombre" searches name, code and category together.
        if (o.campo == QLatin1String("nombre")) {
            filtro += QStringLiteral(" AND contiene_plegado(nombre, ?)");
            parametros << limpio;
        } else {
            filtro += QStringLiteral(" AND (contiene_plegado(nombre, ?) OR contiene_plegado(codigo, ?) "
                                     "OR contiene_plegado(categoria, ?))");
            parametros << limpio << limpio << limpio;
        }
    }
    if (o.solo_activos) filtro += QStringLiteral(" AND activo = 1");
    if (o.proveedor_id) {
        filtro += QStringLiteral(" AND proveedor_id = ?");
        parametros << static_cast<qlonglong>(*o.proveedor_id);
    }
    // A limited search walks the name index in the listing's order and stops at the limit; without one
    // every hit is read unordered and sorted here, which is cheaper for thousands of rows.
    QString hasta_el_limite;
    // The id breaks ties between equal names, so the limit cuts at the same row each time. This
    // fragment comes last because its placeholder follows those of the filters.
    if (o.limite) {
        hasta_el_limite = QStringLiteral(" ORDER BY nombre COLLATE NOCASE, id LIMIT ?");
        parametros << static_cast<qlonglong>(*o.limite);
    }
    // Without a text one plain query is enough and the engine does the sorting; the limited
    // fragment already brings its own ORDER BY.
    if (limpio.isEmpty())
        return conn.consultar(QStringLiteral("SELECT * FROM productos WHERE 1 = 1") + filtro +
                                  (o.limite ? hasta_el_limite : QStringLiteral(" ORDER BY nombre COLLATE NOCASE, id")),
                              parametros);
    // A text search tests every product: it reads the searched columns from their own index (the whole
    // table no longer fits the page cache), then the rows found in id order, and sorts them here.
    Filas filas = conn.consultar(
        QStringLiteral("SELECT * FROM productos WHERE id IN (SELECT id FROM productos "
                       "INDEXED BY idx_productos_busqueda WHERE 1 = 1") +
            filtro + hasta_el_limite + QStringLiteral(")"),
        parametros);
    // The ORDER BY inside the subquery only decides which rows pass the limit, not the order of
    // the outer result. This sort has to use the same order, name without case and then id, or
    // limited and unlimited listings would disagree.
    orden::por_texto_e_id(filas, QStringLiteral("nombre"), orden::Colacion::NOCASE);
    return filas;
}

// A retired product is not found by its code here; producto_por_codigo_cualquiera does find it.
std::optional<Fila> Database::producto_por_codigo(const QString& codigo) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM productos WHERE codigo = ? AND activo = 1"), {codigo});
}

std::optional<Fila> Database::producto_por_codigo_cualquiera(const QString& codigo) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM productos WHERE codigo = ?"), {codigo});
}

// The minimum itself counts as low: 5 in stock with a minimum of 5 is listed. The alerta_stock
// test is essential, since products that count no stock are stored as 0 and 0 and would otherwise
// all match. The key is empty because the query takes no arguments.
Filas Database::productos_stock_bajo() {
    return _releer(stock_bajo_visto_, {}, [&] {
        return conn.consultar(QStringLiteral("SELECT * FROM productos WHERE activo = 1 AND alerta_stock = 1 "
                                             "AND stock <= stock_minimo ORDER BY stock, nombre COLLATE NOCASE, id"));
    });
}

// The conditions must stay equal to those of productos_stock_bajo, or the count and the list would
// differ. INDEXED BY makes the statement fail, not run slower, if that index is missing or cannot
// serve it, so index and conditions have to change together.
qint64 Database::contar_productos_stock_bajo() {
    return conn
        .escalar(QStringLiteral("SELECT COUNT(*) FROM productos INDEXED BY idx_productos_stock_bajo WHERE activo = 1 "
                                "AND alerta_stock = 1 AND stock <= stock_minimo"))
        .toLongLong();
}

// The last day is included: with dias at 30, a product expiring exactly 30 days from today is
// listed. There is no lower bound, so products already expired appear too, ahead of the rest.
Filas Database::productos_por_vencer(int dias) {
    const QString limite = reloj::texto_de(reloj::hoy().addDays(dias));
    // Read with the catalogue and the balance at every showing and repaint; the day is part of the key.
    return _releer(por_vencer_visto_, {limite}, [&] {
        // Dates are compared as text, so stored dates must have the form that texto_de gives and
        // sort in calendar order. An empty text would sort before any date and pass the limit,
        // hence its own test.
        return conn.consultar(QStringLiteral("SELECT * FROM productos WHERE activo = 1 AND fecha_vencimiento IS NOT NULL "
                                             "AND fecha_vencimiento <> '' AND fecha_vencimiento <= ? "
                                             "ORDER BY fecha_vencimiento, nombre COLLATE NOCASE, id"),
                              {limite});
    });
}
