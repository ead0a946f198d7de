// Manual stock movements, purchases and shopping lists.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/caja_datos.h"
#include "comun/mensajes.h"
#include "comun/auditoria_prueba.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace caja_datos;

namespace {

using Inventario = BdTemporal;

// The cases share one product and run in order, so each starts from the stock the previous one
// left: 5, then 0 after taking out 5, then 3 after adding 3. Changing or moving a case shifts the
// expected values after it.
TEST_F(Inventario, MovimientosCambianStockYRechazan) {
    fijar(QStringLiteral("2024-05-01 09:00:00"));
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Croquetas"), .stock = 5});
    const qint64 sin_control = producto(*db, {.nombre = QStringLiteral("Baño"), .stock = 0, .controla_stock = false});

    struct Caso {
        qint64 producto;
        QString tipo;
        // No quantity is refused with the same message as a quantity of 0.
        std::optional<qint64> cantidad;
        QString mensaje;  // empty: accepted
        // Stock of this case's product once the case has run; a refused movement must leave it as
        // it was. It is not checked for the unknown product.
        qint64 stock_despues;
    };
    // Taking out 6 of 5 fails, while taking out exactly 5 is allowed and leaves 0. The type is
    // trimmed and matched without regard to case, so " entrada " is accepted and stored as
    // "ENTRADA".
    const QList<Caso> casos = {
        {p, QStringLiteral("AJUSTE"), 1, QStringLiteral("Tipo de movimiento inválido."), 5},
        {p, QStringLiteral("SALIDA"), 0, QStringLiteral("La cantidad debe ser mayor a cero."), 5},
        {p, QStringLiteral("SALIDA"), std::nullopt, QStringLiteral("La cantidad debe ser mayor a cero."), 5},
        {p + 99, QStringLiteral("ENTRADA"), 2, QStringLiteral("El producto no existe."), 5},
        {p, QStringLiteral("SALIDA"), 6, QStringLiteral("Stock insuficiente. Disponible: 5, solicitado: 6"), 5},
        {p, QStringLiteral("SALIDA"), 5, QString(), 0},
        {p, QStringLiteral(" entrada "), 3, QString(), 3},
        // The stored stock of a product that counts none still moves.
        {sin_control, QStringLiteral("entrada"), 4, QString(), 4},
    };
    for (const Caso& c : casos) {
        // Counted before each case, so that an accepted movement must add exactly one row and a
        // refused one none.
        const qint64 antes = contar(*db, QStringLiteral("movimientos_inventario"));
        try {
            db->registrar_movimiento_inventario(c.producto, c.tipo, c.cantidad, QStringLiteral("  conteo  "),
                                                QStringLiteral("ana"));
            // Reached only if nothing was thrown, so a non-empty expected message here means that
            // a refusal did not happen. An exception of another type is not caught below and fails
            // the test.
            EXPECT_TRUE(c.mensaje.isEmpty()) << c.mensaje.toStdString();
            EXPECT_EQ(contar(*db, QStringLiteral("movimientos_inventario")), antes + 1);
        } catch (const ErrorValidacion& e) {
            EXPECT_EQ(e.mensaje(), c.mensaje);
            EXPECT_EQ(contar(*db, QStringLiteral("movimientos_inventario")), antes);
        }
        // The unknown id has no product row whose stock could be read.
        if (c.producto != p + 99) {
            EXPECT_EQ(stock_de(*db, c.producto), c.stock_despues) << c.tipo.toStdString();
        }
    }
    // Only the three accepted movements are listed, latest first. The clock stands still, so they
    // all carry the same time and the order rests on when they were inserted.
    const Filas m = db->listar_movimientos_inventario();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Baño"));
    EXPECT_EQ(m.at(1).texto(QStringLiteral("tipo")), QStringLiteral("ENTRADA"));
    EXPECT_EQ(m.at(1).entero(QStringLiteral("cantidad")), 3);
    EXPECT_EQ(m.at(1).texto(QStringLiteral("motivo")), QStringLiteral("conteo"));
    EXPECT_EQ(m.at(1).texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    EXPECT_EQ(m.at(2).texto(QStringLiteral("tipo")), QStringLiteral("SALIDA"));
    // The first argument is the starting day and the second the last one, which is included whole:
    // movements made at 09:00 fall inside a range that ends on that same day.
    EXPECT_EQ(db->listar_movimientos_inventario(QStringLiteral("2024-05-02")).size(), 0);
    EXPECT_EQ(db->listar_movimientos_inventario(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01")).size(), 3);
}

// The movement must work from the stock in the database at the time of writing, not from a value
// this connection read earlier.
TEST_F(Inventario, MovimientoNoPierdeUnaVentaDeOtraConexion) {
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Collar"), .stock = 10});
    auto otra = otra_conexion();
    // The other connection lowers the stock after this one last looked at it.
    EXPECT_EQ(stock_de(*db, p), 10);
    conexion_de(*otra).ejecutar(QStringLiteral("UPDATE productos SET stock = stock - 4 WHERE id = ?"), {p});
    // Until this commit, the lowered stock belongs to the other connection's transaction and db
    // would not count with it.
    conexion_de(*otra).commit();
    // 10 - 4 + 2 gives 8. Writing back from the 10 read earlier would give 12 and lose the other
    // connection's sale.
    db->registrar_movimiento_inventario(p, QStringLiteral("ENTRADA"), 2, QString());
    EXPECT_EQ(stock_de(*db, p), 8);
    // The availability check uses the current stock too: 9 would have fitted in the original 10
    // but not in 8.
    EXPECT_EQ(mensaje_de([&] { db->registrar_movimiento_inventario(p, QStringLiteral("SALIDA"), 9, QString()); }),
              QStringLiteral("Stock insuficiente. Disponible: 8, solicitado: 9"));
}

// With commit set to false the movement leaves its transaction open, so the caller decides the
// outcome together with its own writes.
TEST_F(Inventario, MovimientoSinCommitSeUneALaTransaccion) {
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Arena"), .stock = 1});
    db->registrar_movimiento_inventario(p, QStringLiteral("ENTRADA"), 5, QString(), std::nullopt, {.commit = false});
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    // Must undo both halves of the movement: the stock goes from 6 back to 1 and the history row
    // disappears.
    conexion_de(*db).rollback();
    EXPECT_EQ(stock_de(*db, p), 1);
    EXPECT_EQ(contar(*db, QStringLiteral("movimientos_inventario")), 0);
}

// A purchase always records the goods as an incoming movement, but raises the stock only of
// products that count it. The cost changes only when asked for, whether or not stock is counted.
TEST_F(Inventario, CompraSubeStockDondeSeCuentaYElCostoDeTodo) {
    fijar(QStringLiteral("2024-05-01 09:00:00"));
    const qint64 prov = proveedor(*db, QStringLiteral("Distribuidora Sur"));
    const qint64 contado = producto(*db, {.nombre = QStringLiteral("Vacuna"), .stock = 3, .costo = 11.0});
    const qint64 libre =
        producto(*db, {.nombre = QStringLiteral("Servicio"), .stock = 0, .costo = 11.0, .controla_stock = false});

    struct Caso {
        qint64 producto;
        bool actualizar_costo;
        // Stock and cost expected after the case. They build up over the cases of the same
        // product: 3 + 10 = 13, then 13 + 10 = 23, with the cost staying at 11.0 until the case
        // that updates it to 12.5.
        qint64 stock;
        double costo;
    };
    const QList<Caso> casos = {
        {contado, false, 13, 11.0},
        {contado, true, 23, 12.5},
        // "Omitir stock": no units, but the cost paid, so its margin is right.
        {libre, false, 0, 11.0},
        {libre, true, 0, 12.5},
    };
    for (const Caso& c : casos) {
        // Ten units at 12.5 make the 125.0 expected below both as the line's subtotal and as the
        // purchase total.
        const qint64 id = db->registrar_compra(prov, {{c.producto, QStringLiteral("Línea"), 10, 12.5}},
                                               QStringLiteral("ana"),
                                               {.notas = QStringLiteral("  factura 9 "), .actualizar_costo = c.actualizar_costo});
        EXPECT_EQ(stock_de(*db, c.producto), c.stock);
        // Read straight from the table, to see the stored cost and not the one on the purchase
        // line.
        EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT precio_costo FROM productos WHERE id = ?"), {c.producto})
                             .toDouble(),
                         c.costo);
        // The result is a pair: the purchase, which is empty if the id is unknown, and its lines.
        const auto [compra, lineas] = db->obtener_compra(id);
        ASSERT_TRUE(compra);
        EXPECT_EQ(compra->texto(QStringLiteral("nombre_proveedor")), QStringLiteral("Distribuidora Sur"));
        EXPECT_DOUBLE_EQ(compra->real(QStringLiteral("total")), 125.0);
        EXPECT_EQ(compra->texto(QStringLiteral("notas")), QStringLiteral("factura 9"));
        ASSERT_EQ(lineas.size(), 1);
        EXPECT_DOUBLE_EQ(lineas.at(0).real(QStringLiteral("subtotal")), 125.0);
        // The newest movement is the one this purchase wrote. It is expected even for the product
        // that counts no stock, whose quantity of 10 is recorded while its stock stays at 0.
        const auto mov = conexion_de(*db).consultar_uno(
            QStringLiteral("SELECT * FROM movimientos_inventario ORDER BY id DESC LIMIT 1"));
        EXPECT_EQ(mov->entero(QStringLiteral("producto_id")), c.producto);
        EXPECT_EQ(mov->texto(QStringLiteral("tipo")), QStringLiteral("ENTRADA"));
        EXPECT_EQ(mov->entero(QStringLiteral("cantidad")), 10);
        // The movement keeps the name written on the purchase line, not the product's own name.
        EXPECT_EQ(mov->texto(QStringLiteral("nombre_producto")), QStringLiteral("Línea"));
        // The folio is the id of the purchase, which ties the movement back to it.
        EXPECT_EQ(mov->texto(QStringLiteral("motivo")), QStringLiteral("Compra a 'Distribuidora Sur' (folio #%1)").arg(id));
    }
    // An unknown purchase is not an error: it gives an empty header and no lines.
    EXPECT_FALSE(db->obtener_compra(999).first);
    EXPECT_TRUE(db->obtener_compra(999).second.isEmpty());
}

TEST_F(Inventario, CompraRechazaYDeshaceTodoConUnaLineaMala) {
    const qint64 prov = proveedor(*db, QStringLiteral("Activo"));
    // The false makes this supplier inactive. It is refused with the same message as one that does
    // not exist.
    const qint64 baja = proveedor(*db, QStringLiteral("De baja"), false);
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Jeringa"), .stock = 1, .costo = 2.0});

    struct Caso {
        qint64 proveedor;
        QList<RenglonCompra> items;
        QString mensaje;
    };
    // The fourth case puts a good line before a bad one, so a single bad line must refuse the
    // whole purchase. The messages name the product as the line does, which is why they say "Gasa"
    // although the id belongs to another product.
    const QList<Caso> casos = {
        {baja, {{p, QStringLiteral("Jeringa"), 1, 1.0}}, QStringLiteral("El proveedor seleccionado no existe.")},
        {prov + 50, {{p, QStringLiteral("Jeringa"), 1, 1.0}}, QStringLiteral("El proveedor seleccionado no existe.")},
        {prov, {}, QStringLiteral("Agrega al menos un producto a la compra.")},
        {prov,
         {{p, QStringLiteral("Jeringa"), 1, 1.0}, {p, QStringLiteral("Gasa"), 0, 1.0}},
         QStringLiteral("La cantidad de 'Gasa' debe ser mayor a cero.")},
        {prov, {{p, QStringLiteral("Gasa"), 2, -0.5}}, QStringLiteral("El costo de 'Gasa' no puede ser negativo.")},
    };
    for (const Caso& c : casos) {
        // These are refused by validation with a message for the user, unlike the lines further
        // down, which fail with an integrity error.
        EXPECT_EQ(mensaje_de([&] { db->registrar_compra(c.proveedor, c.items, QStringLiteral("ana")); }), c.mensaje);
    }
    // A line without product, or naming no product, fails in the engine after the first line was written.
    const QList<QList<RenglonCompra>> malas = {
        {{p, QStringLiteral("Jeringa"), 4, 3.0}, {std::nullopt, QStringLiteral("Sin producto"), 1, 1.0}},
        {{p, QStringLiteral("Jeringa"), 4, 3.0}, {p + 77, QStringLiteral("Borrado"), 1, 1.0}},
    };
    // Here the first line is valid and would raise the stock from 1 to 5, so the checks that
    // follow prove that it was undone along with the failed one.
    for (const auto& items : malas) EXPECT_THROW(db->registrar_compra(prov, items, std::nullopt), ErrorIntegridad);
    EXPECT_EQ(stock_de(*db, p), 1);
    // Needs no condition, as the test creates a single product.
    EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT precio_costo FROM productos")).toDouble(), 2.0);
    for (const char* t : {"compras", "compra_detalle", "movimientos_inventario"})
        EXPECT_EQ(contar(*db, QLatin1String(t)), 0) << t;
    // The failed purchase must also end its transaction; otherwise later writes on this connection
    // would join it.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

TEST_F(Inventario, ListarComprasPorFechaYProveedor) {
    const qint64 a = proveedor(*db, QStringLiteral("A"));
    const qint64 b = proveedor(*db, QStringLiteral("B"));
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Gasa")});
    // The two middle purchases share the same time but not the supplier, which tests both the tie
    // in the order and the supplier filter.
    const QList<QPair<QString, qint64>> compras = {{QStringLiteral("2024-05-01 10:00:00"), a},
                                                   {QStringLiteral("2024-05-02 10:00:00"), b},
                                                   {QStringLiteral("2024-05-02 10:00:00"), a},
                                                   {QStringLiteral("2024-05-03 10:00:00"), a}};
    QList<qint64> ids;
    for (const auto& [fecha, prov] : compras) {
        // The purchase takes its date from the clock, so the clock has to be set before each one.
        fijar(fecha);
        ids << db->registrar_compra(prov, {{p, QStringLiteral("Gasa"), 1, 1.0}}, std::nullopt);
    }
    const Filas todas = db->listar_compras();
    ASSERT_EQ(todas.size(), 4);
    EXPECT_EQ(todas.at(0).entero(QStringLiteral("id")), ids.at(3));
    // Latest first, and at the same time the higher id goes first: the third purchase precedes the
    // second.
    EXPECT_EQ(todas.at(1).entero(QStringLiteral("id")), ids.at(2));
    // Both days are included. The first purchase drops out by date and the second by supplier,
    // which leaves the fourth and the third.
    const Filas de_a = db->listar_compras(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-03"), a);
    ASSERT_EQ(de_a.size(), 2);
    EXPECT_EQ(de_a.at(0).entero(QStringLiteral("id")), ids.at(3));
    EXPECT_EQ(de_a.at(1).entero(QStringLiteral("id")), ids.at(2));
}

TEST_F(Inventario, ListaDeCompraSeGuardaYSeReescribe) {
    fijar(QStringLiteral("2024-05-01 09:00:00"));
    const qint64 prov = proveedor(*db, QStringLiteral("Distribuidora"));
    const qint64 p = producto(*db, {.nombre = QStringLiteral("Pipeta")});
    // Saves a new list, as no lista_id is given. The second line is free text without a product or
    // a cost, and the notes hold only blanks; those gaps must be stored as nulls.
    const qint64 id = db->guardar_lista_compra(
        QStringLiteral("  Semanal "),
        {{.producto_id = p, .nombre_producto = QStringLiteral("Pipeta"), .cantidad = 3.7, .costo_estimado = 10.0},
         {.nombre_producto = QStringLiteral("Algo suelto"), .cantidad = 2}},
        {.proveedor_id = prov, .notas = QStringLiteral("   "), .empleado_usuario = QStringLiteral("ana")});
    // Not const, because both parts are assigned again after the list is rewritten.
    auto [lista, lineas] = db->obtener_lista_compra(id);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->texto(QStringLiteral("nombre")), QStringLiteral("Semanal"));
    EXPECT_EQ(lista->texto(QStringLiteral("nombre_proveedor")), QStringLiteral("Distribuidora"));
    EXPECT_TRUE(lista->es_nulo(QStringLiteral("notas")));
    EXPECT_EQ(lista->entero(QStringLiteral("comprada")), 0);
    ASSERT_EQ(lineas.size(), 2);
    // The quantity is cut to whole pieces, not rounded: 3.7 is stored as 3.
    EXPECT_EQ(lineas.at(0).entero(QStringLiteral("cantidad")), 3);
    EXPECT_TRUE(lineas.at(1).es_nulo(QStringLiteral("producto_id")));
    EXPECT_TRUE(lineas.at(1).es_nulo(QStringLiteral("costo_estimado")));

    // Marked as bought before the rewrite, to check that saving the list again does not clear the
    // mark.
    db->marcar_lista_comprada(id);
    fijar(QStringLiteral("2024-05-09 09:00:00"));
    // With lista_id the existing list is rewritten and its id returned. The clock and the employee
    // differ from the first save, so it shows which fields are replaced and which are kept.
    EXPECT_EQ(db->guardar_lista_compra(QStringLiteral("Semanal 2"),
                                       {{.nombre_producto = QStringLiteral("Nuevo"), .cantidad = 1}},
                                       {.notas = QStringLiteral("ya"), .empleado_usuario = QStringLiteral("beto"),
                                        .lista_id = id}),
              id);
    std::tie(lista, lineas) = db->obtener_lista_compra(id);
    EXPECT_EQ(lista->texto(QStringLiteral("nombre")), QStringLiteral("Semanal 2"));
    // The date, the bought mark and the employee stay as they were first saved; the name, the
    // notes and the supplier are replaced.
    EXPECT_EQ(lista->texto(QStringLiteral("fecha")), QStringLiteral("2024-05-01 09:00:00"));
    EXPECT_EQ(lista->entero(QStringLiteral("comprada")), 1);
    EXPECT_EQ(lista->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    // A supplier left out of the new options is cleared, not kept, so a caller must pass it again
    // on each save.
    EXPECT_TRUE(lista->es_nulo(QStringLiteral("proveedor_id")));
    EXPECT_EQ(lista->texto(QStringLiteral("notas")), QStringLiteral("ya"));
    ASSERT_EQ(lineas.size(), 1);
    EXPECT_EQ(lineas.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Nuevo"));
    // Counted over the whole table: the two old lines must be deleted, not just left out of the
    // result.
    EXPECT_EQ(contar(*db, QStringLiteral("lista_compra_detalle")), 1);
}

TEST_F(Inventario, ListaDeCompraRechazos) {
    // A valid list that must survive untouched; the counts of 1 after the loop refer to it.
    const qint64 id = db->guardar_lista_compra(QStringLiteral("L"), {{.nombre_producto = QStringLiteral("A"), .cantidad = 1}});
    struct Caso {
        QString nombre;
        QList<RenglonListaCompra> items;
        // Without a value the call creates a list; with one it rewrites that list, which must
        // exist.
        std::optional<qint64> lista_id;
        QString mensaje;
    };
    // A line without a quantity is refused like one of zero, and a line without a name appears as
    // '?' in the message. The check looks at whole pieces, so 0.5 is refused because it would be
    // cut to 0.
    const QList<Caso> casos = {
        {QStringLiteral("  "), {{.nombre_producto = QStringLiteral("A"), .cantidad = 1}}, std::nullopt,
         QStringLiteral("La lista necesita un nombre para poder encontrarla después.")},
        {QStringLiteral("X"), {}, std::nullopt, QStringLiteral("La lista está vacía: agrégale al menos un producto.")},
        {QStringLiteral("X"), {{.nombre_producto = QStringLiteral("Gasa")}}, std::nullopt,
         QStringLiteral("La cantidad de 'Gasa' debe ser mayor a cero.")},
        {QStringLiteral("X"), {{.cantidad = -2}}, std::nullopt, QStringLiteral("La cantidad de '?' debe ser mayor a cero.")},
        // A fraction below one would be stored as 0 pieces.
        {QStringLiteral("X"), {{.nombre_producto = QStringLiteral("Media"), .cantidad = 0.5}}, std::nullopt,
         QStringLiteral("La cantidad de 'Media' debe ser mayor a cero.")},
        {QStringLiteral("X"), {{.nombre_producto = QStringLiteral("A"), .cantidad = 1}}, id + 5,
         QStringLiteral("Esa lista ya no existe.")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->guardar_lista_compra(c.nombre, c.items, {.lista_id = c.lista_id}); }), c.mensaje);
    }
    EXPECT_EQ(contar(*db, QStringLiteral("listas_compra")), 1);
    EXPECT_EQ(contar(*db, QStringLiteral("lista_compra_detalle")), 1);
    // Each lambda has a type of its own, so both are wrapped in std::function to share one braced
    // list.
    for (const auto& accion : {std::function<void()>([&] { db->eliminar_lista_compra(id + 5, std::nullopt); }),
                               std::function<void()>([&] { db->marcar_lista_comprada(id + 5); })}) {
        EXPECT_EQ(mensaje_de(accion), QStringLiteral("Esa lista ya no existe."));
    }
}

TEST_F(Inventario, ListadoDeListasYBorradoAuditado) {
    fijar(QStringLiteral("2024-05-01 09:00:00"));
    // Only the first line has a cost, so the estimated total is 2 x 5.0 = 10.0; the line without
    // one adds nothing instead of making the total null.
    const qint64 vieja = db->guardar_lista_compra(
        QStringLiteral("Ayer"), {{.nombre_producto = QStringLiteral("A"), .cantidad = 2, .costo_estimado = 5.0},
                                 {.nombre_producto = QStringLiteral("B"), .cantidad = 3}});
    fijar(QStringLiteral("2024-05-02 09:00:00"));
    const qint64 comprada =
        db->guardar_lista_compra(QStringLiteral("Hoy"), {{.nombre_producto = QStringLiteral("C"), .cantidad = 1}});
    db->marcar_lista_comprada(comprada);
    const qint64 nueva =
        db->guardar_lista_compra(QStringLiteral("Hoy 2"), {{.nombre_producto = QStringLiteral("D"), .cantidad = 1}});

    Filas listas = db->listar_listas_compra();
    ASSERT_EQ(listas.size(), 3);
    // Pending lists go first, latest to oldest, and bought ones after them. That is why the list
    // from the day before precedes the bought one, although the latter is newer.
    EXPECT_EQ(listas.at(0).entero(QStringLiteral("id")), nueva);
    EXPECT_EQ(listas.at(1).entero(QStringLiteral("id")), vieja);
    EXPECT_EQ(listas.at(1).entero(QStringLiteral("renglones")), 2);
    EXPECT_DOUBLE_EQ(listas.at(1).real(QStringLiteral("total_estimado")), 10.0);
    EXPECT_EQ(listas.at(2).entero(QStringLiteral("id")), comprada);
    EXPECT_EQ(listas.at(2).texto(QStringLiteral("fecha_comprada")), QStringLiteral("2024-05-02 09:00:00"));
    // Passing false leaves out the bought lists.
    EXPECT_EQ(db->listar_listas_compra(false).size(), 2);

    // Undoes the mark, which must also clear the date of purchase.
    db->marcar_lista_comprada(comprada, false);
    EXPECT_TRUE(db->obtener_lista_compra(comprada).first->es_nulo(QStringLiteral("fecha_comprada")));

    db->eliminar_lista_compra(vieja, QStringLiteral("ana"));
    EXPECT_FALSE(db->obtener_lista_compra(vieja).first);
    // Four lines were saved in all, and the two of the deleted list must go with it.
    EXPECT_EQ(contar(*db, QStringLiteral("lista_compra_detalle")), 2);
    // Only the deletion is audited; saving and marking lists add no entries. The text carries the
    // list's name because the list itself can no longer be looked up.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{EntradaAuditoria{QStringLiteral("ana"), QStringLiteral("ELIMINAR_LISTA_COMPRA"), QStringLiteral("listas_compra"), vieja, QStringLiteral("Se eliminó la lista de compra 'Ayer'.")}}));
}

// The suggestion offers products at or below their minimum, with the quantity needed to reach it
// and at least one piece.
TEST_F(Inventario, SugerenciaDesdeStockBajo) {
    producto(*db, {.nombre = QStringLiteral("Dos de cinco"), .stock = 2, .costo = 7.5, .stock_minimo = 5});
    // Being exactly at the minimum already counts as low. The shortfall is 5 - 5 = 0, so the
    // suggested quantity is raised to 1; a line of 0 would be refused by guardar_lista_compra.
    producto(*db, {.nombre = QStringLiteral("Cinco de cinco"), .stock = 5, .stock_minimo = 5});
    // Has the lowest stock of all but its alert is switched off, so it must not be suggested.
    producto(*db, {.nombre = QStringLiteral("Sin alerta"), .stock = 0, .alerta_stock = false, .stock_minimo = 5});
    producto(*db, {.nombre = QStringLiteral("Sobrado"), .stock = 9, .stock_minimo = 5});
    const QList<RenglonListaCompra> s = db->sugerencia_lista_compra();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s.at(0).nombre_producto, QStringLiteral("Dos de cinco"));
    // The shortfall against the minimum: 5 - 2 = 3.
    EXPECT_EQ(s.at(0).cantidad, 3.0);
    EXPECT_EQ(s.at(0).costo_estimado, 7.5);
    EXPECT_EQ(s.at(0).stock, 2);
    EXPECT_EQ(s.at(0).stock_minimo, 5);
    EXPECT_EQ(s.at(1).nombre_producto, QStringLiteral("Cinco de cinco"));
    EXPECT_EQ(s.at(1).cantidad, 1.0);
}

}  // namespace
