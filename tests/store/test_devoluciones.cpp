// Returns: what is still returnable, the refund and its cash exit.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"
#include "store/caja_datos.h"

#include <gtest/gtest.h>

using namespace caja_datos;

namespace {

// Drives sale returns through the db object and then reads the tables back to check the refund,
// the restocked units and the cash exit they leave. Each case starts from the two products made in
// SetUp, creates a sale, and returns part or all of it with registrar_devolucion, or asks
// vista_previa_devolucion for the same figures without writing. Sales come from two sources: the
// venta helper inserts one with chosen charges and leaves stock alone, while registrar_venta
// prices the cart itself and takes the units out of stock. Refusals are compared by their exact
// message, through rechazo or mensaje_de. The clock is set with fijar, so the dates that are
// written can be predicted.
class Devoluciones : public BdTemporal {
protected:
    // The base SetUp has to run first, because the producto calls below already use db. The clock
    // is set to 10:00, after the 09:00 sales that many of the tests insert.
    void SetUp() override {
        BdTemporal::SetUp();
        fijar(QStringLiteral("2024-06-01 10:00:00"));
        contado = producto(*db, {.nombre = QStringLiteral("Shampoo"), .stock = 10, .costo = 40.0, .precio = 100.0});
        // Does not control stock, so returning it must leave its stock at 0, while contado goes up
        // by the units returned.
        libre = producto(*db, {.nombre = QStringLiteral("Corte"), .stock = 0, .precio = 50.0, .controla_stock = false});
    }

    // Turns a refusal into its message so that a test can compare it in one line. When the return
    // is accepted it has really been written, and the marker text comes back, which matches no
    // expected message. Just ErrorValidacion is caught: a database error passes through and fails
    // the test.
    QString rechazo(qint64 venta_id, const QList<RenglonDevolucion>& items, const QString& motivo = QStringLiteral("Roto")) {
        try {
            db->registrar_devolucion(venta_id, items, motivo);
        } catch (const ErrorValidacion& e) {
            return e.mensaje();
        }
        return QStringLiteral("(aceptada)");
    }

    // Product ids, filled in by SetUp; 0 is merely the value before that.
    qint64 contado = 0;
    qint64 libre = 0;
};

// Follows one line of 3 units until nothing is left: return 2, be refused 2 more, return the last
// one, be refused again. Each refusal must quote what remains at that moment, first 3 - 2 = 1 and
// then 0.
TEST_F(Devoluciones, CantidadesDevueltasYAgotamiento) {
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 3, 100.0, 40.0}}});
    EXPECT_TRUE(db->cantidades_devueltas(v).isEmpty());
    db->registrar_devolucion(v, {{contado, QStringLiteral("Shampoo"), 2, 100.0}}, QStringLiteral("Roto"));
    // 10 + 2: the venta helper did not take the 3 sold units out of stock, so returns add to the
    // initial 10.
    EXPECT_EQ(stock_de(*db, contado), 12);
    EXPECT_EQ(rechazo(v, {{contado, QStringLiteral("Shampoo"), 2, 100.0}}),
              QStringLiteral("No puedes devolver 2 de 'Shampoo'. Disponible para devolución: 1"));
    db->registrar_devolucion(v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}, QStringLiteral("Roto"));
    const auto devueltas = db->cantidades_devueltas(v);
    // Both returns are of the same product, so they must merge into one entry of 2 + 1 = 3 units.
    ASSERT_EQ(devueltas.size(), 1);
    EXPECT_EQ(devueltas.value(contado), 3);
    EXPECT_EQ(rechazo(v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}),
              QStringLiteral("No puedes devolver 1 de 'Shampoo'. Disponible para devolución: 0"));
    // Two accepted returns add 3 to the initial 10; the two refused ones must add nothing.
    EXPECT_EQ(stock_de(*db, contado), 13);
}

