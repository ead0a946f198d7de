// Sales charged on the phone and the product operations.
#include "services/fixture_movil.h"

// Builds sale and product operations as JSON, applies them to a test database and checks both the
// reply and the rows left behind. A small builder makes one sale line, another wraps the lines
// into a whole operation, and readers fetch the saved sale, its lines or a stock count by the id
// in the reply. The tests start with a cash shift already open, because a sale sent without one is
// put on hold instead of being saved. The larger tests run tables of cases in order against one
// database, so rows left by an earlier case are still there for the later ones.
class VentasMovil : public BdMovil {
protected:
    // The base set-up runs first because the shift is opened through the database it prepares. The
    // shift id is kept so that tests can close that shift or work out its cash cut.
    void SetUp() override {
        BdMovil::SetUp();
        turno = db->abrir_turno(QStringLiteral("luis"), 500.0);
    }
    // The named arguments are written after the extra keys are copied, so they win over a key of
    // the same name. Values are taken as JSON rather than as numbers, which lets a test send a
    // quantity of "2" or a price of "gratis" unchanged.
    static json renglon(const char* tipo, const json& nombre, const json& cantidad, const json& precio,
                        const json& resto = json::object()) {
        json r = resto;
        r["tipo"] = tipo;
        r["nombre"] = nombre;
        // A null quantity leaves the key out altogether instead of sending a JSON null. The home
        // bath in the full sale relies on this: it sends no quantity and is still charged at its
        // full 150.
        if (!cantidad.is_null()) r["cantidad"] = cantidad;
        r["precio"] = precio;
        return r;
    }
    // There are two places for additions: extra goes inside the sale's own data (payment method,
    // received, prescription), while resto is handed to the operation itself (client, pet,
    // appointment, creation time).
    json venta(const QString& uuid, const json& renglones, const json& extra = json::object(),
               const json& resto = json::object()) {
        json datos = {{"metodo_pago", "Efectivo"}, {"renglones", renglones}};
        // Assigning key by key replaces the defaults, so passing a payment method of "Tarjeta"
        // overrides the cash one instead of clashing with it.
        for (auto it = extra.begin(); it != extra.end(); ++it) datos[it.key()] = it.value();
        return op(uuid, QStringLiteral("venta"), datos, resto);
    }
    // The result is dereferenced unchecked, so the item must carry the id of a sale that was
    // saved. An item that was rejected or is waiting has none.
    Fila venta_guardada(const json& item) { return *db->obtener_venta(item["id"]).venta; }
    Filas lineas(const json& item) { return db->obtener_venta(item["id"]).detalle; }
    qint64 stock(qint64 producto) { return db->obtener_producto(producto)->entero(QStringLiteral("stock")); }
    json traslado(double precio = 150.0) { return renglon("traslado", "Traslado", 1, precio); }

    qint64 turno = 0;
};

// A waiting sale must survive being sent again. The shift opens with 500 and takes one sale of
// 150, hence the closing count of 650; the second sale, of 200, then arrives with no shift open.
TEST_F(VentasMovil, ConTurnoCerradoLaVentaEsperaYEntraDespues) {
    const json primera = venta(QStringLiteral("op-venta-01"), json::array({traslado()}));
    const json segunda = venta(QStringLiteral("op-venta-02"), json::array({traslado(200.0)}));
    EXPECT_EQ(resultado_item(aplicar1(primera)), movil::APLICADA);
    db->cerrar_turno(turno, 650.0);
    // The phone sends its whole batch again, including the sale already applied. That one is
    // recognised by its uuid and reported as repeated, so only the second is left to wait.
    const json espera = aplicar(json::array({primera, segunda}));
    EXPECT_EQ(espera["procesadas"][0]["repetida"], true);
    EXPECT_EQ(espera["procesadas"][1], (json{{"uuid", "op-venta-02"}, {"resultado", "en_espera"}, {"id", nullptr},
                                             {"mensaje", s(movil::MENSAJE_SIN_TURNO)}}));
    EXPECT_EQ(espera["resumen"], "1 en espera");
    // Neither a repeated operation nor a waiting one counts as a change.
    EXPECT_FALSE(movil::hubo_cambios(espera));
    // The waiting sale must leave no record of its uuid. If it did, sending it again once a shift
    // is open would be answered as a repeat and the sale would never be saved.
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("op-venta-02")));
    EXPECT_EQ(contar(QStringLiteral("ventas")), 1);
    db->abrir_turno(QStringLiteral("luis"), 500.0);
    // The very same JSON goes in again, with nothing altered but the open shift. The count of
    // sales then moves from 1 to 2, which shows that the first was not charged twice.
    const json entra = aplicar(json::array({primera, segunda}));
    EXPECT_EQ(resultado_item(entra["procesadas"][1]), movil::APLICADA);
    EXPECT_EQ(venta_guardada(entra["procesadas"][1]).real(QStringLiteral("total")), 200.0);
    EXPECT_EQ(contar(QStringLiteral("ventas")), 2);
}

