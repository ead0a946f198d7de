/*
 * Checks how products are stored, edited, found, listed and deleted, against a temporary database.
 * A test usually makes rows through db, acts on them, and then reads the result back through db,
 * plain SQL, a second connection or the audit entries. Plain SQL sets up states that the product
 * calls are not used for here, such as a deactivated row or a reference from another table. Such
 * writes stay in an open transaction until the test commits them, so the commit has to come before
 * another connection can see them. Tables of cases carry both the input and the expected result.
 */
#include "store/acceso_conexion.h"
#include "comun/auditoria_prueba.h"
#include "comun/mensajes.h"
#include "comun/bd_temporal.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Fixture shared by the product tests. BdTemporal supplies db and otra_conexion(), and the helpers
// below shorten the long argument lists so that a test shows only the values it is about.
class Productos : public BdTemporal {
protected:
    // Adds a product with cost 10 and price 20 and returns its id. The default stock of 10 over a
    // minimum of 5 keeps it clear of the low-stock rule, and an empty code leaves the code unset,
    // so repeated calls do not collide.
    qint64 nuevo(const QString& nombre, const QString& codigo = QString(), qint64 stock = 10, qint64 minimo = 5,
                 const OpcionesAgregarProducto& o = {}) {
        return db->agregar_producto(codigo, nombre, QString(), QString(), 10.0, 20.0, stock, minimo, QString(),
                                    QString(), QString(), o);
    }
    // value() throws when the id has no row, so a missing product fails the test here instead of
    // being read as an empty row.
    Fila leer(qint64 id) { return db->obtener_producto(id).value(); }
    // Keeps the order of the rows, so comparing the result with a QStringList checks the sorting
    // as well as the contents.
    QStringList nombres(const Filas& filas) {
        QStringList r;
        for (const Fila& f : filas) r << f.texto(QStringLiteral("nombre"));
        return r;
    }
    // Runs on the same connection as db and does not commit. The caller commits afterwards, or the
    // change stays pending in the open transaction.
    void sql(const QString& s, const QVariantList& p = {}) { conexion_de(*db).ejecutar(s, p); }
};

}  // namespace

// Two flags could give four modes, but an alert without counting is stored as no counting at all,
// which leaves three. Each case is first added and then edited with the same flags, so both paths
// have to agree.
TEST_F(Productos, ModosDeStockSeGuardanComoUnaDeTresCombinaciones) {
    // The first four fields are what the caller passes, the last four what the row must hold.
    // Passing 12 and 3 with both flags on keeps 12 and 3; with counting off the same numbers are
    // stored as 0 and 0.
    const struct {
        bool controla, alerta;
        qint64 stock, minimo;
        qint64 stock_guardado, minimo_guardado, controla_guardado, alerta_guardado;
    } casos[] = {
        {true, true, 12, 3, 12, 3, 1, 1},   // counted, with alert
        {true, false, 12, 0, 12, 0, 1, 0},  // counted, no alert
        {true, false, 12, 6, 12, 0, 1, 0},  // "Omitir alertas" stores minimum 0 whatever is passed
        {false, true, 12, 3, 0, 0, 0, 0},   // not counted: the alert is forced off
        {false, false, 12, 3, 0, 0, 0, 0},
        {false, false, -4, 3, 0, 0, 0, 0},  // a not-counted product never trips the stock rule
    };
    int n = 0;
    for (const auto& c : casos) {
        // n++ runs here, so the failure messages below number the cases from 1. It also means the
        // edit renames P0 to P1 just before the next case adds its own P1, which works because
        // product names need not be unique.
        const qint64 id = nuevo(QStringLiteral("P%1").arg(n++), QString(), c.stock, c.minimo,
                                {.controla_stock = c.controla, .alerta_stock = c.alerta});
        const Fila f = leer(id);
        EXPECT_EQ(f.entero(QStringLiteral("stock")), c.stock_guardado) << n;
        EXPECT_EQ(f.entero(QStringLiteral("stock_minimo")), c.minimo_guardado) << n;
        EXPECT_EQ(f.entero(QStringLiteral("controla_stock")), c.controla_guardado) << n;
        EXPECT_EQ(f.entero(QStringLiteral("alerta_stock")), c.alerta_guardado) << n;

        // Editing applies the same normalisation.
        db->editar_producto(id, QString(), QStringLiteral("P%1").arg(n), QString(), QString(), 1, 2, 7, 4, QString(),
                            QString(), QString(), {.controla_stock = c.controla, .alerta_stock = c.alerta});
        const Fila e = leer(id);
        // The edit passes stock 7 and minimum 4. With counting on and the alert off, that must
        // become 7, 0 and 0: the stock survives, while the minimum is dropped together with the
        // alert.
        EXPECT_EQ(e.entero(QStringLiteral("stock")), c.controla ? 7 : 0) << n;
        EXPECT_EQ(e.entero(QStringLiteral("alerta_stock")), c.controla && c.alerta ? 1 : 0) << n;
        EXPECT_EQ(e.entero(QStringLiteral("stock_minimo")), c.controla && c.alerta ? 4 : 0) << n;
    }
}

