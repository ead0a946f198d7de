/*
 * Books, moves and tracks appointments. Booking and moving pass through revisar_cita, which turns
 * date and time into one stored form, and through cita_empalmada, which looks for a clash with the
 * same employee. The rest depends on that form, because days are matched and times sorted as text.
 * Moves and state changes read the row, check it and write only if it still matches, starting over
 * when it does not; the audit record follows a successful write. An attended appointment is final.
 */
#include "store/database.h"
#include "store/reloj.h"
#include "store/captura.h"
#include "store/utilidades.h"

#include <QRegularExpression>

using captura::opcional;
using captura::recortado_o_nulo;

namespace database {
// The texts are stored in citas.estado and compared exactly, so renaming one would strand existing
// rows; "Programada", "Atendida" and "Cancelada" are also spelled out elsewhere in this code.
const QStringList ESTADOS_CITA = {QStringLiteral("Programada"), QStringLiteral("Atendida"),
                                  QStringLiteral("Cancelada"), QStringLiteral("No asistió")};
// Not enforced when booking: revisar_cita takes any positive length that ends by midnight.
const QList<int> DURACIONES_SERVICIO_MINUTOS = {15, 20, 30, 45, 60, 75, 90, 120, 150, 180};
}  // namespace database

namespace {

// Must stay equal to the entry in ESTADOS_CITA. Only appointments in this state can be moved,
// block an employee's time or count for today.
const QString PROGRAMADA = QStringLiteral("Programada");

// Columns joined onto an appointment for the screens.
const QString SELECT_CITA_COMPLETA = QStringLiteral(
    "SELECT ci.*, s.nombre AS nombre_servicio, s.costo, s.comision_porcentaje, "
    "e.nombre_completo AS nombre_terapeuta, m.nombre AS mascota, m.especie AS mascota_especie "
    "FROM citas ci LEFT JOIN servicios s ON s.id = ci.servicio_id "
    "LEFT JOIN empleados e ON e.usuario = ci.empleado_atendio "
    "LEFT JOIN mascotas m ON m.id = ci.mascota_id ");

// The canonical "%Y-%m-%d" of a date in the accepted form, else the text unchanged: the day listing and
// the overlap rule compare text, so "2026-3-5" must find what was stored as "2026-03-05".
QString fecha_canonica(const QString& fecha) {
    const auto d = captura::fecha(fecha.trimmed());
    return d ? reloj::texto_de(*d) : fecha;
}

// No value and an empty text both mean that nobody is assigned.
bool sin_empleado(const std::optional<QString>& empleado) { return !empleado || empleado->isEmpty(); }

QString minusculas(const QString& estado) { return estado.toLower(); }

// Runs `intento` (read, check, guarded write) until its write finds the row as it was read: a change that
// another connection committed in between is re-read and re-checked, never overwritten.
template <typename F>
void reintentar_si_cambio(F&& intento) {
    // `intento` returns true when it is done and false when its write changed no row. An
    // exception, such as a failed check on the fresh row, leaves the loop at once.
    for (int i = 0; i < 5; ++i)
        if (intento()) return;
    // Reached after five failed tries, so a row that keeps changing ends in an error instead of an
    // endless loop.
    throw ErrorOperacional(QStringLiteral("La cita cambió varias veces mientras se guardaba."));
}

}  // namespace