TEST_F(VentasMovil, ElCorteListaElEfectivoDelTelefonoPorEmpleado) {
    aplicar(json::array({venta(QStringLiteral("op-efect-01"), json::array({traslado(300.0)}))}));
    // The last argument makes luis the seller, so the cut has two employees to keep apart.
    aplicar(json::array({venta(QStringLiteral("op-efect-02"), json::array({traslado(100.0)}))}), QStringLiteral("Otro"),
            QStringLiteral("luis"));
    // The card sale of 999 is there to be left out: ana's phone cash must stay at 300 and not
    // become 1299.
    aplicar(json::array({venta(QStringLiteral("op-tarj-001"), json::array({traslado(999.0)}), {{"metodo_pago", "Tarjeta"}})}));
    const CorteCaja corte = db->calcular_corte_caja(turno);
    // A fatal check, because the lines below index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(corte.efectivo_telefono.size(), 2);
    EXPECT_EQ(corte.efectivo_telefono[0].usuario, QStringLiteral("ana"));
    EXPECT_EQ(corte.efectivo_telefono[0].nombre, QStringLiteral("Ana Torres"));
    EXPECT_DOUBLE_EQ(corte.efectivo_telefono[0].total, 300.0);
    EXPECT_EQ(corte.efectivo_telefono[1].usuario, QStringLiteral("luis"));
    EXPECT_DOUBLE_EQ(corte.efectivo_telefono[1].total, 100.0);
}

