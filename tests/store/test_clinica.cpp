/*
 * Exercises a pet clinic's records through the store's Database: consultations with weight and
 * temperature, vaccines and other applications, and the lists of check-ups and boosters that are
 * due. The tests share a fixture that fixes the clock and creates one owner with one pet, so
 * "today" and the starting rows are known. Records go in with chosen dates, then the listings are
 * compared as ordered ids and a few columns are read back. Refusals are checked by their exact
 * message and, in several tests, by counting the rows left behind. Raw connection access is used
 * where a test has to roll back by itself.
 */
#include "store/acceso_conexion.h"
#include "fixture_clinica.h"

namespace {
// Fills the expected column in rows whose call must go through, so that one comparison with
// mensaje_de covers both acceptance and refusal.
const QString OK = SIN_ERROR;
// Compared as a whole, so a change of wording in the store has to be made here too.
const QString RANGO_T =
    QStringLiteral("La temperatura debería ir entre 30 y 45 grados. Revisa que no falte el punto decimal.");
}  // namespace

// Holds the owner and pet the tests start from. GoogleTest builds a new fixture object for each
// test, so ids and rows written by one test do not reach the next through these fields.
class Clinica : public BdClinica {
protected:
    void SetUp() override {
        BdClinica::SetUp();
        // The relative dates below are reckoned from this day: 2026-05-19 is overdue, 2026-05-20
        // is due now and 2026-05-21 is still ahead. Moving it shifts the expected results of the
        // pending lists.
        fijar_hoy(QStringLiteral("2026-05-20 10:00:00"));
        // The owner comes first because the pet is created with the owner's id.
        duenio = cliente();
        firu = mascota(duenio);
    }
    // Leaving out proxima passes a null text, which records a visit that asks for no follow-up.
    // The returned id is what the listings are compared with.
    qint64 consulta(qint64 mascota_id, const QString& fecha, const QString& proxima = QString()) {
        return db->registrar_consulta(mascota_id, {.proxima_revision = proxima, .fecha = fecha});
    }
    // Fixes the type to "vacuna" so the booster tests vary only pet, name and days. Without
    // refuerzo the record never becomes a pending booster.
    qint64 vacuna(qint64 mascota_id, const QString& nombre, const QString& aplicada, const QString& refuerzo = QString()) {
        return db->registrar_aplicacion(mascota_id, QStringLiteral("vacuna"), nombre,
                                        {.fecha_aplicacion = aplicada, .fecha_refuerzo = refuerzo});
    }
    // Keeps the order of the rows, so comparing the result with a literal list checks both which
    // records are listed and how they are sorted.
    static QList<qint64> ids(const Filas& f) {
        QList<qint64> r;
        for (const auto& x : f) r << x.entero("id");
        return r;
    }
    qint64 duenio = 0;
    qint64 firu = 0;
};

TEST_F(Clinica, ReglasDePesoYTemperatura) {
    // One value goes through both validators, with a separate expected message for each. Both
    // ranges include their ends: 30 and 45 pass as temperatures while 29.9 and 45.01 fail, and 200
    // passes as a weight while 200.5 fails. A missing or blank value is accepted by both, but 0 is
    // a real value: fine as a weight, out of range as a temperature.
    const struct {
        QVariant valor;
        QString peso;
        QString temperatura;
    } casos[] = {
        {QVariant(), OK, OK},
        {QStringLiteral("  "), OK, OK},
        {QStringLiteral("abc"), QStringLiteral("El peso debe ser un número."), QStringLiteral("La temperatura debe ser un número.")},
        {-0.01, QStringLiteral("El peso no puede ser negativo."), RANGO_T},
        {0, OK, RANGO_T},
        {29.9, OK, RANGO_T},
        {30, OK, OK},
        {QStringLiteral("38.5"), OK, OK},
        {45, OK, OK},
        {45.01, OK, RANGO_T},
        {200, OK, RANGO_T},
        {200.5, QStringLiteral("Un peso de más de 200 kg parece un error de captura."), RANGO_T},
        {385, QStringLiteral("Un peso de más de 200 kg parece un error de captura."), RANGO_T},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { Database::_peso_valido(c.valor); }), c.peso) << c.valor.toString();
        EXPECT_EQ(mensaje_de([&] { Database::_temperatura_valida(c.valor); }), c.temperatura) << c.valor.toString();
    }
    // Text is trimmed and parsed, so " 3.5 " gives the number 3.5.
    EXPECT_EQ(Database::_peso_valido(QStringLiteral(" 3.5 ")), 3.5);
    // A null text yields a result that tests false, meaning no weight was given, which callers can
    // tell apart from a number.
    EXPECT_FALSE(Database::_peso_valido(QString()));
    EXPECT_EQ(Database::_temperatura_valida(38.5), 38.5);
}

