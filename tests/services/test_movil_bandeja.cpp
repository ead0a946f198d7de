// The inbox frame: identifiers, the ledger, repetition, references, the acting user, the merge and the
// summary; and the client, pet and appointment operations.
#include "services/fixture_movil.h"

#include <QThread>

#include <atomic>
#include <thread>

class BandejaMovil : public BdMovil {};

TEST_F(BandejaMovil, LoQueNoEsBandejaSeRechazaEntera) {
    // Four wrong shapes: a bare array, an object without operaciones, operaciones that is not a
    // list, and a plain text. Each one ends in an exception with the same message, not in a list
    // of results.
    for (const json& datos : {json::array(), json::object(), json{{"operaciones", json::object()}}, json("x")})
        EXPECT_EQ(mensaje_de([&] { movil::aplicar_bandeja(*db, datos); }), movil::MENSAJE_NO_ES_BANDEJA) << datos.dump();
    // An empty list is a proper inbox, so it is answered normally and the summary says there was
    // nothing new.
    const json vacia = movil::aplicar_bandeja(*db, {{"operaciones", json::array()}});
    EXPECT_EQ(vacia, (json{{"procesadas", json::array()}, {"resumen", "nada nuevo"}}));
}

// An operation is judged in steps: first its identifier, then whether the ledger already holds it,
// then its type, and only then its data. The nine operations below stop at different steps, and
// each still gets its own entry in the answer, in the order sent.
TEST_F(BandejaMovil, IdentificadoresTiposYRepeticiones) {
    const json nuevo = {{"nombre", "Carla Ruiz"}, {"telefono", "5511112222"}};
    const json primera = aplicar({
        op(QStringLiteral("1234567"), QStringLiteral("cliente_nuevo"), nuevo),  // 7 characters
        json{{"uuid", 12345678}, {"tipo", "cliente_nuevo"}, {"datos", nuevo}},
        json("no es un objeto"),
        op(QStringLiteral("op-futura-01"), QStringLiteral("receta_nueva"), json::object()),
        json{{"uuid", "op-sin-tipo1"}, {"tipo", 7}},
        op(QStringLiteral("op-cliente-1"), QStringLiteral("cliente_nuevo"), nuevo),
        op(QStringLiteral("op-cliente-1"), QStringLiteral("cliente_nuevo"), nuevo),
        op(QString(64, QLatin1Char('x')), QStringLiteral("cita_estado"), json::object(),
           {{"cita", {{"id", 999}}}, {"estado", "Cancelada"}}),
        op(QString(65, QLatin1Char('y')), QStringLiteral("cliente_nuevo"), nuevo),
    });
    const json& p = primera["procesadas"];
    // ASSERT and not EXPECT: the list is constant, and indexing a constant json array past its end
    // is undefined behaviour, so the test has to stop here if the size is wrong.
    ASSERT_EQ(p.size(), 9u);
    const QString sin_id = QStringLiteral("La operación llegó sin su identificador.");
    EXPECT_EQ(p[0], (json{{"uuid", "1234567"}, {"resultado", "invalida"}, {"id", nullptr}, {"mensaje", s(sin_id)}}));
    // The identifier came as a number, which is not accepted as text, so the answer has an empty
    // one to give back. A short identifier that is text, as in the entry before, is echoed.
    EXPECT_EQ(p[1]["uuid"], "");
    EXPECT_EQ(mensaje_item(p[2]), sin_id);
    EXPECT_EQ(p[3], (json{{"uuid", "op-futura-01"}, {"resultado", "invalida"}, {"id", nullptr},
                          {"mensaje", "La computadora no sabe hacer «receta_nueva». Hay que actualizar el sistema."}}));
    EXPECT_EQ(mensaje_item(p[4]), QStringLiteral("La computadora no sabe hacer «7». Hay que actualizar el sistema."));
    EXPECT_EQ(resultado_item(p[5]), movil::APLICADA);
    EXPECT_EQ(p[5]["texto"], "dio de alta al cliente Carla Ruiz");
    // The second copy arrives in the same inbox and is already answered from the ledger: it has
    // the id that the first copy created. Comparing the whole object also proves that it carries
    // no texto, so the act is not told twice.
    EXPECT_EQ(p[6], (json{{"uuid", "op-cliente-1"}, {"resultado", "aplicada"}, {"id", p[5]["id"]}, {"mensaje", ""},
                          {"repetida", true}}));
    EXPECT_EQ(resultado_item(p[7]), movil::RECHAZADA);  // 64 characters is a usable identifier
    EXPECT_EQ(mensaje_item(p[8]), sin_id);
    // Eight of the nine entries are counted. The repeated one is left out; the six invalid ones
    // are the four with unusable identifiers and the two with unknown types.
    EXPECT_EQ(primera["resumen"], "1 aplicada, 1 rechazada, 6 inválidas");
    EXPECT_TRUE(movil::hubo_cambios(primera));

    // Without a usable identifier there is no key to store the operation under, so it leaves no
    // ledger row. An invalid operation with a good identifier does leave one, and a type sent as
    // the number 7 is kept as text.
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("1234567")));
    EXPECT_EQ(db->movil_operacion(QStringLiteral("op-sin-tipo1"))->texto(QStringLiteral("tipo")), QStringLiteral("7"));
    const auto futura = db->movil_operacion(QStringLiteral("op-futura-01"));
    ASSERT_TRUE(futura);
    EXPECT_EQ(futura->texto(QStringLiteral("resultado")), movil::INVALIDA);
    EXPECT_EQ(futura->texto(QStringLiteral("telefono")), QStringLiteral("Moto de Ana"));

    // Delivered again: the stored ones come back repeated, the unusable identifiers as before.
    const json segunda = aplicar(json::array({op(QStringLiteral("1234567"), QStringLiteral("cliente_nuevo"), nuevo),
                                              op(QStringLiteral("op-futura-01"), QStringLiteral("receta_nueva"), json::object()),
                                              op(QStringLiteral("op-cliente-1"), QStringLiteral("cliente_nuevo"), nuevo)}));
    // The short identifier is judged afresh because nothing was stored for it. The unknown type is
    // answered from its row, with the same message as the first time, so a stored refusal is final
    // for that identifier.
    EXPECT_FALSE(segunda["procesadas"][0].contains("repetida"));
    EXPECT_EQ(segunda["procesadas"][1]["repetida"], true);
    EXPECT_EQ(mensaje_item(segunda["procesadas"][1]), mensaje_item(p[3]));
    EXPECT_FALSE(segunda["procesadas"][2].contains("texto"));
    // Two of the three are repeated and do not count, which leaves the short identifier alone in
    // the summary.
    EXPECT_EQ(segunda["resumen"], "1 inválida");
    EXPECT_FALSE(movil::hubo_cambios(segunda));
    // The fixture's two clients plus Carla: four deliveries of her operation under one identifier
    // would otherwise have left more.
    EXPECT_EQ(contar(QStringLiteral("clientes")), 3);
}

TEST_F(BandejaMovil, UnaBandejaDeRepetidasNoCambiaNada) {
    const json ops = json::array({op(QStringLiteral("op-uno-0001"), QStringLiteral("cliente_nuevo"),
                                     {{"nombre", "Carla"}, {"telefono", "5511112222"}})});
    aplicar(ops);
    // The size is taken after the first delivery, so the comparison below isolates what the second
    // one writes, which must be nothing, neither in the audit nor in the ledger.
    const auto antes = auditoria().size();
    const json otra = aplicar(ops);
    EXPECT_EQ(otra["resumen"], "nada nuevo");
    EXPECT_FALSE(movil::hubo_cambios(otra));
    EXPECT_EQ(auditoria().size(), antes);
    EXPECT_EQ(contar(QStringLiteral("movil_operaciones")), 1);
}

