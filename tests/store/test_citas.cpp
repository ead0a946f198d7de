/*
 * Exercises the appointment book: reading hours, booking, clashes, state changes, moving, notes
 * and listings. The fixture fixes the clock at noon and prepares one service and one employee,
 * since "today" decides which dates are accepted. Bookings normally commit at once; where a test
 * passes commit = false, it rolls back to undo the change together with its audit row. Clashes
 * depend on the employee, the day and the state, so tests that need many appointments leave them
 * unassigned, change their state or use different minutes.
 */
#include "store/acceso_conexion.h"
#include "fixture_clinica.h"
#include "comun/auditoria_prueba.h"

namespace {
const QString OK = SIN_ERROR;
const QString FORMATO_HORA = QStringLiteral("La hora debe tener el formato HH:MM (ej. 14:30).");
const QString NO_EXISTE_HORA = QStringLiteral("Esa hora no existe.");
// The same day the clock is fixed at, so appointments made with the default date are for today.
const QString DIA = QStringLiteral("2026-05-20");
}  // namespace

class Citas : public BdClinica {
protected:
    void SetUp() override {
        // The base set-up goes first, because the steps after it use the database.
        BdClinica::SetUp();
        fijar_hoy(QStringLiteral("2026-05-20 12:00:00"));
        banio = servicio(QStringLiteral("Baño"), 30);
        empleado(QStringLiteral("luis"), QStringLiteral("Luis Gómez"));
    }
    // The defaults give a half-hour appointment today for the registered employee, so two calls
    // with the same hour clash unless one changes the employee or the first has left the
    // Programada state.
    qint64 cita(const QString& hora, qint64 duracion = 30, std::optional<QString> empleado = QStringLiteral("luis"),
                const QString& cliente = QStringLiteral("Ana"), const QString& fecha = DIA) {
        return db->agendar_cita(cliente, banio, fecha, hora, {.empleado_atendio = empleado, .duracion_minutos = duracion});
    }
    // The optional is dereferenced without a check, so the id must belong to an existing
    // appointment.
    QString estado(qint64 id) { return db->obtener_cita(id)->texto("estado"); }
    // Keeps the order of the rows, so comparing ids also checks how a listing is sorted.
    static QList<qint64> ids(const Filas& f) {
        QList<qint64> r;
        for (const auto& x : f) r << x.entero("id");
        return r;
    }
    qint64 banio = 0;
};

TEST_F(Citas, HorasYMinutos) {
    const struct {
        // A variant, so that null and a plain number can be tried too. Both are refused as badly
        // formed, even 930, which could be mistaken for half past nine.
        QVariant hora;
        int minutos;
        QString esperado;
    } casos[] = {
        {QStringLiteral("00:00"), 0, OK},
        {QStringLiteral("9:5"), 545, OK},
        {QStringLiteral(" 14 : 30 "), 870, OK},
        {QStringLiteral("23:59"), 1439, OK},
        {QStringLiteral("24:00"), 0, NO_EXISTE_HORA},
        {QStringLiteral("12:60"), 0, NO_EXISTE_HORA},
        {QStringLiteral("930"), 0, FORMATO_HORA},
        {QStringLiteral("9:30:00"), 0, FORMATO_HORA},
        {QStringLiteral("9:"), 0, FORMATO_HORA},
        {QStringLiteral("a:30"), 0, FORMATO_HORA},
        {QStringLiteral("-1:30"), 0, FORMATO_HORA},
        {QStringLiteral(""), 0, FORMATO_HORA},
        {QVariant(), 0, FORMATO_HORA},
        {930, 0, FORMATO_HORA},
    };
    for (const auto& c : casos) {
        // Starts at a value no hour can give, so a call that left it unset would fail the check on
        // the minutes.
        int m = -1;
        EXPECT_EQ(mensaje_de([&] { m = Database::_a_minutos(c.hora); }), c.esperado) << c.hora.toString();
        if (c.esperado == OK) {
            EXPECT_EQ(m, c.minutos) << c.hora.toString();
        }
    }
    // The way back pads to two digits and wraps at midnight: 1440 gives "00:00", and 1505 is 65
    // minutes past it, "01:05". An appointment that ends at midnight relies on this to show its
    // end.
    const struct {
        qint64 minutos;
        const char* hora;
    } vuelta[] = {{0, "00:00"}, {545, "09:05"}, {1439, "23:59"}, {1440, "00:00"}, {1505, "01:05"}};
    for (const auto& v : vuelta) EXPECT_EQ(Database::_a_hora(v.minutos), QString::fromLatin1(v.hora));
}