// Several cases break more than one rule at once, so the message returned shows which check runs
// first. Cost -1 with stock -1 and no name must report the price; cost 1 with the same stock and
// name must report the stock.
TEST_F(Productos, RechazosEnSuOrden) {
    const QString precios = QStringLiteral("Los precios no pueden ser negativos.");
    const QString stock = QStringLiteral("El stock no puede ser negativo.");
    const QString nombre = QStringLiteral("El nombre del producto es obligatorio.");
    const QString venta_enorme = QStringLiteral("El precio de venta debe ser un monto de hasta $10,000,000,000.00.");
    const QString costo_enorme = QStringLiteral("El precio de costo debe ser un monto de hasta $10,000,000,000.00.");
    // Adding and editing have separate expected messages because their checks do not run in the
    // same order for a product whose stock is not counted. The cost of -1e11 is both negative and
    // out of range, and the range message must win.
    const struct {
        double costo, venta;
        qint64 stock;
        QString nombre;
        bool controla;
        QString al_agregar, al_editar;
    } casos[] = {
        {-1, 5, -1, QString(), true, precios, precios},
        {5, -0.01, 1, QStringLiteral("X"), true, precios, precios},
        {1, 1, -1, QString(), true, stock, stock},
        // Adding normalises first, so a not-counted product skips the stock test; editing tests it first.
        {1, 1, -1, QStringLiteral("   "), false, nombre, stock},
        {1, 1, 0, QStringLiteral(" \t "), true, nombre, nombre},
        // Amounts no price can be: not finite, or past the ceiling (1e307 would round to infinity).
        {1, 1e307, 1, QStringLiteral("X"), true, venta_enorme, venta_enorme},
        {1, std::numeric_limits<double>::infinity(), 1, QStringLiteral("X"), true, venta_enorme, venta_enorme},
        {std::nan(""), 1, 1, QStringLiteral("X"), true, costo_enorme, costo_enorme},
        {-1e11, 1, 1, QStringLiteral("X"), true, costo_enorme, costo_enorme},
        {1, 10000000000.01, 1, QStringLiteral("X"), true, venta_enorme, venta_enorme},
    };
    // The edits below need an existing target. Its name is compared again at the end to show that
    // no rejected edit reached the row.
    const qint64 id = nuevo(QStringLiteral("Original"));
    for (const auto& c : casos) {
        // mensaje_de runs the call and gives back the text of the error it raises, so one
        // comparison covers both that the call was refused and why.
        EXPECT_EQ(mensaje_de([&] {
                      db->agregar_producto(QString(), c.nombre, QString(), QString(), c.costo, c.venta, c.stock, 0,
                                           QString(), QString(), QString(), {.controla_stock = c.controla});
                  }),
                  c.al_agregar);
        EXPECT_EQ(mensaje_de([&] {
                      db->editar_producto(id, QString(), c.nombre, QString(), QString(), c.costo, c.venta, c.stock, 0,
                                          QString(), QString(), QString(), {.controla_stock = c.controla});
                  }),
                  c.al_editar);
    }
    // One row is left, the one added before the loop, so no rejected add stored anything. The
    // audit list is empty too, which also shows that the plain add of that first product writes no
    // entry.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).toLongLong(), 1);
    EXPECT_EQ(leer(id).texto(QStringLiteral("nombre")), QStringLiteral("Original"));
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());
}