TEST_F(BandejaMovil, ReferenciasPorIdentificadorDeOperacion) {
    // A phone cannot know the id of a client it has just created, so a later operation may name
    // the owner by the uuid of the operation that creates him. It is looked up among those already
    // processed, so the creating operation has to come first in the list.
    const json p = aplicar({
        op(QStringLiteral("op-dueno-ok"), QStringLiteral("cliente_nuevo"), {{"nombre", "Rosa"}, {"telefono", "55 1234-0001"}}),
        op(QStringLiteral("op-gato-ok1"), QStringLiteral("mascota_nueva"), {{"nombre", "Pelusa"}, {"especie", "Gato"}},
           {{"cliente", {{"uuid", "op-dueno-ok"}}}}),
        op(QStringLiteral("op-dueno-mal"), QStringLiteral("cliente_nuevo"), {{"nombre", "Sin"}, {"telefono", "123456789"}}),
        op(QStringLiteral("op-gato-mal1"), QStringLiteral("mascota_nueva"), {{"nombre", "Tom"}, {"especie", "Gato"}},
           {{"cliente", {{"uuid", "op-dueno-mal"}}}}),
        op(QStringLiteral("op-gato-mal2"), QStringLiteral("mascota_nueva"), {{"nombre", "Tom"}, {"especie", "Gato"}},
           {{"cliente", {{"uuid", "op-nunca-llego"}}}}),
        op(QStringLiteral("op-gato-mal3"), QStringLiteral("mascota_nueva"), {{"nombre", "Tom"}, {"especie", "Gato"}},
           {{"cliente", {{"id", ""}}}}),
        op(QStringLiteral("op-gato-mal4"), QStringLiteral("mascota_nueva"), {{"nombre", "Tom"}, {"especie", "Gato"}},
           {{"cliente", {{"id", "abc"}}}}),
    })["procesadas"];
    const qint64 rosa = p[0]["id"];
    // Blanks and hyphens are dropped before the digits are counted: "55 1234-0001" is stored as
    // 5512340001, while "123456789" has only nine digits and is refused.
    EXPECT_EQ(db->obtener_cliente(rosa)->texto(QStringLiteral("telefono")), QStringLiteral("5512340001"));
    EXPECT_EQ(db->obtener_mascota(p[1]["id"])->entero(QStringLiteral("cliente_id")), rosa);
    EXPECT_EQ(mensaje_item(p[2]), QStringLiteral("El teléfono debe tener exactamente 10 dígitos."));
    // Four different reasons for an owner that cannot be found: his own operation was refused, his
    // operation has not arrived, his id is empty, or his id is not a number. The phone shows these
    // texts, so they must stay distinct.
    EXPECT_EQ(mensaje_item(p[3]), QStringLiteral("El dueño no se pudo registrar, y esto dependía de eso."));
    EXPECT_EQ(mensaje_item(p[4]), QStringLiteral("El dueño todavía no llega a la computadora."));
    EXPECT_EQ(mensaje_item(p[5]), QStringLiteral("Falta decir cuál es el dueño."));
    EXPECT_EQ(mensaje_item(p[6]), QStringLiteral("Falta el dueño."));
    // Refusals go from index 2 to 6. Each one has a null id and keeps its message in the ledger,
    // which is where a later delivery of the same identifier gets its answer.
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(resultado_item(p[i]), movil::RECHAZADA) << i;
        EXPECT_TRUE(p[i]["id"].is_null()) << i;
        EXPECT_EQ(db->movil_operacion(QString::fromStdString(p[i]["uuid"]))->texto(QStringLiteral("mensaje")),
                  mensaje_item(p[i]));
    }
    // Refusals leave only their ledger row: no client, no pet, no audit entry.
    EXPECT_EQ(contar(QStringLiteral("clientes")), 3);
    // The fixture's two pets plus Pelusa. The audit likewise holds two entries, one for Rosa and
    // one for Pelusa.
    EXPECT_EQ(contar(QStringLiteral("mascotas")), 3);
    EXPECT_EQ(auditoria().size(), 2u);
}

TEST_F(BandejaMovil, UsuarioTelefonoYFirmaDeLaAuditoria) {
    // telefono and usuario are what the inbox declares; acto is the user recorded in the audit,
    // null when nobody matches, and firma is how the detail must begin. The user is trimmed and
    // then compared exactly, so " beto " matches and "ANA" does not. Somebody who no longer works
    // there is still recorded as the author.
    const struct {
        const char* caso;
        QString telefono;
        QString usuario;
        QVariant acto;
        QString firma;
    } casos[] = {
        {"empleada activa", QStringLiteral("Moto de Ana"), QStringLiteral("ana"), QStringLiteral("ana"),
         QStringLiteral("Desde el teléfono de Moto de Ana: ")},
        {"dado de baja", QStringLiteral("  Moto  "), QStringLiteral(" beto "), QStringLiteral("beto"),
         QStringLiteral("Desde el teléfono de Moto: ")},
        {"nadie", QString(), QStringLiteral("inventado"), QVariant(), QStringLiteral("Desde un teléfono: ")},
        {"mayúsculas no", QString(), QStringLiteral("ANA"), QVariant(), QStringLiteral("Desde un teléfono: ")},
        {"nombre largo", QString(100, QLatin1Char('t')), QString(), QVariant(),
         QStringLiteral("Desde el teléfono de %1: ").arg(QString(80, QLatin1Char('t')))},
    };
    int n = 0;
    for (const auto& c : casos) {
        // The number is padded to two digits, giving op-firma-01 and so on. Each round needs its
        // own identifier, since a reused one would be answered as repeated and write no audit
        // entry.
        const QString uuid = QStringLiteral("op-firma-%1").arg(++n, 2, 10, QLatin1Char('0'));
        // The client's telephone changes with n and keeps ten digits: 55000000 followed by 11 in
        // the first round. A shared number would bring the notice about another client having it.
        aplicar(json::array({op(uuid, QStringLiteral("cliente_nuevo"),
                                {{"nombre", "Cliente " + std::to_string(n)},
                                 {"telefono", "55000000" + std::to_string(10 + n)}})}),
                c.telefono, c.usuario);
        const Fila a = auditoria().last();
        EXPECT_EQ(a.valor(QStringLiteral("empleado_usuario")), c.acto) << c.caso;
        EXPECT_EQ(a.texto(QStringLiteral("detalle")), c.firma + QStringLiteral("dio de alta al cliente Cliente %1").arg(n))
            << c.caso;
        EXPECT_EQ(a.texto(QStringLiteral("entidad")), QStringLiteral("clientes"));
        const auto libro = db->movil_operacion(uuid);
        // The ledger keeps the bare device name, derived here from the signature: "Desde el
        // teléfono de " is 21 characters long, and the last two are the colon and the blank. For "
        // Moto  " this leaves "Moto"; the name of 100 letters leaves the 80 that are kept. A blank
        // name is stored as null.
        EXPECT_EQ(libro->valor(QStringLiteral("telefono")),
                  c.telefono.trimmed().isEmpty() ? QVariant() : QVariant(c.firma.mid(21).chopped(2)))
            << c.caso;
    }
}

TEST_F(BandejaMovil, TextoDelTelefonoLlegaComoDato) {
    // The apostrophe would close a quoted SQL text, and %s and the tags could be taken for format
    // or markup. The name has to come back character by character from both the client and the
    // audit.
    const QString raro = QStringLiteral("Robert'); DROP TABLE clientes;-- <b>%s</b>");
    const json i = aplicar1(op(QStringLiteral("op-raro-0001"), QStringLiteral("cliente_nuevo"),
                               {{"nombre", s(raro)}, {"telefono", "5599990000"}}));
    EXPECT_EQ(resultado_item(i), movil::APLICADA);
    EXPECT_EQ(ultimo_detalle(), QStringLiteral("Desde el teléfono de Moto de Ana: dio de alta al cliente ") + raro);
    EXPECT_EQ(db->obtener_cliente(i["id"])->texto(QStringLiteral("nombre")), raro);
    EXPECT_EQ(contar(QStringLiteral("clientes")), 3);
}