TEST_F(Citas, RevisionDeLaCita) {
    const qint64 inactivo = servicio(QStringLiteral("Viejo"), 30, false);
    // Its duration of 0 makes a booking without an explicit duration fall back to a value that
    // must be refused.
    const qint64 cero = servicio(QStringLiteral("Sin duración"), 0);
    const struct {
        const char* cliente;
        // Zero stands for the fixture's service, whose id isn't known when the table is written;
        // the loop replaces it.
        qint64 servicio;
        const char* fecha;
        const char* hora;
        std::optional<qint64> duracion;
        // The earliest date accepted. Without it the limit is today; with it a past date can be
        // booked, including that very day.
        std::optional<QString> desde;
        QString esperado;
    } casos[] = {
        {"  ", 0, "2026-05-20", "10:00", {}, {}, QStringLiteral("Hay que decir de quién es la cita.")},
        {"Ana", 999, "2026-05-20", "10:00", {}, {}, QStringLiteral("Ese servicio no existe.")},
        {"Ana", inactivo, "2026-05-20", "10:00", {}, {}, QStringLiteral("Ese servicio ya no está disponible.")},
        {"Ana", 0, "20/05/2026", "10:00", {}, {}, QStringLiteral("La fecha debe tener el formato aaaa-mm-dd.")},
        {"Ana", 0, "2026-02-30", "10:00", {}, {}, QStringLiteral("La fecha debe tener el formato aaaa-mm-dd.")},
        {"Ana", 0, "2026-05-20 10:00", "10:00", {}, {}, QStringLiteral("La fecha debe tener el formato aaaa-mm-dd.")},
        {"Ana", 0, "2026-05-19", "10:00", {}, {},
         QStringLiteral("No se puede agendar en una fecha que ya pasó (2026-05-19). Elige hoy o un día posterior.")},
        {"Ana", 0, "2026-05-19", "10:00", {}, QStringLiteral("2026-05-19"), OK},
        {"Ana", 0, "2026-05-19", "10:00", {}, QStringLiteral("2026-05-01"), OK},
        {"Ana", 0, "2026-05-20", "08:00", {}, {}, OK},  // today at an hour already gone
        {"Ana", 0, "2026-05-20", "930", {}, {}, FORMATO_HORA},
        {"Ana", 0, "2026-05-20", "24:00", {}, {}, NO_EXISTE_HORA},
        {"Ana", cero, "2026-05-20", "10:00", {}, {}, QStringLiteral("La cita debe durar al menos un minuto.")},
        {"Ana", cero, "2026-05-20", "10:00", 0, {}, QStringLiteral("La cita debe durar al menos un minuto.")},
        {"Ana", 0, "2026-05-20", "10:00", -5, {}, QStringLiteral("La cita debe durar al menos un minuto.")},
        {"Ana", cero, "2026-05-20", "10:00", 1, {}, OK},
        {"Ana", 0, "2026-05-20", "23:30", 30, {}, OK},
        {"Ana", 0, "2026-05-20", "23:30", 31, {}, QStringLiteral("La cita no puede terminar después de la medianoche.")},
    };
    // No employee is passed, so the bookings that succeed can't clash with later rows that use the
    // same hour.
    for (const auto& c : casos)
        EXPECT_EQ(mensaje_de([&] {
                      db->agendar_cita(QString::fromUtf8(c.cliente), c.servicio ? c.servicio : banio,
                                       QString::fromUtf8(c.fecha), QString::fromUtf8(c.hora),
                                       {.duracion_minutos = c.duracion, .desde = c.desde});
                  }),
                  c.esperado)
            << c.cliente << "|" << c.fecha << "|" << c.hora;
}

