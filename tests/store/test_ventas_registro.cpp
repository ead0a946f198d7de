// Recording a sale: refusals in order, the rows written, options, transactions and the reads.
#include "store/acceso_conexion.h"
#include "store/ventas_datos.h"
#include "comun/mensajes.h"

// Fixture with one product for each stock rule: croquetas counts its stock, tramadol counts it and
// is controlled, and collar does not count it. The clock is fixed so that stored dates can be
// compared exactly.
class Ventas : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(miercoles());
        croquetas = insertar_producto(*db, {.nombre = QStringLiteral("Croquetas"), .precio_venta = 100, .stock = 10,
                                            .categoria = QStringLiteral("Alimento")});
        tramadol = insertar_producto(*db, {.nombre = QStringLiteral("Tramadol"), .precio_venta = 50, .stock = 5,
                                           .es_controlado = 1});
        // Stock 0 with controla_stock 0: a sale of it passes only if the stock check is skipped,
        // not because there happens to be enough.
        collar = insertar_producto(*db, {.nombre = QStringLiteral("Collar"), .precio_venta = 30, .stock = 0,
                                         .controla_stock = 0});
    }
    qint64 ventas() { return contar(*db, QStringLiteral("ventas")); }
    // Checks that a refused or undone sale left nothing behind. It compares with the stock set in
    // SetUp, 10 and 5, so it is valid only in a test that has not completed a sale of its own
    // before the call.
    void sin_rastro() {
        EXPECT_EQ(ventas(), 0);
        EXPECT_EQ(contar(*db, QStringLiteral("venta_detalle")), 0);
        EXPECT_EQ(contar(*db, QStringLiteral("registro_controlados")), 0);
        EXPECT_EQ(stock_de(*db, croquetas), 10);
        EXPECT_EQ(stock_de(*db, tramadol), 5);
    }
    // The prescription a controlled line needs, added to other options.
    static OpcionesVenta con_receta(OpcionesVenta op = {}) {
        // The doctor and folio overwrite whatever the given options held; the other options pass
        // through untouched. Tests about something else use it so that the prescription rule does
        // not refuse the sale first.
        op.doctor_nombre = QStringLiteral("Laura Gómez Díaz");
        op.folio_receta = QStringLiteral("RX-7");
        return op;
    }
    qint64 croquetas = 0, tramadol = 0, collar = 0;
};

// Most rows break more than one rule at once, and the message tells which rule is looked at first.
// The empty cart comes before the discount, the discount before the lines, and within a line the
// quantity comes before the product's existence.
TEST_F(Ventas, RechazosEnSuOrdenSinEscribirNada) {
    const qint64 borrado = insertar_producto(*db, {.nombre = QStringLiteral("Borrado")});
    // Inserting and then deleting gives an id that was real and is gone, the state of a cart whose
    // product was removed while it was open.
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM productos WHERE id = ?"), {borrado});
    conexion_de(*db).commit();
    const Renglon bien = linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100);
    const Renglon cero = linea_de(croquetas, QStringLiteral("Croquetas"), 0, 100);
    // Wrong twice, with quantity 0 and a deleted product, so the message shows that the quantity
    // is checked first. The copy below, with quantity 1, leaves only the missing product.
    const Renglon perdido = linea_de(borrado, QStringLiteral("Nombre del carrito"), 0, 10);
    Renglon perdido_uno = perdido;
    perdido_uno.cantidad = 1;
    // The cart's name in the line, the stored name in the short-stock sentence.
    const Renglon mucho = linea_de(tramadol, QStringLiteral("Otro nombre"), 6, 50);
    // In "linea por linea" the second line stops the sale before the third, with quantity 0, is
    // looked at. That second line is also a controlled product without a prescription, so the
    // stock message shows that stock is checked before the prescription. In "recibido corto" the
    // total is 100 + 50 = 150, one cent over the 149.99 received.
    const struct {
        const char* nombre;
        Carrito carrito;
        double descuento;
        std::optional<double> recibido;
        QString mensaje;
    } casos[] = {
        {"vacio", {}, 150, 0, QStringLiteral("El carrito está vacío.")},
        {"descuento antes que lineas", {cero}, 150, 0, QStringLiteral("El porcentaje de descuento debe estar entre 0 y 100.")},
        {"descuento negativo", {bien}, -1, std::nullopt, QStringLiteral("El porcentaje de descuento debe estar entre 0 y 100.")},
        {"cantidad antes que existencia", {perdido}, 0, std::nullopt, QStringLiteral("La cantidad de 'Nombre del carrito' debe ser mayor a cero.")},
        {"producto perdido", {bien, perdido_uno, cero}, 0, std::nullopt, QStringLiteral("El producto 'Nombre del carrito' ya no existe.")},
        {"linea por linea", {bien, mucho, cero}, 0, 0, QStringLiteral("Stock insuficiente para 'Tramadol'. Disponible: 5, solicitado: 6")},
        {"cantidad negativa", {bien, linea_de(croquetas, QStringLiteral("Croquetas"), -2, 100)}, 0, 0, QStringLiteral("La cantidad de 'Croquetas' debe ser mayor a cero.")},
        {"recibido corto", {bien, linea_de(collar, QStringLiteral("Collar"), 1, 50)}, 0, 149.99, QStringLiteral("El monto recibido es menor al total de la venta.")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(mensaje_de([&] {
                      db->registrar_venta(c.carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"),
                                          c.recibido, {.descuento_porcentaje = c.descuento});
                  }),
                  c.mensaje);
        // These sales use the default commit, so the refusal itself has to close the transaction.
        // One left open would hold the caller's later writes without committing them.
        EXPECT_FALSE(conexion_de(*db).en_transaccion());
        sin_rastro();
    }
}