TEST_F(BandejaMovil, UnaFallaDelAlmacenTerminaLaBandejaSinPerderNada) {
    // The trigger outlives the table it writes to, so from here on an insert into mascotas fails
    // inside SQLite. That is a failure of the store itself, unlike the refusals above, which come
    // from the data.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "CREATE TABLE estorbo (x); CREATE TRIGGER falla AFTER INSERT ON mascotas BEGIN INSERT INTO estorbo VALUES (1); "
        "END; DROP TABLE estorbo;"));
    const json ops = json::array({op(QStringLiteral("op-antes-001"), QStringLiteral("cliente_nuevo"),
                                     {{"nombre", "Rosa"}, {"telefono", "5512340001"}}),
                                  op(QStringLiteral("op-falla-001"), QStringLiteral("mascota_nueva"),
                                     {{"nombre", "Pelusa"}, {"especie", "Gato"}}, {{"cliente", {{"uuid", "op-antes-001"}}}})});
    // A store failure leaves as an exception and is not turned into a result for the phone, which
    // gets no answer and can send the same inbox again.
    EXPECT_THROW(aplicar(ops), ErrorOperacional);
    // Each operation is kept or undone on its own: Rosa, finished before the failure, stays with
    // her ledger row, while the pet that failed leaves neither a row nor a record. Had its row
    // stayed, the next delivery would be taken as repeated and the pet lost.
    EXPECT_TRUE(db->movil_operacion(QStringLiteral("op-antes-001")));
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("op-falla-001")));
    EXPECT_EQ(contar(QStringLiteral("mascotas")), 2);
    conexion_de(*db).ejecutar_script(QStringLiteral("DROP TRIGGER falla;"));
    // The same inbox again, now without the trigger. Rosa comes back as repeated, and the pet
    // finds her through the ledger row left by the first delivery, so the reference works across
    // inboxes too.
    const json p = aplicar(ops)["procesadas"];
    EXPECT_EQ(p[0]["repetida"], true);
    EXPECT_EQ(resultado_item(p[1]), movil::APLICADA);
    EXPECT_EQ(contar(QStringLiteral("mascotas")), 3);
}

TEST_F(BandejaMovil, FusionDeUnaCorreccion) {
    // name and telephone as the table's A, B, C.
    const json A = "Ana López", B = "Ana María López", C = "Ana L. Pérez";
    // guardado is what the computer has, datos what the phone sends, antes what the phone saw
    // before editing, and queda what must remain. The computer's value wins only if it differs
    // from both antes and datos: with A seen, C stored and B sent, C stays and a notice is given.
    // Without a usable antes there is nothing to compare with and the phone's value is taken.
    const struct {
        const char* caso;
        json guardado;
        json datos;
        json antes;
        json queda;
        QString aviso;
    } casos[] = {
        {"vio A, manda B", A, B, {{"nombre", A}}, B, {}},
        {"vio A, aquí C, manda B", C, B, {{"nombre", A}}, C,
         QStringLiteral("En la computadora cambiaron el nombre mientras tanto; se quedó lo de la computadora.")},
        {"manda lo mismo que hay", C, C, {{"nombre", A}}, C, {}},
        {"sin antes gana el teléfono", C, B, nullptr, B, {}},
        {"antes en otro tipo", C, B, "A", B, {}},
        {"espacios no cuentan", C, "  Ana L. Pérez ", {{"nombre", A}}, C, {}},
    };
    int n = 0;
    for (const auto& c : casos) {
        // Each round starts by putting the stored name back, because the round before may have
        // changed it. The discount, card and rfc are given recognisable values so that a
        // correction which overwrote them would show below.
        db->editar_cliente(cliente_ana, QString::fromStdString(c.guardado), QStringLiteral("5512345678"),
                           QStringLiteral("ana@correo.mx"), QStringLiteral("Centro 1"),
                           {.descuento = 10, .tiene_tarjeta = true, .numero_tarjeta = QStringLiteral("TJ-777"),
                            .rfc = QStringLiteral("LOAA800101XYZ")});
        json resto = {{"cliente", {{"id", cliente_ana}}}};
        // A null here means the key is left out altogether. An antes that is a text and not an
        // object is sent as it is and has the same effect as none.
        if (!c.antes.is_null()) resto["antes"] = c.antes;
        const json i = aplicar1(op(QStringLiteral("op-fusion-%1").arg(++n), QStringLiteral("cliente_modificado"),
                                   {{"nombre", c.datos}}, resto));
        EXPECT_EQ(mensaje_item(i), c.aviso) << c.caso;
        // A conflict does not refuse the operation: it is processed and marked as having a notice,
        // and the message says which value was kept.
        EXPECT_EQ(resultado_item(i), c.aviso.isEmpty() ? movil::APLICADA : movil::CON_AVISO) << c.caso;
        const Fila f = *db->obtener_cliente(cliente_ana);
        EXPECT_EQ(f.texto(QStringLiteral("nombre")), QString::fromStdString(c.queda).trimmed()) << c.caso;
        // Nothing the phone never sees was touched.
        EXPECT_EQ(f.entero(QStringLiteral("descuento")), 10) << c.caso;
        EXPECT_EQ(f.texto(QStringLiteral("numero_tarjeta")), QStringLiteral("TJ-777")) << c.caso;
        EXPECT_EQ(f.texto(QStringLiteral("rfc")), QStringLiteral("LOAA800101XYZ")) << c.caso;
        EXPECT_EQ(f.texto(QStringLiteral("correo")), QStringLiteral("ana@correo.mx")) << c.caso;
    }
}

// An empty mail or address from the phone is stored as none, not as empty text; a given one trimmed.
TEST_F(BandejaMovil, CorreoYDireccionVaciosQuedanSinValor) {
    // The first three cases create clients; the last one empties fields that Ana already has. It
    // sends no antes, so no conflict can arise and the empty texts do erase what was stored.
    const struct {
        const char* caso;
        json op;
        QVariant correo, direccion;  // null: none stored
    } casos[] = {
        {"alta con los dos vacíos",
         op(QStringLiteral("op-vacio-0001"), QStringLiteral("cliente_nuevo"),
            {{"nombre", "Sol"}, {"telefono", "5511110001"}, {"correo", ""}, {"direccion", "   "}}),
         QVariant(), QVariant()},
        {"alta sin ellos", op(QStringLiteral("op-vacio-0002"), QStringLiteral("cliente_nuevo"), {{"nombre", "Luz"}, {"telefono", "5511110002"}}),
         QVariant(), QVariant()},
        {"alta con los dos", op(QStringLiteral("op-vacio-0003"), QStringLiteral("cliente_nuevo"),
                                {{"nombre", "Mar"}, {"telefono", "5511110003"}, {"correo", " m@x.mx "}, {"direccion", "Sur 4"}}),
         QStringLiteral("m@x.mx"), QStringLiteral("Sur 4")},
        {"corrección que los borra",
         op(QStringLiteral("op-vacio-0004"), QStringLiteral("cliente_modificado"), {{"correo", ""}, {"direccion", ""}},
            {{"cliente", {{"id", cliente_ana}}}}),
         QVariant(), QVariant()},
    };
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        // Checked first because reading an absent key of a constant json object is undefined
        // behaviour, and a refused operation has no id to look the client up by.
        ASSERT_TRUE(i.contains("id")) << c.caso;
        // The columns are read as raw values because the difference matters here: a null and an
        // empty text would look the same if read as text.
        const auto f = conexion_de(*db).consultar_uno(QStringLiteral("SELECT correo, direccion FROM clientes WHERE id = ?"),
                                                      {i["id"].get<qint64>()});
        ASSERT_TRUE(f) << c.caso;
        EXPECT_EQ(f->valor(QStringLiteral("correo")), c.correo) << c.caso;
        EXPECT_EQ(f->valor(QStringLiteral("direccion")), c.direccion) << c.caso;
    }
}

