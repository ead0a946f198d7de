/*
 * Checks hospital stays from admission to closing, against a test database and a clock fixed at
 * one moment. Each test admits pets through db, then reads the stay back through the lookups,
 * lists and notes log to see what was stored. The rules under test depend on order: a pet has at
 * most one open stay, notes are accepted while the stay is open, and a stay closes once. Rejected
 * calls are compared by their exact message and followed by row counts, so a partial write would
 * show up.
 */
#include "fixture_clinica.h"
#include "comun/auditoria_prueba.h"

namespace {
const QString OK = SIN_ERROR;

// Builds a row in memory with just the two dates, so the night count can be tested without storing
// a stay. Leaving out alta gives a null value, which means the stay is still open.
Fila estancia(const QString& ingreso, const QVariant& alta = {}) {
    return Fila({QStringLiteral("fecha_ingreso"), QStringLiteral("fecha_alta")}, {ingreso, alta});
}
}  // namespace

class Internamientos : public BdClinica {
protected:
    void SetUp() override {
        BdClinica::SetUp();
        // Must be set before a test admits or closes anything: default admission times, default
        // closing times and the nights of open stays all come from this clock.
        fijar_hoy(QStringLiteral("2026-05-20 10:00:00"));
        duenio = cliente();
        firu = mascota(duenio);
    }
    qint64 duenio = 0;
    qint64 firu = 0;
};

// Nights are the difference between calendar days, not elapsed hours, and the result is never
// below 1. From 23:50 to 00:10 is twenty minutes but crosses one midnight, so it counts 1; the
// 18th at 08:00 to the 20th at 20:00 counts 2.
TEST_F(Internamientos, NochesDeEstancia) {
    const struct {
        const char* ingreso;
        // A null value and an empty string both mean an open stay. Text that is not a date does
        // not: it falls to the minimum of 1.
        QVariant alta;
        // The day up to which an open stay is counted; without it, today is used. A closed stay
        // ignores it: the row closed on the 18th still gives 1 with a limit weeks later.
        std::optional<QString> hasta;
        qint64 noches;
    } casos[] = {
        {"2026-05-18 09:00:00", QStringLiteral("2026-05-18 18:00:00"), {}, 1},   // same day
        {"2026-05-18 23:50:00", QStringLiteral("2026-05-19 00:10:00"), {}, 1},   // Monday night to Tuesday
        {"2026-05-18 08:00:00", QStringLiteral("2026-05-20 20:00:00"), {}, 2},   // Monday to Wednesday
        {"2025-12-31 22:00:00", QStringLiteral("2026-01-02 07:00:00"), {}, 2},   // across the year
        {"2026-05-18 08:00:00", QVariant(), QStringLiteral("2026-05-25"), 7},    // open, up to a day
        {"2026-05-18 08:00:00", QString(), {}, 2},                               // open, up to today
        {"2026-05-17 08:00:00", QStringLiteral("2026-05-18 08:00:00"), QStringLiteral("2026-06-30"), 1},
        {"2026-05-20 08:00:00", QStringLiteral("2026-05-18 08:00:00"), {}, 1},   // never below 1
        {"ayer", QStringLiteral("2026-05-20 08:00:00"), {}, 1},                  // unreadable admission
        {"2026-05-18 08:00:00", QStringLiteral("pronto"), {}, 1},                // unreadable end
    };
    for (const auto& c : casos)
        EXPECT_EQ(Database::dias_de_estancia(estancia(QString::fromLatin1(c.ingreso), c.alta), c.hasta), c.noches)
            << c.ingreso << " -> " << c.alta.toString();
}

TEST_F(Internamientos, IngresoYRechazos) {
    const struct {
        // 0 stands for firu; the loop swaps it in.
        qint64 mascota;
        // The cost may arrive as a number or as text. The text "-0.5" gets the negative message,
        // not the "must be a number" one, so text is converted before its sign is checked.
        QVariant costo;
        QString esperado;
    } casos[] = {
        {999, {}, QStringLiteral("Esa mascota no existe.")},
        {0, QStringLiteral("abc"), QStringLiteral("El costo por día debe ser un número.")},
        {0, -1, QStringLiteral("El costo por día no puede ser negativo.")},
        {0, QStringLiteral("-0.5"), QStringLiteral("El costo por día no puede ser negativo.")},
    };
    for (const auto& c : casos)
        EXPECT_EQ(mensaje_de([&] { db->internar(c.mascota ? c.mascota : firu, {.costo_dia = c.costo}); }), c.esperado);
    // Each rejection must come before the insert, so no stay is left behind.
    EXPECT_EQ(contar("internamientos"), 0);

    // A missing cost, a zero and an empty text are all stored as 0, while numeric text is
    // converted.
    const QVariant costos[] = {QVariant(), 0, QStringLiteral(""), QStringLiteral("350.5")};
    const double esperados[] = {0, 0, 0, 350.5};
    for (int i = 0; i < 4; ++i) {
        // A new pet for each round, because a second admission of the same pet would be refused
        // while its first stay is open.
        const qint64 m = mascota(duenio, QStringLiteral("M%1").arg(i));
        const qint64 id = db->internar(m, {.costo_dia = costos[i]});
        EXPECT_DOUBLE_EQ(db->obtener_internamiento(id)->real("costo_dia"), esperados[i]);
    }
}