TEST_F(Productos, TextosVaciosSeGuardanComoNadaYElNombreRecortado) {
    // The name has outer spaces to be trimmed, the code and expiry date are empty, and the
    // supplier is free text with no supplier id. The options set marks that the later edit leaves
    // out.
    const qint64 id = db->agregar_producto(QString(), QStringLiteral("  Vacuna triple  "), QStringLiteral("frasco"),
                                           QStringLiteral("Vacuna"), 1, 2, 3, 1, QString(), QStringLiteral("Libre"),
                                           QStringLiteral("L1"),
                                           {.tipo_producto = QStringLiteral("Patente"), .es_controlado = true,
                                            .es_ejemplo = true});
    const Fila f = leer(id);
    EXPECT_EQ(f.texto(QStringLiteral("nombre")), QStringLiteral("Vacuna triple"));
    // An empty text must become NULL and not an empty string. For the code this matters most: NULL
    // codes do not collide under the unique rule, while two empty strings would.
    for (const char* col : {"codigo", "fecha_vencimiento", "clave_prod_serv", "clave_unidad", "proveedor_id"})
        EXPECT_TRUE(f.es_nulo(QString::fromLatin1(col))) << col;
    // The call never mentions the active flag, so a new product has to start as active by itself.
    EXPECT_EQ(f.entero(QStringLiteral("activo")), 1);
    EXPECT_EQ(f.entero(QStringLiteral("es_controlado")), 1);
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 1);
    EXPECT_EQ(f.texto(QStringLiteral("tipo_producto")), QStringLiteral("Patente"));
    EXPECT_EQ(f.texto(QStringLiteral("proveedor")), QStringLiteral("Libre"));

    // Editing keeps the sample mark and the active flag, and stores the SAT keys given.
    db->editar_producto(id, QStringLiteral("VT-1"), QStringLiteral("Vacuna triple"), QString(), QString(), 1, 2, 3, 1,
                        QStringLiteral("2027-01-31"), QString(), QString(),
                        {.clave_prod_serv = QStringLiteral("10191500"), .clave_unidad = QStringLiteral("H87")});
    const Fila e = leer(id);
    EXPECT_EQ(e.entero(QStringLiteral("es_ejemplo")), 1);
    EXPECT_EQ(e.entero(QStringLiteral("activo")), 1);
    // Unlike the sample mark, es_controlado is taken from the options of each edit. Leaving it out
    // stores 0, so a caller that edits a controlled product has to pass the flag again to keep it.
    EXPECT_EQ(e.entero(QStringLiteral("es_controlado")), 0);
    EXPECT_EQ(e.texto(QStringLiteral("codigo")), QStringLiteral("VT-1"));
    EXPECT_EQ(e.texto(QStringLiteral("clave_unidad")), QStringLiteral("H87"));
    EXPECT_EQ(e.texto(QStringLiteral("fecha_vencimiento")), QStringLiteral("2027-01-31"));
}

TEST_F(Productos, CodigoUnicoEntreActivosEInactivos) {
    // Two products without a code must coexist. Their codes are stored as NULL, which the unique
    // rule does not compare.
    nuevo(QStringLiteral("Sin código 1"));
    nuevo(QStringLiteral("Sin código 2"));
    const qint64 a = nuevo(QStringLiteral("A"), QStringLiteral("750100"));
    // A deactivated product still holds its code, so the code cannot be given to a new product.
    // The commit that follows keeps this change apart from the add that fails next, whose rollback
    // could otherwise undo it.
    sql(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {a});
    conexion_de(*db).commit();
    // The error is caught by hand because its text is checked as well. FAIL covers the case in
    // which nothing is thrown.
    try {
        nuevo(QStringLiteral("B"), QStringLiteral("750100"));
        FAIL() << "a repeated code was stored";
    } catch (const ErrorIntegridad& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UNIQUE")));
    }
    // This product gets a free code first, so that the edit after it collides only through the new
    // code it asks for.
    const qint64 b = nuevo(QStringLiteral("B"), QStringLiteral("750200"));
    EXPECT_THROW(db->editar_producto(b, QStringLiteral("750100"), QStringLiteral("B"), QString(), QString(), 1, 1, 1,
                                     1, QString(), QString(), QString(), {.empleado_usuario = QStringLiteral("ana")}),
                 ErrorIntegridad);
    // The failed edit left neither the change nor its audit entry, and the store is usable.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    EXPECT_EQ(leer(b).texto(QStringLiteral("codigo")), QStringLiteral("750200"));
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());
    // Four rows: the two without a code, the deactivated A and the B with code 750200. The B
    // refused earlier must not be counted.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).toLongLong(), 4);
}

// With commit set to false the add leaves the decision to its caller. The first half shows that a
// rollback by the caller takes the product away, the second that the caller's commit keeps it.
TEST_F(Productos, SinCommitSeUneALaTransaccionDelLlamador) {
    nuevo(QStringLiteral("Dentro"), QString(), 1, 1, {.commit = false});
    // The add has opened a transaction and left it open. If it had committed despite the option,
    // the rollback on the next line would have nothing to undo and the count would be 1.
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    conexion_de(*db).rollback();
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).toLongLong(), 0);
    // en_una_transaccion passes on what the lambda returns, here the new id, and commits once the
    // lambda is done.
    const qint64 id = db->en_una_transaccion([&] { return nuevo(QStringLiteral("Fuera"), QString(), 1, 1, {.commit = false}); });
    // Reading through a second connection proves the commit, since uncommitted rows are visible
    // only to the connection that wrote them.
    EXPECT_EQ(otra_conexion()->obtener_producto(id)->texto(QStringLiteral("nombre")), QStringLiteral("Fuera"));
}