// One sale carries a line of each kind together with a client, a pet, an appointment and a
// prescription, to check that saving it updates all the linked records and that they point back to
// the same sale.
TEST_F(VentasMovil, UnaVentaCompletaConRecetaCitaYServicio) {
    const qint64 programada = cita(QStringLiteral("2026-09-26"), QStringLiteral("12:00"));
    fijar(QStringLiteral("2026-09-26 10:00:00"));
    const json receta = {{"motivo", "Revisión"}, {"diagnostico", "Otitis  externa"}, {"tratamiento", "Gotas"},
                         {"indicaciones", "Cada 12 h"}, {"peso_kg", 12.5}, {"temperatura", 38.6},
                         {"proxima_revision", "2026-10-10"}, {"doctor_id", doctora}};
    // The lines add up to the total the phone sends: 2 x 250.5 = 501, plus 80, 150, 350 and 0,
    // makes 1081. No mismatch warning is expected, so the only notice left is the one about the
    // controlled drug.
    const json i = aplicar1(venta(
        QStringLiteral("op-completa1"),
        json::array({renglon("producto", "Croquetas", 2, 250.5, {{"producto", {{"id", croquetas}}}}),
                     renglon("producto", "Tramadol", 1, 80, {{"producto", {{"id", tramadol}}}}),
                     renglon("servicio", "Baño a domicilio", nullptr, "150", {{"servicio_id", bano}}),
                     renglon("consulta", "", 1, 350), traslado(0.0)}),
        {{"recibido", 2000}, {"total", 1081}, {"nombre_cliente", ""}, {"folio", " T-0042 "}, {"receta", receta}},
        {{"cliente", {{"id", cliente_ana}}}, {"mascota", {{"id", firulais}}}, {"cita", {{"id", programada}}},
         {"creada", "2026-09-26 09:30:00"}}));
    EXPECT_EQ(resultado_item(i), movil::CON_AVISO);
    EXPECT_EQ(mensaje_item(i), QStringLiteral("«Tramadol 50 mg» es medicamento controlado: falta anotar su receta en "
                                              "el libro de controlados."));
    const Fila v = venta_guardada(i);
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("total")), 1081.0);
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("recibido")), 2000.0);
    EXPECT_EQ(v.texto(QStringLiteral("tipo_venta")), QStringLiteral("CON_RECETA"));
    EXPECT_EQ(v.texto(QStringLiteral("cliente")), QStringLiteral("Ana López"));
    EXPECT_EQ(v.entero(QStringLiteral("cliente_id")), cliente_ana);
    EXPECT_EQ(v.entero(QStringLiteral("mascota_id")), firulais);
    EXPECT_EQ(v.texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    EXPECT_DOUBLE_EQ(v.real(QStringLiteral("descuento_monto")), 0.0);  // the client's 10 % never applies
    const Filas l = lineas(i);
    ASSERT_EQ(l.size(), 5);
    EXPECT_EQ(l[0].texto(QStringLiteral("nombre_producto")), QStringLiteral("Croquetas"));
    // The phone sent no cost for any line, so this figure and the service's 40.0 have to come from
    // the computer's side.
    EXPECT_DOUBLE_EQ(l[0].real(QStringLiteral("costo_unitario")), 123.45);
    EXPECT_EQ(l[2].entero(QStringLiteral("servicio_id")), bano);
    EXPECT_EQ(l[2].texto(QStringLiteral("empleado_atendio")), QStringLiteral("ana"));
    EXPECT_DOUBLE_EQ(l[2].real(QStringLiteral("costo_unitario")), 40.0);
    // The consultation line was sent with an empty name and is saved under a default one.
    EXPECT_EQ(l[3].texto(QStringLiteral("nombre_producto")), QStringLiteral("Consulta"));
    EXPECT_TRUE(l[3].es_nulo(QStringLiteral("producto_id")));
    // Two bags were sold and one tramadol, so these counts imply 10 and 5 before the sale.
    EXPECT_EQ(stock(croquetas), 8);
    EXPECT_EQ(stock(tramadol), 4);
    // The warning has a row behind it: the controlled-drug register already holds an entry for
    // this sale, with the prescription number left null until somebody fills it in.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM registro_controlados WHERE venta_id = ? AND folio_receta IS NULL"),
                               {QVariant(i["id"].get<qint64>())})
                  .toLongLong(),
              1);
    const Filas consultas = db->consultas_de_mascota(firulais);
    ASSERT_EQ(consultas.size(), 1);
    // The consultation takes the time the phone made the sale, 09:30, and not the 10:00 set above.
    // Only the first 16 characters are compared, which leaves the seconds out.
    EXPECT_EQ(consultas[0].texto(QStringLiteral("fecha")).left(16), QStringLiteral("2026-09-26 09:30"));
    EXPECT_EQ(consultas[0].entero(QStringLiteral("venta_id")), i["id"].get<qint64>());
    EXPECT_EQ(consultas[0].entero(QStringLiteral("doctor_id")), doctora);
    EXPECT_EQ(consultas[0].texto(QStringLiteral("proxima_revision")), QStringLiteral("2026-10-10"));
    // The weight in the prescription is also carried over to the pet's own record.
    EXPECT_DOUBLE_EQ(db->obtener_mascota(firulais)->real(QStringLiteral("peso_kg")), 12.5);
    const Fila c = *db->obtener_cita(programada);
    EXPECT_EQ(c.texto(QStringLiteral("estado")), QStringLiteral("Atendida"));
    EXPECT_EQ(c.entero(QStringLiteral("venta_id")), i["id"].get<qint64>());
    EXPECT_EQ(QString::fromStdString(i["texto"]),
              QStringLiteral("cobró $1,081.00 (efectivo) a Ana López por Firulais; venta #%1, comprobante T-0042 del "
                             "26/09/2026 09:30")
                  .arg(i["id"].get<qint64>()));
    // The audit entry is the reply's text with the phone's name in front, so a change in that
    // wording shows up in both places.
    EXPECT_EQ(ultimo_detalle(), QStringLiteral("Desde el teléfono de Moto de Ana: ") + QString::fromStdString(i["texto"]));
}