// Turns "14:30" into 870 minutes since midnight. It takes a QVariant because it also reads stored
// values, and one that is not text, such as NULL or a number, is refused like a malformed time.
int Database::_a_minutos(const QVariant& hora) {
    const QString formato = QStringLiteral("La hora debe tener el formato HH:MM (ej. 14:30).");
    if (hora.typeId() != QMetaType::QString) throw ErrorValidacion(formato);
    const QStringList partes = hora.toString().trimmed().split(QLatin1Char(':'));
    if (partes.size() != 2) throw ErrorValidacion(formato);
    // Allows spaces around the digits but no sign, so "-1:30" fails on format. One-digit parts are
    // fine: "9:5" is 545 minutes, which _a_hora writes as "09:05".
    static const QRegularExpression entero(QStringLiteral("^\\s*\\d+\\s*$"));
    int valores[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (!entero.match(partes.at(i)).hasMatch()) throw ErrorValidacion(formato);
        bool ok = false;
        valores[i] = partes.at(i).trimmed().toInt(&ok);
        // The pattern does not limit the number of digits, so a part too large for an int gets
        // this far and is refused here.
        if (!ok) throw ErrorValidacion(QStringLiteral("Esa hora no existe."));
    }
    if (valores[0] > 23 || valores[1] > 59) throw ErrorValidacion(QStringLiteral("Esa hora no existe."));
    return valores[0] * 60 + valores[1];
}