// One sale that goes through every kind of line: a product with a promotion, a controlled one, one
// without stock control, a free line and a service. Each stored column is then compared with a
// value worked out by hand.
TEST_F(Ventas, EscribeCabeceraLineasStockYLibro) {
    const qint64 cliente = insertar_cliente(*db);
    const qint64 mascota = insertar_mascota(*db, cliente, QStringLiteral("Firulais"));
    const qint64 servicio = insertar_servicio(*db);
    insertar_empleado(*db, QStringLiteral("caja1"), QStringLiteral("María Pérez"));
    // Competes with the sale's 10% client discount on the same line: 200 less 20% is 160, less 10%
    // is 180. The lower one wins and they are not added together.
    insertar_promo(*db, {.tipo = QStringLiteral("PORCENTAJE_PRODUCTO"), .producto_id = croquetas, .porcentaje = 20});

    Renglon baño = linea_libre(QStringLiteral("Baño"), 250);
    baño.servicio_id = servicio;
    baño.costo_unitario = 40;
    baño.empleado_atendio = QStringLiteral("groomer");
    // The last argument is the unit cost. Collar gives none and the consultation has none, so they
    // add nothing to the cost of the sale.
    const Carrito carrito = {linea_de(croquetas, QStringLiteral("Croquetas"), 2, 100, QStringLiteral("Alimento"), 60),
                             linea_de(tramadol, QStringLiteral("Tramadol"), 3, 50, std::nullopt, 20),
                             linea_de(collar, QStringLiteral("Collar"), 4, 30.25),
                             linea_libre(QStringLiteral("Consulta médica - Dr. Juan Ruiz Soto"), 300), baño};
    const qint64 id = db->registrar_venta(
        carrito, QStringLiteral("Efectivo"), QStringLiteral("Ana López"), 1000.0,
        {.empleado_usuario = QStringLiteral("caja1"), .descuento_porcentaje = 10, .tipo_venta = QStringLiteral("CON_RECETA"),
         .doctor_nombre = QStringLiteral("Juan Ruiz Soto"), .doctor_cedula = QStringLiteral("12345678"),
         .cliente_id = cliente, .folio_receta = QStringLiteral("RX-2024-001"), .paciente_nombre = QStringLiteral("Firulais"),
         .mascota_id = mascota});
    EXPECT_FALSE(conexion_de(*db).en_transaccion());

    // Lines: 160 (product 20%), 135 (client 10%), 108.9 (client 10%), 270, 225: 898.9 -> 899.
    const auto [venta, detalle] = db->obtener_venta(id);
    // Must stop the test here: the next line dereferences the sale, which is empty when the id was
    // not found.
    ASSERT_TRUE(venta);
    const Fila& v = *venta;
    EXPECT_EQ(v.texto(QStringLiteral("fecha")), QStringLiteral("2024-05-15 10:30:00"));
    // Only the sale's total is rounded to whole pesos; the lines below keep their cents.
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("total")), 899);
    // 120 for the food, 60 for the drug and 40 for the bath, 220 in all. Cost follows the pieces
    // sold and is not touched by discounts.
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("costo_total")), 2 * 60 + 3 * 20 + 40);
    EXPECT_EQ(v.texto(QStringLiteral("metodo_pago")), QStringLiteral("Efectivo"));
    EXPECT_EQ(v.texto(QStringLiteral("cliente")), QStringLiteral("Ana López"));
    EXPECT_EQ(v.entero(QStringLiteral("cliente_id")), cliente);
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("recibido")), 1000);
    // Change is taken from the rounded total, 1000 - 899 = 101, not from the 898.9 that the lines
    // add up to.
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("cambio")), 101);
    EXPECT_EQ(v.texto(QStringLiteral("empleado_usuario")), QStringLiteral("caja1"));
    // The sale was given only the user name caja1; the full name is found from the employee
    // inserted above.
    EXPECT_EQ(v.texto(QStringLiteral("empleado_nombre_completo")), QStringLiteral("María Pérez"));
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("descuento_porcentaje")), 10);
    // The list prices add up to 1021, so the stored discount is 122. It is measured against the
    // rounded total and so includes the rounding: the lines themselves take off 122.1 and rounding
    // up gives 0.1 back.
    EXPECT_NEAR(v.real(QStringLiteral("descuento_monto")), 200 + 150 + 121 + 300 + 250 - 899, 1e-9);
    EXPECT_EQ(v.texto(QStringLiteral("tipo_venta")), QStringLiteral("CON_RECETA"));
    EXPECT_EQ(v.texto(QStringLiteral("doctor_nombre")), QStringLiteral("Juan Ruiz Soto"));
    EXPECT_EQ(v.texto(QStringLiteral("doctor_cedula")), QStringLiteral("12345678"));
    EXPECT_EQ(v.entero(QStringLiteral("mascota_id")), mascota);
    EXPECT_EQ(v.texto(QStringLiteral("mascota_nombre")), QStringLiteral("Firulais"));

    // The loop and the checks after it read fixed positions, so a wrong count has to end the test
    // before an index goes out of range.
    ASSERT_EQ(detalle.size(), 5);
    const double subtotales[] = {160, 135, 108.9, 270, 225};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Fila& d = detalle.at(i);
        EXPECT_EQ(d.entero(QStringLiteral("venta_id")), id);
        // Compared as optionals, so a free line must have stored NULL, not 0, where a product line
        // has its id.
        EXPECT_EQ(d.entero_opt(QStringLiteral("producto_id")), carrito.at(i).producto_id);
        EXPECT_EQ(d.texto(QStringLiteral("nombre_producto")), carrito.at(i).nombre);
        EXPECT_EQ(d.entero(QStringLiteral("cantidad")), carrito.at(i).cantidad);
        // The line keeps the list price, 100 for the food, although its subtotal was worked out at
        // a discount. The subtotal is the column that shows what was charged.
        EXPECT_DOUBLE_EQ(d.real(QStringLiteral("precio_unitario")), carrito.at(i).precio_unitario);
        EXPECT_DOUBLE_EQ(d.real(QStringLiteral("costo_unitario")), carrito.at(i).costo_unitario);
        EXPECT_NEAR(d.real(QStringLiteral("subtotal")), subtotales[i], 1e-9);
    }
    EXPECT_EQ(detalle.at(4).entero(QStringLiteral("servicio_id")), servicio);
    EXPECT_EQ(detalle.at(4).texto(QStringLiteral("empleado_atendio")), QStringLiteral("groomer"));
    // The consultation is a free line with no service or attendant, and both columns must be NULL,
    // not zero or an empty text.
    EXPECT_TRUE(detalle.at(3).es_nulo(QStringLiteral("servicio_id")));
    EXPECT_TRUE(detalle.at(3).es_nulo(QStringLiteral("empleado_atendio")));

    EXPECT_EQ(stock_de(*db, croquetas), 8);
    EXPECT_EQ(stock_de(*db, tramadol), 2);
    EXPECT_EQ(stock_de(*db, collar), 0);  // counts no stock: never refused, never lowered

    const Filas libro = db->listar_registro_controlados();
    // Of five lines only the drug enters the controlled book, although the whole sale carries a
    // prescription.
    ASSERT_EQ(libro.size(), 1);
    const Fila& l = libro.first();
    EXPECT_EQ(l.texto(QStringLiteral("fecha")), QStringLiteral("2024-05-15 10:30:00"));
    EXPECT_EQ(l.entero(QStringLiteral("venta_id")), id);
    EXPECT_EQ(l.entero(QStringLiteral("producto_id")), tramadol);
    EXPECT_EQ(l.texto(QStringLiteral("nombre_producto")), QStringLiteral("Tramadol"));
    EXPECT_EQ(l.entero(QStringLiteral("cantidad")), 3);
    EXPECT_EQ(l.texto(QStringLiteral("folio_receta")), QStringLiteral("RX-2024-001"));
    EXPECT_EQ(l.texto(QStringLiteral("paciente_nombre")), QStringLiteral("Firulais"));
    EXPECT_EQ(l.texto(QStringLiteral("doctor_nombre")), QStringLiteral("Juan Ruiz Soto"));
    EXPECT_EQ(l.texto(QStringLiteral("doctor_cedula")), QStringLiteral("12345678"));
    EXPECT_EQ(l.texto(QStringLiteral("empleado_usuario")), QStringLiteral("caja1"));
}