TEST_F(BandejaMovil, AvisosDeConflictoConDosYTresCampos) {
    // Four fields are changed here at once, so what the phone saw is out of date for whichever of
    // them it sends. Both operations below keep the computer's values, so the second meets the
    // same stored state as the first.
    db->editar_cliente(cliente_ana, QStringLiteral("Otra"), QStringLiteral("5500000001"), QStringLiteral("o@x.mx"),
                       QStringLiteral("Otra calle"));
    const json antes = {{"nombre", "Ana López"}, {"telefono", "5512345678"}, {"correo", "ana@correo.mx"}};
    const json dos = aplicar1(op(QStringLiteral("op-conflic-2"), QStringLiteral("cliente_modificado"),
                                 {{"nombre", "X"}, {"telefono", "5599999999"}},
                                 {{"cliente", {{"id", cliente_ana}}}, {"antes", antes}}));
    // The notice names only fields that were sent and lost. The mail also differs from antes, but
    // this operation does not send it, so it is not mentioned.
    EXPECT_EQ(mensaje_item(dos), QStringLiteral("En la computadora cambiaron el nombre y el teléfono mientras tanto; "
                                                "se quedó lo de la computadora."));
    const json tres = aplicar1(op(QStringLiteral("op-conflic-3"), QStringLiteral("cliente_modificado"),
                                  {{"nombre", "X"}, {"telefono", "5599999999"}, {"correo", "x@x.mx"}},
                                  {{"cliente", {{"id", cliente_ana}}}, {"antes", antes}}));
    // With three fields the first two are separated by a comma and the last one is joined with
    // «y».
    EXPECT_EQ(mensaje_item(tres), QStringLiteral("En la computadora cambiaron el nombre, el teléfono y el correo "
                                                 "mientras tanto; se quedó lo de la computadora."));
    // The act is told with the name that remained, Otra, and not with the X that the phone wanted
    // to put.
    EXPECT_EQ(tres["texto"], "corrigió al cliente Otra");
}

TEST_F(BandejaMovil, ElDiaDeReferencia) {
    // The day is passed in, so the result does not depend on the clock. The reference day is when
    // the phone created the operation, held between seven days ago and today: with today on the
    // 26th the earliest is the 19th, so the 16th becomes the 19th and the 27th becomes the 26th. A
    // value that cannot be read as a date counts as today.
    const QDate hoy(2026, 9, 26);
    const struct {
        json creada;
        QDate dia;
    } casos[] = {{"2026-09-16 08:00:00", QDate(2026, 9, 19)}, {"2026-09-27 08:00:00", hoy}, {nullptr, hoy},
                 {"2026-09-25", QDate(2026, 9, 25)},         {"25/09/2026", hoy},          {5, hoy},
                 {"2026-09-19 23:59:59", QDate(2026, 9, 19)}, {"2026-09-18 23:59:59", QDate(2026, 9, 19)}};
    for (const auto& c : casos) {
        // For the null case the key is left out, which tests an operation that does not say when
        // it was created.
        json o = json::object();
        if (!c.creada.is_null()) o["creada"] = c.creada;
        EXPECT_EQ(movil::_desde(o, hoy), c.dia) << c.creada.dump();
    }
}

TEST_F(BandejaMovil, ResumenEnPalabras) {
    // Builds the least an entry needs to be counted: its result and, if asked for, the repeated
    // mark.
    auto item = [](const char* r, bool repetida = false) {
        json i = {{"resultado", r}};
        if (repetida) i["repetida"] = true;
        return i;
    };
    // The parts follow a fixed order, not that of the entries: applied, with notice, refused,
    // invalid, waiting. Kinds with no entries are skipped. Four entries say applied here but one
    // is repeated, hence three.
    EXPECT_EQ(movil::resumen(json::array({item("aplicada"), item("rechazada"), item("con_aviso"), item("aplicada"),
                                          item("aplicada"), item("aplicada", true)})),
              QStringLiteral("3 aplicadas, 1 con aviso, 1 rechazada"));
    // Two of each kind, to see the plurals: «rechazada» and «inválida» take an s, while «con
    // aviso» and «en espera» stay the same.
    EXPECT_EQ(movil::resumen(json::array({item("en_espera"), item("en_espera"), item("invalida"), item("invalida"),
                                          item("con_aviso"), item("con_aviso"), item("rechazada"), item("rechazada")})),
              QStringLiteral("2 con aviso, 2 rechazadas, 2 inválidas, 2 en espera"));
    EXPECT_EQ(movil::resumen(json::array({item("en_espera"), item("invalida")})), QStringLiteral("1 inválida, 1 en espera"));
    EXPECT_EQ(movil::resumen(json::array({item("aplicada", true)})), QStringLiteral("nada nuevo"));
    // Only an applied operation or one with a notice means that data may have changed. Note that
    // hubo_cambios takes the whole answer, while resumen takes just its list.
    EXPECT_FALSE(movil::hubo_cambios({{"procesadas", json::array({item("rechazada"), item("en_espera")})}}));
    EXPECT_TRUE(movil::hubo_cambios({{"procesadas", json::array({item("con_aviso")})}}));
}

// ---------------------------------------------------------------- clients and pets