// Checks that a limit applies to the product across the whole request and not to each item alone.
// Either item of 3 would fit in the 4 units sold, but together they ask for 6.
TEST_F(Devoluciones, ItemsDelMismoProductoSeSumanAntesDeComparar) {
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0},
                                            {contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0}}});
    // The two sale lines give 2 + 2 = 4 units. The first item uses 3 of them, so the second is
    // refused with 1 available.
    EXPECT_EQ(rechazo(v, {{contado, QStringLiteral("Shampoo"), 3, 100.0}, {contado, QStringLiteral("Shampoo"), 3, 100.0}}),
              QStringLiteral("No puedes devolver 3 de 'Shampoo'. Disponible para devolución: 1"));
    // The first item was acceptable, yet no header may remain: a return is stored whole or not at
    // all.
    EXPECT_EQ(contar(*db, QStringLiteral("devoluciones")), 0);
    // Lines without product are told apart by name: each is returned against what it sold.
    const qint64 w = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:30:00"),
                                 .lineas = {{std::nullopt, QStringLiteral("Consulta"), 1, 300.0},
                                            {std::nullopt, QStringLiteral("Baño"), 1, 100.0}}});
    EXPECT_EQ(rechazo(w, {{std::nullopt, QStringLiteral("Consulta"), 2, 300.0}}),
              QStringLiteral("No puedes devolver 2 de 'Consulta'. Disponible para devolución: 1"));
    db->registrar_devolucion(w, {{std::nullopt, QStringLiteral("Consulta"), 1, 300.0}}, QStringLiteral("No se dio"));
    // This map is keyed by product id alone, so all lines without product share the nullopt entry.
    // It reads 1 here and 2 once "Baño" is returned too, and so cannot tell which of the two lines
    // was returned.
    EXPECT_EQ(db->cantidades_devueltas(w).value(std::nullopt), 1);
    // The key built from id and name keeps the lines apart. That is what lets "Consulta" be
    // exhausted while "Baño" can still be returned.
    EXPECT_EQ(db->devueltas_por_renglon(w).value(clave_devolucion(std::nullopt, QStringLiteral("Consulta"))), 1);
    EXPECT_EQ(rechazo(w, {{std::nullopt, QStringLiteral("Consulta"), 1, 300.0}}),
              QStringLiteral("No puedes devolver 1 de 'Consulta'. Disponible para devolución: 0"));
    db->registrar_devolucion(w, {{std::nullopt, QStringLiteral("Baño"), 1, 100.0}}, QStringLiteral("No se dio"));
    EXPECT_EQ(db->cantidades_devueltas(w).value(std::nullopt), 2);
}