TEST_F(Citas, AgendarGuardaLaFormaNormal) {
    const qint64 ana = cliente();
    const qint64 firu = mascota(ana);
    // The input is untidy on purpose: padded name and phone, and a date and hour without leading
    // zeros. Listings and comparisons work on text, so what is stored must have the padded form.
    const qint64 id = db->agendar_cita(QStringLiteral("  Ana López "), banio, QStringLiteral(" 2026-6-5 "),
                                       QStringLiteral("9:5"),
                                       {.cliente_id = ana, .telefono = QStringLiteral(" 55 1234 5678 "),
                                        .empleado_atendio = QStringLiteral("luis"), .notas = QStringLiteral("  "),
                                        .empleado_usuario = QStringLiteral("recepcion"), .mascota_id = firu});
    const auto c = db->obtener_cita(id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->texto("nombre_cliente"), QStringLiteral("Ana López"));
    EXPECT_EQ(c->texto("fecha"), QStringLiteral("2026-06-05"));
    EXPECT_EQ(c->texto("hora"), QStringLiteral("09:05"));
    EXPECT_EQ(c->entero("duracion_minutos"), 30);  // the service's
    EXPECT_EQ(c->texto("telefono"), QStringLiteral("55 1234 5678"));
    // Notes made of spaces are stored as NULL, not as an empty text.
    EXPECT_TRUE(c->es_nulo("notas"));
    EXPECT_EQ(c->texto("estado"), QStringLiteral("Programada"));
    // The creation time comes from the fixed clock.
    EXPECT_EQ(c->texto("creada"), QStringLiteral("2026-05-20 12:00:00"));
    EXPECT_EQ(c->texto("empleado_creo"), QStringLiteral("recepcion"));
    EXPECT_EQ(c->entero("cliente_id"), ana);
    EXPECT_EQ(c->entero("es_ejemplo"), 0);
    // The names of the service, employee and pet, along with the price and commission, come back
    // with the appointment, so callers needn't look them up.
    EXPECT_EQ(c->texto("nombre_servicio"), QStringLiteral("Baño"));
    EXPECT_DOUBLE_EQ(c->real("costo"), 150);
    EXPECT_DOUBLE_EQ(c->real("comision_porcentaje"), 0);
    EXPECT_EQ(c->texto("nombre_terapeuta"), QStringLiteral("Luis Gómez"));
    EXPECT_EQ(c->texto("mascota"), QStringLiteral("Firulais"));
    EXPECT_EQ(c->texto("mascota_especie"), QStringLiteral("Perro"));
    // Booking leaves no audit entry; changing the state and moving do.
    EXPECT_EQ(contar("auditoria"), 0);
    // The short form of the date still finds the appointment in the day listing.
    EXPECT_EQ(ids(db->listar_citas_dia(QStringLiteral("2026-6-5"))), (QList<qint64>{id}));
    // An unknown id gives an empty optional and doesn't throw.
    EXPECT_FALSE(db->obtener_cita(999));
    // A pet id that names no row is refused by the engine.
    EXPECT_THROW(db->agendar_cita(QStringLiteral("Ana"), banio, DIA, QStringLiteral("10:00"), {.mascota_id = 999}),
                 ErrorIntegridad);
}