// Each of these sales is saved even though something in it does not match the computer's data. The
// mismatch is either told in a warning or settled without one, as with a creation time ahead of
// the clock.
TEST_F(VentasMovil, LoQueNoCuadraSeGuardaConAviso) {
    // Stock is set to 4 so that two lines of 3 and 2 pass on their own but not together: 5 sold
    // against 4 leaves 0, never -1, and gives one warning for both lines.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = 4 WHERE id = ?"), {croquetas});
    conexion_de(*db).commit();
    const qint64 cancelada = cita(QStringLiteral("2026-09-27"), QStringLiteral("12:00"));
    db->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    // This client is refused for its one-digit phone number, but its uuid is now known. A sale
    // that names it gets a different message from one that names an operation that has not
    // arrived.
    aplicar1(op(QStringLiteral("op-cli-malo"), QStringLiteral("cliente_nuevo"), {{"nombre", "X"}, {"telefono", "1"}}));
    // An empty message means the sale is applied without a warning, and a null check means there
    // is nothing more to look at for that case.
    const struct {
        const char* caso;
        json op;
        QString mensaje;
        std::function<void(const json&)> revisar;
    } casos[] = {
        {"dos renglones de un producto que no alcanza",
         venta(QStringLiteral("op-av-0001"),
               json::array({renglon("producto", "Croquetas", 3, 250, {{"producto", {{"id", croquetas}}}}),
                            renglon("producto", "Croquetas", 2, 250, {{"producto", {{"id", croquetas}}}})})),
         QStringLiteral("De «Croquetas 2 kg» se vendieron 5 y en la computadora había 4: la existencia quedó en 0. "
                        "Conviene contarlo."),
         [&](const json&) { EXPECT_EQ(stock(croquetas), 0); }},
        {"renglones de 449.5 y total del teléfono igual",
         venta(QStringLiteral("op-av-0002"), json::array({renglon("traslado", "Viaje", 1, 449.5)}), {{"total", 449.5}, {"recibido", 100}}),
         QStringLiteral("El teléfono cobró $449.50 y los renglones suman $450.00: se guardó lo de los renglones."),
         [&](const json& i) {
             // The phone's 449.50 agrees with the line as sent, yet the sale is saved as 450.00.
             // The computer's figure is the one kept, and the difference is reported.
             EXPECT_DOUBLE_EQ(venta_guardada(i).real(QStringLiteral("total")), 450.0);
             // The phone said 100 was received, which is less than the total. The amount saved is
             // raised to 450, so the change comes out as 0 and not as -350.
             EXPECT_DOUBLE_EQ(venta_guardada(i).real(QStringLiteral("recibido")), 450.0);
             EXPECT_DOUBLE_EQ(venta_guardada(i).real(QStringLiteral("cambio")), 0.0);
         }},
        {"producto que ya no existe",
         venta(QStringLiteral("op-av-0003"), json::array({renglon("producto", "Shampoo", 1, 90, {{"producto", {{"id", 99999}}}})})),
         QStringLiteral("«Shampoo» ya no está en el inventario de la computadora: se cobró sin descontarlo."),
         [&](const json& i) { EXPECT_TRUE(lineas(i)[0].es_nulo(QStringLiteral("producto_id"))); }},
        {"producto nombrado por una operación que no llegó",
         venta(QStringLiteral("op-av-0004"),
               json::array({renglon("producto", "Collar", 1, 90, {{"producto", {{"uuid", "op-no-llego"}}}})})),
         QStringLiteral("El producto todavía no llega a la computadora. «Collar» se cobró sin descontarlo del inventario."),
         nullptr},
        {"servicio que no existe",
         venta(QStringLiteral("op-av-0005"), json::array({renglon("servicio", "Corte", 1, 90, {{"servicio_id", "1"}})})),
         QStringLiteral("«Corte» ya no está en los servicios de la computadora: se cobró sin ligarlo."),
         [&](const json& i) {
             EXPECT_TRUE(lineas(i)[0].es_nulo(QStringLiteral("servicio_id")));
             // Losing the link to the service does not lose who did the work.
             EXPECT_EQ(lineas(i)[0].texto(QStringLiteral("empleado_atendio")), QStringLiteral("ana"));
         }},
        {"cita ya cancelada",
         venta(QStringLiteral("op-av-0006"), json::array({traslado()}), json::object(), {{"cita", {{"id", cancelada}}}}),
         QStringLiteral("En la computadora la cita ya decía «Cancelada»: la venta se guardó sin cambiarla."),
         [&](const json&) { EXPECT_EQ(db->obtener_cita(cancelada)->texto(QStringLiteral("estado")), QStringLiteral("Cancelada")); }},
        {"cliente que no se pudo registrar y mascota que no existe",
         venta(QStringLiteral("op-av-0007"), json::array({traslado()}), json::object(),
               {{"cliente", {{"uuid", "op-cli-malo"}}}, {"mascota", {{"id", 99999}}}}),
         QStringLiteral("El cliente no se pudo registrar, y esto dependía de eso. La venta se guardó sin ligarla a el "
                        "cliente. La mascota ya no está en la computadora: la venta se guardó sin ligarla."),
         [&](const json& i) {
             // With its client unresolved, the sale keeps a null link and falls back to the
             // walk-in customer's name.
             EXPECT_TRUE(venta_guardada(i).es_nulo(QStringLiteral("cliente_id")));
             EXPECT_EQ(venta_guardada(i).texto(QStringLiteral("cliente")), QStringLiteral("Cliente Mostrador"));
         }},
        {"receta de 3500 kg",
         venta(QStringLiteral("op-av-0008"), json::array({traslado()}),
               {{"receta", {{"diagnostico", "Sano"}, {"peso_kg", 3500}, {"temperatura", "60"}, {"proxima_revision", "10/10/2026"}}}},
               {{"mascota", {{"id", michi}}}}),
         QStringLiteral("El peso de la receta no se guardó: Un peso de más de 200 kg parece un error de captura. "
                        "La temperatura de la receta no se guardó: La temperatura debería ir entre 30 y 45 grados. "
                        "Revisa que no falte el punto decimal. La fecha de la próxima revisión no se entendió y no se guardó."),
         [&](const json&) {
             // The consultation is kept although its weight, temperature and next date were all
             // refused. Inside a lambda the fatal check leaves only the lambda, which is enough to
             // protect the indexing below.
             const Filas c = db->consultas_de_mascota(michi);
             ASSERT_EQ(c.size(), 1);
             EXPECT_TRUE(c[0].es_nulo(QStringLiteral("peso_kg")));
             EXPECT_TRUE(c[0].es_nulo(QStringLiteral("temperatura")));
             EXPECT_TRUE(db->obtener_mascota(michi)->es_nulo(QStringLiteral("peso_kg")));
         }},
        {"receta sin mascota",
         venta(QStringLiteral("op-av-0009"), json::array({traslado()}),
               {{"receta", {{"diagnostico", "Otitis\n externa"}, {"tratamiento", "Gotas"}, {"indicaciones", "Cada  12 h"}}}}),
         QStringLiteral("La receta no quedó en ningún expediente porque la venta no tiene mascota. Diagnóstico: Otitis "
                        "externa Tratamiento: Gotas Indicaciones: Cada 12 h"),
         [&](const json&) { EXPECT_EQ(contar(QStringLiteral("consultas")), 1); }},
        {"receta fechada una hora adelante",
         venta(QStringLiteral("op-av-0010"), json::array({traslado()}), {{"receta", {{"motivo", "Vacuna"}}}},
               {{"mascota", {{"id", firulais}}}, {"creada", "2026-09-26 11:00:00"}}),
         QString(),
         [&](const json&) {
             // The phone's clock says 11:00, and the consultation is saved at 10:00:00 instead of
             // in the future, with no warning.
             EXPECT_EQ(db->consultas_de_mascota(firulais).value(0).texto(QStringLiteral("fecha")),
                       QStringLiteral("2026-09-26 10:00:00"));
         }},
        {"tarjeta: recibido es el total",
         venta(QStringLiteral("op-av-0011"), json::array({traslado(99.5)}), {{"metodo_pago", "Tarjeta"}, {"recibido", 5000}}),
         QString(),
         [&](const json& i) { EXPECT_DOUBLE_EQ(venta_guardada(i).real(QStringLiteral("recibido")), 100.0); }},
    };
    // The order of the table matters: the case without a pet expects exactly one consultation, the
    // one saved by the case just before it.
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
        EXPECT_EQ(resultado_item(i), c.mensaje.isEmpty() ? movil::APLICADA : movil::CON_AVISO) << c.caso;
        // The checks look up the sale by this id, so the test stops here if there is none.
        ASSERT_TRUE(i["id"].is_number_integer()) << c.caso;
        if (c.revisar) c.revisar(i);
    }
}