// The unit refund is the lower of the price the caller passes and the average charged per unit for
// that product, or for that name when there is no product. Each case checks that figure in the
// header, the detail line and the cash movement.
TEST_F(Devoluciones, ReembolsoNuncaPasaDeLoCobrado) {
    struct Caso {
        // Labels the case in failure messages.
        const char* que;
        QList<Linea> lineas;
        RenglonDevolucion item;
        // Expected refund per unit, not for the whole item. In "dos lineas" it is (100 + 240) / 4
        // = 85, so returning 2 units pays 170.
        double precio_reembolsado;
    };
    const QList<Caso> casos = {
        // 2x1: 2 units at $100 charged $100.
        {"2x1", {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0, 100.0}},
         {contado, QStringLiteral("Shampoo"), 1, 100.0}, 50.0},
        // Two lines of one product, one at full price and one discounted: the average charged.
        {"dos lineas", {{contado, QStringLiteral("Shampoo"), 1, 100.0, 40.0, 100.0},
                        {contado, QStringLiteral("Shampoo"), 3, 100.0, 40.0, 240.0}},
         {contado, QStringLiteral("Shampoo"), 2, 100.0}, 85.0},
        // The caller's price is lower than what was charged: it stands.
        {"precio menor", {{contado, QStringLiteral("Shampoo"), 1, 100.0, 40.0, 100.0}},
         {contado, QStringLiteral("Shampoo"), 1, 60.0}, 60.0},
        // Lines without product: each at what it charged, never the average of the two.
        {"dos servicios", {{std::nullopt, QStringLiteral("Radiografía"), 1, 1100.0}, {std::nullopt, QStringLiteral("Baño"), 1, 1000.0}},
         {std::nullopt, QStringLiteral("Radiografía"), 1, 1100.0}, 1100.0},
    };
    // Gives each sale its own minute, padded to two digits: 09:00, 09:01 and so on.
    int minuto = 0;
    for (const Caso& c : casos) {
        const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:%1:00").arg(minuto++, 2, 10, QLatin1Char('0')),
                                     .metodo_pago = QStringLiteral("Tarjeta"),
                                     .lineas = c.lineas});
        // The sale was paid by card, yet its refund still has to appear as a cash movement.
        const qint64 id = db->registrar_devolucion(v, {c.item}, QStringLiteral("Cambio"), QStringLiteral("ana"));
        const double reembolso = c.item.cantidad * c.precio_reembolsado;
        const auto d = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM devoluciones WHERE id = ?"), {id});
        EXPECT_DOUBLE_EQ(d->real(QStringLiteral("monto_total")), reembolso) << c.que;
        const auto dd = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM devolucion_detalle WHERE devolucion_id = ?"), {id});
        EXPECT_DOUBLE_EQ(dd->real(QStringLiteral("precio_unitario")), c.precio_reembolsado) << c.que;
        EXPECT_DOUBLE_EQ(dd->real(QStringLiteral("subtotal")), reembolso) << c.que;
        // Earlier cases leave their movements in the same table, so the newest id picks out the
        // one just written.
        const auto m = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM movimientos_caja ORDER BY id DESC LIMIT 1"));
        EXPECT_DOUBLE_EQ(m->real(QStringLiteral("monto")), reembolso) << c.que;
    }
}