TEST_F(BandejaMovil, AltasYCorreccionesDeClientesYMascotas) {
    // Michi and Bruno are removed beforehand so that two of the corrections below name records
    // which did exist but are no longer available.
    db->eliminar_mascota(michi);
    db->eliminar_cliente(cliente_bruno);
    // An empty texto marks the cases in which nothing may be told in the audit. The first case
    // sends "55 1234 5678", which once cleaned is Ana's own number: a shared telephone is allowed,
    // so the client is created with a notice. A telephone sent as a number is accepted, but a name
    // sent as an object is not.
    const struct {
        const char* caso;
        json op;
        QString resultado;
        QString mensaje;
        QString texto;
    } casos[] = {
        {"cliente con espacios en el teléfono",
         op(QStringLiteral("op-c-0001"), QStringLiteral("cliente_nuevo"),
            {{"nombre", " Carla Ruiz "}, {"telefono", "55 1234 5678"}, {"correo", ""}, {"direccion", " Norte 3 "}}),
         movil::CON_AVISO, QStringLiteral("Ya había otro cliente con ese teléfono: Ana López."),
         QStringLiteral("dio de alta al cliente Carla Ruiz")},
        {"nueve dígitos", op(QStringLiteral("op-c-0002"), QStringLiteral("cliente_nuevo"),
                             {{"nombre", "Dani"}, {"telefono", "551234567"}}),
         movil::RECHAZADA, QStringLiteral("El teléfono debe tener exactamente 10 dígitos."), {}},
        {"sin nombre", op(QStringLiteral("op-c-0003"), QStringLiteral("cliente_nuevo"), {{"telefono", "5512345670"}}),
         movil::RECHAZADA, QStringLiteral("El nombre del cliente es obligatorio."), {}},
        {"sin datos", op(QStringLiteral("op-c-0004"), QStringLiteral("cliente_nuevo"), nullptr), movil::RECHAZADA,
         QStringLiteral("La operación llegó sin sus datos."), {}},
        {"nombre de otro tipo", op(QStringLiteral("op-c-0005"), QStringLiteral("cliente_nuevo"),
                                   {{"nombre", {{"a", 1}}}, {"telefono", "5512345670"}}),
         movil::RECHAZADA, QStringLiteral("La operación llegó incompleta."), {}},
        {"teléfono como número", op(QStringLiteral("op-c-0006"), QStringLiteral("cliente_nuevo"),
                                    {{"nombre", "Eva"}, {"telefono", 5512340006LL}}),
         movil::APLICADA, {}, QStringLiteral("dio de alta al cliente Eva")},
        {"corrige un cliente dado de baja",
         op(QStringLiteral("op-c-0007"), QStringLiteral("cliente_modificado"), {{"nombre", "X"}},
            {{"cliente", {{"id", cliente_bruno}}}}),
         movil::RECHAZADA, QStringLiteral("Ese cliente ya no está en la computadora."), {}},
        {"mascota con sexo de una letra",
         op(QStringLiteral("op-m-0001"), QStringLiteral("mascota_nueva"), {{"nombre", "Luna"}, {"especie", "Perro"}, {"sexo", "M"}},
            {{"cliente", {{"id", cliente_ana}}}}),
         movil::RECHAZADA, QStringLiteral("El sexo debe ser Macho o Hembra."), {}},
        {"mascota con fecha al revés",
         op(QStringLiteral("op-m-0002"), QStringLiteral("mascota_nueva"),
            {{"nombre", "Luna"}, {"especie", "Perro"}, {"fecha_nacimiento", "15/01/2024"}},
            {{"cliente", {{"id", cliente_ana}}}}),
         movil::RECHAZADA, QStringLiteral("La fecha de nacimiento debe ser aaaa-mm-dd."), {}},
        {"mascota de un dueño que no existe",
         op(QStringLiteral("op-m-0003"), QStringLiteral("mascota_nueva"), {{"nombre", "Luna"}, {"especie", "Perro"}},
            {{"cliente", {{"id", 99999}}}}),
         movil::RECHAZADA, QStringLiteral("El dueño que se indicó no existe."), {}},
        {"mascota de 300 kg",
         op(QStringLiteral("op-m-0004"), QStringLiteral("mascota_nueva"), {{"nombre", "Luna"}, {"especie", "Perro"}, {"peso_kg", 300}},
            {{"cliente", {{"id", cliente_ana}}}}),
         movil::RECHAZADA, QStringLiteral("Un peso de más de 200 kg parece un error de captura."), {}},
        {"mascota de especie fuera de la lista",
         op(QStringLiteral("op-m-0005"), QStringLiteral("mascota_nueva"),
            {{"nombre", "Rocky"}, {"especie", "Mapache"}, {"esterilizado", "No"}, {"peso_kg", "4.5"}},
            {{"cliente", {{"id", cliente_ana}}}}),
         movil::APLICADA, {}, QStringLiteral("dio de alta a Rocky")},
        {"corrige una mascota dada de baja",
         op(QStringLiteral("op-m-0006"), QStringLiteral("mascota_modificada"), {{"nombre", "X"}},
            {{"mascota", {{"id", michi}}}}),
         movil::RECHAZADA, QStringLiteral("Esa mascota ya no está en la computadora (se dio de baja)."), {}},
    };
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        EXPECT_EQ(resultado_item(i), c.resultado) << c.caso;
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
        // Refused entries have no texto key, so value() supplies an empty text instead of failing,
        // and that matches the empty texto of the case.
        EXPECT_EQ(QString::fromStdString(i.value("texto", std::string())), c.texto) << c.caso;
        // The ledger row is checked for refusals as well as for successes, since both must be
        // remembered.
        const auto libro = db->movil_operacion(QString::fromStdString(c.op["uuid"]));
        ASSERT_TRUE(libro) << c.caso;
        EXPECT_EQ(libro->texto(QStringLiteral("resultado")), c.resultado) << c.caso;
        // The rest concerns the audit and the id of the record, which a refused operation does not
        // have. Reading its null id as a number would throw.
        if (c.texto.isEmpty()) continue;
        EXPECT_EQ(ultimo_detalle(), QStringLiteral("Desde el teléfono de Moto de Ana: ") + c.texto) << c.caso;
        EXPECT_EQ(libro->entero(QStringLiteral("entidad_id")), i["id"].get<qint64>()) << c.caso;
    }
    // Carla is found through the id in her ledger row, which ties the row to the record it
    // created, and shows her telephone without blanks and her address trimmed.
    const Fila carla = *db->obtener_cliente(db->movil_operacion(QStringLiteral("op-c-0001"))->entero(QStringLiteral("entidad_id")));
    EXPECT_EQ(carla.texto(QStringLiteral("telefono")), QStringLiteral("5512345678"));
    EXPECT_EQ(carla.texto(QStringLiteral("direccion")), QStringLiteral("Norte 3"));
    const Fila rocky = *db->obtener_mascota(db->movil_operacion(QStringLiteral("op-m-0005"))->entero(QStringLiteral("entidad_id")));
    // Rocky was sent with texts: "No" is stored as 0 and "4.5" as the number 4.5. His species is
    // not in the usual list and is accepted anyway.
    EXPECT_EQ(rocky.entero(QStringLiteral("esterilizado")), 0);
    EXPECT_DOUBLE_EQ(rocky.real(QStringLiteral("peso_kg")), 4.5);
    // The fixture's two clients plus Carla and Eva. Bruno is still counted although he was
    // removed, so his row remains in the table.
    EXPECT_EQ(contar(QStringLiteral("clientes")), 4);
}

TEST_F(BandejaMovil, EsterilizadoSegunLoQueMande) {
    // Any number other than zero means yes, so 2.5 gives 1. Texts are trimmed and compared without
    // regard to case: "0", "false", "no" and the empty text mean no, and other texts such as "x"
    // mean yes. A null means no.
    const struct {
        json valor;
        int queda;
    } casos[] = {{true, 1}, {false, 0}, {1, 1}, {0, 0}, {2.5, 1}, {"0", 0}, {" FALSE ", 0}, {"no", 0},
                 {"sí", 1},  {"x", 1},   {"", 0}, {nullptr, 0}};
    int n = 0;
    for (const auto& c : casos) {
        const json i = aplicar1(op(QStringLiteral("op-ester-%1").arg(++n), QStringLiteral("mascota_nueva"),
                                   {{"nombre", "Gato"}, {"especie", "Gato"}, {"esterilizado", c.valor}},
                                   {{"cliente", {{"id", cliente_bruno}}}}));
        // Stops the test if the pet was not created, because the next line needs its id. The
        // rounds create cats with the same name and owner, which is allowed.
        ASSERT_EQ(resultado_item(i), movil::APLICADA) << c.valor.dump();
        EXPECT_EQ(db->obtener_mascota(i["id"])->entero(QStringLiteral("esterilizado")), c.queda) << c.valor.dump();
    }
}

