#include "store/database.h"
#include "store/reloj.h"
#include "store/captura.h"
#include "store/orden.h"
#include "store/utilidades.h"

#include <QScopeGuard>

using captura::opcional;
using captura::recortado_o_nulo;

namespace {

// Pet and owner columns of both call lists; the owner's own active flag is not looked at.
const QString PENDIENTE_MASCOTA_DUENIO = QStringLiteral(
    "m.id AS mascota_id, m.nombre AS mascota, m.especie, cl.nombre AS duenio, cl.telefono ");
// A later consultation of the pet on or after the check-up day. "o.fecha >= x.proxima_revision" follows
// from the day test (a date-time is never below its own date) and lets the pet's date index serve it.
const QString REVISION_ATENDIDA = QStringLiteral(
    "SELECT 1 FROM consultas o WHERE o.mascota_id = x.mascota_id AND o.fecha >= x.proxima_revision "
    "AND o.id <> x.id AND substr(o.fecha, 1, 10) >= x.proxima_revision");
// The booster counts as given when the same product, by exact name, was applied on or after its day.
const QString REFUERZO_APLICADO = QStringLiteral(
    "SELECT 1 FROM aplicaciones o WHERE o.mascota_id = x.mascota_id AND o.id <> x.id AND o.nombre = x.nombre "
    "AND o.fecha_aplicacion >= x.fecha_refuerzo");
const QString PENDIENTE_JOIN = QStringLiteral(
    "JOIN mascotas m ON m.id = x.mascota_id LEFT JOIN clientes cl ON cl.id = m.cliente_id ");
// What the top bar counts as a pending booster and a pending check-up (their FROM and WHERE, the last
// day as ?1), in total or by pet.
const QString REFUERZOS_PENDIENTES =
    QStringLiteral("FROM aplicaciones x INDEXED BY idx_aplicaciones_mascota_nombre_fecha "
                   "JOIN mascotas m ON m.id = x.mascota_id "
                   "WHERE x.fecha_refuerzo IS NOT NULL AND x.fecha_refuerzo <> '' "
                   "AND x.fecha_refuerzo <= ?1 AND m.activo = 1 AND NOT EXISTS (") +
    REFUERZO_APLICADO + QStringLiteral(") ");
const QString REVISIONES_PENDIENTES =
    QStringLiteral("FROM consultas x INDEXED BY idx_consultas_revision_pendiente "
                   "JOIN mascotas m ON m.id = x.mascota_id "
                   "WHERE x.proxima_revision IS NOT NULL AND x.proxima_revision <> '' "
                   "AND x.proxima_revision <= ?1 AND m.activo = 1 AND NOT EXISTS (") +
    REVISION_ATENDIDA + QStringLiteral(") ");

// The first ten characters of a day as a date; the format message when they are no date.
QDate dia_de(const QString& texto) {
    const auto d = captura::fecha(texto.left(10));
    if (!d) throw ErrorValidacion(QStringLiteral("La fecha debe tener el formato aaaa-mm-dd."));
    return *d;
}

}  // namespace

std::optional<double> Database::_peso_valido(const QVariant& peso_kg) {
    const auto peso = captura::numero(peso_kg, QStringLiteral("El peso debe ser un número."));
    if (!peso) return std::nullopt;
    if (*peso < 0) throw ErrorValidacion(QStringLiteral("El peso no puede ser negativo."));
    if (*peso > 200) throw ErrorValidacion(QStringLiteral("Un peso de más de 200 kg parece un error de captura."));
    return peso;
}

std::optional<double> Database::_temperatura_valida(const QVariant& temperatura) {
    const auto t = captura::numero(temperatura, QStringLiteral("La temperatura debe ser un número."));
    if (!t) return std::nullopt;
    if (*t < 30 || *t > 45)
        throw ErrorValidacion(
            QStringLiteral("La temperatura debería ir entre 30 y 45 grados. Revisa que no falte el punto decimal."));
    return t;
}