// Halves round up: 10.50 becomes 11 and 10.49 becomes 10. The sum is rounded, not each line: three
// lines of 3.5 make 10.5 and so 11, while rounding them one by one would give 12. The stored
// discount is the lines' sum minus the total, so it turns negative when rounding goes up, and a
// sale of 0.2 is accepted with total 0.
TEST_F(Ventas, TotalEnPesosEnterosConMitades) {
    const struct {
        QList<double> precios;
        double total, descuento;
    } casos[] = {{{10.40}, 10, 0.40}, {{10.50}, 11, -0.50}, {{10.49}, 10, 0.49}, {{3.5, 3.5, 3.5}, 11, -0.5},
                 {{0.25, 0.25}, 1, -0.5}, {{0.2}, 0, 0.2}};
    for (const auto& c : casos) {
        Carrito carrito;
        for (double p : c.precios) carrito.append(linea_libre(QStringLiteral("Consulta"), p));
        const qint64 id = db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"),
                                              std::nullopt);
        // Copied out, because the result of obtener_venta is a temporary that is gone at the end
        // of this statement.
        const Fila v = *db->obtener_venta(id).venta;
        EXPECT_DOUBLE_EQ(v.real(QStringLiteral("total")), c.total) << c.precios.first();
        EXPECT_NEAR(v.real(QStringLiteral("descuento_monto")), c.descuento, 1e-9) << c.precios.first();
        // With no amount received, both columns stay NULL; a 0 would read as cash received, or as
        // exact change.
        EXPECT_TRUE(v.es_nulo(QStringLiteral("recibido")));
        EXPECT_TRUE(v.es_nulo(QStringLiteral("cambio")));
    }
}

// The edge of the "recibido corto" refusal: only an amount below the total is refused, so 100 for
// a total of 100 passes and the change is 0.
TEST_F(Ventas, RecibidoIgualAlTotalDaCambioCero) {
    const qint64 id = db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100)},
                                          QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 100.0);
    EXPECT_DOUBLE_EQ(db->obtener_venta(id).venta->real(QStringLiteral("cambio")), 0);
}

TEST_F(Ventas, StockLimiteDosLineasYPermitirSinStock) {
    // Stock 5: five pass and leave 0; six are refused; six with permitir_sin_stock pass and leave 0.
    EXPECT_THROW(db->registrar_venta({linea_de(tramadol, QStringLiteral("Tramadol"), 6, 50)}, QStringLiteral("Efectivo"),
                                     QStringLiteral("Cliente Mostrador"), std::nullopt, con_receta()),
                 ErrorValidacion);
    // The same six pieces that were just refused, with the same prescription, so the option alone
    // makes the difference.
    db->registrar_venta({linea_de(tramadol, QStringLiteral("Tramadol"), 6, 50)}, QStringLiteral("Efectivo"),
                        QStringLiteral("Cliente Mostrador"), std::nullopt, con_receta({.permitir_sin_stock = true}));
    // Six taken from five stops at 0; the stock is not left at -1.
    EXPECT_EQ(stock_de(*db, tramadol), 0);

    const qint64 p = insertar_producto(*db, {.nombre = QStringLiteral("Arena"), .stock = 5});
    db->registrar_venta({linea_de(p, QStringLiteral("Arena"), 5, 10)}, QStringLiteral("Efectivo"),
                        QStringLiteral("Cliente Mostrador"), std::nullopt);
    EXPECT_EQ(stock_de(*db, p), 0);

    // Each line is compared with the stored stock on its own.
    const qint64 q = insertar_producto(*db, {.nombre = QStringLiteral("Hueso"), .stock = 5});
    db->registrar_venta({linea_de(q, QStringLiteral("Hueso"), 3, 10), linea_de(q, QStringLiteral("Hueso"), 3, 10)},
                        QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt);
    // The two lines ask for 6 of 5 and both pass, since 3 is not more than 5 for either. The stock
    // again stops at 0 instead of going to -1.
    EXPECT_EQ(stock_de(*db, q), 0);
}