TEST_F(Clinica, ConsultaGuardaYActualizaElPeso) {
    const qint64 vet = doctor();
    // Mixes input forms on purpose: weight as text, temperature as a number, and texts with spaces
    // around them or nothing but a space. The checks below show what each becomes once stored.
    const qint64 id = db->registrar_consulta(
        firu, {.doctor_id = vet, .motivo = QStringLiteral("  Revisión "), .peso_kg = QStringLiteral("12.4"),
               .temperatura = 38.6, .diagnostico = QStringLiteral(" "), .proxima_revision = QStringLiteral(" 2026-06-01 "),
               .empleado_usuario = QStringLiteral("vet1"), .fecha = QStringLiteral("2026-01-10 09:00:00")});
    auto c = db->obtener_consulta(id);
    // Must be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->texto("motivo"), QStringLiteral("Revisión"));
    // A text of only spaces is stored as NULL, not as an empty string.
    EXPECT_TRUE(c->es_nulo("diagnostico"));
    EXPECT_EQ(c->texto("proxima_revision"), QStringLiteral("2026-06-01"));
    EXPECT_DOUBLE_EQ(c->real("peso_kg"), 12.4);
    EXPECT_DOUBLE_EQ(c->real("temperatura"), 38.6);
    // Only the vet's id was passed in; the reading brings the names of vet and pet along with the
    // record.
    EXPECT_EQ(c->texto("doctor"), QStringLiteral("Dra. Ruiz"));
    EXPECT_EQ(c->texto("mascota"), QStringLiteral("Firulais"));
    EXPECT_EQ(c->texto("empleado_usuario"), QStringLiteral("vet1"));
    // A past-dated consultation still sets the current weight.
    EXPECT_DOUBLE_EQ(db->obtener_mascota(firu)->real("peso_kg"), 12.4);

    // Without a weight the pet's weight stays; the time is now.
    const qint64 id2 = db->registrar_consulta(firu);
    EXPECT_EQ(db->obtener_consulta(id2)->texto("fecha"), QStringLiteral("2026-05-20 10:00:00"));
    EXPECT_DOUBLE_EQ(db->obtener_mascota(firu)->real("peso_kg"), 12.4);
    // An unknown id gives an empty result instead of an exception.
    EXPECT_FALSE(db->obtener_consulta(999));
    // Neither the consultations nor the vet, owner and pet set up for them leave a row in the
    // audit table.
    EXPECT_EQ(contar("auditoria"), 0);
}

TEST_F(Clinica, ConsultaRechazadaNoEscribeNada) {
    EXPECT_EQ(mensaje_de([&] { db->registrar_consulta(999); }), QStringLiteral("La mascota de la consulta no existe."));
    // The weight 5 is valid and only the temperature is wrong, so the check on peso_kg below
    // proves that a half-valid consultation does not touch the pet.
    EXPECT_EQ(mensaje_de([&] { db->registrar_consulta(firu, {.peso_kg = 5, .temperatura = 385}); }), RANGO_T);
    EXPECT_EQ(contar("consultas"), 0);
    EXPECT_TRUE(db->obtener_mascota(firu)->es_nulo("peso_kg"));
    // A vet id that names no row is refused by the engine, and the weight goes back with the consultation.
    EXPECT_THROW(db->registrar_consulta(firu, {.doctor_id = 999, .peso_kg = 8}), ErrorIntegridad);
    // Passes only if the insert and the pet's weight change are undone together; a weight saved on
    // its own would still be there.
    EXPECT_EQ(contar("consultas"), 0);
    EXPECT_TRUE(db->obtener_mascota(firu)->es_nulo("peso_kg"));
    // With commit false the caller's transaction decides.
    db->registrar_consulta(firu, {.peso_kg = 9, .commit = false});
    // Had the call committed in spite of commit = false, this rollback would have nothing to undo
    // and both checks below would fail.
    conexion_de(*db).rollback();
    EXPECT_EQ(contar("consultas"), 0);
    EXPECT_TRUE(db->obtener_mascota(firu)->es_nulo("peso_kg"));
}

