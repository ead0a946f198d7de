// Printers, terminal charges, invoice records and the phone-operation ledger.
#include "store/acceso_conexion.h"
#include "store/ventas_datos.h"
#include "comun/mensajes.h"
#include "comun/auditoria_prueba.h"

#include <nlohmann/json.hpp>

namespace {

// Records a one-line sale of 100 and returns its id, so that a charge or an invoice can point to a
// sale that exists. A made-up id such as 999 ends in ErrorIntegridad.
qint64 una_venta(Database& db) {
    return db.registrar_venta({linea_libre(QStringLiteral("Consulta"), 100)}, QStringLiteral("Tarjeta"),
                              QStringLiteral("Cliente Mostrador"), 100.0);
}

// Collects one column in row order, so a single comparison checks both the content and the order
// of a listing.
QStringList columna(const Filas& filas, const QString& c) {
    QStringList r;
    for (const Fila& f : filas) r << f.texto(c);
    return r;
}

}  // namespace

// Database fixture with the clock held still. The stored dates expected below, such as 2024-05-15
// 10:30:00, are this fixed instant, and one day later for the invoice that moves the clock.
class Registros : public BdTemporal {
protected:
    // The clock is set anew for each test because several of them move it; without this a test
    // would inherit the instant left by the one before.
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(miercoles());
    }
};