qint64 Database::registrar_consulta(qint64 mascota_id, const OpcionesConsulta& op) {
    if (conn.escalar(QStringLiteral("SELECT 1 FROM mascotas WHERE id = ?"), {mascota_id}).isNull())
        throw ErrorValidacion(QStringLiteral("La mascota de la consulta no existe."));
    using utilidades::falla_de_largo, utilidades::LARGO_NOTAS;
    rechazar_si(falla_de_largo(op.motivo, LARGO_NOTAS, QStringLiteral("Motivo de la visita")));
    rechazar_si(falla_de_largo(op.exploracion, LARGO_NOTAS, QStringLiteral("Exploración")));
    rechazar_si(falla_de_largo(op.diagnostico, LARGO_NOTAS, QStringLiteral("Diagnóstico")));
    rechazar_si(falla_de_largo(op.tratamiento, LARGO_NOTAS, QStringLiteral("Tratamiento")));
    rechazar_si(falla_de_largo(op.indicaciones, LARGO_NOTAS, QStringLiteral("Indicaciones para el dueño")));
    const std::optional<double> peso = _peso_valido(op.peso_kg);
    const std::optional<double> temperatura = _temperatura_valida(op.temperatura);
    // Counted whether the write stands or fails: the change count never goes back on a rollback.
    const qint64 cambios_antes = conn.cambios_propios();
    const auto anotar = qScopeGuard(
        [&] { _anotar_escritura_de_mascota(mascota_id, conn.cambios_propios() - cambios_antes); });
    return _escritura(op.commit, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO consultas (mascota_id, doctor_id, fecha, motivo, peso_kg, temperatura, "
                                     "exploracion, diagnostico, tratamiento, indicaciones, proxima_revision, venta_id, "
                                     "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {mascota_id, opcional(op.doctor_id), captura::o_bien(op.fecha, reloj::ahora_texto()),
                       recortado_o_nulo(op.motivo), opcional(peso), opcional(temperatura), recortado_o_nulo(op.exploracion),
                       recortado_o_nulo(op.diagnostico), recortado_o_nulo(op.tratamiento), recortado_o_nulo(op.indicaciones),
                       recortado_o_nulo(op.proxima_revision), opcional(op.venta_id), opcional(op.empleado_usuario)});
        const qint64 id = conn.ultimo_id();
        // The record and the pet never disagree on the weight.
        if (peso)
            conn.ejecutar(QStringLiteral("UPDATE mascotas SET peso_kg = ? WHERE id = ?"), {*peso, mascota_id});
        return id;
    });
}

Filas Database::consultas_de_mascota(qint64 mascota_id) {
    return conn.consultar(QStringLiteral("SELECT c.*, d.nombre_completo AS doctor, d.cedula AS doctor_cedula "
                                         "FROM consultas c LEFT JOIN doctores d ON d.id = c.doctor_id "
                                         "WHERE c.mascota_id = ? ORDER BY c.fecha DESC, c.id DESC"),
                          {mascota_id});
}

std::optional<Fila> Database::obtener_consulta(qint64 consulta_id) {
    return conn.consultar_uno(QStringLiteral("SELECT c.*, d.nombre_completo AS doctor, m.nombre AS mascota "
                                             "FROM consultas c LEFT JOIN doctores d ON d.id = c.doctor_id "
                                             "LEFT JOIN mascotas m ON m.id = c.mascota_id WHERE c.id = ?"),
                              {consulta_id});
}

Filas Database::curva_de_peso(qint64 mascota_id) {
    return conn.consultar(QStringLiteral("SELECT fecha, peso_kg FROM consultas WHERE mascota_id = ? "
                                         "AND peso_kg IS NOT NULL ORDER BY fecha, id"),
                          {mascota_id});
}

Filas Database::revisiones_pendientes(const std::optional<QString>& hasta) {
    // Another consultation of the same pet dated on or after the due day means the pet came back.
    // The walk goes pet by pet through the consultations that have a check-up day (see the index), so
    // pets and their other consultations are read in order; the rows are put in due-day order here.
    Filas filas = conn.consultar(
        QStringLiteral("SELECT x.id, x.proxima_revision, x.diagnostico, ") + PENDIENTE_MASCOTA_DUENIO +
            QStringLiteral("FROM consultas x INDEXED BY idx_consultas_revision_pendiente ") + PENDIENTE_JOIN +
            QStringLiteral("WHERE x.proxima_revision IS NOT NULL AND x.proxima_revision <> '' "
                           "AND x.proxima_revision <= ? AND m.activo = 1 "
                           "AND NOT EXISTS (") +
            REVISION_ATENDIDA + QStringLiteral(")"),
        {hasta ? *hasta : reloj::hoy_texto()});
    orden::por_texto_e_id(filas, QStringLiteral("proxima_revision"), orden::Colacion::BINARIA);
    return filas;
}