TEST_F(Clinica, ListadosDeConsultasYCurvaDePeso) {
    const qint64 vet = doctor();
    // Dates are deliberately out of step with the ids: b and c share a moment, and d is written
    // last but is the oldest. Sorting by id alone would therefore give a different list.
    const qint64 a = db->registrar_consulta(firu, {.peso_kg = 10, .fecha = QStringLiteral("2026-02-01 10:00:00")});
    const qint64 b = db->registrar_consulta(firu, {.doctor_id = vet, .fecha = QStringLiteral("2026-03-01 10:00:00")});
    const qint64 c = db->registrar_consulta(firu, {.peso_kg = 11, .fecha = QStringLiteral("2026-03-01 10:00:00")});
    const qint64 d = db->registrar_consulta(firu, {.peso_kg = 9.5, .fecha = QStringLiteral("2026-01-01 10:00:00")});
    mascota(duenio, QStringLiteral("Otro"));
    const Filas todas = db->consultas_de_mascota(firu);
    // Newest first, and on equal dates the higher id first, which puts c before b.
    EXPECT_EQ(ids(todas), (QList<qint64>{c, b, a, d}));
    EXPECT_EQ(todas[1].texto("doctor"), QStringLiteral("Dra. Ruiz"));
    EXPECT_EQ(todas[1].texto("doctor_cedula"), QStringLiteral("C123"));
    // c was recorded without a vet; it stays in the list with a NULL name.
    EXPECT_TRUE(todas[0].es_nulo("doctor"));
    const Filas curva = db->curva_de_peso(firu);
    // b has no weight, so three of the four visits form the curve. It runs oldest first, the
    // reverse of the listing: 9.5 in January, 10 in February, 11 in March.
    ASSERT_EQ(curva.size(), 3);
    EXPECT_EQ(curva[0].columnas(), (QStringList{"fecha", "peso_kg"}));
    EXPECT_DOUBLE_EQ(curva[0].real("peso_kg"), 9.5);
    EXPECT_DOUBLE_EQ(curva[1].real("peso_kg"), 10);
    EXPECT_DOUBLE_EQ(curva[2].real("peso_kg"), 11);
}

TEST_F(Clinica, RevisionesPendientesSeLimpianSolas) {
    // Due yesterday: listed until a consultation dated on or after the due day exists.
    const qint64 ayer = consulta(firu, QStringLiteral("2026-05-01 10:00:00"), QStringLiteral("2026-05-19"));
    EXPECT_EQ(ids(db->revisiones_pendientes()), (QList<qint64>{ayer}));
    consulta(firu, QStringLiteral("2026-05-18 23:59:59"));  // the day before: does not clear it
    EXPECT_EQ(ids(db->revisiones_pendientes()), (QList<qint64>{ayer}));
    // A visit on the due day itself is enough, whatever the hour.
    consulta(firu, QStringLiteral("2026-05-19 08:00:00"));
    EXPECT_TRUE(db->revisiones_pendientes().isEmpty());

    const qint64 rex = mascota(duenio, QStringLiteral("Rex"));
    // Both of Rex's visits fall on 2024-01-01, before either due day, so neither one clears the
    // other.
    const qint64 viejo = consulta(rex, QStringLiteral("2024-01-01 10:00:00"), QStringLiteral("2024-02-01"));
    const qint64 hoy = consulta(rex, QStringLiteral("2024-01-01 11:00:00"), QStringLiteral("2026-05-20"));
    const qint64 manana = consulta(mascota(duenio, QStringLiteral("Tom")), QStringLiteral("2024-01-01 10:00:00"),
                                   QStringLiteral("2026-05-21"));
    // No lower bound, most overdue first, today included, tomorrow not.
    const Filas p = db->revisiones_pendientes();
    EXPECT_EQ(ids(p), (QList<qint64>{viejo, hoy}));
    // The argument replaces today as the last due day included, which lets in Tom's check-up of
    // 2026-05-21 as the third row.
    EXPECT_EQ(db->revisiones_pendientes(QStringLiteral("2026-05-21")).size(), 3);
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p[0].texto("mascota"), QStringLiteral("Rex"));
    EXPECT_EQ(p[0].entero("mascota_id"), rex);
    EXPECT_EQ(p[0].texto("especie"), QStringLiteral("Perro"));
    EXPECT_EQ(p[0].texto("duenio"), QStringLiteral("Ana López"));
    EXPECT_EQ(p[0].texto("telefono"), QStringLiteral("5512345678"));
    EXPECT_EQ(p[0].texto("proxima_revision"), QStringLiteral("2024-02-01"));
    (void)manana;

    // A deactivated pet drops out; a deactivated owner does not.
    db->eliminar_cliente(duenio);
    // The owner is deactivated before the pet, so this check sees the effect of the owner alone.
    EXPECT_EQ(ids(db->revisiones_pendientes()), (QList<qint64>{viejo, hoy}));
    db->eliminar_mascota(rex);
    // Both rows belonged to Rex, and Tom's check-up is not due until tomorrow, so nothing is left
    // for today.
    EXPECT_TRUE(db->revisiones_pendientes().isEmpty());
}