// At most one printer carries the default mark: giving it to one takes it from the previous
// holder, and deleting the holder leaves nobody with it.
TEST_F(Registros, ImpresorasConUnaPredeterminada) {
    // Blank means empty or whitespace only, tabs included. The second case has both fields empty
    // and expects the alias message, which fixes the order of the two checks.
    for (const auto& [alias, sistema, mensaje] :
         {std::tuple{"   ", "HP", "El alias de la impresora es obligatorio."},
          std::tuple{"", "", "El alias de la impresora es obligatorio."},
          std::tuple{"Caja", " \t", "El nombre de la impresora en el sistema es obligatorio."}}) {
        EXPECT_EQ(mensaje_de([&] { db->agregar_impresora(QString::fromUtf8(alias), QString::fromUtf8(sistema), true); }),
                  QString::fromUtf8(mensaje))
            << alias;
    }
    // The refused calls all asked for the default mark, so a default here would mean that
    // something was written before the validation.
    EXPECT_FALSE(db->obtener_impresora_predeterminada());
    // Outer spaces are dropped before storing: the list below shows "ticket" and "EPSON-TM".
    const qint64 a = db->agregar_impresora(QStringLiteral("  ticket "), QStringLiteral(" EPSON-TM "), true);
    // Left out, the third argument means not default, so the mark stays with the first printer.
    const qint64 b = db->agregar_impresora(QStringLiteral("Oficina"), QStringLiteral("HP"));
    EXPECT_EQ(db->obtener_impresora_predeterminada()->entero(QStringLiteral("id")), a);
    const qint64 c = db->agregar_impresora(QStringLiteral("Bodega"), QStringLiteral("HP"), true);
    // Counted in the table itself, because the getter returns one row and would not reveal a
    // second marked printer.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM impresoras WHERE predeterminada = 1")).toInt(), 1);
    EXPECT_EQ(db->obtener_impresora_predeterminada()->entero(QStringLiteral("id")), c);
    const Filas lista = db->listar_impresoras();
    // "ticket" was added first and comes last, so the order is not that of insertion.
    EXPECT_EQ(columna(lista, QStringLiteral("alias")), (QStringList{"Bodega", "Oficina", "ticket"}));
    EXPECT_EQ(lista.at(2).texto(QStringLiteral("nombre_sistema")), QStringLiteral("EPSON-TM"));
    db->establecer_impresora_predeterminada(b);
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM impresoras WHERE predeterminada = 1")).toInt(), 1);
    EXPECT_EQ(db->obtener_impresora_predeterminada()->entero(QStringLiteral("id")), b);
    db->eliminar_impresora(b);
    // No other printer is promoted when the default one goes; two remain and none is marked.
    EXPECT_FALSE(db->obtener_impresora_predeterminada());
    EXPECT_EQ(db->listar_impresoras().size(), 2);
    // Each of these calls closed its own transaction; one left open would hold back other
    // connections.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

// Follows one charge through pending, approved, linked to a sale and rejected, checking at each
// step which columns an update keeps and which it empties.
TEST_F(Registros, CobroDeTerminalDesdePendienteHastaLaVenta) {
    // The secret sits at three depths: top level, inside an array element and two objects down.
    // The note only mentions the words in its value and has to survive.
    const QString respuesta = QStringLiteral(
        R"({"id":"pi_1","amount":100.0,"client_secret":"pi_1_secret_X","charges":[{"client_secret":"s2","n":1}],)"
        R"("meta":{"deep":{"client_secret":"s3","keep":"sí"}},"note":"client_secret mentioned"})");
    // The options carry no sale, since a pending charge has none yet; venta_id is then NULL, not
    // 0.
    const qint64 id = db->registrar_cobro_terminal(
        QStringLiteral("pendiente"), QStringLiteral("stripe"), 100,
        {.order_id = QStringLiteral("pi_1"), .terminal_id = QStringLiteral("tmr_1"), .respuesta_raw = respuesta,
         .empleado_usuario = QStringLiteral("caja1")});
    Fila c = *db->obtener_cobro_terminal(id);
    EXPECT_EQ(c.texto(QStringLiteral("fecha")), QStringLiteral("2024-05-15 10:30:00"));
    EXPECT_EQ(c.texto(QStringLiteral("estado")), QStringLiteral("pendiente"));
    EXPECT_EQ(c.texto(QStringLiteral("proveedor")), QStringLiteral("stripe"));
    EXPECT_EQ(c.texto(QStringLiteral("order_id")), QStringLiteral("pi_1"));
    EXPECT_EQ(c.texto(QStringLiteral("terminal_id")), QStringLiteral("tmr_1"));
    EXPECT_DOUBLE_EQ(c.real(QStringLiteral("monto")), 100);
    EXPECT_TRUE(c.es_nulo(QStringLiteral("venta_id")));
    EXPECT_EQ(c.texto(QStringLiteral("empleado_usuario")), QStringLiteral("caja1"));
    const QString guardada = c.texto(QStringLiteral("respuesta_raw"));
    EXPECT_FALSE(guardada.contains(QStringLiteral("secret_X")));
    EXPECT_FALSE(guardada.contains(QStringLiteral("\"s2\"")));
    EXPECT_FALSE(guardada.contains(QStringLiteral("\"s3\"")));
    // Comparing parsed values ignores the order of keys and takes 100.0 as equal to 100, so it
    // settles the content alone; the check on the raw text that follows covers the rest.
    EXPECT_EQ(nlohmann::json::parse(guardada.toStdString()),
              nlohmann::json::parse(R"({"id":"pi_1","amount":100.0,"charges":[{"n":1}],"meta":{"deep":{"keep":"sí"}},)"
                                    R"("note":"client_secret mentioned"})"));
    EXPECT_TRUE(guardada.startsWith(QStringLiteral(R"({"id":"pi_1","amount":100.0,)")));  // order and 100.0 kept

    const QString aprobada = QStringLiteral(R"({"status":"succeeded","client_secret":"zzz"})");
    // Updates strip the secret just as the first insert does: only the status is left in the
    // stored answer.
    db->actualizar_cobro_terminal(id, QStringLiteral("aprobado"), {.respuesta_raw = aprobada, .error = QStringLiteral("x")});
    c = *db->obtener_cobro_terminal(id);
    EXPECT_EQ(c.texto(QStringLiteral("respuesta_raw")), QStringLiteral(R"({"status":"succeeded"})"));
    EXPECT_EQ(c.texto(QStringLiteral("error")), QStringLiteral("x"));

    // Linking the sale keeps the provider's answer as evidence and clears the error.
    const qint64 venta = una_venta(*db);
    db->actualizar_cobro_terminal(id, QStringLiteral("aprobado"), {.venta_id = venta});
    c = *db->obtener_cobro_terminal(id);
    // This call passed neither an answer nor an error, yet the two fare differently: the answer
    // stays and the error becomes NULL.
    EXPECT_EQ(c.entero(QStringLiteral("venta_id")), venta);
    EXPECT_EQ(c.texto(QStringLiteral("respuesta_raw")), QStringLiteral(R"({"status":"succeeded"})"));
    EXPECT_TRUE(c.es_nulo(QStringLiteral("error")));

    // A later change without a sale keeps the sale; without an answer it empties it.
    db->actualizar_cobro_terminal(id, QStringLiteral("rechazado"));
    c = *db->obtener_cobro_terminal(id);
    EXPECT_EQ(c.texto(QStringLiteral("estado")), QStringLiteral("rechazado"));
    EXPECT_EQ(c.entero(QStringLiteral("venta_id")), venta);
    EXPECT_TRUE(c.es_nulo(QStringLiteral("respuesta_raw")));

    // The charge is found through its sale although its state is now "rechazado"; the state does
    // not filter this search.
    EXPECT_EQ(db->cobros_terminal_por_venta(venta).size(), 1);
    // No sale has id 999, so both the update and the insert are refused, and the check after them
    // shows that neither failure leaves a transaction open.
    EXPECT_THROW(db->actualizar_cobro_terminal(id, QStringLiteral("aprobado"), {.venta_id = 999}), ErrorIntegridad);
    EXPECT_THROW(db->registrar_cobro_terminal(QStringLiteral("error"), QStringLiteral("stripe"), 1, {.venta_id = 999}),
                 ErrorIntegridad);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

// Calls the cleaning function directly, with no database, on input that the JSON route of the
// charge test does not cover.
TEST(SinClientSecret, TextoQueNoEsJson) {
    EXPECT_EQ(database::sin_client_secret(std::nullopt), std::nullopt);
    EXPECT_EQ(database::sin_client_secret(QStringLiteral("sin nada")), QStringLiteral("sin nada"));
    // JSON without the secret comes back character for character, odd double space included, so it
    // is not parsed and written out again.
    EXPECT_EQ(database::sin_client_secret(QStringLiteral(R"({"a": 1,  "b":[1,2]})")), QStringLiteral(R"({"a": 1,  "b":[1,2]})"));
    // A prefix and a missing closing brace make this invalid JSON. The value holds an escaped
    // quote, so a search that stopped at the first quote would leave def" behind; the neighbouring
    // "x" must remain.
    const QString cortado = *database::sin_client_secret(QStringLiteral(R"(error: {"client_secret": "abc\"def", "x": 1)"));
    EXPECT_FALSE(cortado.contains(QStringLiteral("abc"))) << cortado.toStdString();
    EXPECT_FALSE(cortado.contains(QStringLiteral("def"))) << cortado.toStdString();
    EXPECT_TRUE(cortado.contains(QStringLiteral("\"x\": 1")));
    // In form-encoded text the value has no quotes and ends at the ampersand, so amount=5
    // survives.
    const QString forma = *database::sin_client_secret(QStringLiteral("client_secret=pi_9_secret_Q&amount=5"));
    EXPECT_FALSE(forma.contains(QStringLiteral("pi_9"))) << forma.toStdString();
    EXPECT_TRUE(forma.contains(QStringLiteral("amount=5")));
}

// Charges are created an hour apart from midnight of 2024-01-01, so charge i gets id i + 1 and the
// newest is 205.
TEST_F(Registros, ListadosDeCobrosDoscientosMasNuevos) {
    for (int i = 0; i < 205; ++i) {
        reloj::fijar(QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 3600));
        db->registrar_cobro_terminal(QStringLiteral("error"), QStringLiteral("mercadopago"), i, {.error = QStringLiteral("x")});
    }
    const Filas todos = db->listar_cobros_terminal();
    // Without a limit the listing stops at 200, newest first: ids 205 down to 6, which drops the
    // five oldest.
    ASSERT_EQ(todos.size(), 200);
    EXPECT_EQ(todos.first().entero(QStringLiteral("id")), 205);
    EXPECT_EQ(todos.last().entero(QStringLiteral("id")), 6);
    // 2024-01-02 holds the charges of hours 24 to 47.
    const Filas dia = db->listar_cobros_terminal({.fecha_inicio = QStringLiteral("2024-01-02"),
                                                  .fecha_fin = QStringLiteral("2024-01-02 00:00:00"), .limite = 500});
    ASSERT_EQ(dia.size(), 24);
    // Hours 24 to 47 are ids 25 to 48. The end limit says 00:00:00 but covers the whole day; taken
    // literally it would match only id 25.
    EXPECT_EQ(dia.first().entero(QStringLiteral("id")), 48);
    EXPECT_EQ(db->listar_cobros_terminal({.limite = 3}).size(), 3);
}

// A sale can hold several invoice records: here a failed attempt and, a day later, a stamped one.
TEST_F(Registros, FacturasPorVenta) {
    const qint64 venta = una_venta(*db);
    const qint64 e = db->registrar_cfdi(venta, QStringLiteral("error"), QStringLiteral("XAXX010101000"),
                                        QStringLiteral("Público en general"), 100, {.error = QStringLiteral("CFDI40147")});
    // Moving the clock gives the two records different dates, so the newest-first order and the
    // date filter have something to tell apart.
    reloj::fijar(miercoles().addDays(1));
    const qint64 t = db->registrar_cfdi(
        venta, QStringLiteral("timbrada"), QStringLiteral("XAXX010101000"), QStringLiteral("Público en general"), 100,
        {.uuid = QStringLiteral("UUID-1"), .serie = QStringLiteral("A"), .folio = QStringLiteral("7"),
         .xml = QStringLiteral("<cfdi/>"), .pdf_base64 = QStringLiteral("JVBERi0="), .empleado_usuario = QStringLiteral("admin")});
    const Filas lista = db->cfdis_por_venta(venta);
    ASSERT_EQ(lista.size(), 2);
    EXPECT_EQ(lista.at(0).entero(QStringLiteral("id")), t);
    EXPECT_EQ(lista.at(1).texto(QStringLiteral("error")), QStringLiteral("CFDI40147"));
    const Fila f = *db->obtener_cfdi(t);
    EXPECT_EQ(f.texto(QStringLiteral("fecha")), QStringLiteral("2024-05-16 10:30:00"));
    EXPECT_EQ(f.texto(QStringLiteral("uuid")), QStringLiteral("UUID-1"));
    EXPECT_EQ(f.texto(QStringLiteral("serie")), QStringLiteral("A"));
    EXPECT_EQ(f.texto(QStringLiteral("folio")), QStringLiteral("7"));
    EXPECT_EQ(f.texto(QStringLiteral("xml")), QStringLiteral("<cfdi/>"));
    EXPECT_EQ(f.texto(QStringLiteral("pdf_base64")), QStringLiteral("JVBERi0="));
    EXPECT_EQ(f.texto(QStringLiteral("receptor_nombre")), QStringLiteral("Público en general"));
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("total")), 100);
    EXPECT_TRUE(f.es_nulo(QStringLiteral("error")));
    // An unknown id gives an empty result, not an exception.
    EXPECT_FALSE(db->obtener_cfdi(999));
    db->marcar_cfdi_cancelado(t);
    // Cancelling changes the state and keeps the record, so the listings below still count it.
    EXPECT_EQ(db->obtener_cfdi(t)->texto(QStringLiteral("estado")), QStringLiteral("cancelada"));
    // With only a start date the range is open at the end; the failed attempt of 2024-05-15 falls
    // before it.
    EXPECT_EQ(db->listar_cfdis({.fecha_inicio = QStringLiteral("2024-05-16")}).size(), 1);
    EXPECT_EQ(db->listar_cfdis().size(), 2);
    EXPECT_EQ(db->listar_cfdis().last().entero(QStringLiteral("id")), e);
    EXPECT_THROW(db->registrar_cfdi(999, QStringLiteral("error"), QStringLiteral("X"), QStringLiteral("Y"), 1), ErrorIntegridad);
}