// A product switched off after it was put in the cart can still be sold. Only a missing row
// refuses the line, and the stock goes down as usual, from 10 to 9.
TEST_F(Ventas, ProductoDesactivadoSeVende) {
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {croquetas});
    conexion_de(*db).commit();
    db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100)}, QStringLiteral("Efectivo"),
                        QStringLiteral("Cliente Mostrador"), std::nullopt);
    EXPECT_EQ(stock_de(*db, croquetas), 9);
}

// With fixed prices the cart's amounts are charged as they come. Without the option the food would
// start from the special 10 and then take the day's 50%, far below the 199.5 expected here.
// Rounding of the total and the controlled book still apply.
TEST_F(Ventas, PreciosFijosIgnoraPromocionesYCliente) {
    insertar_promo(*db, {.tipo = QStringLiteral("PORCENTAJE_DIA"), .porcentaje = 50});
    insertar_promo(*db, {.tipo = QStringLiteral("PRECIO_ESPECIAL"), .producto_id = croquetas, .precio_especial = 10});
    const qint64 id = db->registrar_venta(
        {linea_de(croquetas, QStringLiteral("Croquetas"), 2, 99.75), linea_de(tramadol, QStringLiteral("Tramadol"), 1, 0.75)},
        QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 250.0,
        con_receta({.descuento_porcentaje = 20, .precios_fijos = true}));
    const auto [venta, detalle] = db->obtener_venta(id);
    EXPECT_DOUBLE_EQ(venta->real(QStringLiteral("total")), 200);  // 199.5 + 0.75 = 200.25
    EXPECT_DOUBLE_EQ(detalle.at(0).real(QStringLiteral("subtotal")), 199.5);
    EXPECT_DOUBLE_EQ(detalle.at(1).real(QStringLiteral("subtotal")), 0.75);
    EXPECT_EQ(contar(*db, QStringLiteral("registro_controlados")), 1);
}

// A special price above the list makes the line dearer: 2 x 120 = 240 is charged while the list
// price of 100 stays in the line. The discount of the sale is then 200 - 240 = -40, so code that
// reads that column must accept negative values.
TEST_F(Ventas, LaLineaSeGuardaConSuPrecioDeListaAunConPrecioEspecial) {
    insertar_promo(*db, {.tipo = QStringLiteral("PRECIO_ESPECIAL"), .producto_id = croquetas, .precio_especial = 120});
    const qint64 id = db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 2, 100)},
                                          QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt);
    const auto [venta, detalle] = db->obtener_venta(id);
    EXPECT_DOUBLE_EQ(detalle.at(0).real(QStringLiteral("precio_unitario")), 100);
    EXPECT_DOUBLE_EQ(detalle.at(0).real(QStringLiteral("subtotal")), 240);
    EXPECT_DOUBLE_EQ(venta->real(QStringLiteral("descuento_monto")), -40);
}

TEST_F(Ventas, ElControladoSeLeeDelProductoNoDeLaLinea) {
    // The line says controlled for the food and not for the drug; the product rows decide, for
    // the book and for the CONTROLADOS scope alike.
    insertar_promo(*db, {.tipo = QStringLiteral("PORCENTAJE_DIA"), .porcentaje = 50, .alcance = QStringLiteral("CONTROLADOS")});
    // Both flags are set the wrong way round, so a sale that believed the cart would halve the
    // food, leave the drug at full price and write the wrong product in the book.
    Renglon a = linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100);
    a.es_controlado = true;
    Renglon b = linea_de(tramadol, QStringLiteral("Tramadol"), 1, 50);
    b.es_controlado = false;
    const qint64 id = db->registrar_venta({a, b}, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                                          con_receta());
    const auto [venta, detalle] = db->obtener_venta(id);
    // Full price: the scope covers controlled products, and by its stored row the food is not one.
    // The drug in the next check is, and pays 25 of 50.
    EXPECT_DOUBLE_EQ(detalle.at(0).real(QStringLiteral("subtotal")), 100);
    EXPECT_DOUBLE_EQ(detalle.at(1).real(QStringLiteral("subtotal")), 25);
    const Filas libro = db->listar_registro_controlados();
    ASSERT_EQ(libro.size(), 1);
    EXPECT_EQ(libro.first().entero(QStringLiteral("producto_id")), tramadol);
}

TEST_F(Ventas, SinCommitDentroDeLaTransaccionDelLlamador) {
    // Rolled back by the caller: nothing of the sale, nor of the caller's own write, stays.
    EXPECT_THROW(db->en_una_transaccion([&] {
        // The caller's own write comes before the sale, so the test can tell a rollback of the
        // whole transaction from one that undoes only the sale.
        conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET nombre = 'X' WHERE id = ?"), {collar});
        db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 2, 100)}, QStringLiteral("Efectivo"),
                            QStringLiteral("Cliente Mostrador"), std::nullopt, {.commit = false});
        // With commit = false the sale must neither commit nor close the transaction it was called
        // in.
        EXPECT_TRUE(conexion_de(*db).en_transaccion());
        // Leaving by an exception is what makes en_una_transaccion undo everything; it also passes
        // the exception on, which the surrounding check waits for.
        throw ErrorValidacion(QStringLiteral("falla después"));
    }),
                 ErrorValidacion);
    sin_rastro();
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT nombre FROM productos WHERE id = ?"), {collar}).toString(),
              QStringLiteral("Collar"));

    // A refusal inside leaves the caller's transaction open for the caller to decide.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Y' WHERE id = ?"), {collar});
    EXPECT_THROW(db->registrar_venta({linea_de(tramadol, QStringLiteral("Tramadol"), 9, 50)}, QStringLiteral("Efectivo"),
                                     QStringLiteral("Cliente Mostrador"), std::nullopt, con_receta({.commit = false})),
                 ErrorValidacion);
    // The opposite of a refusal with the default commit, which leaves no transaction open. Here
    // the sale did not own the transaction, so ending it would have thrown away the caller's
    // rename.
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    // The rename made before the refused sale can still be committed, and the check below finds it
    // stored.
    conexion_de(*db).commit();
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT nombre FROM productos WHERE id = ?"), {collar}).toString(),
              QStringLiteral("Y"));

    // Committed by the caller, everything stays; the other connection sees nothing before.
    auto otra = otra_conexion();
    qint64 id = 0;
    db->en_una_transaccion([&] {
        id = db->registrar_venta({linea_de(tramadol, QStringLiteral("Tramadol"), 1, 50)}, QStringLiteral("Efectivo"),
                                 QStringLiteral("Cliente Mostrador"), std::nullopt,
                                 con_receta({.commit = false, .precios_fijos = true}));
        // Read through the second connection while the transaction is still open: the sale has
        // already been written on the first one, but it must not be visible yet.
        EXPECT_EQ(contar(*otra, QStringLiteral("ventas")), 0);
    });
    EXPECT_EQ(contar(*otra, QStringLiteral("ventas")), 1);
    EXPECT_EQ(contar(*otra, QStringLiteral("registro_controlados")), 1);
    // Read from the other connection, so the stock of 5 - 1 = 4 is known to be committed along
    // with the sale and its book entry.
    EXPECT_EQ(stock_de(*otra, tramadol), 4);
}