// The audit text must describe the row as stored and not the arguments as passed. The first edit
// passes a padded name and stock 9 with counting off, so its entry must show the trimmed name and
// stock 0.
TEST_F(Productos, EditarAuditaConLosValoresGuardados) {
    const qint64 id = nuevo(QStringLiteral("Croqueta"));
    db->editar_producto(id, QString(), QStringLiteral("  Croqueta adulto 20 kg "), QString(), QString(), 1234.5, 2000,
                        9, 2, QString(), QString(), QString(),
                        {.empleado_usuario = QStringLiteral("ana"), .controla_stock = false});
    // No options are given here, so there is no employee and the entry's user must be empty. Stock
    // is counted by default, which is why this entry reports 9.
    db->editar_producto(id, QString(), QStringLiteral("Croqueta"), QString(), QString(), 0.5, 1000000, 9, 2, QString(),
                        QString(), QString());
    // Comparing the whole list also fixes the order and the number of entries: one for each edit
    // and none for the add. Amounts get thousands separators and two decimals, so 1234.5 reads
    // $1,234.50 and 0.5 reads $0.50.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("ana"), QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"), id, QStringLiteral("Editó 'Croqueta adulto 20 kg' (costo $1,234.50, venta $2,000.00, stock 0)")},
                  EntradaAuditoria{std::nullopt, QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"), id, QStringLiteral("Editó 'Croqueta' (costo $0.50, venta $1,000,000.00, stock 9)")}}));
}

// A product is low when its stock is at or below its minimum, provided that it is active, counted
// and has its alert on. Stock 5 with minimum 5 is in, stock 6 is out.
TEST_F(Productos, StockBajo) {
    const struct {
        const char* nombre;
        qint64 stock, minimo;
        bool controla, alerta, activo, bajo;
    } casos[] = {
        {"igual al mínimo", 5, 5, true, true, true, true},
        {"uno arriba", 6, 5, true, true, true, false},
        {"cero", 0, 3, true, true, true, true},
        {"sin alerta", 0, 5, true, false, true, false},
        {"sin stock contado", 0, 5, false, true, true, false},
        {"inactivo", 1, 5, true, true, false, false},
    };
    // Without an alert the minimum is stored as 0, so the cases with stock 0 end up at 0 against 0
    // and would pass the numeric test alone. They stay out because the list also looks at the
    // flags.
    for (const auto& c : casos) {
        const qint64 id = nuevo(QString::fromUtf8(c.nombre), QString(), c.stock, c.minimo,
                                {.controla_stock = c.controla, .alerta_stock = c.alerta});
        // The add stores products as active, so the inactive case is switched off with SQL
        // afterwards and committed before the list is read.
        if (!c.activo) {
            sql(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {id});
            conexion_de(*db).commit();
        }
    }
    // Lowest stock first.
    EXPECT_EQ(nombres(db->productos_stock_bajo()), (QStringList{QStringLiteral("cero"), QStringLiteral("igual al mínimo")}));
}

// The list takes active products whose expiry date is no later than today plus a number of days,
// 60 by default. Those already expired are included, and the oldest date comes first.
TEST_F(Productos, PorVencer) {
    // The dates in the table only make sense against this day. From March 10, 21 days lead to
    // March 31, 30 more to April 30 and the last 9 to May 9, which is day 60; May 10 is day 61.
    reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    const struct {
        const char* nombre;
        QString fecha;
        bool activo;
    } casos[] = {
        {"mes pasado", QStringLiteral("2026-02-10"), true}, {"justo 60 días", QStringLiteral("2026-05-09"), true},
        {"61 días", QStringLiteral("2026-05-10"), false},   {"sin fecha", QString(), true},
        {"hoy", QStringLiteral("2026-03-10"), true},       {"inactivo", QStringLiteral("2026-03-01"), false},
    };
    for (const auto& c : casos) {
        // An empty date is passed for the case without expiry. This add spells out its arguments
        // because the nuevo helper has no parameter for the date.
        const qint64 id = db->agregar_producto(QString(), QString::fromUtf8(c.nombre), QString(), QString(), 1, 2, 1, 1,
                                               c.fecha, QString(), QString());
        if (QByteArray(c.nombre) == "inactivo") {
            sql(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {id});
            conexion_de(*db).commit();
        }
    }
    // An empty text that an older file kept instead of NULL is no expiry date either.
    sql(QStringLiteral("UPDATE productos SET fecha_vencimiento = '' WHERE nombre = 'sin fecha'"));
    conexion_de(*db).commit();
    EXPECT_EQ(nombres(db->productos_por_vencer()),
              (QStringList{QStringLiteral("mes pasado"), QStringLiteral("hoy"), QStringLiteral("justo 60 días")}));
    // A window of 0 days ends today, so today's date still counts and so does last month's.
    EXPECT_EQ(nombres(db->productos_por_vencer(0)), (QStringList{QStringLiteral("mes pasado"), QStringLiteral("hoy")}));
    // One day more than the default lets May 10 in, which makes four. The product without a date
    // and the inactive one stay out however wide the window is.
    EXPECT_EQ(nombres(db->productos_por_vencer(61)).size(), 4);

    // Kept between reads only while nothing moves: the next day, another connection's write and this
    // connection's each show at the next read.
    reloj::fijar(QDateTime(QDate(2026, 3, 11), QTime(9, 0)));
    // Nothing was written since the last read; only the day moved. March 11 plus 60 days is May
    // 10, so the product that was one day too far must now appear, and a kept list from the day
    // before would miss it.
    EXPECT_EQ(nombres(db->productos_por_vencer()), (QStringList{QStringLiteral("mes pasado"), QStringLiteral("hoy"),
                                                               QStringLiteral("justo 60 días"), QStringLiteral("61 días")}));
    // The write comes from a second connection, so db cannot know of it from its own calls. The
    // next read must still show the new date, March 12, in its place between March 10 and May 9.
    const auto otra = otra_conexion();
    conexion_de(*otra).ejecutar(QStringLiteral("UPDATE productos SET fecha_vencimiento = '2026-03-12' WHERE nombre = 'sin fecha'"));
    conexion_de(*otra).commit();
    EXPECT_EQ(nombres(db->productos_por_vencer()),
              (QStringList{QStringLiteral("mes pasado"), QStringLiteral("hoy"), QStringLiteral("sin fecha"),
                           QStringLiteral("justo 60 días"), QStringLiteral("61 días")}));
    // Now the write is on db's own connection but goes around the product calls. Clearing the date
    // must drop the product from the next read.
    sql(QStringLiteral("UPDATE productos SET fecha_vencimiento = NULL WHERE nombre = 'hoy'"));
    conexion_de(*db).commit();
    EXPECT_EQ(nombres(db->productos_por_vencer()), (QStringList{QStringLiteral("mes pasado"), QStringLiteral("sin fecha"),
                                                               QStringLiteral("justo 60 días"), QStringLiteral("61 días")}));
}

// Deleting removes the row only when no record that has to keep its product refers to it.
// Otherwise the product is just deactivated, so that sales, purchases and the like still point to
// an existing row.
TEST_F(Productos, EliminarBorraSoloLoQueNadaReferencia) {
    // Parent rows for the references made further down. Each id is read straight after its own
    // insert, because ultimo_id() gives the latest one and the next insert would replace it.
    sql(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2025-01-02 10:00:00', 20, 10)"));
    const qint64 venta = conexion_de(*db).ultimo_id();
    sql(QStringLiteral("INSERT INTO proveedores (nombre) VALUES ('Prov')"));
    const qint64 prov = conexion_de(*db).ultimo_id();
    sql(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total) "
                       "VALUES ('2025-01-02 10:00:00', ?, 'Prov', 5)"),
        {prov});
    const qint64 compra = conexion_de(*db).ultimo_id();
    sql(QStringLiteral("INSERT INTO devoluciones (venta_id, fecha, monto_total) VALUES (?, '2025-01-03 10:00:00', 5)"),
        {venta});
    const qint64 devolucion = conexion_de(*db).ultimo_id();
    sql(QStringLiteral("INSERT INTO listas_compra (nombre, fecha) VALUES ('Lunes', '2025-01-02 10:00:00')"));
    const qint64 lista = conexion_de(*db).ultimo_id();
    // Committed here so that the shared parents are settled before the loop starts creating and
    // deleting products.
    conexion_de(*db).commit();

    using Referir = std::function<void(qint64)>;
    // referir inserts one row that points to the product, and desactivado tells whether that
    // reference must keep the product in the table. To cover another referencing table, add a case
    // with its insert.
    const struct {
        const char* caso;
        Referir referir;
        bool desactivado;
    } casos[] = {
        {"nada", [](qint64) {}, false},
        {"solo una lista de compra",
         [&](qint64 id) {
             // A shopping list is only a plan, so its line does not hold the product back. The
             // line itself must survive, which is checked after the loop.
             sql(QStringLiteral("INSERT INTO lista_compra_detalle (lista_id, producto_id, nombre_producto, cantidad) "
                                "VALUES (?, ?, 'en la lista', 2)"),
                 {lista, id});
         },
         false},
        {"línea de venta",
         [&](qint64 id) {
             sql(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, 'x', 1, 20, 10, 20)"),
                 {venta, id});
         },
         true},
        {"movimiento de inventario",
         [&](qint64 id) {
             sql(QStringLiteral("INSERT INTO movimientos_inventario (fecha, producto_id, nombre_producto, tipo, "
                                "cantidad) VALUES ('2025-01-02 10:00:00', ?, 'x', 'ENTRADA', 1)"),
                 {id});
         },
         true},
        {"línea de devolución",
         [&](qint64 id) {
             sql(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, producto_id, nombre_producto, "
                                "cantidad, precio_unitario, subtotal) VALUES (?, ?, 'x', 1, 5, 5)"),
                 {devolucion, id});
         },
         true},
        {"promoción vencida",
         [&](qint64 id) {
             // The promotion is both past its end date and switched off, yet it still counts: what
             // matters is that a row refers to the product, not whether the promotion still runs.
             sql(QStringLiteral("INSERT INTO promociones (tipo, producto_id, fecha_fin, activo) "
                                "VALUES ('2X1', ?, '2020-01-01', 0)"),
                 {id});
         },
         true},
        {"línea de compra",
         [&](qint64 id) {
             sql(QStringLiteral("INSERT INTO compra_detalle (compra_id, producto_id, nombre_producto, cantidad, "
                                "costo_unitario, subtotal) VALUES (?, ?, 'x', 1, 5, 5)"),
                 {compra, id});
         },
         true},
        {"libro de controlados",
         [&](qint64 id) {
             sql(QStringLiteral("INSERT INTO registro_controlados (fecha, producto_id, nombre_producto, cantidad) "
                                "VALUES ('2025-01-02 10:00:00', ?, 'x', 1)"),
                 {id});
         },
         true},
    };
    for (const auto& c : casos) {
        const QString nombre = QStringLiteral("Producto con %1").arg(QString::fromUtf8(c.caso));
        const qint64 id = nuevo(nombre, QStringLiteral("C-%1").arg(QString::fromUtf8(c.caso)));
        // The reference has to exist, and be committed, before the deletion, since the deletion
        // chooses between removing and deactivating by what it finds at that moment.
        c.referir(id);
        conexion_de(*db).commit();
        db->eliminar_producto(id, QStringLiteral("ana"));
        // obtener_producto also returns inactive products, so an empty result here means that the
        // row is really gone.
        const auto f = db->obtener_producto(id);
        if (c.desactivado) {
            // An assert and not an expect, because the next line reads through f and must not run
            // on an empty result.
            ASSERT_TRUE(f.has_value()) << c.caso;
            EXPECT_EQ(f->entero(QStringLiteral("activo")), 0) << c.caso;
        } else {
            EXPECT_FALSE(f.has_value()) << c.caso;
        }
        // The audit entry is the same whether the row was removed or only deactivated, so the log
        // alone does not tell the two outcomes apart.
        EXPECT_EQ(ultima_entrada_auditoria(*db), (EntradaAuditoria{QStringLiteral("ana"), QStringLiteral("ELIMINAR_PRODUCTO"), QStringLiteral("producto"), id, QStringLiteral("Eliminó '%1'").arg(nombre)})) << c.caso;
    }
    // One case inserted a list line, so the table has a single row. The deletion must have cleared
    // its product id and left the name copied into the line, which keeps the list readable.
    const Fila linea = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM lista_compra_detalle")).value();
    EXPECT_TRUE(linea.es_nulo(QStringLiteral("producto_id")));
    EXPECT_EQ(linea.texto(QStringLiteral("nombre_producto")), QStringLiteral("en la lista"));

    // An id without a row is not an error. The attempt is still audited, with the id standing in
    // for the name that cannot be looked up.
    db->eliminar_producto(9999);
    EXPECT_EQ(ultima_entrada_auditoria(*db).detalle, QStringLiteral("Eliminó 'id 9999'"));
}