TEST_F(Citas, ReglaDeEmpalme) {
    // The order of these two bookings matters: when a new appointment overlaps both, the clash
    // reported is the first one booked.
    const qint64 diez = cita(QStringLiteral("10:00"));
    const qint64 once = cita(QStringLiteral("11:00"), 60, QStringLiteral("luis"), QStringLiteral("Beto"));
    const QString choque_diez = QStringLiteral("Esa persona ya tiene una cita de 10:00 a 10:30 (Baño de Ana).");
    const QString choque_once = QStringLiteral("Esa persona ya tiene una cita de 11:00 a 12:00 (Baño de Beto).");
    const struct {
        const char* hora;
        qint64 duracion;
        std::optional<QString> empleado;
        QString esperado;
    } casos[] = {
        {"10:30", 30, QStringLiteral("luis"), OK},            // touching the end
        {"09:30", 30, QStringLiteral("luis"), OK},            // touching the start
        {"10:29", 30, QStringLiteral("luis"), choque_diez},
        {"09:31", 30, QStringLiteral("luis"), choque_diez},
        {"10:10", 5, QStringLiteral("luis"), choque_diez},    // inside
        {"09:00", 240, QStringLiteral("luis"), choque_diez},  // across both: the one booked first
        {"11:30", 1, QStringLiteral("luis"), choque_once},
        {"10:00", 30, QStringLiteral("otra"), OK},            // another employee
        {"10:00", 30, std::nullopt, OK},                      // unassigned
        {"10:00", 30, QString(), OK},
    };
    for (const auto& c : casos) {
        // Asks the query first and then tries the booking, so both must agree about the same slot.
        const auto hallada = db->cita_empalmada(c.empleado, DIA, QString::fromLatin1(c.hora), c.duracion);
        EXPECT_EQ(hallada.has_value(), c.esperado != OK) << c.hora;
        EXPECT_EQ(mensaje_de([&] {
                      // Left uncommitted so that the rollback below removes the rows that succeed.
                      // Otherwise they would take up time, and later rows would be checked against
                      // a different day.
                      db->agendar_cita(QStringLiteral("Zoe"), banio, DIA, QString::fromLatin1(c.hora),
                                       {.empleado_atendio = c.empleado, .duracion_minutos = c.duracion, .commit = false});
                  }),
                  c.esperado)
            << c.hora;
        conexion_de(*db).rollback();
    }
    // The date and the hour are normalised before comparing, so the short forms find the same
    // clash.
    const auto h = db->cita_empalmada(QStringLiteral("luis"), QStringLiteral("2026-5-20"), QStringLiteral("9:00"), 240);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->entero("id"), diez);
    EXPECT_EQ(h->texto("nombre_servicio"), QStringLiteral("Baño"));
    // The last argument is an appointment to ignore, which lets one that is being moved overlap
    // its own slot.
    EXPECT_FALSE(db->cita_empalmada(QStringLiteral("luis"), DIA, QStringLiteral("10:00"), 30, diez));
    EXPECT_FALSE(db->cita_empalmada(QStringLiteral("luis"), QStringLiteral("2026-05-21"), QStringLiteral("10:00"), 30));
    // The clash is allowed when asked.
    EXPECT_NO_THROW(db->agendar_cita(QStringLiteral("Zoe"), banio, DIA, QStringLiteral("10:00"),
                                     {.empleado_atendio = QStringLiteral("luis"), .permitir_empalme = true}));

    // Attended, cancelled and missed appointments do not block their slot.
    for (const QString& e : {QStringLiteral("Atendida"), QStringLiteral("Cancelada"), QStringLiteral("No asistió")}) {
        fijar_hoy(QStringLiteral("2026-05-20 12:00:00"));
        // This works in each round because the previous appointment at the same hour has already
        // changed state and freed the slot.
        const qint64 t = cita(QStringLiteral("20:00"));
        db->cambiar_estado_cita(t, e);
        EXPECT_FALSE(db->cita_empalmada(QStringLiteral("luis"), DIA, QStringLiteral("20:00"), 30)) << e;
    }
    (void)once;
}

TEST_F(Citas, MedianocheYListadoDelDia) {
    // 23:30 plus 30 minutes ends exactly at midnight, the latest end allowed.
    const qint64 tarde = cita(QStringLiteral("23:30"), 30);
    const qint64 temprano = cita(QStringLiteral("8:00"), 45, std::nullopt);
    // It shares its start with the unassigned one but has another employee, so the two can
    // coexist.
    const qint64 cancelada = cita(QStringLiteral("08:00"), 30, QStringLiteral("otra"));
    db->cambiar_estado_cita(cancelada, QStringLiteral("Cancelada"));
    // An appointment on the next day, which must stay out of the listing and the count for today.
    cita(QStringLiteral("09:00"), 30, QStringLiteral("luis"), QStringLiteral("Ana"), QStringLiteral("2026-05-21"));
    // Touching midnight from the other side does not clash with the next day's first minute.
    EXPECT_FALSE(db->cita_empalmada(QStringLiteral("luis"), QStringLiteral("2026-05-21"), QStringLiteral("00:00"), 30));

    const Filas dia = db->listar_citas_dia(DIA);
    // Sorted by start and not by booking: the 23:30 one was booked first and comes last. The two
    // at 08:00 come out in the order they were booked. Cancelled ones are included unless the
    // caller asks otherwise.
    EXPECT_EQ(ids(dia), (QList<qint64>{temprano, cancelada, tarde}));
    EXPECT_EQ(dia[0].texto("hora_fin"), QStringLiteral("08:45"));
    // The end is worked out from the start and the duration: 1410 + 30 = 1440, which wraps to
    // "00:00".
    EXPECT_EQ(dia[2].texto("hora_fin"), QStringLiteral("00:00"));
    EXPECT_EQ(dia[2].texto("nombre_terapeuta"), QStringLiteral("Luis Gómez"));
    // With no employee or pet the row is still listed, with those names as NULL.
    EXPECT_TRUE(dia[0].es_nulo("nombre_terapeuta"));
    EXPECT_TRUE(dia[0].es_nulo("mascota"));
    EXPECT_EQ(dia[0].texto("nombre_servicio"), QStringLiteral("Baño"));
    EXPECT_EQ(ids(db->listar_citas_dia(DIA, {.incluir_canceladas = false})), (QList<qint64>{temprano, tarde}));
    EXPECT_EQ(ids(db->listar_citas_dia(DIA, {.empleado_atendio = QStringLiteral("luis")})), (QList<qint64>{tarde}));
    // The day has three appointments, but the cancelled one isn't counted.
    EXPECT_EQ(db->contar_citas_de_hoy(), 2);
}