// Client, pet and service ids are not refused with a sentence for the user: an unknown one comes
// out as ErrorIntegridad, not ErrorValidacion, and whatever had been written must be undone.
TEST_F(Ventas, ClaveAjenaInexistenteDeshaceTodo) {
    // Each options value carries one bad key, so the client's and the pet's are proved separately.
    for (const OpcionesVenta& op : {OpcionesVenta{.cliente_id = 999}, OpcionesVenta{.mascota_id = 999}}) {
        EXPECT_THROW(db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100)},
                                         QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt, op),
                     ErrorIntegridad);
        EXPECT_FALSE(conexion_de(*db).en_transaccion());
        sin_rastro();
    }
    // Here the bad key is on the second line, after a good product line, so the first line's stock
    // must come back to 10 as well.
    Renglon s = linea_libre(QStringLiteral("Servicio"), 10);
    s.servicio_id = 999;
    EXPECT_THROW(db->registrar_venta({linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100), s},
                                     QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt),
                 ErrorIntegridad);
    sin_rastro();
}

// An unknown id is not an error: the sale comes back empty with no lines, and the caller has to
// check before reading it.
TEST_F(Ventas, ObtenerVentaInexistenteYSinEmpleado) {
    const auto [venta, detalle] = db->obtener_venta(12345);
    EXPECT_FALSE(venta);
    EXPECT_TRUE(detalle.isEmpty());
    // No employee has the user name nadie, and the sale is recorded all the same.
    const qint64 id = db->registrar_venta({linea_libre(QStringLiteral("Consulta"), 100)}, QStringLiteral("Efectivo"),
                                          QStringLiteral("Cliente Mostrador"), std::nullopt,
                                          {.empleado_usuario = QStringLiteral("nadie"), .mascota_id = std::nullopt});
    const Fila v = *db->obtener_venta(id).venta;
    // The column must be there and hold NULL. Checking both tells an employee without a row from a
    // read that forgot to bring the name.
    EXPECT_TRUE(v.contiene(QStringLiteral("empleado_nombre_completo")));
    EXPECT_TRUE(v.es_nulo(QStringLiteral("empleado_nombre_completo")));
    EXPECT_TRUE(v.es_nulo(QStringLiteral("mascota_nombre")));
    EXPECT_TRUE(v.es_nulo(QStringLiteral("cliente_id")));
}

namespace {
// Records a sale of one free line at the given moment. It moves the shared test clock and leaves
// it there, so later sales in the same test carry this date until the clock is moved again.
qint64 venta_en(Database& db, const QString& momento, std::optional<qint64> cliente = std::nullopt, double precio = 100) {
    reloj::fijar(QDateTime::fromString(momento, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return db.registrar_venta({linea_libre(QStringLiteral("Consulta"), precio)}, QStringLiteral("Efectivo"),
                              QStringLiteral("Cliente"), std::nullopt, {.cliente_id = cliente});
}
// Keeps the order of the rows, so comparing two of these lists checks the order as well as the
// contents.
QList<qint64> ids(const Filas& filas) {
    QList<qint64> r;
    for (const Fila& f : filas) r << f.entero(QStringLiteral("id"));
    return r;
}
}  // namespace

// Bounds are whole days and both ends count: the range 2024-05-01 to 2024-05-01 takes the sale at
// 00:00:00 and the one at 23:59:59. Rows come newest first.
TEST_F(Ventas, HistorialPorDiasCompletos) {
    const qint64 a = venta_en(*db, QStringLiteral("2024-05-01 00:00:00"));
    const qint64 b = venta_en(*db, QStringLiteral("2024-05-01 23:59:59"));
    const qint64 c = venta_en(*db, QStringLiteral("2024-05-02 08:00:00"));
    const qint64 d = venta_en(*db, QStringLiteral("2024-05-03 12:00:00"));
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{d, c, b, a}));
    EXPECT_EQ(ids(db->historial_ventas(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"))), (QList<qint64>{b, a}));
    EXPECT_EQ(ids(db->historial_ventas(QStringLiteral("2024-05-02"))), (QList<qint64>{d, c}));
    // The time in a bound is ignored. An end of 2024-05-02 00:00:00 still takes the sale made at
    // 08:00 that day.
    EXPECT_EQ(ids(db->historial_ventas(std::nullopt, QStringLiteral("2024-05-02 00:00:00"))), (QList<qint64>{c, b, a}));
    // Text that is not a date gives an empty list, not an error and not the unfiltered history.
    EXPECT_TRUE(db->historial_ventas(QStringLiteral("no es fecha")).isEmpty());
}

// The history keeps its last rows while nothing has moved; every way the file can move shows at the next
// listing: this connection's writes (a sale, an edit), another connection's commit, and a sale rolled
// back after it was listed inside its own transaction.
TEST_F(Ventas, ElHistorialVeTodoLoQueCambioDesdeLaUltimaLectura) {
    const qint64 a = venta_en(*db, QStringLiteral("2024-05-01 09:00:00"));
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{a}));
    // Asked twice with nothing changed in between, so the rows kept from the first listing are
    // tried too and must be the same.
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{a}));

    const qint64 b = venta_en(*db, QStringLiteral("2024-05-02 09:00:00"));
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{b, a}));
    // Written with plain SQL, past registrar_venta, so noticing changes cannot depend on the sale
    // method announcing them. The number of sales stays the same as well, so counting rows would
    // miss it.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE ventas SET cliente = 'Rosa' WHERE id = ?"), {a});
    conexion_de(*db).commit();
    // The edited sale is the oldest, so it is the last row of a listing that goes from newest to
    // oldest.
    EXPECT_EQ(db->historial_ventas().last().texto(QStringLiteral("cliente")), QStringLiteral("Rosa"));

    const auto otra = otra_conexion();
    // This sale comes from the other connection; the first one made no write that could have told
    // it to read again.
    const qint64 c = venta_en(*otra, QStringLiteral("2024-05-03 09:00:00"));
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{c, b, a}));
    otra->historial_ventas();  // the other connection's own listing, then a change it did not write
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE ventas SET total = 7 WHERE id = ?"), {c});
    conexion_de(*db).commit();
    // The reverse direction: the second connection had already listed this sale and must now show
    // the total written by the first.
    EXPECT_DOUBLE_EQ(otra->historial_ventas().first().real(QStringLiteral("total")), 7.0);

    // Another range is another listing.
    EXPECT_EQ(ids(db->historial_ventas(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02"))), (QList<qint64>{b}));
    // Back to the full range after a narrow one: the single row of the narrow listing must not be
    // given as the answer for all days.
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{c, b, a}));

    conexion_de(*db).comenzar_escritura();
    // Takes the clock left by the last sale, so it has the same date and time as c. It comes first
    // in the listing because rows with the same date go by id, highest first.
    const qint64 d = db->registrar_venta({linea_libre(QStringLiteral("Consulta"), 50)}, QStringLiteral("Efectivo"),
                                         QStringLiteral("Cliente"), std::nullopt, {.commit = false});
    // Inside its own transaction the connection sees the sale that is not committed yet, and may
    // keep that listing.
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{d, c, b, a}));
    conexion_de(*db).rollback();
    // After the rollback the listing that held d describes a sale that no longer exists, and must
    // not be served again.
    EXPECT_EQ(ids(db->historial_ventas()), (QList<qint64>{c, b, a}));
}