TEST_F(Internamientos, UnaEstanciaAbiertaPorMascota) {
    const qint64 vet = doctor();
    // The padded reason must come back trimmed, and an area of blanks must be stored as null
    // rather than as an empty text.
    const qint64 id = db->internar(firu, {.motivo = QStringLiteral("  Parvovirus "), .area = QStringLiteral(" "),
                                          .costo_dia = 300, .doctor_id = vet,
                                          .fecha_ingreso = QStringLiteral("2026-05-17 22:15:00"),
                                          .empleado_usuario = QStringLiteral("vet1")});
    const auto r = db->obtener_internamiento(id);
    // Stops the test here if the stay was not found, since the lines below dereference the result.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->texto("estado"), QStringLiteral("Internado"));
    EXPECT_EQ(r->texto("motivo"), QStringLiteral("Parvovirus"));
    EXPECT_TRUE(r->es_nulo("area"));
    EXPECT_TRUE(r->es_nulo("fecha_alta"));
    EXPECT_EQ(r->texto("empleado_usuario"), QStringLiteral("vet1"));
    EXPECT_EQ(r->texto("mascota"), QStringLiteral("Firulais"));
    EXPECT_EQ(r->texto("especie"), QStringLiteral("Perro"));
    EXPECT_EQ(r->texto("duenio"), QStringLiteral("Ana López"));
    EXPECT_EQ(r->texto("telefono"), QStringLiteral("5512345678"));
    EXPECT_EQ(r->texto("doctor"), QStringLiteral("Dra. Ruiz"));
    // The 17th at 22:15 to the 20th at 10:00 is under 60 hours but spans three calendar days.
    EXPECT_EQ(r->entero("dias"), 3);
    // The weight is not part of this row; listar_internados does include it.
    EXPECT_FALSE(r->contiene("peso_kg"));

    EXPECT_EQ(mensaje_de([&] { db->internar(firu); }),
              QStringLiteral("Firulais ya está internado desde el 2026-05-17. Dale de alta antes de volver a ingresarlo."));
    EXPECT_EQ(db->internamiento_abierto(firu)->entero("id"), id);
    db->cerrar_internamiento(id);
    EXPECT_FALSE(db->internamiento_abierto(firu));
    // Closing the first stay frees the pet for a new one. With no admission time given, the fixed
    // clock supplies it.
    const qint64 otra = db->internar(firu);
    EXPECT_EQ(db->obtener_internamiento(otra)->texto("fecha_ingreso"), QStringLiteral("2026-05-20 10:00:00"));
    EXPECT_EQ(db->internamiento_abierto(firu)->entero("id"), otra);
    const Filas todas = db->internamientos_de_mascota(firu);
    ASSERT_EQ(todas.size(), 2);
    // The later stay comes first.
    EXPECT_EQ(todas[0].entero("id"), otra);
    EXPECT_EQ(contar("auditoria"), 1);  // only the close
    EXPECT_FALSE(db->obtener_internamiento(999));
}

TEST_F(Internamientos, ListadoDeInternados) {
    const qint64 rex = mascota(duenio, QStringLiteral("Rex"));
    db->actualizar_peso_mascota(rex, 20);
    const qint64 hoy = db->internar(firu);
    // Admitted after firu but dated three days earlier, so id order and date order disagree and
    // the list has to show which one it follows.
    const qint64 hace3 = db->internar(rex, {.fecha_ingreso = QStringLiteral("2026-05-17 09:00:00")});
    const qint64 cerrada = db->internar(mascota(duenio, QStringLiteral("Tom")));
    db->cerrar_internamiento(cerrada, {.estado = QStringLiteral("Fallecido")});
    const Filas l = db->listar_internados();
    ASSERT_EQ(l.size(), 2);
    // Oldest admission first, although this stay has the higher id.
    EXPECT_EQ(l[0].entero("id"), hace3);
    EXPECT_EQ(l[0].entero("dias"), 3);
    EXPECT_DOUBLE_EQ(l[0].real("peso_kg"), 20);
    // A stay without a vet must still be listed, with a null name.
    EXPECT_TRUE(l[0].es_nulo("doctor"));
    EXPECT_EQ(l[1].entero("id"), hoy);
    // Admitted today, so the day difference is 0 and the minimum of 1 applies.
    EXPECT_EQ(l[1].entero("dias"), 1);
    EXPECT_EQ(db->contar_internados(), 2);
}