TEST_F(BandejaMovil, CorreccionDeMascotaConDuenoYComparaciones) {
    // The phone moves Firulais to Bruno while the computer moved him to a new owner meanwhile.
    const qint64 carlos = db->agregar_cliente(QStringLiteral("Carlos"), QStringLiteral("5500000009"), QString(), QString());
    // Sets up three values in conflict for the owner: Ana is the one the phone saw, Carlos the one
    // stored now and Bruno the one the phone sends. The weight and the microchip are stored just
    // as the phone saw them.
    db->editar_mascota(firulais, carlos, QStringLiteral("Firulais"), QStringLiteral("Perro"),
                       {.sexo = QStringLiteral("Macho"), .peso_kg = 12.0, .microchip = QStringLiteral("0012345")});
    // The weight is sent as 12 and was seen as 12.0; as numbers they are equal, so no change is
    // noticed. The microchip goes from "0012345" to "12345", which would be the same number but is
    // a different text, so the correction has to be taken.
    const json i = aplicar1(op(QStringLiteral("op-duenos-1"), QStringLiteral("mascota_modificada"),
                               {{"peso_kg", 12}, {"microchip", "12345"}},
                               {{"mascota", {{"id", firulais}}},
                                {"cliente", {{"id", cliente_bruno}}},
                                {"antes", {{"cliente", {{"id", cliente_ana}}}, {"peso_kg", 12.0}, {"microchip", "0012345"}}}}));
    EXPECT_EQ(resultado_item(i), movil::CON_AVISO);
    // Only the owner is named. Each field is merged separately, so the conflict in one does not
    // stop the new microchip from being stored.
    EXPECT_EQ(mensaje_item(i), QStringLiteral("En la computadora cambiaron el dueño mientras tanto; se quedó lo de la "
                                              "computadora."));
    EXPECT_EQ(i["texto"], "corrigió la ficha de Firulais");
    const Fila f = *db->obtener_mascota(firulais);
    EXPECT_EQ(f.entero(QStringLiteral("cliente_id")), carlos);
    EXPECT_EQ(f.texto(QStringLiteral("microchip")), QStringLiteral("12345"));  // a text is never a number
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("peso_kg")), 12.0);

    // Without a change here the new owner, named by the identifier of its creating operation, is taken.
    const json p = aplicar({op(QStringLiteral("op-duenos-2"), QStringLiteral("cliente_nuevo"),
                               {{"nombre", "Dora"}, {"telefono", "5500000010"}}),
                            op(QStringLiteral("op-duenos-3"), QStringLiteral("mascota_modificada"), {{"nombre", "Firu"}},
                               {{"mascota", {{"id", firulais}}},
                                {"cliente", {{"uuid", "op-duenos-2"}}},
                                {"antes", {{"cliente", {{"id", carlos}}}, {"nombre", "Firulais"}}}})})["procesadas"];
    EXPECT_EQ(resultado_item(p[1]), movil::APLICADA);
    // What the phone saw, Carlos, is still what is stored, so the change of owner goes through.
    // Dora's id did not exist when the phone wrote the correction; it comes from the operation
    // just before it.
    EXPECT_EQ(db->obtener_mascota(firulais)->entero(QStringLiteral("cliente_id")), p[0]["id"].get<qint64>());
    EXPECT_EQ(db->obtener_mascota(firulais)->texto(QStringLiteral("nombre")), QStringLiteral("Firu"));
}

// ---------------------------------------------------------------- appointments

TEST_F(BandejaMovil, CitasNuevasDesdeElTelefono) {
    // The appointment the first case runs into, from 10:00 to 10:30. The cases below share the
    // database, so what each one books remains there for those that follow.
    const qint64 otra = cita(QStringLiteral("2026-09-28"), QStringLiteral("10:00"));
    auto nueva = [&](const QString& uuid, json datos, json resto = json::object()) {
        json base = {{"nombre_cliente", "Ana López"}, {"servicio_id", bano}, {"atiende", "luis"},
                     {"fecha", "2026-09-28"}, {"hora", "10:15"}};
        // The fields of a case replace those of the base one by one. A null replaces too and does
        // not remove the key, which is how the case without a service is made.
        for (auto it = datos.begin(); it != datos.end(); ++it) base[it.key()] = it.value();
        return op(uuid, QStringLiteral("cita_nueva"), base, resto);
    };
    const QString empalme = QStringLiteral("Se empalma con la cita de 10:00 a 10:30 (Baño de Ana López).");
    // An overlap does not prevent a booking: the first case is stored from 10:15 to 10:45 with a
    // notice. The second starts at 10:45, exactly when that one ends, and does not overlap. The
    // third has the same hour as the first but another person attending. For past dates the
    // reference day counts: one created on the 16th is held to the 19th, so the 18th is refused,
    // while the 25th created on the 25th is accepted.
    const struct {
        const char* caso;
        json op;
        QString resultado;
        QString mensaje;
    } casos[] = {
        {"encima de otra del mismo empleado", nueva(QStringLiteral("op-cita-01"), json::object()), movil::CON_AVISO, empalme},
        {"justo al terminar la otra", nueva(QStringLiteral("op-cita-02"), {{"hora", "10:45"}}), movil::APLICADA, {}},
        {"de otra persona", nueva(QStringLiteral("op-cita-03"), {{"atiende", "ana"}}), movil::APLICADA, {}},
        {"empleado que se fue", nueva(QStringLiteral("op-cita-04"), {{"atiende", "beto"}}), movil::CON_AVISO,
         QStringLiteral("«beto» ya no atiende en la computadora: la cita quedó sin asignar.")},
        {"ayer hecha ayer", nueva(QStringLiteral("op-cita-05"), {{"fecha", "2026-09-25"}}, {{"creada", "2026-09-25 18:00:00"}}),
         movil::APLICADA, {}},
        {"hace ocho días hecha hace diez",
         nueva(QStringLiteral("op-cita-06"), {{"fecha", "2026-09-18"}}, {{"creada", "2026-09-16 18:00:00"}}),
         movil::RECHAZADA,
         QStringLiteral("No se puede agendar en una fecha que ya pasó (2026-09-18). Elige hoy o un día posterior.")},
        {"hora imposible con empleado", nueva(QStringLiteral("op-cita-07"), {{"hora", "25:00"}}), movil::RECHAZADA,
         QStringLiteral("Esa hora no existe.")},
        {"hora sin formato", nueva(QStringLiteral("op-cita-08"), {{"hora", "diez"}}), movil::RECHAZADA,
         QStringLiteral("La hora debe tener el formato HH:MM (ej. 14:30).")},
        {"sin servicio", nueva(QStringLiteral("op-cita-09"), {{"servicio_id", nullptr}}), movil::RECHAZADA,
         QStringLiteral("Falta el servicio.")},
        {"servicio que no existe", nueva(QStringLiteral("op-cita-10"), {{"servicio_id", 9999}}), movil::RECHAZADA,
         QStringLiteral("Ese servicio no existe.")},
        {"sin nombre ni cliente", nueva(QStringLiteral("op-cita-11"), {{"nombre_cliente", ""}}), movil::RECHAZADA,
         QStringLiteral("Hay que decir de quién es la cita.")},
        {"mascota que no existe", nueva(QStringLiteral("op-cita-12"), {{"atiende", ""}}, {{"mascota", {{"id", 99999}}}}),
         movil::RECHAZADA, QStringLiteral("Lo que nombra ya no está en la computadora.")},
    };
    for (const auto& c : casos) {
        const json i = aplicar1(c.op);
        EXPECT_EQ(resultado_item(i), c.resultado) << c.caso;
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
    }
    // The overlap is also written in the notes of the new appointment, so that whoever opens it at
    // the computer sees it. luis is the one who attends, and ana, the user of the phone, the one
    // who created it.
    const Fila encima = *db->obtener_cita(db->movil_operacion(QStringLiteral("op-cita-01"))->entero(QStringLiteral("entidad_id")));
    EXPECT_EQ(encima.texto(QStringLiteral("notas")), QStringLiteral("⚠ Apartada desde la app Tazumi. ") + empalme);
    EXPECT_EQ(encima.texto(QStringLiteral("empleado_atendio")), QStringLiteral("luis"));
    EXPECT_EQ(encima.texto(QStringLiteral("empleado_creo")), QStringLiteral("ana"));
    EXPECT_EQ(encima.texto(QStringLiteral("estado")), QStringLiteral("Programada"));
    EXPECT_EQ(ultimo_detalle().isEmpty(), false);
    // This appointment is stored with nobody assigned instead of being refused. Here the notice
    // goes only in the answer to the phone, and the notes stay empty.
    const Fila sin_asignar = *db->obtener_cita(db->movil_operacion(QStringLiteral("op-cita-04"))->entero(QStringLiteral("entidad_id")));
    EXPECT_TRUE(sin_asignar.es_nulo(QStringLiteral("empleado_atendio")));
    EXPECT_EQ(sin_asignar.texto(QStringLiteral("notas")), QString());
    // The appointment that was there first is not marked: only the one from the phone carries the
    // warning.
    EXPECT_EQ(db->obtener_cita(otra)->texto(QStringLiteral("notas")), QString());
    const auto a = auditoria();
    // The first five cases are stored and leave one entry each; the other seven are refused and
    // leave none.
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a.first().texto(QStringLiteral("detalle")),
              QStringLiteral("Desde el teléfono de Moto de Ana: apartó una cita para Ana López el 2026-09-28 a las 10:15"));
}