qint64 Database::registrar_aplicacion(qint64 mascota_id, const QString& tipo, const QString& nombre,
                                      const OpcionesAplicacion& op) {
    if (conn.escalar(QStringLiteral("SELECT 1 FROM mascotas WHERE id = ?"), {mascota_id}).isNull())
        throw ErrorValidacion(QStringLiteral("La mascota de la aplicación no existe."));
    if (!TIPOS_APLICACION.contains(tipo))
        throw ErrorValidacion(QStringLiteral("Tipo de aplicación invalido: '%1'").arg(tipo));
    const QString nombre_limpio = nombre.trimmed();
    if (nombre_limpio.isEmpty()) throw ErrorValidacion(QStringLiteral("Hay que decir qué se aplicó."));
    const QString fecha_aplicacion = captura::o_bien(op.fecha_aplicacion, reloj::hoy_texto());
    const QVariant refuerzo = recortado_o_nulo(op.fecha_refuerzo);
    if (!refuerzo.isNull() && refuerzo.toString() < fecha_aplicacion.left(10))
        throw ErrorValidacion(QStringLiteral("La fecha del refuerzo no puede ser anterior a la aplicación."));
    const qint64 cambios_antes = conn.cambios_propios();
    const auto anotar = qScopeGuard(
        [&] { _anotar_escritura_de_mascota(mascota_id, conn.cambios_propios() - cambios_antes); });
    return en_una_transaccion([&] {
        conn.ejecutar(QStringLiteral("INSERT INTO aplicaciones (mascota_id, tipo, nombre, lote, fecha_aplicacion, "
                                     "fecha_refuerzo, doctor_id, venta_id, notas, empleado_usuario) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {mascota_id, tipo, nombre_limpio, recortado_o_nulo(op.lote), fecha_aplicacion, refuerzo,
                       opcional(op.doctor_id), opcional(op.venta_id), recortado_o_nulo(op.notas),
                       opcional(op.empleado_usuario)});
        return conn.ultimo_id();
    });
}

Filas Database::aplicaciones_de_mascota(qint64 mascota_id, const std::optional<QString>& tipo) {
    return conn.consultar(QStringLiteral("SELECT a.*, d.nombre_completo AS doctor "
                                         "FROM aplicaciones a LEFT JOIN doctores d ON d.id = a.doctor_id "
                                         "WHERE a.mascota_id = ? AND (? IS NULL OR a.tipo = ?) "
                                         "ORDER BY a.fecha_aplicacion DESC, a.id DESC"),
                          {mascota_id, opcional(tipo), opcional(tipo)});
}

Filas Database::refuerzos_pendientes(int dias, const std::optional<QString>& hoy) {
    const QDate base = hoy ? dia_de(*hoy) : reloj::hoy();
    // The booster counts as given when the same product, by exact name, was applied on or after its day.
    Filas filas = conn.consultar(
        QStringLiteral("SELECT x.id, x.tipo, x.nombre, x.fecha_aplicacion, x.fecha_refuerzo, ") +
            // Walking the applications pet by pet (rather than by booster day, which the planner prefers
            // to spare the sort) reads pets and owners in order: several times faster on a full file.
            // The rows are put in booster-day order afterwards, here.
            PENDIENTE_MASCOTA_DUENIO +
            QStringLiteral("FROM aplicaciones x INDEXED BY idx_aplicaciones_mascota_nombre_fecha ") + PENDIENTE_JOIN +
            QStringLiteral("WHERE x.fecha_refuerzo IS NOT NULL AND x.fecha_refuerzo <> '' "
                           "AND x.fecha_refuerzo <= ? AND m.activo = 1 "
                           "AND NOT EXISTS (") +
            REFUERZO_APLICADO + QStringLiteral(")"),
        {reloj::texto_de(base.addDays(dias))});
    orden::por_texto_e_id(filas, QStringLiteral("fecha_refuerzo"), orden::Colacion::BINARIA);
    return filas;
}

qint64 Database::contar_refuerzos_pendientes(int dias, const std::optional<QString>& hoy) {
    const QDate base = hoy ? dia_de(*hoy) : reloj::hoy();
    return conn.escalar(QStringLiteral("SELECT COUNT(*) ") + REFUERZOS_PENDIENTES, {reloj::texto_de(base.addDays(dias))})
        .toLongLong();
}

qint64 Database::contar_revisiones_pendientes(const std::optional<QString>& hasta) {
    return conn.escalar(QStringLiteral("SELECT COUNT(*) ") + REVISIONES_PENDIENTES, {hasta ? *hasta : reloj::hoy_texto()})
        .toLongLong();
}

void Database::_anotar_escritura_de_mascota(qint64 mascota_id, qint64 cambios) {
    mascotas_escritas_.insert(mascota_id);
    cambios_de_mascotas_ += cambios;
}