TEST_F(Internamientos, Bitacora) {
    const qint64 id = db->internar(firu);
    EXPECT_EQ(mensaje_de([&] { db->anotar_evolucion(999, QStringLiteral("x")); }), QStringLiteral("Ese internamiento no existe."));
    EXPECT_EQ(mensaje_de([&] { db->anotar_evolucion(id, QStringLiteral("  ")); }), QStringLiteral("La nota no puede estar vacía."));
    // Written first and stamped by the clock at 10:00. The next note is written later but dated
    // 08:00, so it must be listed before this one.
    const qint64 b = db->anotar_evolucion(id, QStringLiteral(" Come bien "), {.empleado_usuario = QStringLiteral("vet1")});
    const qint64 a = db->anotar_evolucion(id, QStringLiteral("Ingresa con fiebre"), {.fecha = QStringLiteral("2026-05-20 08:00:00")});
    const qint64 c = db->anotar_evolucion(id, QStringLiteral("Sin cambios"));
    const Filas notas = db->bitacora_de_internamiento(id);
    ASSERT_EQ(notas.size(), 3);
    EXPECT_EQ(notas[0].entero("id"), a);
    EXPECT_EQ(notas[1].entero("id"), b);
    EXPECT_EQ(notas[2].entero("id"), c);  // same time: by id
    EXPECT_EQ(notas[1].texto("nota"), QStringLiteral("Come bien"));
    EXPECT_EQ(notas[1].texto("empleado_usuario"), QStringLiteral("vet1"));
    EXPECT_EQ(notas[1].texto("fecha"), QStringLiteral("2026-05-20 10:00:00"));
    // Closing the stay also closes its log: the late note below is refused, and the count stays at
    // the three accepted notes.
    db->cerrar_internamiento(id);
    EXPECT_EQ(mensaje_de([&] { db->anotar_evolucion(id, QStringLiteral("tarde")); }),
              QStringLiteral("Ese internamiento ya se cerró; la bitácora no se puede seguir escribiendo."));
    EXPECT_EQ(contar("internamiento_notas"), 3);
}

TEST_F(Internamientos, Cierre) {
    const qint64 id = db->internar(firu, {.fecha_ingreso = QStringLiteral("2026-05-18 15:00:00")});
    // "Internado" is a valid state of a stay but not one to close it with, and the names are
    // case-sensitive, so "alta" fails too. The closing date is compared by day: one second before
    // midnight on the previous day is already too early.
    const struct {
        QString estado;
        std::optional<QString> alta;
        QString esperado;
    } rechazos[] = {
        {QStringLiteral("Internado"), {}, QStringLiteral("Estado de cierre inválido: 'Internado'")},
        {QStringLiteral("alta"), {}, QStringLiteral("Estado de cierre inválido: 'alta'")},
        {QStringLiteral("Alta"), QStringLiteral("2026-05-17 23:59:59"),
         QStringLiteral("La fecha de alta no puede ser anterior a la de ingreso.")},
    };
    for (const auto& r : rechazos)
        EXPECT_EQ(mensaje_de([&] { db->cerrar_internamiento(id, {.estado = r.estado, .fecha_alta = r.alta}); }), r.esperado);
    EXPECT_EQ(mensaje_de([&] { db->cerrar_internamiento(999); }), QStringLiteral("Ese internamiento no existe."));
    // Refused closings must leave no audit entry.
    EXPECT_EQ(contar("auditoria"), 0);

    // The admission day at an earlier hour passes.
    db->cerrar_internamiento(id, {.estado = QStringLiteral("Fallecido"), .fecha_alta = QStringLiteral("2026-05-18 09:00:00"),
                                  .empleado_usuario = QStringLiteral("vet1")});
    const auto r = db->obtener_internamiento(id);
    EXPECT_EQ(r->texto("estado"), QStringLiteral("Fallecido"));
    EXPECT_EQ(r->texto("fecha_alta"), QStringLiteral("2026-05-18 09:00:00"));
    EXPECT_EQ(r->entero("dias"), 1);
    // Closing a stay does not link it to a sale by itself.
    EXPECT_TRUE(r->es_nulo("venta_id"));
    EXPECT_EQ(mensaje_de([&] { db->cerrar_internamiento(id); }), QStringLiteral("Ese internamiento ya estaba cerrado."));
    // The pet is still active.
    EXPECT_EQ(db->listar_mascotas().size(), 1);

    // The whole list is compared, so this also proves that the second closing, refused above,
    // added no entry.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{EntradaAuditoria{QStringLiteral("vet1"), QStringLiteral("CERRAR_INTERNAMIENTO"), QStringLiteral("internamientos"), id, QStringLiteral("Internamiento %1: Fallecido").arg(id)}}));
}