TEST_F(Productos, UnProductoDesactivadoSaleDeBusquedasYCodigo) {
    const qint64 id = nuevo(QStringLiteral("Jeringa"), QStringLiteral("MC-001"));
    sql(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2025-01-02 10:00:00', 20, 10)"));
    // This sale line is what makes the later deletion deactivate the product instead of removing
    // it. ultimo_id() is evaluated before the insert runs, so it still gives the id of the sale.
    sql(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, precio_unitario, "
                       "costo_unitario, subtotal) VALUES (?, ?, 'Jeringa', 1, 20, 10, 20)"),
        {conexion_de(*db).ultimo_id(), id});
    conexion_de(*db).commit();
    // Checks that the code is found beforehand; without this, the missing result after the
    // deletion would prove nothing.
    ASSERT_TRUE(db->producto_por_codigo(QStringLiteral("MC-001")).has_value());
    db->eliminar_producto(id);
    EXPECT_FALSE(db->producto_por_codigo(QStringLiteral("MC-001")).has_value());
    // The lookup named cualquiera ignores the active flag, while producto_por_codigo and the
    // default search leave inactive products out. obtener_producto, by id, finds them too.
    EXPECT_EQ(db->producto_por_codigo_cualquiera(QStringLiteral("MC-001"))->entero(QStringLiteral("id")), id);
    EXPECT_TRUE(db->buscar_productos(QStringLiteral("Jeringa")).isEmpty());
    EXPECT_EQ(db->buscar_productos(QStringLiteral("Jeringa"), {.solo_activos = false}).size(), 1);
    EXPECT_TRUE(db->obtener_producto(id).has_value());
    // Exact code only.
    EXPECT_FALSE(db->producto_por_codigo_cualquiera(QStringLiteral("mc-001")).has_value());
    // The start of a code is not enough for a code lookup, unlike the text search, which does
    // match part of a code.
    EXPECT_FALSE(db->producto_por_codigo_cualquiera(QStringLiteral("MC-00")).has_value());
}