// The ledger holds one row per operation key. A row with detail text also writes an audit entry,
// and both succeed or vanish together.
TEST_F(Registros, LibroDeOperacionesDelTelefono) {
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("u-1")));
    db->anotar_movil_operacion(QStringLiteral("u-1"), QStringLiteral("cliente_nuevo"), QStringLiteral("aplicada"),
                               {.entidad = QStringLiteral("clientes"), .entidad_id = 7, .telefono = QStringLiteral("Moto G"),
                                .detalle = QStringLiteral("Desde el teléfono de Moto G: alta de cliente"),
                                .empleado_usuario = QStringLiteral("caja1"), .mensaje = QStringLiteral("listo")});
    const Fila o = *db->movil_operacion(QStringLiteral("u-1"));
    EXPECT_EQ(o.texto(QStringLiteral("tipo")), QStringLiteral("cliente_nuevo"));
    EXPECT_EQ(o.texto(QStringLiteral("resultado")), QStringLiteral("aplicada"));
    EXPECT_EQ(o.entero(QStringLiteral("entidad_id")), 7);
    EXPECT_EQ(o.texto(QStringLiteral("mensaje")), QStringLiteral("listo"));
    EXPECT_EQ(o.texto(QStringLiteral("telefono")), QStringLiteral("Moto G"));
    EXPECT_EQ(o.texto(QStringLiteral("procesada")), QStringLiteral("2024-05-15 10:30:00"));
    // Comparing the whole list proves that exactly one entry was written, with the user, entity,
    // id and detail taken from the options.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{EntradaAuditoria{QStringLiteral("caja1"), QStringLiteral("TAZUMI_MOVIL"), QStringLiteral("clientes"), 7, QStringLiteral("Desde el teléfono de Moto G: alta de cliente")}}));

    // Without an entity the audit row stores NULL, not ''.
    db->anotar_movil_operacion(QStringLiteral("u-9"), QStringLiteral("ping"), QStringLiteral("aplicada"),
                               {.detalle = QStringLiteral("Desde el teléfono: prueba")});
    EXPECT_TRUE(conexion_de(*db).escalar(QStringLiteral("SELECT entidad IS NULL FROM auditoria ORDER BY id DESC LIMIT 1")).toBool());
    // Removes the entry just examined, so the counts below start from the single one that belongs
    // to u-1.
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM auditoria WHERE entidad IS NULL"));
    conexion_de(*db).commit();

    // No detail, or an empty one: no audit row; an empty message is stored as NULL.
    db->anotar_movil_operacion(QStringLiteral("u-2"), QStringLiteral("venta"), QStringLiteral("rechazada"));
    db->anotar_movil_operacion(QStringLiteral("u-3"), QStringLiteral("venta"), QStringLiteral("invalida"), {.detalle = QString()});
    // Still the entry of u-1: neither rejected nor invalid operations added one without a detail.
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 1);
    const Fila r = *db->movil_operacion(QStringLiteral("u-2"));
    EXPECT_TRUE(r.es_nulo(QStringLiteral("mensaje")));
    EXPECT_TRUE(r.es_nulo(QStringLiteral("entidad_id")));
    EXPECT_TRUE(r.es_nulo(QStringLiteral("telefono")));

    // Repeating a key is refused and does not overwrite the row, so an operation cannot be noted
    // twice.
    EXPECT_THROW(db->anotar_movil_operacion(QStringLiteral("u-1"), QStringLiteral("venta"), QStringLiteral("aplicada")),
                 ErrorIntegridad);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());

    // Inside the operation's transaction, a later failure takes the ledger row and its audit entry away.
    EXPECT_THROW(db->en_una_transaccion([&] {
        // With commit = false the row stays in the surrounding transaction. Committing here would
        // make it permanent before the later failure, and the rollback could not undo it.
        db->anotar_movil_operacion(QStringLiteral("u-4"), QStringLiteral("mascota_nueva"), QStringLiteral("aplicada"),
                                   {.entidad = QStringLiteral("mascotas"), .entidad_id = 3,
                                    .detalle = QStringLiteral("Desde un teléfono: alta"), .commit = false});
        EXPECT_TRUE(conexion_de(*db).en_transaccion());
        // The same exception type is expected outside, so en_una_transaccion undoes the work and
        // lets the error through.
        throw ErrorValidacion(QStringLiteral("falla después"));
    }),
                 ErrorValidacion);
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("u-4")));
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 1);
}

// Reserving takes the write lock before anything is written, so a second connection is turned away
// until the first commits.
TEST_F(Registros, ReservarEscrituraDetieneAOtroEscritor) {
    auto otra = otra_conexion();
    // Waits at most 50 milliseconds for the lock, so the expected refusal comes quickly.
    conexion_de(*otra).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 50;"));
    db->reservar_escritura();
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    db->reservar_escritura();  // already held: nothing more
    EXPECT_THROW(otra->set_config(QStringLiteral("x"), QStringLiteral("1")), ErrorOperacional);
    conexion_de(*db).commit();
    // The same write that failed now goes through, because the commit released the lock; the first
    // connection then reads the value.
    otra->set_config(QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_EQ(db->get_config(QStringLiteral("x")), QStringLiteral("1"));
}