TEST_F(Citas, CambiosDeEstado) {
    // The positions in this list are the row and column numbers of the table below, so its order
    // is checked first.
    const QStringList estados = database::ESTADOS_CITA;
    EXPECT_EQ(estados, (QStringList{"Programada", "Atendida", "Cancelada", "No asistió"}));
    const QString FINAL = QStringLiteral("La cita ya se atendió y se cobró; su estado no se puede cambiar.");
    // Asking for the state an appointment already has is refused, with the state named in lower
    // case.
    auto mismo = [](const QString& e) { return QStringLiteral("La cita ya está %1.").arg(e.toLower()); };
    // Row: current state; column: new state, as in the table of allowed changes.
    const QString tabla[4][4] = {
        {mismo("Programada"), OK, OK, OK},
        {FINAL, mismo("Atendida"), FINAL, FINAL},
        {OK, OK, mismo("Cancelada"), OK},
        {OK, OK, OK, mismo("No asistió")},
    };
    int minuto = 0;
    for (int desde = 0; desde < 4; ++desde) {
        for (int hacia = 0; hacia < 4; ++hacia) {
            // Each pair of states gets its own one-minute, unassigned appointment, so earlier
            // rounds don't affect it.
            const qint64 id = cita(Database::_a_hora(minuto), 1, std::nullopt);
            minuto += 1;
            // Skipped for Programada, the state a new appointment starts in, since asking for it
            // again would throw.
            if (desde != 0) db->cambiar_estado_cita(id, estados[desde]);
            // Counted after the preparatory change, which writes an entry of its own; what is
            // measured next belongs to the change under test.
            const qint64 auditadas = contar("auditoria");
            EXPECT_EQ(mensaje_de([&] { db->cambiar_estado_cita(id, estados[hacia], {.empleado_usuario = QStringLiteral("u")}); }),
                      tabla[desde][hacia])
                << estados[desde] << " -> " << estados[hacia];
            const bool permitido = tabla[desde][hacia] == OK;
            EXPECT_EQ(estado(id), permitido ? estados[hacia] : estados[desde]);
            // An allowed change adds exactly one audit entry, and a refused one adds none and
            // leaves the state as it was.
            EXPECT_EQ(contar("auditoria"), auditadas + (permitido ? 1 : 0));
        }
    }
    // State names are compared exactly, so the lower-case form isn't recognised.
    EXPECT_EQ(mensaje_de([&] { db->cambiar_estado_cita(1, QStringLiteral("programada")); }),
              QStringLiteral("Ese estado de cita no existe."));
    EXPECT_EQ(mensaje_de([&] { db->cambiar_estado_cita(999, QStringLiteral("Cancelada")); }),
              QStringLiteral("Esa cita ya no existe."));
}

TEST_F(Citas, EstadoAuditadoYVentaConservada) {
    const qint64 id = cita(QStringLiteral("9:00"));
    // Sets the sale id by SQL, so that the appointment has one before any state change.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE citas SET venta_id = 77 WHERE id = ?"), {id});
    conexion_de(*db).commit();
    // No sale is passed, so the stored 77 must survive. The next change passes 88, which replaces
    // it.
    db->cambiar_estado_cita(id, QStringLiteral("No asistió"), {.empleado_usuario = QStringLiteral("recepcion")});
    EXPECT_EQ(db->obtener_cita(id)->entero("venta_id"), 77);
    db->cambiar_estado_cita(id, QStringLiteral("Atendida"), {.venta_id = 88});
    EXPECT_EQ(db->obtener_cita(id)->entero("venta_id"), 88);
    // The entries read from oldest to newest. Each names the client, the slot, and the state
    // before and after; the author is null when no user is passed.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("recepcion"), QStringLiteral("CAMBIAR_ESTADO_CITA"), QStringLiteral("citas"), id, QStringLiteral("Ana (2026-05-20 09:00): Programada → No asistió")},
                  EntradaAuditoria{std::nullopt, QStringLiteral("CAMBIAR_ESTADO_CITA"), QStringLiteral("citas"), id, QStringLiteral("Ana (2026-05-20 09:00): No asistió → Atendida")}}));
    // With commit false the state and its audit row go back together.
    const qint64 otra = cita(QStringLiteral("15:00"));
    db->cambiar_estado_cita(otra, QStringLiteral("Cancelada"), {.commit = false});
    conexion_de(*db).rollback();
    EXPECT_EQ(estado(otra), QStringLiteral("Programada"));
    // Still the two entries from above: the rollback also took back the one for the cancellation.
    EXPECT_EQ(contar("auditoria"), 2);
}