// Whatever the preview shows must be what registration stores, line by line and in total. Sales go
// through registrar_venta here, so promotions and customer discounts are applied by the real
// pricing rather than typed in as charges.
TEST_F(Devoluciones, VistaPreviaEsLoQueSeRegistra) {
    const qint64 cliente = db->agregar_cliente(QStringLiteral("Ana"), QStringLiteral("5512345678"), QString(), QString(),
                                               {.descuento = 10});
    const qint64 dos_por_uno = producto(*db, {.nombre = QStringLiteral("Arena"), .stock = 20, .precio = 80.0});
    // Uses its own product, so the promotion cannot alter the "Shampoo" prices in the other cases.
    db->agregar_promocion_producto(dos_por_uno, QStringLiteral("2X1"));
    struct Caso {
        const char* que;
        Carrito carrito;
        OpcionesVenta opciones;
        QList<RenglonDevolucion> items;
    };
    const QList<Caso> casos = {
        {"precio de lista",
         {{.producto_id = contado, .nombre = QStringLiteral("Shampoo"), .cantidad = 2, .precio_unitario = 100.0}},
         {},
         {{contado, QStringLiteral("Shampoo"), 1, 100.0}}},
        {"2x1",
         {{.producto_id = dos_por_uno, .nombre = QStringLiteral("Arena"), .cantidad = 2, .precio_unitario = 80.0}},
         {},
         {{dos_por_uno, QStringLiteral("Arena"), 2, 80.0}}},
        {"descuento del cliente",
         {{.producto_id = contado, .nombre = QStringLiteral("Shampoo"), .cantidad = 3, .precio_unitario = 100.0},
          {.producto_id = libre, .nombre = QStringLiteral("Corte"), .cantidad = 1, .precio_unitario = 50.0}},
         {.descuento_porcentaje = 10, .cliente_id = cliente},
         {{contado, QStringLiteral("Shampoo"), 2, 100.0}, {libre, QStringLiteral("Corte"), 1, 50.0}}},
        {"sin producto",
         {{.nombre = QStringLiteral("Consulta"), .cantidad = 1, .precio_unitario = 300.0},
          {.nombre = QStringLiteral("Baño"), .cantidad = 1, .precio_unitario = 150.0}},
         {.precios_fijos = true},
         {{std::nullopt, QStringLiteral("Consulta"), 1, 300.0}, {std::nullopt, QStringLiteral("Baño"), 1, 150.0}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const qint64 v = db->registrar_venta(c.carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"),
                                             std::nullopt, c.opciones);
        // Has to be taken before registering: afterwards these units count as returned and the
        // same request would be measured against what is left.
        const ReembolsoDevolucion vista = db->vista_previa_devolucion(v, c.items);
        // Shows that the preview wrote nothing. Each finished case leaves one return, so the count
        // must equal the index of the current case. The index comes from the address of c, which
        // is why c must stay a reference into casos and not a copy.
        EXPECT_EQ(contar(*db, QStringLiteral("devoluciones")), static_cast<qint64>(&c - casos.data()));
        const qint64 id = db->registrar_devolucion(v, c.items, QStringLiteral("Cambio"));
        // Ordering by id gives the lines in the order they were inserted, which must match the
        // order of the preview.
        const Filas lineas = conexion_de(*db).consultar(
            QStringLiteral("SELECT * FROM devolucion_detalle WHERE devolucion_id = ? ORDER BY id"), {id});
        // Stops here on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(lineas.size(), vista.renglones.size());
        for (int i = 0; i < lineas.size(); ++i) {
            const RenglonDevolucion& r = vista.renglones.at(i);
            EXPECT_EQ(lineas[i].entero_opt(QStringLiteral("producto_id")), r.producto_id);
            EXPECT_EQ(lineas[i].texto(QStringLiteral("nombre_producto")), r.nombre_producto);
            EXPECT_EQ(lineas[i].entero(QStringLiteral("cantidad")), r.cantidad);
            EXPECT_DOUBLE_EQ(lineas[i].real(QStringLiteral("precio_unitario")), r.precio_unitario);
        }
        EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT monto_total FROM devoluciones WHERE id = ?"), {id})
                             .toDouble(),
                         vista.monto_total);
        EXPECT_DOUBLE_EQ(conexion_de(*db)
                             .escalar(QStringLiteral("SELECT monto FROM movimientos_caja ORDER BY id DESC LIMIT 1"))
                             .toDouble(),
                         vista.monto_total);
        // Without this, a preview and a record that both came out as zero would agree and pass.
        EXPECT_GT(vista.monto_total, 0.0);
    }
    // The discounted and the 2x1 lines refund what was charged, below the list price.
    const auto precios = conexion_de(*db).consultar(QStringLiteral("SELECT precio_unitario FROM devolucion_detalle ORDER BY id"));
    // The four cases return 1, 1, 2 and 2 lines. Their rows are read by position below: 0 is list
    // price, 1 is the 2x1 at 80 / 2 = 40, 2 is 100 less 10 % = 90, and 4 and 5 are the lines
    // without product.
    ASSERT_EQ(precios.size(), 6);
    EXPECT_DOUBLE_EQ(precios[0].real(QStringLiteral("precio_unitario")), 100.0);
    EXPECT_DOUBLE_EQ(precios[1].real(QStringLiteral("precio_unitario")), 40.0);
    EXPECT_DOUBLE_EQ(precios[2].real(QStringLiteral("precio_unitario")), 90.0);
    EXPECT_DOUBLE_EQ(precios[4].real(QStringLiteral("precio_unitario")), 300.0);
    EXPECT_DOUBLE_EQ(precios[5].real(QStringLiteral("precio_unitario")), 150.0);
}

// The preview gives the same messages as registration for an unknown sale and for too many units,
// though it takes no reason.
TEST_F(Devoluciones, VistaPreviaRechazaComoElRegistroYNoEscribe) {
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0}}});
    // v is the sole sale in this test, so v + 1 is an id that does not exist.
    EXPECT_EQ(mensaje_de([&] { db->vista_previa_devolucion(v + 1, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}); }),
              QStringLiteral("La venta no existe."));
    EXPECT_EQ(mensaje_de([&] { db->vista_previa_devolucion(v, {{contado, QStringLiteral("Shampoo"), 3, 100.0}}); }),
              QStringLiteral("No puedes devolver 3 de 'Shampoo'. Disponible para devolución: 2"));
    // An empty selection previews as 0 instead of being refused, whereas registrar_devolucion
    // rejects an empty list.
    EXPECT_DOUBLE_EQ(db->vista_previa_devolucion(v, {}).monto_total, 0.0);
    EXPECT_EQ(contar(*db, QStringLiteral("devoluciones")), 0);
    // Neither a refused nor an accepted preview may leave a transaction open on the connection.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