// Quantities and prices are read differently. A quantity of "2" in text counts as missing, while a
// price may come as text: "gratis" counts as missing, and "inf" is read but refused for not being
// finite. Limits apply to the sum too: 2,000,000 x 9000.5 is 18,001,000,000, over the
// 10,000,000,000 allowed, though the price alone is within it.
TEST_F(VentasMovil, LoQueNoSePuedeRegistrarSeRechaza) {
    const struct {
        const char* caso;
        json op;
        QString mensaje;
    } casos[] = {
        {"sin datos", op(QStringLiteral("op-rv-0001"), QStringLiteral("venta"), nullptr), QStringLiteral("La operación llegó sin sus datos.")},
        {"método ajeno", venta(QStringLiteral("op-rv-0002"), json::array({traslado()}), {{"metodo_pago", "Bitcoin"}}),
         QStringLiteral("La computadora no cobra con «Bitcoin».")},
        {"sin renglones", venta(QStringLiteral("op-rv-0003"), json::array()), QStringLiteral("La venta llegó sin nada que cobrar.")},
        {"renglón que no es objeto", venta(QStringLiteral("op-rv-0004"), json::array({"x"})),
         QStringLiteral("Un renglón de la venta llegó incompleto.")},
        {"tipo con mayúscula", venta(QStringLiteral("op-rv-0005"), json::array({renglon("Producto", "A", 1, 1)})),
         QStringLiteral("Un renglón de la venta no se entiende («Producto»).")},
        {"cantidad 1.5", venta(QStringLiteral("op-rv-0006"), json::array({renglon("traslado", "Viaje", 1.5, 1)})),
         QStringLiteral("La cantidad de «Viaje» debe ser un número entero.")},
        {"cantidad en texto", venta(QStringLiteral("op-rv-0007"), json::array({renglon("traslado", "Viaje", "2", 1)})),
         QStringLiteral("Falta la cantidad de «Viaje».")},
        {"cantidad cero", venta(QStringLiteral("op-rv-0008"), json::array({renglon("traslado", "Viaje", 0, 1)})),
         QStringLiteral("La cantidad de «Viaje» debe ser mayor a cero.")},
        {"cantidad enorme", venta(QStringLiteral("op-rv-0009"), json::array({renglon("traslado", "Viaje", 1e30, 1)})),
         QStringLiteral("La cantidad de «Viaje» debe ser un número entero.")},
        {"precio negativo", venta(QStringLiteral("op-rv-0010"), json::array({renglon("traslado", "Viaje", 1, -5)})),
         QStringLiteral("El precio de «Viaje» no puede ser negativo.")},
        {"precio que no es número", venta(QStringLiteral("op-rv-0011"), json::array({renglon("traslado", "Viaje", 1, "gratis")})),
         QStringLiteral("Falta el precio de «Viaje».")},
        {"precio infinito", venta(QStringLiteral("op-rv-0012"), json::array({renglon("traslado", "Viaje", 1, "inf")})),
         QStringLiteral("El precio de «Viaje» no es un número.")},
        // Finite, but rounding to cents would overflow it.
        {"precio de 1e307", venta(QStringLiteral("op-rv-0013"), json::array({renglon("traslado", "Viaje", 1, 1e307)})),
         QStringLiteral("El precio de «Viaje» debe ser un monto de hasta $10,000,000,000.00.")},
        {"renglones que suman demasiado",
         venta(QStringLiteral("op-rv-0014"), json::array({renglon("traslado", "Viaje", 2000000, 9000.5)})),
         QStringLiteral("El total de la venta debe ser un monto de hasta $10,000,000,000.00.")},
    };
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        EXPECT_EQ(resultado_item(i), movil::RECHAZADA) << c.caso;
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
    }
    // Checked once after the whole table: a refused sale must leave neither a sale nor an audit
    // entry.
    EXPECT_EQ(contar(QStringLiteral("ventas")), 0);
    EXPECT_EQ(auditoria().size(), 0u);
}