TEST_F(BandejaMovil, CitaNuevaDeUnClienteRegistrado) {
    // Neither name nor telephone is sent, only references to the client and the pet, so both have
    // to be taken from Bruno's record. The duration of 0 is sent on purpose, to see that it is not
    // taken literally.
    const json i = aplicar1(op(QStringLiteral("op-cita-ref1"), QStringLiteral("cita_nueva"),
                               {{"servicio_id", vacuna}, {"fecha", "2026-09-27"}, {"hora", "9:00"}, {"duracion", 0},
                                {"notas", " Traer cartilla "}},
                               {{"cliente", {{"id", cliente_bruno}}}, {"mascota", {{"id", michi}}}}));
    ASSERT_EQ(resultado_item(i), movil::APLICADA) << mensaje_item(i);
    const Fila c = *db->obtener_cita(i["id"]);
    EXPECT_EQ(c.texto(QStringLiteral("nombre_cliente")), QStringLiteral("Bruno Díaz"));
    EXPECT_EQ(c.texto(QStringLiteral("telefono")), QStringLiteral("5587654321"));
    // A duration of 0 is replaced by 15 minutes; an appointment of no length could not overlap
    // with another.
    EXPECT_EQ(c.entero(QStringLiteral("duracion_minutos")), 15);
    EXPECT_EQ(c.texto(QStringLiteral("hora")), QStringLiteral("09:00"));
    EXPECT_EQ(c.texto(QStringLiteral("notas")), QStringLiteral("Traer cartilla"));
    EXPECT_EQ(c.entero(QStringLiteral("mascota_id")), michi);
    // The stored hour is completed to 09:00, but the sentence for the audit repeats the 9:00 that
    // the phone sent.
    EXPECT_EQ(i["texto"], "apartó una cita para Bruno Díaz el 2026-09-27 a las 9:00");
}

TEST_F(BandejaMovil, UnTelefonoQueNoSirveNoTiraLaCitaApartadaEnElTelefono) {
    // The telephone sent is "123-45". Without the hyphen it has five digits, below the minimum of
    // seven, and the notice quotes it already cleaned.
    const QString aviso = QStringLiteral(
        "El teléfono de la cita no se guardó: El teléfono «12345» no es válido: lleva de 7 a 15 dígitos y, si acaso, "
        "espacios, «+», «-» o paréntesis.");
    // The client was told on the phone that the appointment was booked, so a bad telephone costs
    // only that field. What replaces it depends on whether a client is named: the registered
    // number if so, none otherwise.
    const struct {
        const char* caso;
        json resto;
        QString guardado;  // empty: none stored
    } casos[] = {
        {"de un cliente registrado: queda el suyo", {{"cliente", {{"id", cliente_bruno}}}}, QStringLiteral("5587654321")},
        {"de alguien sin registro: queda sin teléfono", json::object(), QString()},
    };
    int n = 0;
    for (const auto& c : casos) {
        // Both rounds book the same day and hour, but nobody is named to attend, so no overlap
        // notice is added to the one being compared.
        const json i = aplicar1(op(QStringLiteral("op-cita-tel%1").arg(++n), QStringLiteral("cita_nueva"),
                                   {{"nombre_cliente", "Bruno Díaz"}, {"servicio_id", vacuna}, {"fecha", "2026-09-27"},
                                    {"hora", "9:00"}, {"telefono", "123-45"}},
                                   c.resto));
        ASSERT_EQ(resultado_item(i), movil::CON_AVISO) << c.caso;
        EXPECT_EQ(mensaje_item(i), aviso) << c.caso;
        EXPECT_EQ(db->obtener_cita(i["id"])->texto(QStringLiteral("telefono")), c.guardado) << c.caso;
    }
}