// Bringing an appointment back checks neither the slot nor the date. Here the slot has been taken
// by another booking and the day has passed, and the change is still accepted.
TEST_F(Citas, RevividaNoPasaPorEmpalmeNiFecha) {
    const qint64 vieja = cita(QStringLiteral("10:00"));
    db->cambiar_estado_cita(vieja, QStringLiteral("Cancelada"));
    // Possible because the cancelled appointment no longer blocks the hour.
    cita(QStringLiteral("10:00"));
    fijar_hoy(QStringLiteral("2026-06-01 09:00:00"));
    EXPECT_NO_THROW(db->cambiar_estado_cita(vieja, QStringLiteral("Programada")));
    EXPECT_EQ(estado(vieja), QStringLiteral("Programada"));
}

TEST_F(Citas, Mover) {
    // 45 minutes, unlike the service's 30, so the test can tell whether a move keeps the
    // appointment's own duration or goes back to the service's.
    const qint64 id = db->agendar_cita(QStringLiteral("Ana"), banio, DIA, QStringLiteral("10:00"),
                                       {.empleado_atendio = QStringLiteral("luis"), .duracion_minutos = 45});
    cita(QStringLiteral("12:00"), 30, QStringLiteral("luis"), QStringLiteral("Beto"));
    // Onto its own slot: no clash with itself.
    EXPECT_NO_THROW(db->mover_cita(id, DIA, QStringLiteral("10:15")));
    // The stored duration is used: 11:30 plus 45 minutes ends at 12:15 and runs into the one at
    // 12:00. With the service's 30 it would end at 12:00 and fit.
    EXPECT_EQ(mensaje_de([&] { db->mover_cita(id, DIA, QStringLiteral("11:30")); }),
              QStringLiteral("Esa persona ya tiene una cita de 12:00 a 12:30 (Baño de Beto)."));
    EXPECT_EQ(mensaje_de([&] { db->mover_cita(id, QStringLiteral("2026-05-19"), QStringLiteral("11:30")); }),
              QStringLiteral("No se puede agendar en una fecha que ya pasó (2026-05-19). Elige hoy o un día posterior."));
    // 23:30 plus 45 minutes would end at 00:15.
    EXPECT_EQ(mensaje_de([&] { db->mover_cita(id, DIA, QStringLiteral("23:30")); }),
              QStringLiteral("La cita no puede terminar después de la medianoche."));
    // No employee passed keeps the stored one; the duration is kept unless a non-zero one is given.
    db->mover_cita(id, QStringLiteral("2026-5-22"), QStringLiteral("8:0"),
                   {.duracion_minutos = 0, .empleado_usuario = QStringLiteral("recepcion")});
    auto c = db->obtener_cita(id);
    EXPECT_EQ(c->texto("fecha"), QStringLiteral("2026-05-22"));
    EXPECT_EQ(c->texto("hora"), QStringLiteral("08:00"));
    EXPECT_EQ(c->texto("empleado_atendio"), QStringLiteral("luis"));
    EXPECT_EQ(c->entero("duracion_minutos"), 45);
    db->mover_cita(id, QStringLiteral("2026-05-22"), QStringLiteral("09:00"),
                   {.empleado_atendio = QStringLiteral("otra"), .duracion_minutos = 20});
    c = db->obtener_cita(id);
    EXPECT_EQ(c->texto("empleado_atendio"), QStringLiteral("otra"));
    EXPECT_EQ(c->entero("duracion_minutos"), 20);
    // An empty user name, given, leaves it unassigned.
    db->mover_cita(id, QStringLiteral("2026-05-22"), QStringLiteral("09:00"), {.empleado_atendio = QString()});
    EXPECT_TRUE(db->obtener_cita(id)->es_nulo("empleado_atendio"));

    const auto a = entradas_auditoria(*db);
    // One entry for each of the four moves that succeeded; the three refused attempts left none.
    ASSERT_EQ(a.size(), 4);
    // The text gives the old slot and the new one, so successive entries chain: the second starts
    // at 10:15, where the first ended.
    EXPECT_EQ(a.mid(0, 2),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{std::nullopt, QStringLiteral("MOVER_CITA"), QStringLiteral("citas"), id, QStringLiteral("Ana — de 2026-05-20 10:00 a 2026-05-20 10:15")},
                  EntradaAuditoria{QStringLiteral("recepcion"), QStringLiteral("MOVER_CITA"), QStringLiteral("citas"), id, QStringLiteral("Ana — de 2026-05-20 10:15 a 2026-05-22 08:00")}}));
}