// The list of sales is limited, but the count and the money spent cover all of the client's
// purchases, so those two figures cannot be worked out from the rows returned.
TEST_F(Ventas, HistorialDeComprasDelCliente) {
    const qint64 cliente = insertar_cliente(*db);
    const qint64 otro = insertar_cliente(*db, QStringLiteral("Otro"));
    double suma = 0;
    for (int i = 0; i < 150; ++i) {
        // One sale an hour with a price that grows by 1, from 10 to 159. Dates never repeat, so
        // the newest sale is known for certain and can be recognised by its total.
        venta_en(*db, reloj::texto_de(QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(3600 * i)), cliente, 10 + i);
        suma += 10 + i;
    }
    // Dated after all the others: if another client's sales slipped in, this one would take the
    // first place and change the count.
    venta_en(*db, QStringLiteral("2025-01-01 09:00:00"), otro);
    venta_en(*db, QStringLiteral("2025-01-01 09:00:00"));  // the same name text, no client id
    const auto h = db->historial_compras_cliente(cliente);
    // 100 is the limit when none is given; the count beside it still says 150.
    EXPECT_EQ(h.ventas.size(), 100);
    EXPECT_EQ(h.num_compras, 150);
    EXPECT_DOUBLE_EQ(h.total_gastado, suma);
    EXPECT_DOUBLE_EQ(h.ventas.first().real(QStringLiteral("total")), 159);
    EXPECT_EQ(db->historial_compras_cliente(cliente, 5).ventas.size(), 5);
    // An unknown client gives zeros and an empty list, the same as a client without purchases.
    const auto nada = db->historial_compras_cliente(9999);
    EXPECT_TRUE(nada.ventas.isEmpty());
    EXPECT_EQ(nada.num_compras, 0);
    EXPECT_DOUBLE_EQ(nada.total_gastado, 0);
}