// Checks all that one accepted return writes, and also the tables it must leave alone.
TEST_F(Devoluciones, RegistroCompletoConSalidaDeCaja) {
    fijar(QStringLiteral("2024-06-02 11:00:00"));
    // SQLite numbers an AUTOINCREMENT table from the value stored here, so the next sale gets id
    // 42. This must come before the first sale, while the table has no entry for ventas. A known
    // id makes the text of the cash concept predictable.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('ventas', 41)"));
    conexion_de(*db).commit();
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-02 10:00:00"),
                                 .metodo_pago = QStringLiteral("Tarjeta"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0},
                                            {libre, QStringLiteral("Corte"), 1, 50.0}}});
    // The checks below spell out 42, so there is no point in going on with another id.
    ASSERT_EQ(v, 42);
    const qint64 id = db->registrar_devolucion(
        v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}, {libre, QStringLiteral("Corte"), 1, 50.0}},
        QStringLiteral("  Cliente inconforme "), QStringLiteral("ana"));
    const auto d = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM devoluciones WHERE id = ?"), {id});
    EXPECT_EQ(d->entero(QStringLiteral("venta_id")), 42);
    EXPECT_EQ(d->texto(QStringLiteral("fecha")), QStringLiteral("2024-06-02 11:00:00"));
    // The reason was passed with spaces around it and is stored trimmed.
    EXPECT_EQ(d->texto(QStringLiteral("motivo")), QStringLiteral("Cliente inconforme"));
    EXPECT_DOUBLE_EQ(d->real(QStringLiteral("monto_total")), 150.0);
    EXPECT_EQ(d->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    EXPECT_EQ(contar(*db, QStringLiteral("devolucion_detalle")), 2);
    // One unit goes back, 10 + 1. The service line, which does not control stock, stays at 0.
    EXPECT_EQ(stock_de(*db, contado), 11);
    EXPECT_EQ(stock_de(*db, libre), 0);
    // Needs no filter: the card sale made by the helper adds no cash movement, so the refund is
    // the one row expected.
    const auto m = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM movimientos_caja"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texto(QStringLiteral("tipo")), QStringLiteral("SALIDA"));
    // The sale id is padded with zeros to six digits, so 42 becomes 000042.
    EXPECT_EQ(m->texto(QStringLiteral("concepto")), QStringLiteral("Devolución venta #000042"));
    EXPECT_DOUBLE_EQ(m->real(QStringLiteral("monto")), 150.0);
    EXPECT_EQ(m->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    // The stock change leaves no inventory movement and the return leaves no audit row. The two
    // lines of the sale also stay as they were.
    EXPECT_EQ(contar(*db, QStringLiteral("movimientos_inventario")), 0);
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 0);
    EXPECT_EQ(contar(*db, QStringLiteral("venta_detalle")), 2);
}