TEST_F(Clinica, RevisionDeLaAplicacion) {
    const struct {
        // 0 selects the fixture's pet when the call is made; 999 names no pet.
        qint64 mascota;
        const char* tipo;
        const char* nombre;
        // Left empty, the application day is today. That is why a booster on 2026-05-19 is refused
        // in a row that gives no day.
        std::optional<QString> aplicada;
        const char* refuerzo;
        QString esperado;
    } casos[] = {
        {999, "vacuna", "Rabia", {}, "", QStringLiteral("La mascota de la aplicación no existe.")},
        {0, "Vacuna", "Rabia", {}, "", QStringLiteral("Tipo de aplicación invalido: 'Vacuna'")},
        {0, "desparasitación", "X", {}, "", QStringLiteral("Tipo de aplicación invalido: 'desparasitación'")},
        {0, "otro", "  ", {}, "", QStringLiteral("Hay que decir qué se aplicó.")},
        {0, "vacuna", "Rabia", QStringLiteral("2026-05-10"), "2026-05-09",
         QStringLiteral("La fecha del refuerzo no puede ser anterior a la aplicación.")},
        {0, "vacuna", "Rabia", {}, "2026-05-19", QStringLiteral("La fecha del refuerzo no puede ser anterior a la aplicación.")},
        {0, "vacuna", "Rabia", QStringLiteral("2026-05-10 12:00:00"), "2026-05-10", OK},
        {0, "desparasitacion", "Drontal", {}, " 2026-05-20 ", OK},
        {0, "otro", "Vitamina", {}, "", OK},
    };
    // Types match exactly, so a capital or an accent is refused. Days are compared without the
    // hour: an application at "2026-05-10 12:00:00" accepts a booster on "2026-05-10", which
    // compared as plain text would come earlier.
    for (const auto& c : casos)
        EXPECT_EQ(mensaje_de([&] {
                      db->registrar_aplicacion(c.mascota ? c.mascota : firu, QString::fromUtf8(c.tipo),
                                               QString::fromUtf8(c.nombre),
                                               {.fecha_aplicacion = c.aplicada, .fecha_refuerzo = QString::fromUtf8(c.refuerzo)});
                  }),
                  c.esperado)
            << c.tipo << "|" << c.nombre << "|" << c.refuerzo;
    // The three accepted rows of the table; the six refused ones wrote nothing.
    EXPECT_EQ(contar("aplicaciones"), 3);
}