// The catalogue listing keeps its last rows only while nothing has moved: each argument is part of what
// was read, and every write shows at the next listing, this connection's and another's.
TEST_F(Productos, ElListadoVeTodoLoQueCambioDesdeLaUltimaLectura) {
    const qint64 gasas = nuevo(QStringLiteral("Gasas"), QStringLiteral("G-1"), 10);
    // This first listing gives the catalogue something to keep. The checks that follow change
    // either the data or one argument at a time and must not get these rows back.
    EXPECT_EQ(nombres(db->buscar_productos()), QStringList{"Gasas"});
    const qint64 vendas = nuevo(QStringLiteral("Vendas"), QStringLiteral("V-1"), 4);
    EXPECT_EQ(nombres(db->buscar_productos()), (QStringList{"Gasas", "Vendas"}));
    EXPECT_EQ(nombres(db->buscar_productos(QStringLiteral("ven"))), QStringList{"Vendas"});
    // Same data and same empty text, but a limit of 1. Gasas comes first by name, so it is the row
    // that remains.
    EXPECT_EQ(nombres(db->buscar_productos(QString(), {.limite = 1})), QStringList{"Gasas"});
    // The update goes around the product calls, so the listing cannot depend on them to learn that
    // its kept rows are out of date.
    sql(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {vendas});
    conexion_de(*db).commit();
    EXPECT_EQ(nombres(db->buscar_productos()), QStringList{"Gasas"});
    EXPECT_EQ(nombres(db->buscar_productos(QString(), {.solo_activos = false})), (QStringList{"Gasas", "Vendas"}));
    const auto otra = otra_conexion();
    conexion_de(*otra).ejecutar(QStringLiteral("UPDATE productos SET stock = 3 WHERE id = ?"), {gasas});
    conexion_de(*otra).commit();
    EXPECT_EQ(db->buscar_productos().first().entero(QStringLiteral("stock")), 3);
}