// The inverse of _a_minutos for minutes from zero up: 870 gives "14:30". The zero padding matters
// because stored times are sorted as text, where "9:05" would come after "14:30".
QString Database::_a_hora(qint64 minutos) {
    // The remainder makes 1440, the end of an appointment that finishes at midnight, come out as
    // "00:00" instead of "24:00".
    const qint64 h = (minutos / 60) % 24;
    const qint64 m = minutos % 60;
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

namespace {

// fecha and hora are in stored form, and inicio is the same time as hora, in minutes since
// midnight.
struct CitaRevisada {
    QString nombre_cliente;
    QString fecha;
    QString hora;
    int inicio = 0;
    qint64 duracion = 0;
};

// The checks shared by booking and moving; hands back what is stored.
CitaRevisada revisar_cita(Conexion& conn, const QString& nombre_cliente, qint64 servicio_id,
                                 const QString& fecha, const QString& hora, std::optional<qint64> duracion_minutos,
                                 const std::optional<QString>& desde) {
    CitaRevisada r;
    r.nombre_cliente = nombre_cliente.trimmed();
    if (r.nombre_cliente.isEmpty()) throw ErrorValidacion(QStringLiteral("Hay que decir de quién es la cita."));
    // Read on each booking and move, so a service deleted since the appointment was made also
    // prevents moving it.
    const auto servicio =
        conn.consultar_uno(QStringLiteral("SELECT activo, duracion_minutos FROM servicios WHERE id = ?"), {servicio_id});
    if (!servicio) throw ErrorValidacion(QStringLiteral("Ese servicio no existe."));
    if (!servicio->flag(QStringLiteral("activo")))
        throw ErrorValidacion(QStringLiteral("Ese servicio ya no está disponible."));
    const auto dia = captura::fecha(fecha.trimmed());
    if (!dia) throw ErrorValidacion(QStringLiteral("La fecha debe tener el formato aaaa-mm-dd."));
    r.fecha = reloj::texto_de(*dia);
    // The earliest day accepted is today unless the caller passes `desde`, which replaces it and
    // can lie before or after today.
    QDate minimo = reloj::hoy();
    if (desde) {
        // Only the first ten characters count, so a full time such as "2026-03-05 10:00:00" works
        // as well as a plain date.
        const auto d = captura::fecha(desde->trimmed().left(10));
        if (!d) throw ErrorValidacion(QStringLiteral("La fecha debe tener el formato aaaa-mm-dd."));
        minimo = *d;
    }
    // Whole days are compared, so the earliest day itself is accepted whatever the hour.
    if (*dia < minimo)
        throw ErrorValidacion(
            QStringLiteral("No se puede agendar en una fecha que ya pasó (%1). Elige hoy o un día posterior.").arg(fecha));
    // Going to minutes and back gives the stored form: " 9:05" becomes "09:05".
    r.inicio = Database::_a_minutos(hora);
    r.hora = Database::_a_hora(r.inicio);
    // No duration, or 0, means the service's usual one. A negative value is not replaced and fails
    // the next check, as does a service whose own duration is 0.
    r.duracion = (duracion_minutos && *duracion_minutos != 0) ? *duracion_minutos
                                                             : servicio->entero(QStringLiteral("duracion_minutos"));
    if (r.duracion <= 0) throw ErrorValidacion(QStringLiteral("La cita debe durar al menos un minuto."));
    // 23:30 is minute 1410, so 30 minutes end at 1440 and pass, while 45 end at 1455 and are
    // refused. Since no appointment crosses midnight, cita_empalmada only has to look at one date.
    if (r.inicio + r.duracion > 1440)
        throw ErrorValidacion(QStringLiteral("La cita no puede terminar después de la medianoche."));
    return r;
}

// Turns a clash into an error that says when the other appointment runs, such as 10:00 to 10:45.
// The texts go into a single arg call, so a "%1" inside a client's name is not taken for a
// placeholder.
void rechazar_empalme(const std::optional<Fila>& choque) {
    if (!choque) return;
    const qint64 inicio = Database::_a_minutos(choque->valor(QStringLiteral("hora")));
    throw ErrorValidacion(QStringLiteral("Esa persona ya tiene una cita de %1 a %2 (%3 de %4).")
                              .arg(choque->texto(QStringLiteral("hora")),
                                   Database::_a_hora(inicio + choque->entero(QStringLiteral("duracion_minutos"))),
                                   choque->texto(QStringLiteral("nombre_servicio")),
                                   choque->texto(QStringLiteral("nombre_cliente"))));
}

}  // namespace

// Returns the first clashing appointment by id, or nothing. Only the employee's scheduled
// appointments of that day are considered, so cancelled, missed and attended ones leave their time
// free.
std::optional<Fila> Database::cita_empalmada(const std::optional<QString>& empleado_atendio, const QString& fecha,
                                             const QString& hora, qint64 duracion_minutos,
                                             std::optional<qint64> excepto_cita_id) {
    if (sin_empleado(empleado_atendio)) return std::nullopt;
    const qint64 inicio = _a_minutos(hora);
    const qint64 fin = inicio + duracion_minutos;
    // excepto_cita_id is bound twice: once to see whether it was given and once to leave that
    // appointment out.
    const Filas candidatas = conn.consultar(
        QStringLiteral("SELECT ci.*, s.nombre AS nombre_servicio FROM citas ci "
                       "LEFT JOIN servicios s ON s.id = ci.servicio_id "
                       "WHERE ci.fecha = ? AND ci.empleado_atendio = ? AND ci.estado = ? AND (? IS NULL OR ci.id <> ?) "
                       "ORDER BY ci.id"),
        {fecha_canonica(fecha), *empleado_atendio, PROGRAMADA, opcional(excepto_cita_id), opcional(excepto_cita_id)});
    for (const Fila& c : candidatas) {
        const qint64 su_inicio = _a_minutos(c.valor(QStringLiteral("hora")));
        const qint64 su_fin = su_inicio + c.entero(QStringLiteral("duracion_minutos"));
        // The end minute is not part of an appointment. Against one from 600 to 645, a start at
        // 645 is free because 645 < 645 is false, while a start at 630 clashes.
        if (inicio < su_fin && su_inicio < fin) return c;
    }
    return std::nullopt;
}

// Returns the new id. The input is checked before the write begins, but the search for a clash
// runs inside it, next to the insert that relies on its answer.
qint64 Database::agendar_cita(const QString& nombre_cliente, qint64 servicio_id, const QString& fecha,
                              const QString& hora, const OpcionesAgendarCita& op) {
    const CitaRevisada r = revisar_cita(conn, nombre_cliente, servicio_id, fecha, hora, op.duracion_minutos, op.desde);
    // What the booking form types; a move keeps the stored texts.
    rechazar_si(utilidades::falla_de_largo(r.nombre_cliente, utilidades::LARGO_NOMBRE, QStringLiteral("Dueño")));
    rechazar_si(utilidades::falla_de_telefono(op.telefono));
    rechazar_si(utilidades::falla_de_largo(op.notas, utilidades::LARGO_NOTAS, QStringLiteral("Notas")));
    // An empty employee is stored as NULL, so unassigned appointments have one form; mover_cita
    // does the same.
    const QVariant empleado = sin_empleado(op.empleado_atendio) ? QVariant() : QVariant(*op.empleado_atendio);
    return _escritura(op.commit, [&] {
        if (!op.permitir_empalme) rechazar_empalme(cita_empalmada(op.empleado_atendio, r.fecha, r.hora, r.duracion));
        conn.ejecutar(QStringLiteral("INSERT INTO citas (cliente_id, nombre_cliente, telefono, mascota_id, servicio_id, "
                                     "empleado_atendio, fecha, hora, duracion_minutos, estado, notas, creada, "
                                     "empleado_creo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {opcional(op.cliente_id), r.nombre_cliente, recortado_o_nulo(op.telefono), opcional(op.mascota_id),
                       servicio_id, empleado, r.fecha, r.hora, r.duracion, PROGRAMADA, recortado_o_nulo(op.notas),
                       reloj::ahora_texto(), opcional(op.empleado_usuario)});
        return conn.ultimo_id();
    });
}

// The whole sequence of reading, checking and writing sits inside the retry, so every try judges
// the row as it is at that moment. The client and the service stay the same; date, time, employee
// and duration can change.
void Database::mover_cita(qint64 cita_id, const QString& fecha, const QString& hora, const OpcionesMoverCita& op) {
    _escritura(op.commit, [&] {
        reintentar_si_cambio([&] {
            const auto cita = conn.consultar_uno(QStringLiteral("SELECT * FROM citas WHERE id = ?"), {cita_id});
            if (!cita) throw ErrorValidacion(QStringLiteral("Esa cita ya no existe."));
            const QString estado = cita->texto(QStringLiteral("estado"));
            if (estado != PROGRAMADA)
                throw ErrorValidacion(QStringLiteral("La cita está %1; ya no se puede mover.").arg(minusculas(estado)));
            // No value keeps the current employee, while an empty text is a value and leaves the
            // appointment unassigned.
            const std::optional<QString> empleado =
                op.empleado_atendio ? op.empleado_atendio : cita->texto_opt(QStringLiteral("empleado_atendio"));
            // Without a new duration the appointment keeps its own; if that is missing or 0,
            // revisar_cita takes the service's.
            const std::optional<qint64> duracion = (op.duracion_minutos && *op.duracion_minutos != 0)
                                                       ? op.duracion_minutos
                                                       : cita->entero_opt(QStringLiteral("duracion_minutos"));
            const QString cliente = cita->texto(QStringLiteral("nombre_cliente"));
            const CitaRevisada r = revisar_cita(conn, cliente, cita->entero(QStringLiteral("servicio_id")), fecha, hora,
                                                duracion, op.desde);
            // Its own id is left out, since otherwise moving a one-hour appointment by half an
            // hour would clash with its old time.
            if (!op.permitir_empalme) rechazar_empalme(cita_empalmada(empleado, r.fecha, r.hora, r.duracion, cita_id));
            // The write succeeds only if state, date and time are still those read above. IS is
            // used instead of = so that a stored NULL matches a NULL.
            const qint64 cambiadas = conn.ejecutar(
                QStringLiteral("UPDATE citas SET fecha = ?, hora = ?, empleado_atendio = ?, duracion_minutos = ? "
                               "WHERE id = ? AND estado = ? AND fecha IS ? AND hora IS ?"),
                {r.fecha, r.hora, sin_empleado(empleado) ? QVariant() : QVariant(*empleado), r.duracion, cita_id,
                 PROGRAMADA, cita->valor(QStringLiteral("fecha")), cita->valor(QStringLiteral("hora"))});
            if (cambiadas == 0) return false;
            // Written only after the update took effect, so tries that failed leave no record. It
            // keeps the old date and time, which the row no longer has.
            _registrar_auditoria(op.empleado_usuario, QStringLiteral("MOVER_CITA"), QStringLiteral("citas"), cita_id,
                                 QStringLiteral("%1 — de %2 %3 a %4 %5")
                                     .arg(cliente, cita->texto(QStringLiteral("fecha")), cita->texto(QStringLiteral("hora")),
                                          r.fecha, r.hora));
            return true;
        });
    });
}

// Moves an appointment from one state to another and can link it to a sale. Scheduled, cancelled
// and missed ones can change to any other state; an attended one cannot change again.
void Database::cambiar_estado_cita(qint64 cita_id, const QString& nuevo_estado, const OpcionesEstadoCita& op) {
    if (!database::ESTADOS_CITA.contains(nuevo_estado))
        throw ErrorValidacion(QStringLiteral("Ese estado de cita no existe."));
    _escritura(op.commit, [&] {
        reintentar_si_cambio([&] {
            const auto cita = conn.consultar_uno(QStringLiteral("SELECT * FROM citas WHERE id = ?"), {cita_id});
            if (!cita) throw ErrorValidacion(QStringLiteral("Esa cita ya no existe."));
            const QString anterior = cita->texto(QStringLiteral("estado"));
            // Refusing the same state keeps a repeated request from adding a second audit record.
            // It comes before the next check, so asking for "Atendida" twice gets this message.
            if (anterior == nuevo_estado)
                throw ErrorValidacion(QStringLiteral("La cita ya está %1.").arg(minusculas(nuevo_estado)));
            if (anterior == QStringLiteral("Atendida"))
                throw ErrorValidacion(QStringLiteral("La cita ya se atendió y se cobró; su estado no se puede cambiar."));
            // COALESCE keeps the linked sale when no venta_id is given. The condition on the
            // earlier state makes the update miss if another connection changed it first, and the
            // retry then checks the new state.
            const qint64 cambiadas = conn.ejecutar(
                QStringLiteral("UPDATE citas SET estado = ?, venta_id = COALESCE(?, venta_id) WHERE id = ? AND estado = ?"),
                {nuevo_estado, opcional(op.venta_id), cita_id, anterior});
            if (cambiadas == 0) return false;
            _registrar_auditoria(op.empleado_usuario, QStringLiteral("CAMBIAR_ESTADO_CITA"), QStringLiteral("citas"),
                                 cita_id,
                                 QStringLiteral("%1 (%2 %3): %4 → %5")
                                     .arg(cita->texto(QStringLiteral("nombre_cliente")), cita->texto(QStringLiteral("fecha")),
                                          cita->texto(QStringLiteral("hora")), anterior, nuevo_estado));
            return true;
        });
    });
}

std::optional<Fila> Database::obtener_cita(qint64 cita_id) {
    // SELECT_CITA_COMPLETA ends in a space so that a WHERE can be appended. Its LEFT JOINs return
    // the appointment even if its service, employee or pet is not found.
    return conn.consultar_uno(SELECT_CITA_COMPLETA + QStringLiteral("WHERE ci.id = ?"), {cita_id});
}

// A day's appointments in time order, each with a computed hora_fin that is not stored. Without an
// employee it lists everybody's; cancelled ones appear only on request.
Filas Database::listar_citas_dia(const QString& fecha, const OpcionesCitasDia& op) {
    Filas filas = conn.consultar(SELECT_CITA_COMPLETA +
                                     QStringLiteral("WHERE ci.fecha = ? AND (? IS NULL OR ci.empleado_atendio = ?) "
                                                    "AND (? OR ci.estado <> 'Cancelada') ORDER BY ci.hora, ci.id"),
                                 {fecha_canonica(fecha), opcional(op.empleado_atendio), opcional(op.empleado_atendio),
                                  op.incluir_canceladas ? 1 : 0});
    for (Fila& f : filas) {
        QString fin;
        try {
            fin = _a_hora(_a_minutos(f.valor(QStringLiteral("hora"))) + f.entero(QStringLiteral("duracion_minutos")));
        } catch (const ErrorValidacion&) {
            // A start time not written by the store (an old file) shows no end rather than hiding the day.
        }
        // Set outside the try, so every row has the field, empty when the time could not be read.
        f.set(QStringLiteral("hora_fin"), fin);
    }
    return filas;
}

namespace {
// Shared by both forms of citas_para_movil, so they give the same rows in the same order. It has
// no filter on state, so cancelled appointments are included.
const QString CITAS_PARA_MOVIL = QStringLiteral("SELECT ci.*, s.nombre AS nombre_servicio, m.nombre AS mascota FROM citas ci "
                                                "LEFT JOIN servicios s ON s.id = ci.servicio_id "
                                                "LEFT JOIN mascotas m ON m.id = ci.mascota_id "
                                                "WHERE ci.fecha >= ? ORDER BY ci.fecha, ci.hora, ci.id");
}  // namespace

// `desde` is compared as it comes, without fecha_canonica, so it must already be in the
// "2026-03-05" form.
Filas Database::citas_para_movil(const QString& desde) { return conn.consultar(CITAS_PARA_MOVIL, {desde}); }

// Passes the rows to `cada` instead of returning them as a list.
void Database::citas_para_movil(const QString& desde, const std::function<void(const FilaCruda&)>& cada) {
    conn.recorrer(CITAS_PARA_MOVIL, {desde}, cada);
}

// Notes "a" plus the text "b" become two lines, while empty notes become just "b". The NULL case
// needs its own branch because joining anything to NULL in SQL gives NULL, which would lose the
// text.
void Database::anotar_en_cita(qint64 cita_id, const QString& texto, const OpcionesCommit& op) {
    _escritura(op.commit, [&] {
        // Appended by the statement itself, so a line added meanwhile by another connection is kept.
        conn.ejecutar(QStringLiteral("UPDATE citas SET notas = CASE WHEN notas IS NULL OR notas = '' THEN ?1 "
                                     "ELSE notas || char(10) || ?1 END WHERE id = ?2"),
                      {texto, cita_id});
    });
}

Filas Database::citas_de_cliente(const OpcionesCitasCliente& op) {
    const QString select = QStringLiteral(
        "SELECT ci.*, s.nombre AS nombre_servicio, e.nombre_completo AS nombre_terapeuta FROM citas ci "
        "LEFT JOIN servicios s ON s.id = ci.servicio_id LEFT JOIN empleados e ON e.usuario = ci.empleado_atendio ");
    // The client id wins when both are given, as it does not depend on how the name was written.
    if (op.cliente_id)
        return conn.consultar(select + QStringLiteral("WHERE ci.cliente_id = ? ORDER BY ci.fecha DESC, ci.hora DESC "
                                                      "LIMIT ?"),
                              {*op.cliente_id, op.limite});
    // The name must match exactly, including case, so this finds appointments stored under the
    // same spelling.
    if (op.nombre_cliente)
        return conn.consultar(select + QStringLiteral("WHERE ci.nombre_cliente = ? ORDER BY ci.fecha DESC, "
                                                      "ci.hora DESC LIMIT ?"),
                              {*op.nombre_cliente, op.limite});
    // With neither an id nor a name the answer is empty, never everyone's appointments.
    return {};
}

// Counts those still scheduled, so the number goes down as appointments are attended, cancelled or
// missed.
qint64 Database::contar_citas_de_hoy() {
    return conn.escalar(QStringLiteral("SELECT COUNT(*) FROM citas WHERE fecha = ? AND estado = ?"),
                        {reloj::hoy_texto(), PROGRAMADA})
        .toLongLong();
}