TEST_F(Clinica, AplicacionGuardadaYListados) {
    const qint64 vet = doctor();
    const qint64 id = db->registrar_aplicacion(firu, QStringLiteral("vacuna"), QStringLiteral(" Rabia "),
                                               {.lote = QStringLiteral(" L-77 "), .fecha_refuerzo = QStringLiteral(" "),
                                                .doctor_id = vet, .notas = QStringLiteral(" ok "),
                                                .empleado_usuario = QStringLiteral("vet1")});
    // Dated tomorrow, which is accepted, and given the same lot as the vaccine for the recall
    // check further down.
    const qint64 d = db->registrar_aplicacion(firu, QStringLiteral("desparasitacion"), QStringLiteral("Drontal"),
                                              {.lote = QStringLiteral("L-77"), .fecha_aplicacion = QStringLiteral("2026-05-21")});
    const qint64 o = db->registrar_aplicacion(firu, QStringLiteral("otro"), QStringLiteral("Vitamina"),
                                              {.fecha_aplicacion = QStringLiteral("2026-05-01")});
    const Filas todas = db->aplicaciones_de_mascota(firu);
    // Sorted by application day, newest first: 05-21, 05-20, 05-01. Creation order would have put
    // the vaccine first.
    EXPECT_EQ(ids(todas), (QList<qint64>{d, id, o}));
    const Fila& r = todas[1];
    EXPECT_EQ(r.texto("nombre"), QStringLiteral("Rabia"));
    EXPECT_EQ(r.texto("lote"), QStringLiteral("L-77"));
    // No day was given, so today is stored, as a date without the clock's 10:00.
    EXPECT_EQ(r.texto("fecha_aplicacion"), QStringLiteral("2026-05-20"));
    EXPECT_TRUE(r.es_nulo("fecha_refuerzo"));
    EXPECT_EQ(r.texto("notas"), QStringLiteral("ok"));
    EXPECT_EQ(r.texto("doctor"), QStringLiteral("Dra. Ruiz"));
    EXPECT_EQ(r.texto("empleado_usuario"), QStringLiteral("vet1"));
    EXPECT_EQ(ids(db->aplicaciones_de_mascota(firu, QStringLiteral("vacuna"))), (QList<qint64>{id}));
    EXPECT_EQ(ids(db->aplicaciones_de_mascota(firu, QStringLiteral("otro"))), (QList<qint64>{o}));
    // A day left blank is today.
    const qint64 blanco = db->registrar_aplicacion(firu, QStringLiteral("otro"), QStringLiteral("Baño medicado"),
                                                   {.fecha_aplicacion = QString()});
    EXPECT_EQ(db->aplicaciones_de_mascota(firu, QStringLiteral("otro"))[0].entero("id"), blanco);
    EXPECT_EQ(db->aplicaciones_de_mascota(firu, QStringLiteral("otro"))[0].texto("fecha_aplicacion"), QStringLiteral("2026-05-20"));

    // Batch recall: exact lot, every pet state, newest first.
    db->eliminar_mascota(firu);
    const Filas lote = db->animales_del_lote(QStringLiteral("L-77"));
    EXPECT_EQ(ids(lote), (QList<qint64>{d, id}));
    EXPECT_EQ(lote[0].texto("mascota"), QStringLiteral("Firulais"));
    EXPECT_EQ(lote[0].texto("especie"), QStringLiteral("Perro"));
    EXPECT_EQ(lote[0].texto("duenio"), QStringLiteral("Ana López"));
    EXPECT_EQ(lote[0].texto("telefono"), QStringLiteral("5512345678"));
    EXPECT_EQ(lote[0].texto("nombre"), QStringLiteral("Drontal"));
    // The lot must match in letter case and in full: neither "l-77" nor the beginning "L-7" finds
    // anything.
    EXPECT_TRUE(db->animales_del_lote(QStringLiteral("l-77")).isEmpty());
    EXPECT_TRUE(db->animales_del_lote(QStringLiteral("L-7")).isEmpty());
}