TEST_F(Productos, Busqueda) {
    // The supplier is needed for the cases that filter by proveedor_id. Only the first product is
    // linked to it.
    sql(QStringLiteral("INSERT INTO proveedores (nombre) VALUES ('Uno')"));
    const qint64 prov = conexion_de(*db).ultimo_id();
    conexion_de(*db).commit();
    db->agregar_producto(QStringLiteral("AB-001"), QStringLiteral("amoxicilina 500 mg"), QString(),
                         QStringLiteral("Antibiótico"), 1, 2, 1, 1, QString(), QString(), QString(),
                         {.proveedor_id = prov});
    db->agregar_producto(QStringLiteral("AL-001"), QStringLiteral("Croqueta cachorro"), QString(),
                         QStringLiteral("Alimento"), 1, 2, 1, 1, QString(), QString(), QString());
    db->agregar_producto(QStringLiteral("X-1"), QStringLiteral("Limpiador de oídos"), QString(),
                         QStringLiteral("Higiene"), 1, 2, 1, 1, QString(), QString(), QString());
    db->agregar_producto(QString(), QStringLiteral("Descuento 50% jabón"), QString(), QString(), 1, 2, 1, 1, QString(),
                         QString(), QString());
    // This name pairs with the one containing 50%. If the percent sign acted as a wildcard,
    // searching for 50% would find both.
    db->agregar_producto(QString(), QStringLiteral("Descuento 500 jabón"), QString(), QString(), 1, 2, 1, 1, QString(),
                         QString(), QString());
    db->agregar_producto(QString(), QStringLiteral("bolsa_chica"), QString(), QString(), 1, 2, 1, 1, QString(),
                         QString(), QString());
    db->agregar_producto(QString(), QStringLiteral("bolsa grande"), QString(), QString(), 1, 2, 1, 1, QString(),
                         QString(), QString());

    // Each case gives the text typed, the search options and the names expected in order. Text and
    // options must both match: croq alone finds the puppy food, but together with the supplier
    // filter it finds nothing.
    const struct {
        QString texto;
        OpcionesBuscarProductos opciones;
        QStringList esperado;
    } casos[] = {
        {QStringLiteral("AMOXI"), {}, {QStringLiteral("amoxicilina 500 mg")}},  // ASCII case is ignored
        {QStringLiteral("  amoxi  "), {}, {QStringLiteral("amoxicilina 500 mg")}},
        {QStringLiteral("oidos"), {}, {QStringLiteral("Limpiador de oídos")}},  // accents folded
        {QStringLiteral("OÍDOS"), {}, {QStringLiteral("Limpiador de oídos")}},
        {QStringLiteral("jabon"), {}, {QStringLiteral("Descuento 50% jabón"), QStringLiteral("Descuento 500 jabón")}},
        {QStringLiteral("oídos"), {}, {QStringLiteral("Limpiador de oídos")}},
        {QStringLiteral("ab-0"), {}, {QStringLiteral("amoxicilina 500 mg")}},  // by code
        {QStringLiteral("alimento"), {}, {QStringLiteral("Croqueta cachorro")}},  // by category
        {QStringLiteral("alimento"), {.campo = QStringLiteral("nombre")}, {}},
        {QStringLiteral("croq"), {.campo = QStringLiteral("nombre")}, {QStringLiteral("Croqueta cachorro")}},
        {QString(), {.proveedor_id = prov}, {QStringLiteral("amoxicilina 500 mg")}},
        {QStringLiteral("croq"), {.proveedor_id = prov}, {}},
        // The user's % and _ are plain characters.
        {QStringLiteral("50%"), {}, {QStringLiteral("Descuento 50% jabón")}},
        {QStringLiteral("a_c"), {}, {QStringLiteral("bolsa_chica")}},
        {QStringLiteral("%"), {}, {QStringLiteral("Descuento 50% jabón")}},
    };
    // The search for a_c is checked against more than the two bag names: as a wildcard, the
    // underscore would also match the space in "Croqueta cachorro". A bare percent sign would
    // likewise return the whole catalogue.
    for (const auto& c : casos) EXPECT_EQ(nombres(db->buscar_productos(c.texto, c.opciones)), c.esperado) << c.texto.toStdString();

    // An empty text gives everything, ordered by name without regard to case.
    EXPECT_EQ(nombres(db->buscar_productos()),
              (QStringList{QStringLiteral("amoxicilina 500 mg"), QStringLiteral("bolsa grande"),
                           QStringLiteral("bolsa_chica"), QStringLiteral("Croqueta cachorro"),
                           QStringLiteral("Descuento 50% jabón"), QStringLiteral("Descuento 500 jabón"),
                           QStringLiteral("Limpiador de oídos")}));
}