TEST_F(Ventas, LibroDeControladosFiltrosYResumen) {
    const qint64 otro = insertar_producto(*db, {.nombre = QStringLiteral("Ketamina"), .stock = 100, .es_controlado = 1});
    // Each sale also carries a line of food, which is not controlled, so every check on the book
    // also proves that such lines stay out of it.
    auto vender = [&](const QString& momento, qint64 producto, const QString& nombre, int cantidad, const QString& folio,
                      const QString& paciente) {
        reloj::fijar(QDateTime::fromString(momento, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return db->registrar_venta({linea_de(producto, nombre, cantidad, 10), linea_de(croquetas, QStringLiteral("Croquetas"), 1, 1)},
                                   QStringLiteral("Efectivo"), QStringLiteral("Cliente"), std::nullopt,
                                   {.doctor_nombre = QStringLiteral("Laura Gómez Díaz"), .folio_receta = folio,
                                    .paciente_nombre = paciente, .permitir_sin_stock = true});
    };
    vender(QStringLiteral("2024-05-01 10:00:00"), tramadol, QStringLiteral("Tramadol"), 2, QStringLiteral("RX-100"), QStringLiteral("Firulais"));
    vender(QStringLiteral("2024-05-02 10:00:00"), otro, QStringLiteral("Ketamina"), 1, QStringLiteral("RX-101"), QStringLiteral("Michi"));
    vender(QStringLiteral("2024-05-03 10:00:00"), tramadol, QStringLiteral("Tramadol"), 3, QStringLiteral("AB_5%"), QStringLiteral("Rocky"));
    // Three sales of two lines each, and three entries: only the controlled line of each sale is
    // written.
    EXPECT_EQ(contar(*db, QStringLiteral("registro_controlados")), 3);

    auto pacientes = [](const Filas& filas) {
        QStringList r;
        for (const Fila& f : filas) r << f.texto(QStringLiteral("paciente_nombre"));
        return r;
    };
    EXPECT_EQ(pacientes(db->listar_registro_controlados()), (QStringList{"Rocky", "Michi", "Firulais"}));
    // The limit is applied after ordering, so it keeps the two newest entries and drops Firulais,
    // the oldest.
    EXPECT_EQ(pacientes(db->listar_registro_controlados({.limite = 2})), (QStringList{"Rocky", "Michi"}));
    EXPECT_EQ(pacientes(db->listar_registro_controlados({.producto_id = tramadol})), (QStringList{"Rocky", "Firulais"}));
    // The same day at both ends returns that day's entry, so the end of the range is included here
    // too.
    EXPECT_EQ(pacientes(db->listar_registro_controlados({.fecha_inicio = QStringLiteral("2024-05-02"),
                                                         .fecha_fin = QStringLiteral("2024-05-02")})),
              QStringList{"Michi"});
    // The text is searched in the folio, the patient, the product and the doctor, and each of the
    // first four rows hits a different one. The folio AB_5% holds the two wildcard characters of
    // SQL LIKE: unescaped, a lone % or _ would match every entry instead of Rocky's alone. Empty
    // text filters nothing.
    const struct {
        const char* texto;
        QStringList esperado;
    } textos[] = {{"X-10", {"Michi", "Firulais"}},  // part of a folio
                  {"  michi ", {"Michi"}},          // trimmed, ASCII case ignored
                  {"ketamina", {"Michi"}},
                  {"gómez", {"Rocky", "Michi", "Firulais"}},
                  {"B_5%", {"Rocky"}},
                  {"_", {"Rocky"}},  // matches itself, not any character
                  {"%", {"Rocky"}},
                  {"", {"Rocky", "Michi", "Firulais"}}};
    for (const auto& t : textos)
        EXPECT_EQ(pacientes(db->listar_registro_controlados({.texto = QString::fromUtf8(t.texto)})), t.esperado) << t.texto;

    // One row per product: Tramadol was dispensed twice, 2 + 3 = 5 pieces, and comes before
    // Ketamina with 1.
    const Filas resumen = db->resumen_surtido_controlados();
    ASSERT_EQ(resumen.size(), 2);
    EXPECT_EQ(resumen.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Tramadol"));
    EXPECT_EQ(resumen.at(0).entero(QStringLiteral("producto_id")), tramadol);
    EXPECT_EQ(resumen.at(0).entero(QStringLiteral("num_surtidos")), 2);
    EXPECT_EQ(resumen.at(0).entero(QStringLiteral("cantidad_total")), 5);
    EXPECT_EQ(resumen.at(1).entero(QStringLiteral("cantidad_total")), 1);
    // The end bound has a time of 00:00:01 and the sale of that day was at 10:00; it is counted,
    // because here too the whole day enters. The first day's 2 pieces stay out, so Tramadol drops
    // from 5 to 3.
    const Filas parte = db->resumen_surtido_controlados(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-03 00:00:01"));
    ASSERT_EQ(parte.size(), 2);
    EXPECT_EQ(parte.at(0).entero(QStringLiteral("cantidad_total")), 3);
    EXPECT_TRUE(db->resumen_surtido_controlados(QStringLiteral("2030-01-01")).isEmpty());
}

// Takes SQLite's own date() as the rule and demands the same rows from the history for every pair
// of bounds, 13 x 13 = 169 of them. The last part demands that the range can still use the index
// on the date.
TEST_F(Ventas, RangoDeDiasIgualQueLaReglaDeDateYUsaElIndice) {
    // Placed on the edges where a range goes wrong by one: the last second of a day and the first
    // of the next, the change of year and the leap day.
    const QStringList momentos = {"2023-12-31 23:59:59", "2024-01-01 00:00:00", "2024-01-01 12:00:00",
                                  "2024-01-01 23:59:59", "2024-01-02 00:00:00", "2024-01-15 08:00:00",
                                  "2024-02-29 10:00:00", "2024-03-01 00:00:00"};
    for (const QString& m : momentos) venta_en(*db, m);
    // Bounds in several shapes: none, plain days, days with a time written in different ways, days
    // that do not exist, a plain number, the last day of year 9999, and text that is no date or
    // starts with a space. Whatever date() makes of each one, the history must agree.
    const QList<std::optional<QString>> cotas = {std::nullopt,
                                                 QStringLiteral("2024-01-01"),
                                                 QStringLiteral("2024-01-01 18:00:00"),
                                                 QStringLiteral("2024-01-01T05:00"),
                                                 QStringLiteral("2024-01-01 05:00"),
                                                 QStringLiteral("2024-01-01 05:00:00.250"),
                                                 QStringLiteral("2024-02-29"),
                                                 QStringLiteral("2024-02-30"),
                                                 QStringLiteral("2024-13-01"),
                                                 QStringLiteral("2460311.5"),
                                                 QStringLiteral("9999-12-31"),
                                                 QStringLiteral("ayer"),
                                                 QStringLiteral(" 2024-01-01")};
    for (const auto& inicio : cotas) {
        for (const auto& fin : cotas) {
            // The condition 1 is always true, so each bound can be added with AND whether or not
            // the other one is present.
            QString sql = QStringLiteral("SELECT id FROM ventas WHERE 1");
            QVariantList p;
            if (inicio) {
                sql += QStringLiteral(" AND date(fecha) >= date(?)");
                p << *inicio;
            }
            if (fin) {
                sql += QStringLiteral(" AND date(fecha) <= date(?)");
                p << *fin;
            }
            // Ordered by date and then by id, both descending, as the history is, so the lists can
            // be compared position by position.
            const Filas regla = conexion_de(*db).consultar(sql + QStringLiteral(" ORDER BY fecha DESC, id DESC"), p);
            EXPECT_EQ(ids(db->historial_ventas(inicio, fin)), ids(regla))
                << inicio.value_or("-").toStdString() << " .. " << fin.value_or("-").toStdString();
        }
    }
    // The same rule written as date(fecha) >= ... hides the column inside a function, and SQLite
    // cannot then search a plain index on fecha. This is why the range is built by a function of
    // its own and not with the SQL used above.
    const CondicionSql cond = database::rango_de_dias(conexion_de(*db), QStringLiteral("fecha"), QStringLiteral("2024-01-01"),
                                                      QStringLiteral("2024-01-31"));
    QString plan;
    // EXPLAIN QUERY PLAN does not run the query; its detail column says how each table would be
    // read, with the name of the index used. The pieces are joined so the whole plan can be
    // searched and shown on failure.
    for (const Fila& f : conexion_de(*db).consultar(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM ventas WHERE ") + cond.sql +
                                                QStringLiteral(" ORDER BY fecha DESC"),
                                            cond.parametros))
        plan += f.texto(QStringLiteral("detail")) + QLatin1Char('\n');
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_ventas_fecha"))) << plan.toStdString();
}

// A sale paid with an approved terminal charge: the charge must be the recorded total and pay no other
// sale; it is linked in the sale's own transaction, so a refusal leaves neither the sale nor the link.
TEST_F(Ventas, ElCobroConTerminalDebeSerElTotalYSeEnlazaConLaVenta) {
    // The cart adds up to 100 with no discount, so the first charge below fits it exactly and the
    // second falls 10 short.
    const Carrito carrito{linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100)};
    const qint64 de_100 = db->registrar_cobro_terminal(QStringLiteral("aprobado"), QStringLiteral("mercadopago"), 100,
                                                       {.respuesta_raw = QStringLiteral(R"({"status":"processed"})")});
    const qint64 de_90 = db->registrar_cobro_terminal(QStringLiteral("aprobado"), QStringLiteral("mercadopago"), 90);
    // The charge has to equal the total, so being over is refused like being under. In the first
    // row the client's 10% lowers the sale to 90 after 100 was charged; in the second 90 was
    // charged for a sale of 100. The third names a charge that is not recorded.
    const struct {
        const char* nombre;
        qint64 cobro;
        double descuento;
        QString mensaje;
    } rechazos[] = {
        {"el cliente cambio tras el cobro", de_100, 10,
         QStringLiteral("La terminal cobró $100.00 y la venta suma $90.00: no se puede guardar la venta con ese cobro. "
                        "Revisa el cobro con el proveedor antes de volver a cobrar.")},
        {"cobro menor", de_90, 0,
         QStringLiteral("La terminal cobró $90.00 y la venta suma $100.00: no se puede guardar la venta con ese cobro. "
                        "Revisa el cobro con el proveedor antes de volver a cobrar.")},
        {"cobro inexistente", 999, 0, QStringLiteral("El cobro con terminal de esta venta ya no está en el registro.")},
    };
    for (const auto& c : rechazos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(mensaje_de([&] {
                      db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                                          {.descuento_porcentaje = c.descuento, .cobro_terminal_id = c.cobro});
                  }),
                  c.mensaje);
        // The line was good and the stock sufficient, so the charge alone caused the refusal, and
        // no sale, line or stock change may remain.
        sin_rastro();
    }
    // The refusal must not mark the charge as used: it stays free, and the good sale below uses
    // it.
    EXPECT_TRUE(db->obtener_cobro_terminal(de_100)->es_nulo(QStringLiteral("venta_id")));

    const qint64 id = db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"),
                                          std::nullopt, {.cobro_terminal_id = de_100});
    const auto fila = db->obtener_cobro_terminal(de_100);
    EXPECT_EQ(fila->entero(QStringLiteral("venta_id")), id);
    // Linking fills in the sale and leaves the rest of the charge as it was, including the raw
    // answer stored with it.
    EXPECT_EQ(fila->texto(QStringLiteral("estado")), QStringLiteral("aprobado"));
    EXPECT_EQ(fila->texto(QStringLiteral("respuesta_raw")), QStringLiteral(R"({"status":"processed"})"));
    // One charge pays one sale.
    EXPECT_EQ(mensaje_de([&] {
                  // Amount and method fit again, so only the earlier link can refuse it. The sale
                  // number in the message is padded with zeros to six digits: sale 7 would read
                  // #000007.
                  db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                                      {.cobro_terminal_id = de_100});
              }),
              QStringLiteral("Ese cobro con terminal ya pertenece a la venta #%1.").arg(id, 6, 10, QLatin1Char('0')));
    // Only the first sale is there; the second attempt with the same charge recorded nothing.
    EXPECT_EQ(ventas(), 1);
}

