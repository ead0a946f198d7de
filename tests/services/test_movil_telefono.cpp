// End to end without the network: Python's Fernet plays the phone. It takes the key from the QR text,
// opens the snapshot and recomputes its fingerprint, seals an inbox of the ten kinds, and reads the
// acknowledgement, which must match what the store holds.
#include "services/fixture_movil.h"
#include "services/telefono_python.h"

#include "services/servidor_movil.h"

namespace sm = servidor_movil;

class TelefonoPython : public BdMovil {
protected:
    // Counts the rows of the tables an inbox may write to. Comparing two of these maps shows
    // whether anything was added or removed, including in the ledger and the audit log, but not
    // whether an existing row was edited in place.
    QMap<QString, qint64> cuentas() {
        QMap<QString, qint64> r;
        for (const char* t : {"clientes", "mascotas", "citas", "ventas", "venta_detalle", "productos", "consultas",
                              "movimientos_inventario", "movil_operaciones", "auditoria", "registro_controlados"})
            r[QString::fromLatin1(t)] = contar(QString::fromLatin1(t));
        return r;
    }
};

TEST_F(TelefonoPython, FotoBandejaYAcuseDeIdaYVuelta) {
    // The shift is opened by luis, while the phone belongs to ana. The cash cut at the end needs
    // the two to be different to show that the phone's cash goes under its own employee.
    const qint64 turno = db->abrir_turno(QStringLiteral("luis"), 500.0);
    cita(QStringLiteral("2026-09-27"), QStringLiteral("10:00"));
    // The appointments must exist before the snapshot is taken, because the script builds the
    // inbox from the snapshot's text and this is how it learns of them.
    const qint64 a_mover = cita(QStringLiteral("2026-09-27"), QStringLiteral("12:00"));
    const qint64 a_cancelar = cita(QStringLiteral("2026-09-27"), QStringLiteral("16:00"));

    const QString clave = sm::clave_de_vinculacion(*db);
    const QString qr = sm::texto_de_vinculacion(QStringLiteral("Mi Veterinaria"), clave, QStringLiteral("192.168.1.20"),
                                                std::nullopt, QStringLiteral("Ana Torres"), QStringLiteral("ana"));
    const auto llave_py = telefono_py({QStringLiteral("llave_de_qr")}, qr.toUtf8());
    ASSERT_EQ(llave_py.codigo, 0) << llave_py.errores.toStdString();
    const QString llave = sm::llave_de_sesion(clave);
    // Both sides must reach the same session key by separate routes: Python from the text of the
    // QR alone, and the store from its pairing key. Everything sealed below depends on it.
    EXPECT_EQ(QString::fromUtf8(llave_py.salida).trimmed(), llave);

    // The snapshot, opened on the phone, with its fingerprint recomputed there.
    const json foto = movil::responder_pedido(*db, json::object());
    const auto foto_py = telefono_py({QStringLiteral("abrir"), llave}, texto_json(sm::envolver_con_llave(sm::TIPO_FOTO, foto, llave)));
    ASSERT_EQ(foto_py.codigo, 0) << foto_py.errores.toStdString();
    // The fingerprint is recomputed over what Python decrypted, not over the original, so sealing,
    // opening and number formats are all covered by the comparison.
    const auto huella_py = telefono_py({QStringLiteral("huella")}, foto_py.salida);
    ASSERT_EQ(huella_py.codigo, 0) << huella_py.errores.toStdString();
    EXPECT_EQ(huella_py.json()["huella"], foto["huella"]);

    // The phone's day of work, sealed there, applied here.
    const auto bandeja_py = telefono_py({QStringLiteral("bandeja"), llave, QStringLiteral("2026-09-26")}, foto_py.salida);
    ASSERT_EQ(bandeja_py.codigo, 0) << bandeja_py.errores.toStdString();
    // The sealed envelope is kept because it is used twice more: delivered again as it is, and
    // then tried against a renewed key.
    const json sobre_bandeja = bandeja_py.json();
    const json acuse = movil::aplicar_bandeja(*db, sm::abrir_con_llave(sobre_bandeja, llave));
    const auto acuse_py = telefono_py({QStringLiteral("abrir"), llave}, texto_json(sm::envolver_con_llave(sm::TIPO_ACUSE, acuse, llave)));
    ASSERT_EQ(acuse_py.codigo, 0) << acuse_py.errores.toStdString();
    const json leido = acuse_py.json();
    // The acknowledgement makes the round trip through the seal unchanged, so the checks below can
    // work on the copy the phone reads.
    EXPECT_EQ(leido, acuse);

    const json& p = leido["procesadas"];
    // An ASSERT, because the loop and the checks below index p up to 10.
    ASSERT_EQ(p.size(), 11u);
    // Goes by position in the inbox. The tally is eight applied, two with a notice (positions 4
    // and 7) and one rejected (the last), which is what the summary must say.
    const QStringList resultados = {movil::APLICADA, movil::APLICADA, movil::APLICADA, movil::APLICADA,
                                    movil::CON_AVISO, movil::APLICADA, movil::APLICADA, movil::CON_AVISO,
                                    movil::APLICADA, movil::APLICADA, movil::RECHAZADA};
    const Filas auditoria_movil = auditoria();
    for (int k = 0; k < 11; ++k) {
        const json& i = p[size_t(k)];
        EXPECT_EQ(resultado_item(i), resultados[k]) << k << " " << mensaje_item(i).toStdString();
        // Each item has a row in the ledger under its uuid, the rejected one included. That is
        // what allows a second delivery to be recognized.
        const auto libro = db->movil_operacion(QString::fromStdString(i["uuid"]));
        ASSERT_TRUE(libro) << k;
        EXPECT_EQ(libro->texto(QStringLiteral("resultado")), resultado_item(i)) << k;
        EXPECT_EQ(libro->texto(QStringLiteral("mensaje")), mensaje_item(i)) << k;
        // A rejected item created nothing and carries a null id. The null stored in the ledger
        // converts to 0, so null is mapped to 0 on this side as well.
        EXPECT_EQ(libro->valor(QStringLiteral("entidad_id")).toLongLong(), i["id"].is_null() ? 0 : i["id"].get<qint64>()) << k;
        EXPECT_EQ(libro->texto(QStringLiteral("telefono")), QStringLiteral("Moto de Ana")) << k;
        // An item without texto has no audit line to look for. The count of 10 after the loop,
        // eight applied plus two with a notice, keeps this skip from hiding a line that is
        // missing.
        if (!i.contains("texto")) continue;
        const QString detalle = QStringLiteral("Desde el teléfono de Moto de Ana: ") + QString::fromStdString(i["texto"]);
        const auto entrada = std::find_if(auditoria_movil.begin(), auditoria_movil.end(), [&](const Fila& a) {
            return a.texto(QStringLiteral("detalle")) == detalle;
        });
        ASSERT_NE(entrada, auditoria_movil.end()) << k;
        EXPECT_EQ(entrada->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana")) << k;
        EXPECT_EQ(entrada->entero(QStringLiteral("entidad_id")), i["id"].get<qint64>()) << k;
    }
    EXPECT_EQ(auditoria_movil.size(), 10u);
    EXPECT_EQ(leido["resumen"], "8 aplicadas, 2 con aviso, 1 rechazada");

    // What each item says is what the store holds.
    const qint64 rosa = p[0]["id"];
    EXPECT_EQ(db->obtener_cliente(rosa)->texto(QStringLiteral("telefono")), QStringLiteral("5512340001"));
    // The pet hangs from a client created in the same inbox, so the phone could not know her id
    // when it sealed the item. The same goes for the appointment checked below.
    EXPECT_EQ(db->obtener_mascota(p[1]["id"])->entero(QStringLiteral("cliente_id")), rosa);
    EXPECT_EQ(db->obtener_cliente(cliente_ana)->texto(QStringLiteral("correo")), QStringLiteral("nuevo@ejemplo.mx"));
    EXPECT_DOUBLE_EQ(db->obtener_mascota(firulais)->real(QStringLiteral("peso_kg")), 12.3);  // the prescription's, later
    const Fila apartada = *db->obtener_cita(p[4]["id"]);
    EXPECT_EQ(apartada.entero(QStringLiteral("cliente_id")), rosa);
    EXPECT_EQ(apartada.texto(QStringLiteral("nombre_cliente")), QStringLiteral("Rosa Ñúñez"));
    // Only the start is compared: the phone's own note comes first and the notice of the overlap
    // is added on a new line after it.
    EXPECT_TRUE(apartada.texto(QStringLiteral("notas")).startsWith(QStringLiteral("Vacuna\n⚠ Apartada desde la app Tazumi. Se empalma")));
    EXPECT_EQ(db->obtener_cita(a_mover)->texto(QStringLiteral("hora")), QStringLiteral("18:00"));
    EXPECT_EQ(db->obtener_cita(a_cancelar)->texto(QStringLiteral("estado")), QStringLiteral("Cancelada"));
    const auto venta = db->obtener_venta(p[7]["id"]);
    EXPECT_EQ(venta.venta->texto(QStringLiteral("tipo_venta")), QStringLiteral("CON_RECETA"));
    EXPECT_EQ(venta.detalle.size(), 3);
    EXPECT_EQ(db->consultas_de_mascota(firulais).value(0).entero(QStringLiteral("venta_id")), p[7]["id"].get<qint64>());
    EXPECT_EQ(db->producto_por_codigo(QStringLiteral("TEL-COLLAR-1"))->entero(QStringLiteral("stock")), 10);
    EXPECT_EQ(mensaje_item(p[10]), QStringLiteral("El teléfono debe tener exactamente 10 dígitos."));
    EXPECT_TRUE(movil::hubo_cambios(leido));

    // Delivered again: every item repeated, nothing changes.
    const auto antes = cuentas();
    const json otra_vez = movil::aplicar_bandeja(*db, sm::abrir_con_llave(sobre_bandeja, llave));
    // A repeated item gets its original result and id back, so a phone that lost the first
    // acknowledgement still learns what happened. It comes without texto, as there is nothing new
    // to record.
    for (size_t k = 0; k < p.size(); ++k) {
        EXPECT_EQ(otra_vez["procesadas"][k]["repetida"], true) << k;
        EXPECT_EQ(otra_vez["procesadas"][k]["resultado"], p[k]["resultado"]) << k;
        EXPECT_EQ(otra_vez["procesadas"][k]["id"], p[k]["id"]) << k;
        EXPECT_FALSE(otra_vez["procesadas"][k].contains("texto")) << k;
    }
    EXPECT_EQ(otra_vez["resumen"], "nada nuevo");
    EXPECT_FALSE(movil::hubo_cambios(otra_vez));
    EXPECT_EQ(cuentas(), antes);

    // The cash cut tells the phone's cash apart, under its employee.
    const CorteCaja corte = db->calcular_corte_caja(turno);
    // An ASSERT again, since the lines below read the first entry. A single entry whose total is
    // that of the sale means that the phone's cash is not mixed with the rest of the shift.
    ASSERT_EQ(corte.efectivo_telefono.size(), 1);
    EXPECT_EQ(corte.efectivo_telefono[0].usuario, QStringLiteral("ana"));
    EXPECT_DOUBLE_EQ(corte.efectivo_telefono[0].total, venta.venta->real(QStringLiteral("total")));

    // A renewed key unpairs the phone: its old inbox no longer opens and nothing is applied.
    const QString renovada = sm::llave_de_sesion(sm::renovar_clave_de_vinculacion(*db));
    EXPECT_EQ(mensaje_de([&] { sm::abrir_con_llave(sobre_bandeja, renovada); }), sm::MENSAJE_NO_VINCULADO);
    EXPECT_EQ(cuentas(), antes);
}

// The same visit over the network against the real server: Python's http.client and Fernet play the
// app, from the QR text to the acknowledgement of an inbox delivered twice.
TEST_F(TelefonoPython, PorLaRedContraElServidor) {
    db->abrir_turno(QStringLiteral("luis"), 500.0);
    cita(QStringLiteral("2026-09-27"), QStringLiteral("10:00"));
    const qint64 a_mover = cita(QStringLiteral("2026-09-27"), QStringLiteral("12:00"));
    cita(QStringLiteral("2026-09-27"), QStringLiteral("16:00"));
    // Port 0 lets the system choose a free one, so the test does not clash with whatever else is
    // running. The real number is read from puerto() once the server is on, and travels to the
    // script inside the QR text.
    sm::ServidorMovil servidor(*db, 0);
    servidor.encender();
    const QString qr = sm::texto_de_vinculacion(QStringLiteral("Mi Veterinaria"), sm::clave_de_vinculacion(*db),
                                                QStringLiteral("127.0.0.1"), servidor.puerto(),
                                                QStringLiteral("Ana Torres"), QStringLiteral("ana"));
    // Taken before the visit, because the inbox delivered during it changes the data and with it
    // the fingerprint.
    const json huella_aqui = movil::generar_foto(*db)["huella"];
    const auto visita = telefono_py({QStringLiteral("red"), QStringLiteral("127.0.0.1"), QStringLiteral("2026-09-26")},
                                    qr.toUtf8());
    ASSERT_EQ(visita.codigo, 0) << visita.errores.toStdString();
    const json r = visita.json();

    EXPECT_EQ(r["quien"]["estado"], 200);
    // http.client gives the protocol version as a number, and 10 stands for HTTP/1.0.
    EXPECT_EQ(r["quien"]["version_http"], 10);
    EXPECT_EQ(r["quien"]["cuerpo"], (json{{"tipo", "tazumi_movil"}, {"version", 1}, {"negocio", "Mi Veterinaria"}}));
    EXPECT_EQ(r["foto"]["estado"], 200);
    EXPECT_EQ(r["foto"]["tipo"], "movil_foto");
    EXPECT_EQ(r["foto"]["huella"], huella_aqui);
    EXPECT_EQ(r["foto"]["huella_aqui"], huella_aqui);
    // Still the two clients from before the inbox: the snapshot was asked for first, so the one
    // the phone registers is not in it.
    EXPECT_EQ(r["foto"]["clientes"], 2);
    EXPECT_EQ(r["sin_cambios"]["respuesta"], (json{{"sin_cambios", true}, {"huella", huella_aqui}}));

    EXPECT_EQ(r["acuse"]["estado"], 200);
    EXPECT_EQ(r["acuse"]["tipo"], "movil_acuse");
    const json& acuse = r["acuse"]["cuerpo"];
    EXPECT_EQ(acuse["resumen"], "8 aplicadas, 2 con aviso, 1 rechazada");
    ASSERT_EQ(acuse["procesadas"].size(), 11u);
    for (const json& i : acuse["procesadas"]) {
        const auto libro = db->movil_operacion(QString::fromStdString(i["uuid"]));
        ASSERT_TRUE(libro) << i.dump();
        EXPECT_EQ(libro->texto(QStringLiteral("resultado")), resultado_item(i));
        EXPECT_EQ(libro->valor(QStringLiteral("entidad_id")).toLongLong(), i["id"].is_null() ? 0 : i["id"].get<qint64>());
    }
    EXPECT_EQ(db->obtener_cita(a_mover)->texto(QStringLiteral("hora")), QStringLiteral("18:00"));
    // The rejected item counts here too, since it has its row in the ledger. The same number after
    // the second delivery shows that repeated items add none.
    EXPECT_EQ(contar(QStringLiteral("movil_operaciones")), 11);

    EXPECT_EQ(r["otra_vez"]["estado"], 200);
    for (const json& i : r["otra_vez"]["cuerpo"]["procesadas"]) EXPECT_EQ(i["repetida"], true) << i.dump();
    EXPECT_EQ(r["otra_vez"]["cuerpo"]["resumen"], "nada nuevo");
    EXPECT_EQ(contar(QStringLiteral("movil_operaciones")), 11);
    // One delivery changed data; the log has its lines, and nothing of the key or the payload.
    EXPECT_EQ(servidor.cambios(), 1u);
    const QStringList lineas = servidor.historial();
    EXPECT_TRUE(lineas.filter(QStringLiteral("Moto de Ana dio de alta")).size() >= 1) << lineas.join(QLatin1Char('\n'));
    // The key is read from the store again to look for it in every line of the log, so a line that
    // printed it would fail with its own text as the message.
    const QString clave = sm::clave_de_vinculacion(*db);
    for (const QString& l : lineas) EXPECT_FALSE(l.contains(clave)) << l;
    servidor.apagar();
}