TEST_F(Productos, TextosMasLargosDeLoQueSeMuestraSeRechazanAlAgregarYAlEditar) {
    // The name has a valid default because it is required. The other texts start empty, so a case
    // that fills one field can be refused only for the length of that field.
    struct Textos {
        QString codigo, nombre = QStringLiteral("Croquetas"), descripcion, categoria, proveedor, lote;
    };
    // The pointer to member picks the field a case fills, so one loop serves all the texts. Most
    // limits are tested on both sides, such as 100 characters accepted and 101 refused for the
    // code.
    const struct {
        QString Textos::* campo;
        QString texto;
        QString esperado;
    } casos[] = {
        {&Textos::codigo, QString(100, u'7'), SIN_ERROR},
        {&Textos::codigo, QString(101, u'7'), largo_de_mas("Código / SKU", 100)},
        {&Textos::nombre, QString(150, u'n'), SIN_ERROR},
        // Outer spaces are trimmed away before counting.
        {&Textos::nombre, QStringLiteral("  ") + QString(150, u'm') + QStringLiteral("  "), SIN_ERROR},
        {&Textos::nombre, QString(151, u'n'), largo_de_mas("Nombre", 150)},
        {&Textos::descripcion, QString(250, u'd'), SIN_ERROR},
        {&Textos::descripcion, QString(251, u'd'), largo_de_mas("Descripción", 250)},
        {&Textos::categoria, QString(101, u'c'), largo_de_mas("Categoría", 100)},
        {&Textos::proveedor, QString(101, u'p'), largo_de_mas("Proveedor", 100)},
        {&Textos::lote, QString(100, u'l'), SIN_ERROR},
        {&Textos::lote, QString(101, u'l'), largo_de_mas("Lote", 100)},
    };
    // The edits in the loop all go to this product, and it accounts for the extra 1 in the final
    // count.
    const qint64 existente = nuevo(QStringLiteral("Existente"));
    for (const auto& c : casos) {
        Textos t;
        t.*c.campo = c.texto;
        EXPECT_EQ(mensaje_de([&] {
                      db->agregar_producto(t.codigo, t.nombre, t.descripcion, t.categoria, 1.0, 2.0, 1, 0, QString(),
                                           t.proveedor, t.lote);
                  }),
                  c.esperado)
            << c.texto.size();
        // The accepted code is taken now, so the edit writes another one of the same length.
        if (c.campo == &Textos::codigo && c.esperado == SIN_ERROR) t.codigo.fill(u'8');
        // The edit must give the same answer as the add for the same text, so the two paths cannot
        // drift apart in their limits.
        EXPECT_EQ(mensaje_de([&] {
                      db->editar_producto(existente, t.codigo, t.nombre, t.descripcion, t.categoria, 1.0, 2.0, 1, 0,
                                          QString(), t.proveedor, t.lote);
                  }),
                  c.esperado)
            << c.texto.size();
    }
    // Only the five accepted cases were added, and the last accepted edit is what the product holds.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).toLongLong(), 1 + 5);
    // The case after the accepted lot is one character too long and was refused, so the 100
    // characters must still be there.
    EXPECT_EQ(leer(existente).texto(QStringLiteral("lote")), QString(100, u'l'));
}