// Fixes which message wins when several things are wrong. The first case has an unknown sale, no
// items and no reason, and must report the sale; the second has no items and no reason, and must
// report the items.
TEST_F(Devoluciones, RechazosEnOrdenSinEscribir) {
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0},
                                            {std::nullopt, QStringLiteral("Regalo"), 1, 0.0}}});
    struct Caso {
        qint64 venta;
        QList<RenglonDevolucion> items;
        QString motivo;
        QString mensaje;
    };
    // A reason made of spaces counts as empty. "Corte" exists as a product but was not part of
    // this sale, so 0 units are available. A caller price of 0 is refused because the refund would
    // be 0.
    const QList<Caso> casos = {
        {v + 100, {}, QString(), QStringLiteral("La venta no existe.")},
        {v, {}, QString(), QStringLiteral("Selecciona al menos un producto para devolver.")},
        {v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}, QStringLiteral("   "),
         QStringLiteral("El motivo de la devolución es obligatorio.")},
        {v, {{contado, QStringLiteral("Shampoo"), 0, 100.0}}, QStringLiteral("x"),
         QStringLiteral("La cantidad a devolver debe ser mayor a cero.")},
        {v, {{libre, QStringLiteral("Corte"), 1, 50.0}}, QStringLiteral("x"),
         QStringLiteral("No puedes devolver 1 de 'Corte'. Disponible para devolución: 0")},
        {v, {{contado, QStringLiteral("Shampoo"), 1, 0.0}}, QStringLiteral("x"),
         QStringLiteral("El monto a reembolsar debe ser mayor a cero.")},
        // Charged nothing: whatever price the caller passes, nothing is refunded.
        {v, {{std::nullopt, QStringLiteral("Regalo"), 1, 80.0}}, QStringLiteral("x"),
         QStringLiteral("El monto a reembolsar debe ser mayor a cero.")},
    };
    for (const Caso& c : casos) EXPECT_EQ(rechazo(c.venta, c.items, c.motivo), c.mensaje);
    // None of the refusals may leave a header, a detail line or a cash movement behind, and the
    // stock must still be the initial 10.
    for (const char* t : {"devoluciones", "devolucion_detalle", "movimientos_caja"}) EXPECT_EQ(contar(*db, QLatin1String(t)), 0);
    EXPECT_EQ(stock_de(*db, contado), 10);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

// Makes the cash movement fail and checks that the rest of the return disappears with it.
TEST_F(Devoluciones, FalloAlEscribirDeshaceTodo) {
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 2, 100.0, 40.0}}});
    // RAISE(ABORT) undoes just the statement that failed and leaves the transaction open. Rows and
    // stock changes made earlier in the return therefore vanish only if registrar_devolucion rolls
    // back.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "CREATE TRIGGER falla_caja BEFORE INSERT ON movimientos_caja BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    EXPECT_THROW(db->registrar_devolucion(v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}, QStringLiteral("x")),
                 ErrorBaseDatos);
    for (const char* t : {"devoluciones", "devolucion_detalle"}) EXPECT_EQ(contar(*db, QLatin1String(t)), 0);
    EXPECT_EQ(stock_de(*db, contado), 10);
}

// The sale is by card and brings no cash into the drawer, but its refund is paid from it: 500 + 0
// - 100 = 400.
TEST_F(Devoluciones, ReembolsoBajaElEfectivoEsperadoDelTurno) {
    // The shift opens at 08:00 and the clock moves to 10:00 before the refund, so the sale and the
    // refund both fall inside it.
    fijar(QStringLiteral("2024-06-01 08:00:00"));
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 500.0);
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .metodo_pago = QStringLiteral("Tarjeta"),
                                 .lineas = {{contado, QStringLiteral("Shampoo"), 1, 100.0, 40.0}}});
    fijar(QStringLiteral("2024-06-01 10:00:00"));
    db->registrar_devolucion(v, {{contado, QStringLiteral("Shampoo"), 1, 100.0}}, QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(db->calcular_corte_caja(turno).monto_esperado, 400.0);
}