TEST_F(BandejaMovil, CitasMovidasYCambiosDeEstado) {
    // This one is moved several times below, so each case starts from where the previous one left
    // it. The second appointment lies in its way on the 29th, from 09:00 to 09:30.
    const qint64 movible = cita(QStringLiteral("2026-09-28"), QStringLiteral("12:00"));
    const qint64 estorbo = cita(QStringLiteral("2026-09-29"), QStringLiteral("09:00"));
    const qint64 atendida = cita(QStringLiteral("2026-09-27"), QStringLiteral("12:00"));
    // Changing the state here also writes entries in the audit, which is why the count at the end
    // includes two that do not come from the phone.
    db->cambiar_estado_cita(atendida, QStringLiteral("Atendida"));
    const qint64 cancelada = cita(QStringLiteral("2026-09-27"), QStringLiteral("16:00"));
    db->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    const qint64 cancelable = cita(QStringLiteral("2026-09-27"), QStringLiteral("17:00"));
    auto mover = [&](const QString& uuid, qint64 id, const json& datos, const json& antes = nullptr) {
        // The creation date fixes the reference day at the 26th, so whether a date is past does
        // not hang on a default.
        json resto = {{"cita", {{"id", id}}}, {"creada", "2026-09-26 09:00:00"}};
        if (!antes.is_null()) resto["antes"] = antes;
        return op(uuid, QStringLiteral("cita_movida"), datos, resto);
    };
    auto estado = [&](const QString& uuid, qint64 id, const json& e) {
        // The new state travels beside the data and not inside it, so null data is no obstacle for
        // this type of operation.
        return op(uuid, QStringLiteral("cita_estado"), nullptr, {{"cita", {{"id", id}}}, {"estado", e}});
    };
    // Order matters. The first move is refused because antes says 11:00 and 12:00 is stored. The
    // fourth leaves the appointment on the 29th at 09:15 and keeps luis, since atiende is absent,
    // so it overlaps. The fifth sends atiende empty, which does remove him, and with nobody
    // assigned the overlap is no longer reported. The sixth changes the hour to 11:00. The last
    // move is refused and changes nothing.
    const struct {
        const char* caso;
        json op;
        QString resultado;
        QString mensaje;
        QString texto;
    } casos[] = {
        {"antes con otra hora",
         mover(QStringLiteral("op-mov-01"), movible, {{"hora", "13:00"}},
               {{"fecha", "2026-09-28"}, {"hora", "11:00"}, {"atiende", "luis"}}),
         movil::RECHAZADA, QStringLiteral("En la computadora ya la habían movido al 2026-09-28 a las 12:00: se quedó así."), {}},
        {"ya atendida", mover(QStringLiteral("op-mov-02"), atendida, {{"hora", "13:00"}}), movil::RECHAZADA,
         QStringLiteral("En la computadora la cita ya dice «Atendida»: no se movió."), {}},
        {"no existe", mover(QStringLiteral("op-mov-03"), 99999, {{"hora", "13:00"}}), movil::RECHAZADA,
         QStringLiteral("Esa cita ya no está en la computadora."), {}},
        {"sin atiende conserva y choca",
         mover(QStringLiteral("op-mov-04"), movible, {{"fecha", "2026-09-29"}, {"hora", "09:15"}},
               {{"fecha", "2026-09-28"}, {"hora", "12:00"}, {"atiende", "luis"}}),
         movil::CON_AVISO, QStringLiteral("Se empalma con la cita de 09:00 a 09:30 (Baño de Ana López)."),
         QStringLiteral("movió la cita de Ana López al 2026-09-29 a las 09:15")},
        {"atiende vacío la deja sin asignar", mover(QStringLiteral("op-mov-05"), movible, {{"atiende", ""}}),
         movil::APLICADA, {}, QStringLiteral("movió la cita de Ana López al 2026-09-29 a las 09:15")},
        {"atiende que se fue", mover(QStringLiteral("op-mov-06"), movible, {{"hora", "11:00"}, {"atiende", "beto"}}),
         movil::CON_AVISO, QStringLiteral("«beto» ya no atiende en la computadora: la cita quedó sin asignar."),
         QStringLiteral("movió la cita de Ana López al 2026-09-29 a las 11:00")},
        {"a una fecha pasada", mover(QStringLiteral("op-mov-07"), movible, {{"fecha", "2026-09-01"}}), movil::RECHAZADA,
         QStringLiteral("No se puede agendar en una fecha que ya pasó (2026-09-01). Elige hoy o un día posterior."), {}},
        {"cancelar otra vez", estado(QStringLiteral("op-est-01"), cancelada, "Cancelada"), movil::APLICADA, {}, {}},
        {"marcar atendida", estado(QStringLiteral("op-est-02"), cancelable, "Atendida"), movil::RECHAZADA,
         QStringLiteral("Desde el teléfono una cita solo se cancela o se marca «No asistió»."), {}},
        {"no asistió sobre cancelada", estado(QStringLiteral("op-est-03"), cancelada, "No asistió"), movil::RECHAZADA,
         QStringLiteral("En la computadora la cita ya dice «Cancelada»: se quedó así."), {}},
        {"cancela", estado(QStringLiteral("op-est-04"), cancelable, " Cancelada "), movil::APLICADA, {},
         QStringLiteral("puso «Cancelada» la cita de Ana López del 2026-09-27 a las 17:00")},
        {"estado de una cita que no existe", estado(QStringLiteral("op-est-05"), 99999, "Cancelada"), movil::RECHAZADA,
         QStringLiteral("Esa cita ya no está en la computadora."), {}},
    };
    for (const auto& c : casos) {
        const auto auditoria_antes = auditoria().size();
        const json i = aplicar1(c.op);
        EXPECT_EQ(resultado_item(i), c.resultado) << c.caso;
        EXPECT_EQ(mensaje_item(i), c.mensaje) << c.caso;
        EXPECT_EQ(QString::fromStdString(i.value("texto", std::string())), c.texto) << c.caso;
        // An applied operation need not leave an entry: cancelling what was already cancelled
        // succeeds without a texto and writes nothing. Hence the growth is taken from texto and
        // not from the result.
        EXPECT_EQ(auditoria().size(), auditoria_antes + (c.texto.isEmpty() ? 0 : 1)) << c.caso;
    }
    const Fila m = *db->obtener_cita(movible);
    // The date comes from the fourth case and the hour from the sixth, as each move changes only
    // the fields it sends.
    EXPECT_EQ(m.texto(QStringLiteral("fecha")), QStringLiteral("2026-09-29"));
    EXPECT_EQ(m.texto(QStringLiteral("hora")), QStringLiteral("11:00"));
    EXPECT_TRUE(m.es_nulo(QStringLiteral("empleado_atendio")));
    // Notices from successive moves are added on a new line, and the first is kept although the
    // overlap is gone. The move in between had no notice and left no line.
    EXPECT_EQ(m.texto(QStringLiteral("notas")),
              QStringLiteral("⚠ Movida desde la app Tazumi. Se empalma con la cita de 09:00 a 09:30 (Baño de Ana López).\n"
                             "⚠ Movida desde la app Tazumi. «beto» ya no atiende en la computadora: la cita quedó sin asignar."));
    EXPECT_EQ(db->obtener_cita(estorbo)->texto(QStringLiteral("notas")), QString());
    EXPECT_EQ(db->obtener_cita(cancelable)->texto(QStringLiteral("estado")), QStringLiteral("Cancelada"));
    // The store's own entries go with the phone's.
    EXPECT_EQ(auditoria(QStringLiteral("MOVER_CITA")).size(), 3u);
    EXPECT_EQ(auditoria(QStringLiteral("MOVER_CITA")).last().texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    EXPECT_EQ(auditoria(QStringLiteral("CAMBIAR_ESTADO_CITA")).size(), 3u);  // two set up here, one from the phone
}

// ---------------------------------------------------------------- the counter working meanwhile

TEST_F(BandejaMovil, UnaCorreccionEsperaALaComputadoraYNoPisaLoSuyo) {
    // The counter's connection is in the middle of editing Ana; the phone's correction waits for its
    // commit, then sees the new value and keeps it, with the notice.
    auto mostrador = otra_conexion();
    // Takes the write lock before anything is edited, so that the phone's thread, started later,
    // is certain to find it held.
    conexion_de(*mostrador).comenzar_escritura();
    // With commit set to false the edit stays inside the open transaction. The new telephone is
    // not visible to other connections until the commit below.
    mostrador->editar_cliente(cliente_ana, QStringLiteral("Ana López"), QStringLiteral("5500001111"),
                              QStringLiteral("ana@correo.mx"), QStringLiteral("Centro 1"), {.commit = false});
    // Read here while the other thread may be writing it, so it has to be atomic. The answer
    // itself is a plain json and may be read only after join().
    std::atomic<bool> listo{false};
    json item_movil;
    std::thread telefono([&] {
        // The phone's side opens its own connection to the same file. Sharing one with the counter
        // would put both in the same transaction and there would be nothing to wait for.
        Database servidor(ruta);
        item_movil = movil::aplicar_bandeja(
            servidor, {{"telefono", "Moto"},
                       {"operaciones", json::array({op(QStringLiteral("op-choque-1"), QStringLiteral("cliente_modificado"),
                                                       {{"telefono", "5599998888"}},
                                                       {{"cliente", {{"id", cliente_ana}}},
                                                        {"antes", {{"telefono", "5512345678"}}}})})}})["procesadas"][0];
        // Set last, once the whole inbox has been processed, so while it is false the correction
        // is not finished.
        listo = true;
    });
    // The phone cannot take the write lock while the counter holds it.
    QThread::msleep(300);
    // EXPECT and not ASSERT: leaving the test at this point would destroy a thread that has not
    // been joined, which ends the process.
    EXPECT_FALSE(listo.load());
    // Releases the lock and makes the new telephone visible. The phone's correction has to read
    // the client after this moment; a value read before waiting would still match antes, and the
    // counter's change would be overwritten.
    conexion_de(*mostrador).commit();
    telefono.join();
    EXPECT_EQ(resultado_item(item_movil), movil::CON_AVISO);
    EXPECT_EQ(mensaje_item(item_movil),
              QStringLiteral("En la computadora cambiaron el teléfono mientras tanto; se quedó lo de la computadora."));
    // The phone saw 5512345678, the counter stored 5500001111 and the phone sent 5599998888. The
    // three differ, so the counter's value stays, by the same rule as in the merge cases above.
    EXPECT_EQ(db->obtener_cliente(cliente_ana)->texto(QStringLiteral("telefono")), QStringLiteral("5500001111"));
}