TEST_F(Citas, MoverRechazos) {
    const qint64 id = cita(QStringLiteral("10:00"));
    EXPECT_EQ(mensaje_de([&] { db->mover_cita(999, DIA, QStringLiteral("11:00")); }), QStringLiteral("Esa cita ya no existe."));
    const struct {
        const char* estado;
        const char* mensaje;
    } casos[] = {{"Cancelada", "La cita está cancelada; ya no se puede mover."},
                 {"No asistió", "La cita está no asistió; ya no se puede mover."},
                 {"Atendida", "La cita está atendida; ya no se puede mover."}};
    for (const auto& c : casos) {
        // The same hour can be reused because each round's appointment leaves the Programada state
        // before the next is booked.
        const qint64 otra = cita(QStringLiteral("16:00"));
        db->cambiar_estado_cita(otra, QString::fromUtf8(c.estado));
        EXPECT_EQ(mensaje_de([&] { db->mover_cita(otra, DIA, QStringLiteral("17:00")); }), QString::fromUtf8(c.mensaje));
    }
    // A deactivated service can no longer be moved.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE servicios SET activo = 0 WHERE id = ?"), {banio});
    conexion_de(*db).commit();
    EXPECT_EQ(mensaje_de([&] { db->mover_cita(id, DIA, QStringLiteral("11:00")); }),
              QStringLiteral("Ese servicio ya no está disponible."));
    EXPECT_EQ(db->obtener_cita(id)->texto("hora"), QStringLiteral("10:00"));
    // Three entries from the state changes in the loop; none of the refused moves added one.
    EXPECT_EQ(contar("auditoria"), 3);
}

TEST_F(Citas, CambiosDeOtraConexion) {
    // What the phone committed is what the next change is checked against.
    const qint64 id = cita(QStringLiteral("10:00"));
    // A second connection to the same database, in the role of the phone.
    const auto otra = otra_conexion();
    otra->cambiar_estado_cita(id, QStringLiteral("Atendida"), {.venta_id = 5});
    // The change is judged by the stored state, not by what this connection knew before; otherwise
    // a visit already charged could be cancelled.
    EXPECT_EQ(mensaje_de([&] { db->cambiar_estado_cita(id, QStringLiteral("Cancelada")); }),
              QStringLiteral("La cita ya se atendió y se cobró; su estado no se puede cambiar."));
    // Notes appended from two connections keep both lines.
    db->anotar_en_cita(id, QStringLiteral("uno"));
    otra->anotar_en_cita(id, QStringLiteral("dos"));
    db->anotar_en_cita(id, QStringLiteral("tres"));
    EXPECT_EQ(db->obtener_cita(id)->texto("notas"), QStringLiteral("uno\ndos\ntres"));
}