TEST_F(Devoluciones, VentaRealConDosPorUnoDevuelveLaMitad) {
    // The whole road: the counter prices the 2x1 line at 100 for 2 units, the return pays 50 per unit.
    db->agregar_promocion_producto(contado, QStringLiteral("2X1"));
    const qint64 v = db->registrar_venta({{.producto_id = contado, .nombre = QStringLiteral("Shampoo"), .cantidad = 2,
                                           .precio_unitario = 100.0, .costo_unitario = 40.0}},
                                         QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 100.0);
    ASSERT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT total FROM ventas WHERE id = ?"), {v}).toDouble(), 100.0);
    // registrar_venta does take the units out, 10 - 2 = 8, unlike the venta helper. Returning both
    // brings the stock back to 10.
    EXPECT_EQ(stock_de(*db, contado), 8);
    // The caller passes the list price of 100, which would make 200 for 2 units; the refund is
    // held to the 100 charged.
    const qint64 id = db->registrar_devolucion(v, {{contado, QStringLiteral("Shampoo"), 2, 100.0}}, QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT monto_total FROM devoluciones WHERE id = ?"), {id}).toDouble(),
                     100.0);
    EXPECT_EQ(stock_de(*db, contado), 10);
}

}  // namespace

namespace {

// What a sale charged is what its returns can give back, to the cent: the sale rounds its total to whole
// pesos, each return is rounded to the cent, and the return that takes the last units takes the rest.
TEST_F(Devoluciones, LosReembolsosDeUnaVentaSumanASuTotalYNoMas) {
    // One sale and the series of returns that uses it up. devoluciones and reembolsos run in
    // parallel, so they need the same length, and the units must add up to cantidad.
    struct Caso {
        const char* que;
        double precio;
        int cantidad;
        double descuento;
        bool dos_por_uno;
        double total;                  // what the sale charged
        QList<int> devoluciones;       // units of each return, in order
        QList<double> reembolsos;      // what each one refunds
    };
    // The unit price is rounded to the cent before it is multiplied: 97.06 / 7 = 13.8657 becomes
    // 13.87, so 2 units give 27.74 and not 27.73. The last return is total minus what was already
    // refunded, which can be below the unit rate (66.53 against 66.94) or above it (44.77 against
    // 44.46).
    const QList<Caso> casos = {
        // 100.41 charged as 100: all at once gives 100, not 100.41.
        {"pesos enteros, todo", 33.47, 3, 0, false, 100, {3}, {100.00}},
        // 33.47, then the rest of 100.
        {"pesos enteros, en dos", 33.47, 3, 0, false, 100, {1, 2}, {33.47, 66.53}},
        // 459.89 x 0.925 = 425.398 charged as 425.
        {"cliente 7.5 %", 459.89, 1, 7.5, false, 425, {1}, {425.00}},
        // 3 units at 33.35 under 2x1 pay two: 66.70 charged as 67; one unit refunds 22.23 (not 22.2333).
        {"2x1", 33.35, 3, 0, true, 67, {1, 2}, {22.23, 44.77}},
        // 104.93 x 0.925 = 97.06 charged as 97: 13.87 a unit, and the last return takes what is left.
        {"varias parciales", 14.99, 7, 7.5, false, 97, {2, 2, 3}, {27.74, 27.74, 41.52}},
        // 3 x 38.68 x 0.925 = 107.337: a unit refunds 35.78, never 35.779.
        {"fracciones de centavo", 38.68, 3, 7.5, false, 107, {1, 1, 1}, {35.78, 35.78, 35.44}},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // A new product for each case keeps a 2x1 promotion from reaching the others. The counter
        // goes up here, and the name built below reads it without changing it, so both texts
        // match.
        const qint64 p = producto(*db, {.nombre = QStringLiteral("Producto %1").arg(++n), .stock = 20, .precio = c.precio});
        if (c.dos_por_uno) db->agregar_promocion_producto(p, QStringLiteral("2X1"));
        const QString nombre = QStringLiteral("Producto %1").arg(n);
        const qint64 v = db->registrar_venta({{.producto_id = p, .nombre = nombre, .cantidad = c.cantidad, .precio_unitario = c.precio}},
                                             QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                                             {.descuento_porcentaje = c.descuento});
        // The expected refunds are worked out from this total, so a different charge ends the test
        // here.
        ASSERT_DOUBLE_EQ(db->obtener_venta(v).venta->real(QStringLiteral("total")), c.total);
        double suma = 0;
        for (int i = 0; i < c.devoluciones.size(); ++i) {
            const QList<RenglonDevolucion> items{{p, nombre, c.devoluciones[i], c.precio}};
            // Asked again before every return, because the answer depends on what the earlier ones
            // already took. For the last units it must show the remainder too.
            const double vista = db->vista_previa_devolucion(v, items).monto_total;
            const qint64 id = db->registrar_devolucion(v, items, QStringLiteral("x"));
            const double monto = db->obtener_devolucion(id)->real(QStringLiteral("monto_total"));
            EXPECT_DOUBLE_EQ(monto, c.reembolsos[i]) << "devolución " << i;
            EXPECT_DOUBLE_EQ(vista, monto);
            const double lineas = conexion_de(*db)
                                      .escalar(QStringLiteral("SELECT SUM(subtotal) FROM devolucion_detalle WHERE devolucion_id = ?"), {id})
                                      .toDouble();
            // The detail lines must add up to the header even when the last return takes an uneven
            // remainder. A small tolerance absorbs the floating-point error of the sum.
            EXPECT_NEAR(lineas, monto, 1e-9);
            EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT monto FROM movimientos_caja ORDER BY id DESC LIMIT 1"))
                                 .toDouble(),
                             monto);
            suma += monto;
        }
        // The cents lost or gained by rounding each part must cancel out once all units are back.
        EXPECT_NEAR(suma, c.total, 1e-9);
    }
}

