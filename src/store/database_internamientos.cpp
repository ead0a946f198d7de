/*
 * Keeps the hospital stays of pets: admission, progress notes, discharge and the lists read from
 * them. A stay is open while its estado equals INTERNADO, and the writes hang on that state.
 * Inside one transaction they read the stay to give a precise error, then run a statement that
 * repeats the state check in its WHERE clause. When that statement touches no row, reintentar runs
 * the read and the write again. Days of stay are worked out on reading by dias_de_estancia rather
 * than written by these methods.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

using captura::opcional;
using captura::recortado_o_nulo;

namespace {

// Both the value stored on admission and the one compared by the queries below. Changing the text
// would make stays already stored under the old one stop counting as open.
const QString INTERNADO = QStringLiteral("Internado");

// Ends in a space and without FROM so that a caller can add columns, as listar_internados does
// with the weight, before appending FROM_REGISTRO.
const QString SELECT_REGISTRO = QStringLiteral(
    "SELECT i.*, m.nombre AS mascota, m.especie, cl.nombre AS duenio, cl.telefono, d.nombre_completo AS doctor ");
// The pet is required by the plain JOIN, while the LEFT JOINs keep a stay whose pet has no owner
// or which has no doctor; those columns then come back null.
const QString FROM_REGISTRO = QStringLiteral(
    "FROM internamientos i JOIN mascotas m ON m.id = i.mascota_id LEFT JOIN clientes cl ON cl.id = m.cliente_id "
    "LEFT JOIN doctores d ON d.id = i.doctor_id ");

// A guarded write that found the stay changed by another connection is re-checked a few times.
template <typename F>
auto reintentar(F&& intento) {
    // An empty result from intento means that its guarded write changed nothing, so the next round
    // reads fresh data and usually ends in a validation error that names the cause. Exceptions are
    // not caught here and end the loop at once.
    for (int i = 0; i < 5; ++i)
        if (auto r = intento()) return *r;
    throw ErrorOperacional(QStringLiteral("El internamiento cambió varias veces mientras se guardaba."));
}

}  // namespace

// Counts calendar days, not hours: the first ten characters cut the time off both ends. Admission
// on the 1st and discharge on the 4th give 3; in and out on the same day gives 0, raised to 1. An
// admission or end date that cannot be read also counts as 1.
qint64 Database::dias_de_estancia(const Fila& internamiento, const std::optional<QString>& hasta) {
    const auto ingreso = captura::fecha(internamiento.texto(QStringLiteral("fecha_ingreso")).left(10));
    if (!ingreso) return 1;
    const QString alta = internamiento.texto(QStringLiteral("fecha_alta"));
    // A recorded discharge wins over hasta, and today is used only when both are missing, so a
    // closed stay stops growing.
    const QString fin_texto = !alta.isEmpty() ? alta : hasta ? *hasta : reloj::hoy_texto();
    const auto fin = captura::fecha(fin_texto.left(10));
    if (!fin) return 1;
    return std::max<qint64>(1, ingreso->daysTo(*fin));
}

qint64 Database::internar(qint64 mascota_id, const OpcionesInternar& op) {
    // Length is measured on the text as received, before recortado_o_nulo, and is checked before a
    // transaction is opened.
    rechazar_si(utilidades::falla_de_largo(op.motivo, utilidades::LARGO_NOTAS, QStringLiteral("Motivo del internamiento")));
    rechazar_si(utilidades::falla_de_largo(op.area, utilidades::LARGO_NOMBRE, QStringLiteral("Jaula o área")));
    return en_una_transaccion([&] {
        return reintentar([&]() -> std::optional<qint64> {
            const auto mascota = conn.consultar_uno(QStringLiteral("SELECT nombre FROM mascotas WHERE id = ?"), {mascota_id});
            if (!mascota) throw ErrorValidacion(QStringLiteral("Esa mascota no existe."));
            // This check exists for the message, which needs the admission date of the open stay.
            // The NOT EXISTS in the insert below is what enforces one open stay per pet.
            if (const auto abierto = internamiento_abierto(mascota_id))
                throw ErrorValidacion(
                    QStringLiteral("%1 ya está internado desde el %2. Dale de alta antes de volver a ingresarlo.")
                        .arg(mascota->texto(QStringLiteral("nombre")),
                             abierto->texto(QStringLiteral("fecha_ingreso")).left(10)));
            const double costo =
                captura::numero(op.costo_dia, QStringLiteral("El costo por día debe ser un número.")).value_or(0.0);
            if (costo < 0) throw ErrorValidacion(QStringLiteral("El costo por día no puede ser negativo."));
            // Inserted only while the pet has no open stay, so two admissions can never both go in.
            const qint64 insertadas = conn.ejecutar(
                QStringLiteral("INSERT INTO internamientos (mascota_id, fecha_ingreso, motivo, area, estado, costo_dia, "
                               "doctor_id, empleado_usuario) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8 "
                               "WHERE NOT EXISTS (SELECT 1 FROM internamientos WHERE mascota_id = ?1 AND estado = ?5)"),
                {mascota_id, captura::o_bien(op.fecha_ingreso, reloj::ahora_texto()), recortado_o_nulo(op.motivo),
                 recortado_o_nulo(op.area), INTERNADO, costo, opcional(op.doctor_id), opcional(op.empleado_usuario)});
            // Zero rows means that an open stay appeared after the check above; the next round
            // finds it and reports it.
            if (insertadas == 0) return std::nullopt;
            // Must directly follow the insert, since another insert on this connection would
            // change the last id.
            return conn.ultimo_id();
        });
    });
}

// Should several open stays exist for a pet, the one with the highest id is returned.
std::optional<Fila> Database::internamiento_abierto(qint64 mascota_id) {
    return conn.consultar_uno(
        QStringLiteral("SELECT * FROM internamientos WHERE mascota_id = ? AND estado = ? ORDER BY id DESC LIMIT 1"),
        {mascota_id, INTERNADO});
}

QSet<qint64> Database::mascotas_internadas() {
    QSet<qint64> ids;
    for (const Fila& f : conn.consultar(
             QStringLiteral("SELECT DISTINCT mascota_id FROM internamientos WHERE estado = ?"), {INTERNADO}))
        ids.insert(f.entero(QStringLiteral("mascota_id")));
    return ids;
}

Filas Database::listar_internados() {
    Filas filas = conn.consultar(SELECT_REGISTRO + QStringLiteral(", m.peso_kg ") + FROM_REGISTRO +
                                     QStringLiteral("WHERE i.estado = ? ORDER BY i.fecha_ingreso, i.id"),
                                 {INTERNADO});
    // Computed per row after the query. These stays are open, so without a discharge date they
    // count up to today and the figure changes from day to day.
    for (Fila& f : filas) f.set(QStringLiteral("dias"), dias_de_estancia(f));
    return filas;
}

std::optional<Fila> Database::obtener_internamiento(qint64 internamiento_id) {
    auto fila = conn.consultar_uno(SELECT_REGISTRO + FROM_REGISTRO + QStringLiteral("WHERE i.id = ?"),
                                   {internamiento_id});
    if (fila) fila->set(QStringLiteral("dias"), dias_de_estancia(*fila));
    return fila;
}

// Returns the bare table rows, newest first, open and closed alike. Unlike listar_internados and
// obtener_internamiento it adds no names and no dias.
Filas Database::internamientos_de_mascota(qint64 mascota_id) {
    return conn.consultar(
        QStringLiteral("SELECT * FROM internamientos WHERE mascota_id = ? ORDER BY fecha_ingreso DESC, id DESC"),
        {mascota_id});
}

qint64 Database::anotar_evolucion(qint64 internamiento_id, const QString& nota, const OpcionesEvolucion& op) {
    return en_una_transaccion([&] {
        return reintentar([&]() -> std::optional<qint64> {
            const QVariant estado =
                conn.escalar(QStringLiteral("SELECT estado FROM internamientos WHERE id = ?"), {internamiento_id});
            // The query yields one value, so a null here stands for a stay that was not found.
            if (estado.isNull()) throw ErrorValidacion(QStringLiteral("Ese internamiento no existe."));
            if (estado.toString() != INTERNADO)
                throw ErrorValidacion(
                    QStringLiteral("Ese internamiento ya se cerró; la bitácora no se puede seguir escribiendo."));
            // Trimmed before both checks, so a note of blanks is refused and the length limit
            // applies to exactly the text that is stored.
            const QString limpia = nota.trimmed();
            if (limpia.isEmpty()) throw ErrorValidacion(QStringLiteral("La nota no puede estar vacía."));
            rechazar_si(utilidades::falla_de_largo(limpia, utilidades::LARGO_NOTAS, QStringLiteral("Nota")));
            // Written only while the stay is still open.
            const qint64 insertadas = conn.ejecutar(
                QStringLiteral("INSERT INTO internamiento_notas (internamiento_id, fecha, nota, empleado_usuario) "
                               "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS "
                               "(SELECT 1 FROM internamientos WHERE id = ?1 AND estado = ?5)"),
                {internamiento_id, captura::o_bien(op.fecha, reloj::ahora_texto()), limpia, opcional(op.empleado_usuario),
                 INTERNADO});
            if (insertadas == 0) return std::nullopt;
            return conn.ultimo_id();
        });
    });
}

Filas Database::bitacora_de_internamiento(qint64 internamiento_id) {
    return conn.consultar(
        QStringLiteral("SELECT * FROM internamiento_notas WHERE internamiento_id = ? ORDER BY fecha, id"),
        {internamiento_id});
}

void Database::cerrar_internamiento(qint64 internamiento_id, const OpcionesCierreInternamiento& op) {
    // Compared exactly, including capitals. Refusing other values also keeps INTERNADO from being
    // written as a closing state.
    if (op.estado != QStringLiteral("Alta") && op.estado != QStringLiteral("Fallecido"))
        throw ErrorValidacion(QStringLiteral("Estado de cierre inválido: '%1'").arg(op.estado));
    en_una_transaccion([&] {
        reintentar([&]() -> std::optional<bool> {
            const auto estancia = conn.consultar_uno(
                QStringLiteral("SELECT estado, fecha_ingreso FROM internamientos WHERE id = ?"), {internamiento_id});
            if (!estancia) throw ErrorValidacion(QStringLiteral("Ese internamiento no existe."));
            if (estancia->texto(QStringLiteral("estado")) != INTERNADO)
                throw ErrorValidacion(QStringLiteral("Ese internamiento ya estaba cerrado."));
            const QString alta = captura::o_bien(op.fecha_alta, reloj::ahora_texto());
            // Text comparison follows the calendar because the year comes first in these dates.
            // Only the day part counts, so discharge on the day of admission passes whatever the
            // hours are.
            if (alta.left(10) < estancia->texto(QStringLiteral("fecha_ingreso")).left(10))
                throw ErrorValidacion(QStringLiteral("La fecha de alta no puede ser anterior a la de ingreso."));
            // Guarded on the open state, so a stay closed meanwhile elsewhere is not closed twice.
            const qint64 cambiadas = conn.ejecutar(
                QStringLiteral("UPDATE internamientos SET estado = ?, fecha_alta = ?, venta_id = COALESCE(?, venta_id) "
                               "WHERE id = ? AND estado = ?"),
                {op.estado, alta, opcional(op.venta_id), internamiento_id, INTERNADO});
            if (cambiadas == 0) return std::nullopt;
            // Reached only after the update took effect, and inside the same transaction, so a
            // round that changed nothing leaves no audit entry.
            _registrar_auditoria(op.empleado_usuario, QStringLiteral("CERRAR_INTERNAMIENTO"),
                                 QStringLiteral("internamientos"), internamiento_id,
                                 QStringLiteral("Internamiento %1: %2").arg(internamiento_id).arg(op.estado));
            // The value only tells reintentar that the work is done; nobody reads it.
            return true;
        });
    });
}

qint64 Database::contar_internados() {
    return conn.escalar(QStringLiteral("SELECT COUNT(*) FROM internamientos WHERE estado = ?"), {INTERNADO}).toLongLong();
}