TEST_F(Internamientos, CierrePorDefectoYVetInexistente) {
    // An unknown vet has no validation message of its own; it surfaces as an integrity error,
    // unlike an unknown pet.
    EXPECT_THROW(db->internar(firu, {.doctor_id = 999}), ErrorIntegridad);
    EXPECT_EQ(contar("internamientos"), 0);
    const qint64 id = db->internar(firu, {.fecha_ingreso = QStringLiteral("2026-05-19 08:00:00")});
    db->cerrar_internamiento(id, {.fecha_alta = QString()});  // blank: now
    const auto r = db->obtener_internamiento(id);
    // Closing without a state means "Alta".
    EXPECT_EQ(r->texto("estado"), QStringLiteral("Alta"));
    EXPECT_EQ(r->texto("fecha_alta"), QStringLiteral("2026-05-20 10:00:00"));
    EXPECT_EQ(r->entero("dias"), 1);
    // The comparison is sensitive to order, so reordering the states breaks it as well as renaming
    // them.
    EXPECT_EQ(Database::ESTADOS_INTERNAMIENTO, (QStringList{"Internado", "Alta", "Fallecido"}));
}

TEST_F(Internamientos, MascotasInternadasSoloLasDeEstanciaAbierta) {
    const qint64 rex = mascota(duenio, QStringLiteral("Rex"));
    const qint64 bola = mascota(duenio, QStringLiteral("Bola"));
    EXPECT_TRUE(db->mascotas_internadas().isEmpty());
    const qint64 de_firu = db->internar(firu);
    db->internar(rex);
    // Closed at once, so this pet must not appear in the set.
    db->cerrar_internamiento(db->internar(bola), {.estado = QStringLiteral("Fallecido")});
    EXPECT_EQ(db->mascotas_internadas(), (QSet<qint64>{firu, rex}));
    db->cerrar_internamiento(de_firu);
    EXPECT_EQ(db->mascotas_internadas(), QSet<qint64>{rex});
}

TEST_F(Internamientos, IngresoYBitacoraRechazanTextosMasLargosDeLoQueSeMuestra) {
    // Limits apply after trimming: the last area is 102 characters with its two spaces and passes
    // as 100. That accepted case must stay last, because it opens a stay for firu and a further
    // admission would fail with a different message.
    const struct {
        QString motivo, area, esperado;
    } ingresos[] = {
        {QString(2001, u'm'), QString(), largo_de_mas("Motivo del internamiento", 2000)},
        {QString(), QString(101, u'a'), largo_de_mas("Jaula o área", 100)},
        {QString(2000, u'm'), QStringLiteral(" ") + QString(100, u'a') + QStringLiteral(" "), SIN_ERROR},
    };
    for (const auto& c : ingresos)
        EXPECT_EQ(mensaje_de([&] { db->internar(firu, {.motivo = c.motivo, .area = c.area}); }), c.esperado);
    EXPECT_EQ(contar("internamientos"), 1);

    const qint64 estancia = db->internamiento_abierto(firu)->entero("id");
    // The second note has 2003 characters but 2000 once trimmed, so it is accepted; 2001 real
    // characters are not.
    const struct {
        QString nota, esperado;
    } notas[] = {
        {QString(2000, u'n'), SIN_ERROR},
        {QStringLiteral("  ") + QString(2000, u'o') + QStringLiteral("\n"), SIN_ERROR},
        {QString(2001, u'n'), largo_de_mas("Nota", 2000)},
    };
    // Prints the length on failure to tell the cases apart.
    for (const auto& c : notas)
        EXPECT_EQ(mensaje_de([&] { db->anotar_evolucion(estancia, c.nota); }), c.esperado) << c.nota.size();
    EXPECT_EQ(db->bitacora_de_internamiento(estancia).size(), 2);
}