// Every amount written is a whole number of cents, and a negative expected cash stays negative.
TEST_F(Devoluciones, LaCajaGuardaCentavosYSuEsperadoPuedeSerNegativo) {
    fijar(QStringLiteral("2024-06-01 08:00:00"));
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 800.0);
    // A fraction of a cent on purpose: 50.004 must be stored as 50.00, or it would carry into the
    // totals of the shift.
    db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 50.004, QStringLiteral("Garrafón"));
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-06-01 09:00:00"),
                                 .metodo_pago = QStringLiteral("Tarjeta"),
                                 .lineas = {{std::nullopt, QStringLiteral("Radiografía"), 1, 1100.0},
                                            {std::nullopt, QStringLiteral("Cirugía"), 1, 1000.0}}});
    fijar(QStringLiteral("2024-06-01 10:00:00"));
    // Refunds more than the 750 left in the drawer, and is accepted: the return is not limited by
    // the cash at hand.
    db->registrar_devolucion(v, {{std::nullopt, QStringLiteral("Radiografía"), 1, 1100.0}}, QStringLiteral("x"));
    const Filas montos = conexion_de(*db).consultar(QStringLiteral("SELECT monto FROM movimientos_caja ORDER BY id"));
    ASSERT_EQ(montos.size(), 2);
    EXPECT_DOUBLE_EQ(montos[0].real(QStringLiteral("monto")), 50.0);
    EXPECT_DOUBLE_EQ(montos[1].real(QStringLiteral("monto")), 1100.0);
    const CorteCaja c = db->calcular_corte_caja(turno);
    EXPECT_DOUBLE_EQ(c.salidas_caja, 1150.0);
    // 800 - 50 - 1100 = -350. The card sale adds nothing, and the result must not be cut off at
    // zero.
    EXPECT_DOUBLE_EQ(c.monto_esperado, -350.0);
    // Counted minus expected: 250 - (-350) = 600. If no difference were returned, value_or would
    // give 0 and the check would fail.
    EXPECT_DOUBLE_EQ(db->cerrar_turno(turno, 250.0, QString()).diferencia.value_or(0), 600.0);
}

}  // namespace