// A controlled line needs the prescribing doctor and the folio, whatever the cart's own flag says; only
// a sale already charged outside the counter (the phone) may leave its book entry waiting for them.
TEST_F(Ventas, UnControladoSinRecetaSeRechaza) {
    // The controlled line comes second, after one that needs no prescription, so one such line is
    // enough to refuse the whole sale.
    const Carrito carrito{linea_de(croquetas, QStringLiteral("Croquetas"), 1, 100),
                          linea_de(tramadol, QStringLiteral("Tramadol"), 1, 50)};
    const QString mensaje = QStringLiteral("'Tramadol' es un medicamento controlado: la venta necesita el nombre del "
                                           "doctor que receta y el folio de la receta.");
    // Either missing piece is enough. A folio made only of spaces counts as missing, and a
    // tipo_venta of CON_RECETA does not stand in for the folio.
    const struct {
        const char* nombre;
        OpcionesVenta op;
    } casos[] = {
        {"sin nada", {.tipo_venta = QStringLiteral("SIN_RECETA")}},
        {"sin folio", {.tipo_venta = QStringLiteral("CON_RECETA"), .doctor_nombre = QStringLiteral("Laura Gómez Díaz")}},
        {"folio en blanco", {.doctor_nombre = QStringLiteral("Laura Gómez Díaz"), .folio_receta = QStringLiteral("   ")}},
        {"sin doctor", {.folio_receta = QStringLiteral("RX-1")}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(mensaje_de([&] {
                      db->registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"),
                                          std::nullopt, c.op);
                  }),
                  mensaje);
        sin_rastro();
    }
    // The same cart with no doctor and no folio, and the option alone lets it through. The book
    // entry is still written at the time of the sale, so the count is 1 and not 0.
    db->registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                        {.receta_pendiente = true});
    EXPECT_EQ(contar(*db, QStringLiteral("registro_controlados")), 1);
}