TEST_F(VentasMovil, ProductosNuevosYEntradas) {
    // The product starts with 7 pieces and is then retired, so that its code is taken by a product
    // no longer on sale.
    const qint64 retirado = db->agregar_producto(QStringLiteral("RET-1"), QStringLiteral("Retirado"), QString(),
                                                 QString(), 1, 2, 7, 1, QString(), QString(), QString());
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {retirado});
    conexion_de(*db).commit();
    auto nuevo = [](const QString& uuid, json datos) { return op(uuid, QStringLiteral("producto_nuevo"), datos); };
    // The product goes beside the data and not inside it, and can be named by its id or by the
    // uuid of the operation that created it.
    auto entrada = [](const QString& uuid, const json& producto, const json& datos) {
        return op(uuid, QStringLiteral("producto_entrada"), datos, {{"producto", producto}});
    };
    // An empty message means no warning or refusal is expected, and an empty text means the reply
    // describes no action.
    const struct {
        const char* caso;
        json op;
        QString resultado;
        QString mensaje;
        QString texto;
    } casos[] = {
        {"nuevo con categoría equivalente",
         nuevo(QStringLiteral("op-pn-0001"), {{"nombre", " Collar "}, {"codigo", "COL-1"}, {"categoria", "ALIMENTÓ"},
                                               {"precio_costo", 40}, {"precio_venta", 95.5}, {"stock", 6}, {"stock_minimo", 2},
                                               {"es_controlado", 1}}),
         movil::APLICADA, {}, QStringLiteral("dio de alta el producto Collar (código COL-1, 6 en existencia)")},
        {"código de un producto dado de baja",
         nuevo(QStringLiteral("op-pn-0002"), {{"nombre", "Otro"}, {"codigo", "RET-1"}, {"precio_venta", 5}, {"stock", 99}}),
         movil::CON_AVISO,
         QStringLiteral("Ya había un producto con el código RET-1 en la computadora: «Retirado». Se usó ése y su existencia "
                        "se quedó como estaba allá."),
         {}},
        {"sin contar piezas",
         nuevo(QStringLiteral("op-pn-0003"), {{"nombre", "Consulta extra"}, {"codigo", "SVC-9"}, {"precio_venta", "120"},
                                               {"controla_stock", false}, {"stock", 50}, {"stock_minimo", 5}}),
         movil::APLICADA, {}, QStringLiteral("dio de alta el producto Consulta extra (código SVC-9, sin contar piezas)")},
        {"sin nombre", nuevo(QStringLiteral("op-pn-0004"), {{"codigo", "X"}, {"precio_venta", 1}}), movil::RECHAZADA,
         QStringLiteral("El nombre del producto es obligatorio."), {}},
        {"sin código", nuevo(QStringLiteral("op-pn-0005"), {{"nombre", "X"}, {"precio_venta", 1}}), movil::RECHAZADA,
         QStringLiteral("El código del producto es obligatorio."), {}},
        {"existencia en texto", nuevo(QStringLiteral("op-pn-0006"), {{"nombre", "X"}, {"codigo", "X-1"}, {"stock", "5"}, {"precio_venta", 1}}),
         movil::RECHAZADA, QStringLiteral("La existencia debe ser un número entero."), {}},
        {"mínimo negativo", nuevo(QStringLiteral("op-pn-0007"), {{"nombre", "X"}, {"codigo", "X-1"}, {"stock_minimo", -1}, {"precio_venta", 1}}),
         movil::RECHAZADA, QStringLiteral("El mínimo no puede ser negativo."), {}},
        {"sin precio de venta", nuevo(QStringLiteral("op-pn-0008"), {{"nombre", "X"}, {"codigo", "X-1"}}), movil::RECHAZADA,
         QStringLiteral("Falta el precio de venta."), {}},
        {"precio de venta de 1e307", nuevo(QStringLiteral("op-pn-0009"), {{"nombre", "X"}, {"codigo", "X-1"}, {"precio_venta", 1e307}}),
         movil::RECHAZADA, QStringLiteral("El precio de venta debe ser un monto de hasta $10,000,000,000.00."), {}},
        {"entrada a un producto recién creado",
         entrada(QStringLiteral("op-pe-0001"), {{"uuid", "op-pn-0001"}}, {{"cantidad", 4}, {"motivo", ""}}), movil::APLICADA, {},
         QStringLiteral("sumó 4 a la existencia de Collar (Entrada desde la app Tazumi)")},
        {"entrada a un producto dado de baja",
         entrada(QStringLiteral("op-pe-0002"), {{"id", retirado}}, {{"cantidad", 3}, {"motivo", "Devolución del proveedor"}}),
         movil::CON_AVISO, QStringLiteral("«Retirado» está dado de baja en la computadora; la entrada se sumó igual."),
         QStringLiteral("sumó 3 a la existencia de Retirado (Devolución del proveedor)")},
        {"entrada a uno que no cuenta piezas",
         entrada(QStringLiteral("op-pe-0003"), {{"id", consulta_cat}}, {{"cantidad", 3}}), movil::RECHAZADA,
         QStringLiteral("«Desparasitante» no lleva cuenta de piezas en la computadora («Omitir stock»): no se le suman entradas."),
         {}},
        {"entrada a uno que no existe", entrada(QStringLiteral("op-pe-0004"), {{"id", 99999}}, {{"cantidad", 3}}),
         movil::RECHAZADA, QStringLiteral("Ese producto ya no está en la computadora."), {}},
        {"entrada de cero", entrada(QStringLiteral("op-pe-0005"), {{"id", croquetas}}, {{"cantidad", 0}}), movil::RECHAZADA,
         QStringLiteral("La cantidad debe ser mayor a cero."), {}},
    };
    // Cases build on each other: the entry of 4 pieces names the first case's uuid and needs it
    // applied. Several refused products share the code X-1, which works only because none of them
    // is saved.
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        EXPECT_EQ(resultado_item(i), c.resultado) << c.caso;
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
        // The default covers replies that carry no text at all, which then compare equal to an
        // empty expectation.
        EXPECT_EQ(QString::fromStdString(i.value("texto", std::string())), c.texto) << c.caso;
    }
    const Fila collar = *db->producto_por_codigo(QStringLiteral("COL-1"));
    EXPECT_EQ(collar.texto(QStringLiteral("nombre")), QStringLiteral("Collar"));
    // The category was sent as "ALIMENTÓ" and is matched to the existing one regardless of case
    // and accent, so no second spelling appears.
    EXPECT_EQ(collar.texto(QStringLiteral("categoria")), QStringLiteral("Alimento"));
    // 6 pieces on creation plus the entry of 4.
    EXPECT_EQ(collar.entero(QStringLiteral("stock")), 10);
    EXPECT_EQ(collar.entero(QStringLiteral("es_controlado")), 0);  // only a JSON true marks a controlled drug
    EXPECT_DOUBLE_EQ(collar.real(QStringLiteral("precio_costo")), 40.0);
    const Fila sin_piezas = *db->producto_por_codigo(QStringLiteral("SVC-9"));
    // The phone sent 50 pieces and a minimum of 5, but also said that stock is not tracked, so
    // both are saved as 0 and the alert is off.
    EXPECT_EQ(sin_piezas.entero(QStringLiteral("stock")), 0);
    EXPECT_EQ(sin_piezas.entero(QStringLiteral("stock_minimo")), 0);
    EXPECT_EQ(sin_piezas.entero(QStringLiteral("alerta_stock")), 0);
    // 7 at the start plus the entry of 3. The 99 sent with the duplicate code is ignored.
    EXPECT_EQ(stock(retirado), 10);
    // The operation is recorded against the product that already had the code, so its uuid leads
    // to that one.
    EXPECT_EQ(db->movil_operacion(QStringLiteral("op-pn-0002"))->entero(QStringLiteral("entidad_id")), retirado);
    // The two movements match the two accepted entries, of 4 and 3. The opening stock of a new
    // product adds none, and neither do the refused entries.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM movimientos_inventario WHERE empleado_usuario = 'ana'"))
                  .toLongLong(),
              2);
}