QHash<qint64, std::pair<qint64, qint64>> Database::_pendientes_por_mascota(int dias_refuerzos,
                                                                           std::optional<qint64> mascota_id) {
    const QString de_una = mascota_id ? QStringLiteral("AND x.mascota_id = ?2 ") : QString();
    QVariantList parametros{reloj::texto_de(reloj::hoy().addDays(dias_refuerzos))};
    if (mascota_id) parametros << *mascota_id;
    QHash<qint64, std::pair<qint64, qint64>> r;
    conn.recorrer(QStringLiteral("SELECT x.mascota_id, COUNT(*) ") + REFUERZOS_PENDIENTES + de_una +
                      QStringLiteral("GROUP BY x.mascota_id"),
                  parametros, [&](const FilaCruda& f) { r[f.entero(0)].first = f.entero(1); });
    parametros[0] = reloj::hoy_texto();
    conn.recorrer(QStringLiteral("SELECT x.mascota_id, COUNT(*) ") + REVISIONES_PENDIENTES + de_una +
                      QStringLiteral("GROUP BY x.mascota_id"),
                  parametros, [&](const FilaCruda& f) { r[f.entero(0)].second = f.entero(1); });
    return r;
}

CuentasBarra Database::cuentas_de_la_barra(int dias_refuerzos) {
    // The counts are redone only when what they read may have moved: another connection committed, the
    // day changed, or this connection wrote. A sale moves stock only, so its rows leave the clinic
    // counts alone; a consultation or an application moves its pet's counts only. (Telling this
    // connection's writes apart by table would need an update hook, which made two busy writers starve
    // each other.)
    const qint64 version = conn.version_de_datos();
    const QString hoy = reloj::hoy_texto();
    auto& c = cuentas_;
    const bool afuera = !c.valida || version != c.version || hoy != c.hoy || dias_refuerzos != c.dias;
    const qint64 propios = conn.cambios_propios();
    const quint64 productos = static_cast<quint64>(propios);
    const quint64 clinica = static_cast<quint64>(propios - cambios_de_ventas_);
    if (afuera || productos != c.productos || !c.valor.stock_bajo) {
        c.valor.stock_bajo = std::nullopt;
        try {
            c.valor.stock_bajo = contar_productos_stock_bajo();
        } catch (const ErrorBaseDatos&) {  // counted as 0 by the caller, and tried again next time
        }
    }
    if (afuera || clinica != c.clinica || !c.valor.refuerzos || !c.valor.revisiones) {
        // Every clinic row changed since the last count was written for the pets noted: the others'
        // counts stand.
        const bool solo_las_escritas = !afuera && c.valor.refuerzos && c.valor.revisiones &&
                                       clinica - c.clinica == static_cast<quint64>(cambios_de_mascotas_);
        try {
            if (solo_las_escritas) {
                for (const qint64 m : std::as_const(mascotas_escritas_)) {
                    const auto antes = c.por_mascota.value(m);
                    const auto ahora = _pendientes_por_mascota(dias_refuerzos, m).value(m);
                    *c.valor.refuerzos += ahora.first - antes.first;
                    *c.valor.revisiones += ahora.second - antes.second;
                    if (ahora == std::pair<qint64, qint64>{})
                        c.por_mascota.remove(m);
                    else
                        c.por_mascota.insert(m, ahora);
                }
            } else {
                c.valor.refuerzos = c.valor.revisiones = std::nullopt;
                c.por_mascota = _pendientes_por_mascota(dias_refuerzos, std::nullopt);
                qint64 refuerzos = 0, revisiones = 0;
                for (const auto& [r, v] : std::as_const(c.por_mascota)) {
                    refuerzos += r;
                    revisiones += v;
                }
                c.valor.refuerzos = refuerzos;
                c.valor.revisiones = revisiones;
            }
        } catch (const ErrorBaseDatos&) {  // as above
            c.valor.refuerzos = c.valor.revisiones = std::nullopt;
        }
    }
    mascotas_escritas_.clear();
    cambios_de_mascotas_ = 0;
    // The counts' own reads do not move data_version; what they saw is what the next tick compares with.
    // What was counted inside a transaction may still be rolled back, which no change count shows.
    c.valida = !conn.en_transaccion();
    c.version = version;
    c.hoy = hoy;
    c.dias = dias_refuerzos;
    c.productos = productos;
    c.clinica = clinica;
    return c.valor;
}

Filas Database::animales_del_lote(const QString& lote) {
    return conn.consultar(QStringLiteral("SELECT a.id, a.fecha_aplicacion, a.nombre, m.nombre AS mascota, m.especie, "
                                         "cl.nombre AS duenio, cl.telefono "
                                         "FROM aplicaciones a JOIN mascotas m ON m.id = a.mascota_id "
                                         "LEFT JOIN clientes cl ON cl.id = m.cliente_id "
                                         "WHERE a.lote = ? ORDER BY a.fecha_aplicacion DESC, a.id DESC"),
                          {lote});
}