TEST_F(Clinica, RefuerzosPendientesSeLimpianSolos) {
    // From 2026-05-20, the default window of 15 days ends on 2026-06-04, so a15 lies on its last
    // day and a16 one day past it.
    const qint64 a15 = vacuna(firu, QStringLiteral("Rabia"), QStringLiteral("2026-05-01"), QStringLiteral("2026-06-04"));
    const qint64 a16 = vacuna(firu, QStringLiteral("Parvo"), QStringLiteral("2026-05-01"), QStringLiteral("2026-06-05"));
    const qint64 viejo = vacuna(firu, QStringLiteral("Moquillo"), QStringLiteral("2025-04-01"), QStringLiteral("2025-05-20"));
    const qint64 sin = vacuna(firu, QStringLiteral("Lepto"), QStringLiteral("2026-05-01"));
    (void)sin;
    // 15 days ahead is listed, 16 is not; a year overdue stays; earliest first.
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{viejo, a15}));
    EXPECT_EQ(ids(db->refuerzos_pendientes(16)), (QList<qint64>{viejo, a15, a16}));
    // With no days ahead the window ends on the given day. An hour in that argument is accepted:
    // the booster of 06-04 is in, that of 06-05 is not.
    EXPECT_EQ(ids(db->refuerzos_pendientes(0, QStringLiteral("2026-06-04 18:00:00"))), (QList<qint64>{viejo, a15}));
    const Filas p = db->refuerzos_pendientes();
    EXPECT_EQ(p[0].texto("tipo"), QStringLiteral("vacuna"));
    EXPECT_EQ(p[0].texto("nombre"), QStringLiteral("Moquillo"));
    EXPECT_EQ(p[0].texto("fecha_aplicacion"), QStringLiteral("2025-04-01"));
    EXPECT_EQ(p[0].texto("fecha_refuerzo"), QStringLiteral("2025-05-20"));
    EXPECT_EQ(p[0].entero("mascota_id"), firu);
    EXPECT_EQ(p[0].texto("mascota"), QStringLiteral("Firulais"));
    EXPECT_EQ(p[0].texto("especie"), QStringLiteral("Perro"));
    EXPECT_EQ(p[0].texto("duenio"), QStringLiteral("Ana López"));
    EXPECT_EQ(p[0].texto("telefono"), QStringLiteral("5512345678"));

    // Cleared only by the same name, exactly, on or after the due day, for the same pet.
    vacuna(firu, QStringLiteral("moquillo"), QStringLiteral("2026-05-20"));  // case differs
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{viejo, a15}));
    vacuna(firu, QStringLiteral("Moquillo "), QStringLiteral("2026-05-20"));  // trimmed: same name
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{a15}));
    // Right name and right day, but another pet, so firu's Rabia stays pending.
    vacuna(mascota(duenio, QStringLiteral("Otro")), QStringLiteral("Rabia"), QStringLiteral("2026-06-04"));
    vacuna(firu, QStringLiteral("Rabia"), QStringLiteral("2026-06-03"));  // a day early
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{a15}));
    vacuna(firu, QStringLiteral("Rabia"), QStringLiteral("2026-06-04"));
    // Parvo has not been applied either; it is absent only because 06-05 is beyond the window.
    EXPECT_TRUE(db->refuerzos_pendientes().isEmpty());
}

TEST_F(Clinica, RefuerzoDelMismoDiaYMascotasInactivas) {
    // A booster due on its own application day is not cleared by itself.
    const qint64 mismo = vacuna(firu, QStringLiteral("Rabia"), QStringLiteral("2026-05-20"), QStringLiteral("2026-05-20"));
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{mismo}));
    db->eliminar_cliente(duenio);
    EXPECT_EQ(ids(db->refuerzos_pendientes()), (QList<qint64>{mismo}));
    db->eliminar_mascota(firu);
    EXPECT_TRUE(db->refuerzos_pendientes().isEmpty());
}

TEST_F(Clinica, ConsultaRechazaTextosMasLargosDeLoQueSeMuestra) {
    // One character over the limit of 2000.
    const QString largo = QString(2001, u'x');
    // The first row fills the five texts to exactly 2000 and must pass. Its indicaciones hold 2002
    // characters counting the two line breaks, so trimming has to come before measuring. Each
    // other row exceeds the limit in one field, and the message must carry that field's label.
    const struct {
        OpcionesConsulta op;
        QString esperado;
    } casos[] = {
        {{.motivo = QString(2000, u'm'), .exploracion = QString(2000, u'e'), .diagnostico = QString(2000, u'd'),
          .tratamiento = QString(2000, u't'), .indicaciones = QStringLiteral("\n") + QString(2000, u'i') + QStringLiteral("\n")},
         SIN_ERROR},
        {{.motivo = largo}, largo_de_mas("Motivo de la visita", 2000)},
        {{.exploracion = largo}, largo_de_mas("Exploración", 2000)},
        {{.diagnostico = largo}, largo_de_mas("Diagnóstico", 2000)},
        {{.tratamiento = largo}, largo_de_mas("Tratamiento", 2000)},
        {{.indicaciones = largo}, largo_de_mas("Indicaciones para el dueño", 2000)},
    };
    for (const auto& c : casos) EXPECT_EQ(mensaje_de([&] { db->registrar_consulta(firu, c.op); }), c.esperado);
    // Only the row at the limit was saved.
    EXPECT_EQ(contar("consultas"), 1);
}