TEST_F(Citas, NotasYListadosDeMovilYCliente) {
    const qint64 ana = cliente();
    // Three appointments that tell the filters apart: this one is in the future and has a client
    // id, the next is today with only a name, and the last is in the past with a client id.
    const qint64 a = db->agendar_cita(QStringLiteral("Ana"), banio, QStringLiteral("2026-05-25"), QStringLiteral("10:00"),
                                      {.cliente_id = ana});
    const qint64 b = db->agendar_cita(QStringLiteral("Ana"), banio, DIA, QStringLiteral("18:00"), {.notas = QStringLiteral("previa")});
    // The earlier limit is what allows booking a day before today.
    const qint64 c = db->agendar_cita(QStringLiteral("Ana"), banio, QStringLiteral("2026-05-19"), QStringLiteral("09:00"),
                                      {.cliente_id = ana, .desde = QStringLiteral("2026-05-01")});
    db->cambiar_estado_cita(c, QStringLiteral("Cancelada"));
    // The appointment has no notes yet, so the text goes in alone; when there are some, it is
    // added after a line break.
    db->anotar_en_cita(a, QStringLiteral("Empalme con 10:00"));
    db->anotar_en_cita(b, QStringLiteral("otra"));
    // An unknown id is ignored without an error.
    db->anotar_en_cita(999, QStringLiteral("nada"));
    EXPECT_EQ(db->obtener_cita(a)->texto("notas"), QStringLiteral("Empalme con 10:00"));
    EXPECT_EQ(db->obtener_cita(b)->texto("notas"), QStringLiteral("previa\notra"));
    db->anotar_en_cita(a, QStringLiteral("x"), {.commit = false});
    conexion_de(*db).rollback();
    EXPECT_EQ(db->obtener_cita(a)->texto("notas"), QStringLiteral("Empalme con 10:00"));

    // Ordered from the earliest date, starting at the day given and including it. The cancelled
    // one is also returned.
    const Filas movil = db->citas_para_movil(QStringLiteral("2026-05-19"));
    EXPECT_EQ(ids(movil), (QList<qint64>{c, b, a}));
    EXPECT_EQ(movil[0].texto("nombre_servicio"), QStringLiteral("Baño"));
    EXPECT_EQ(ids(db->citas_para_movil(DIA)), (QList<qint64>{b, a}));

    // A client's history runs the other way, newest first, so a limit of 1 leaves the latest
    // appointment.
    EXPECT_EQ(ids(db->citas_de_cliente({.cliente_id = ana})), (QList<qint64>{a, c}));
    EXPECT_EQ(ids(db->citas_de_cliente({.cliente_id = ana, .limite = 1})), (QList<qint64>{a}));
    // The name also finds the one booked without a client id. It has to match exactly, case
    // included, and with neither id nor name the result is empty instead of everyone's
    // appointments.
    EXPECT_EQ(ids(db->citas_de_cliente({.nombre_cliente = QStringLiteral("Ana")})), (QList<qint64>{a, b, c}));
    EXPECT_TRUE(db->citas_de_cliente({.nombre_cliente = QStringLiteral("ana")}).isEmpty());
    EXPECT_TRUE(db->citas_de_cliente().isEmpty());
    EXPECT_EQ(database::DURACIONES_SERVICIO_MINUTOS, (QList<int>{15, 20, 30, 45, 60, 75, 90, 120, 150, 180}));
}

TEST_F(Citas, AgendarRevisaElTelefonoYElLargoDeLosTextos) {
    const QString telefono_malo = QStringLiteral(
        "El teléfono «%1» no es válido: lleva de 7 a 15 dígitos y, si acaso, espacios, «+», «-» o paréntesis.");
    // What counts is the number of digits, from 7 to 15, not the length: "(33) 123-4567" has 9 and
    // "+52 1 55 1234 5678" has 13. Six and sixteen fail, and so do letters and dots. A blank phone
    // is accepted because it is optional. The message quotes the number without its outer spaces.
    const struct {
        QString cliente, telefono, notas, esperado;
    } casos[] = {
        {QStringLiteral("Ana"), QStringLiteral("(33) 123-4567"), QString(), SIN_ERROR},
        {QStringLiteral("Ana"), QStringLiteral("+52 1 55 1234 5678"), QString(), SIN_ERROR},
        {QStringLiteral("Ana"), QStringLiteral("   "), QString(), SIN_ERROR},
        {QStringLiteral("Ana"), QStringLiteral("123456"), QString(), telefono_malo.arg(QStringLiteral("123456"))},
        {QStringLiteral("Ana"), QStringLiteral("1234567890123456"), QString(),
         telefono_malo.arg(QStringLiteral("1234567890123456"))},
        {QStringLiteral("Ana"), QStringLiteral(" 12ab345678 "), QString(), telefono_malo.arg(QStringLiteral("12ab345678"))},
        {QStringLiteral("Ana"), QStringLiteral("55.1234.5678"), QString(), telefono_malo.arg(QStringLiteral("55.1234.5678"))},
        {QString(100, u'a'), QString(), QString(2000, u'n'), SIN_ERROR},
        {QString(101, u'a'), QString(), QString(), largo_de_mas("Dueño", 100)},
        {QStringLiteral("Ana"), QString(), QString(2001, u'n'), largo_de_mas("Notas", 2000)},
    };
    for (const auto& c : casos)
        EXPECT_EQ(mensaje_de([&] {
                      // The rows share an hour but have no employee, so they don't clash.
                      db->agendar_cita(c.cliente, banio, DIA, QStringLiteral("10:00"),
                                       {.telefono = c.telefono, .notas = c.notas});
                  }),
                  c.esperado)
            << c.telefono.toStdString();
    // The four accepted rows: three phones and the one with both texts at their maximum length.
    // The refused ones saved nothing.
    EXPECT_EQ(contar("citas"), 4);
}
