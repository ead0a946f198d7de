/*
 * Keeps the cash drawer: money put in or taken out by hand goes to movimientos_caja, and a shift
 * is a row of turnos_caja whose fecha_cierre stays NULL until it is closed. abrir_turno starts a
 * shift, calcular_corte_caja works out its cash at the moment of the call, and cerrar_turno
 * computes that same cut, stores expected and counted cash and records a shortfall in the audit
 * log. The queries tie sales and movements to a shift by time alone, comparing the texts. The two
 * shortfall reports then read the differences that closing stored.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

namespace {

using captura::opcional;

// Brings " entrada " to "ENTRADA". The sums in SQL compare tipo exactly, so a row stored in
// another spelling would count in neither total.
QString normalizar_tipo(const QString& tipo) { return tipo.trimmed().toUpper(); }

// Expects text already passed through normalizar_tipo. A new type added here also needs its place
// in the CASE sums of saldo_movimientos_caja and calcular_corte_caja, which know just these two.
bool es_tipo_movimiento(const QString& tipo) {
    return tipo == QLatin1String("ENTRADA") || tipo == QLatin1String("SALIDA");
}


}  // namespace

// Validates and inserts without opening a transaction of its own, so it can be one step of a
// larger one; registrar_movimiento_caja is the form that wraps it in a transaction.
qint64 Database::_insertar_movimiento_caja(const QString& tipo, std::optional<double> monto, const QString& concepto,
                                           const std::optional<QString>& empleado_usuario) {
    const QString t = normalizar_tipo(tipo);
    if (!es_tipo_movimiento(t)) throw ErrorValidacion(QStringLiteral("Tipo de movimiento inválido."));
    // A missing amount becomes 0.0 here only so that the rounding has something to work on; the
    // next check refuses it.
    const double centavos = monto ? database::redondear_centavos(*monto) : 0.0;
    // Tested after rounding, so an amount that rounds down to zero is refused too. Written as !(x
    // > 0) because comparisons with NaN are false, which makes NaN fail here. The sign is never
    // stored: a withdrawal is a positive monto with tipo SALIDA.
    if (!monto || !(centavos > 0.0)) throw ErrorValidacion(QStringLiteral("El monto debe ser mayor a cero."));
    conn.ejecutar(QStringLiteral("INSERT INTO movimientos_caja (fecha, tipo, monto, concepto, empleado_usuario) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {reloj::ahora_texto(), t, centavos, concepto.trimmed(), opcional(empleado_usuario)});
    // Must directly follow the insert: another insert on this connection would change the id it
    // gives.
    return conn.ultimo_id();
}

qint64 Database::registrar_movimiento_caja(const QString& tipo, std::optional<double> monto, const QString& concepto,
                                           const std::optional<QString>& empleado_usuario) {
    return en_una_transaccion([&] { return _insertar_movimiento_caja(tipo, monto, concepto, empleado_usuario); });
}

// The day range comes as an SQL condition plus its parameters, and both must travel together: the
// text goes in at %1 and the values fill its placeholders in order. Movements of the same second
// are ordered by id, newest first.
Filas Database::listar_movimientos_caja(const std::optional<QString>& fecha_inicio,
                                        const std::optional<QString>& fecha_fin) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    return conn.consultar(
        QStringLiteral("SELECT * FROM movimientos_caja WHERE %1 ORDER BY fecha DESC, id DESC").arg(cond), p);
}

SaldoMovimientosCaja Database::saldo_movimientos_caja(const std::optional<QString>& fecha_inicio,
                                                      const std::optional<QString>& fecha_fin) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    // The CASE has no ELSE, so rows of the other type give NULL, which SUM skips; COALESCE turns a
    // sum over no rows into 0. An aggregate without GROUP BY returns one row even for an empty
    // range, which is why f is read without a check.
    const auto f = conn.consultar_uno(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN tipo = 'ENTRADA' THEN monto END), 0) AS entradas, "
                       "COALESCE(SUM(CASE WHEN tipo = 'SALIDA' THEN monto END), 0) AS salidas "
                       "FROM movimientos_caja WHERE %1")
            .arg(cond),
        p);
    SaldoMovimientosCaja r;
    r.entradas = f->real(QStringLiteral("entradas"));
    r.salidas = f->real(QStringLiteral("salidas"));
    // With 500 in and 120 out the balance is 380; it goes negative when more was taken out than
    // put in. Sales and opening cash are not part of it.
    r.saldo = r.entradas - r.salidas;
    return r;
}

// A shift counts as open while fecha_cierre is NULL. Should several rows qualify, the one with the
// highest id is returned.
std::optional<Fila> Database::turno_abierto() {
    return conn.consultar_uno(
        QStringLiteral("SELECT * FROM turnos_caja WHERE fecha_cierre IS NULL ORDER BY id DESC LIMIT 1"));
}

qint64 Database::abrir_turno(const QString& empleado_usuario, std::optional<double> monto_apertura) {
    // Trimming serves only to detect a blank user; the name is stored exactly as given.
    if (empleado_usuario.trimmed().isEmpty())
        throw ErrorValidacion(QStringLiteral("Se requiere un empleado con sesión iniciada para abrir un turno."));
    // Zero is allowed, since a shift may start with an empty drawer. The negated >= also refuses
    // NaN.
    if (!monto_apertura || !(*monto_apertura >= 0.0))
        throw ErrorValidacion(QStringLiteral("El monto de apertura no puede ser negativo."));
    if (turno_abierto()) throw ErrorValidacion(QStringLiteral("Ya hay un turno de caja abierto."));
    return en_una_transaccion([&] {
        conn.ejecutar(QStringLiteral("INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura) "
                                     "VALUES (?, ?, ?)"),
                      {empleado_usuario, reloj::ahora_texto(), database::redondear_centavos(*monto_apertura)});
        return conn.ultimo_id();
    });
}

// Reads without changing anything, so it can be called on a running shift. The window goes from
// the opening time to now, both ends included, and the end is kept in fecha_hasta so that later
// queries and the closing use the same instant.
CorteCaja Database::calcular_corte_caja(qint64 turno_id) {
    const auto turno = conn.consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno_id});
    if (!turno) throw ErrorValidacion(QStringLiteral("Ese turno no existe."));
    CorteCaja c;
    c.turno_id = turno_id;
    c.empleado_usuario = turno->texto(QStringLiteral("empleado_usuario"));
    c.fecha_apertura = turno->texto(QStringLiteral("fecha_apertura"));
    c.fecha_hasta = reloj::ahora_texto();
    c.monto_apertura = turno->real(QStringLiteral("monto_apertura"));
    // Only sales whose metodo_pago is exactly 'Efectivo' put cash in the drawer; other payment
    // methods show up in ventas_totales_corte instead.
    c.ventas_efectivo =
        conn.escalar(QStringLiteral("SELECT COALESCE(SUM(total), 0) FROM ventas "
                                    "WHERE fecha >= ? AND fecha <= ? AND metodo_pago = 'Efectivo'"),
                     {c.fecha_apertura, c.fecha_hasta})
            .toDouble();
    const auto mov = conn.consultar_uno(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN tipo = 'ENTRADA' THEN monto END), 0) AS entradas, "
                       "COALESCE(SUM(CASE WHEN tipo = 'SALIDA' THEN monto END), 0) AS salidas "
                       "FROM movimientos_caja WHERE fecha >= ? AND fecha <= ?"),
        {c.fecha_apertura, c.fecha_hasta});
    c.entradas_caja = mov->real(QStringLiteral("entradas"));
    c.salidas_caja = mov->real(QStringLiteral("salidas"));
    // Opening 500 + cash sales 1200 + entries 100 - withdrawals 300 gives 1500 expected in the
    // drawer.
    c.monto_esperado =
        database::redondear_centavos(c.monto_apertura + c.ventas_efectivo + c.entradas_caja - c.salidas_caja);
    // A breakdown of cash already counted in ventas_efectivo, over the same window. Adding it to
    // monto_esperado would count those sales twice.
    c.efectivo_telefono = efectivo_del_telefono(c.fecha_apertura, c.fecha_hasta);
    return c;
}

// Takes its bounds from the cut rather than from the clock, so the total covers the same window as
// the cut's other figures, here with any payment method.
double Database::ventas_totales_corte(const CorteCaja& corte) {
    return conn
        .escalar(QStringLiteral("SELECT COALESCE(SUM(total), 0) FROM ventas WHERE fecha >= ? AND fecha <= ?"),
                 {corte.fecha_apertura, corte.fecha_hasta})
        .toDouble();
}

// Cash sales made through the phone, summed per employee. A sale qualifies when movil_operaciones
// holds a 'venta' operation for its id that was applied, with or without a warning. The LEFT JOIN
// keeps sales whose user has no row in empleados; those show the user name instead of the full
// name.
QList<EfectivoTelefono> Database::efectivo_del_telefono(const QString& fecha_desde, const QString& fecha_hasta) {
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT v.empleado_usuario AS usuario, "
                       "COALESCE(MAX(e.nombre_completo), v.empleado_usuario, '') AS nombre, "
                       "SUM(v.total) AS total "
                       "FROM ventas v LEFT JOIN empleados e ON e.usuario = v.empleado_usuario "
                       "WHERE v.fecha >= ? AND v.fecha <= ? AND v.metodo_pago = 'Efectivo' "
                       // "+" keeps the planner on the time index (a few hundred sales) instead of looking
                       // up every phone sale ever recorded by its number.
                       "AND +v.id IN (SELECT entidad_id FROM movil_operaciones "
                       "             WHERE tipo = 'venta' AND resultado IN ('aplicada', 'con_aviso')) "
                       "GROUP BY v.empleado_usuario ORDER BY nombre COLLATE NOCASE"),
        {fecha_desde, fecha_hasta});
    QList<EfectivoTelefono> r;
    for (const Fila& f : filas)
        r.append({f.texto(QStringLiteral("usuario")), f.texto(QStringLiteral("nombre")), f.real(QStringLiteral("total"))});
    return r;
}

// The shift is read, checked, computed and updated inside one transaction. The closing time stored
// is the cut's fecha_hasta, so the saved figures and the saved period agree.
CorteCaja Database::cerrar_turno(qint64 turno_id, std::optional<double> monto_contado, const QString& notas_cierre) {
    if (!monto_contado || !(*monto_contado >= 0.0))
        throw ErrorValidacion(QStringLiteral("El monto contado no puede ser negativo."));
    return en_una_transaccion([&] {
        const auto turno = conn.consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno_id});
        if (!turno) throw ErrorValidacion(QStringLiteral("Ese turno no existe."));
        if (!turno->es_nulo(QStringLiteral("fecha_cierre")))
            throw ErrorValidacion(QStringLiteral("Ese turno ya está cerrado."));
        CorteCaja c = calcular_corte_caja(turno_id);
        // Negative means cash is missing: 1480 counted against 1500 expected gives -20. A surplus
        // is positive.
        const double diferencia = *monto_contado - c.monto_esperado;
        // Guarded so that a second closer that slipped past the check above changes nothing.
        const qint64 cambiadas = conn.ejecutar(
            QStringLiteral("UPDATE turnos_caja SET fecha_cierre = ?, monto_esperado = ?, monto_contado = ?, "
                           "diferencia = ?, notas_cierre = ? WHERE id = ? AND fecha_cierre IS NULL"),
            {c.fecha_hasta, c.monto_esperado, *monto_contado, diferencia, notas_cierre.trimmed(), turno_id});
        if (cambiadas == 0) throw ErrorValidacion(QStringLiteral("Ese turno ya está cerrado."));
        // Only a shortfall beyond the tolerance is audited; a surplus is stored in diferencia
        // without an audit record. resumen_faltantes_caja and listar_faltantes_caja use the same
        // limit, so they show the shifts that were audited here.
        if (diferencia < -database::TOLERANCIA_DESCUADRE_CAJA) {
            _registrar_auditoria(c.empleado_usuario, QStringLiteral("FALTANTE_CAJA"), QStringLiteral("turnos_caja"),
                                 turno_id,
                                 QStringLiteral("Faltante de %1 al cerrar el turno (esperado %2, contado %3)")
                                     .arg(utilidades::formatear_moneda(-diferencia),
                                          utilidades::formatear_moneda(c.monto_esperado),
                                          utilidades::formatear_moneda(*monto_contado)));
        }
        c.monto_contado = *monto_contado;
        c.diferencia = diferencia;
        return c;
    });
}

// Differences of -20, -0.004 and +5 give an amount of 20 and a count of 1: the second is within
// the tolerance and the third is a surplus. The sign is flipped so the amount reads as a positive
// sum.
ResumenFaltantesCaja Database::resumen_faltantes_caja(const std::optional<QString>& fecha_inicio,
                                                      const std::optional<QString>& fecha_fin) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha_cierre"), fecha_inicio, fecha_fin);
    // The tolerance goes first because its placeholder stands before the day condition in the SQL;
    // swapping the order would bind the dates to the wrong placeholders.
    const QVariantList p = QVariantList{-database::TOLERANCIA_DESCUADRE_CAJA} + dias.parametros;
    const QString cond = QStringLiteral(" AND ") + dias.sql;
    const auto f = conn.consultar_uno(
        QStringLiteral("SELECT COALESCE(SUM(-diferencia), 0) AS monto, COUNT(*) AS num FROM turnos_caja "
                       "WHERE fecha_cierre IS NOT NULL AND diferencia < ?%1")
            .arg(cond),
        p);
    return {f->real(QStringLiteral("monto")), f->entero(QStringLiteral("num"))};
}

// Lists the shifts that resumen_faltantes_caja adds up, so both conditions have to change
// together. The days apply to the closing time, and a shift opened one day and closed the next
// belongs to the second.
Filas Database::listar_faltantes_caja(const std::optional<QString>& fecha_inicio,
                                      const std::optional<QString>& fecha_fin) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha_cierre"), fecha_inicio, fecha_fin);
    const QVariantList p = QVariantList{-database::TOLERANCIA_DESCUADRE_CAJA} + dias.parametros;
    const QString cond = QStringLiteral(" AND ") + dias.sql;
    return conn.consultar(QStringLiteral("SELECT * FROM turnos_caja WHERE fecha_cierre IS NOT NULL AND diferencia < ?%1 "
                                         "ORDER BY fecha_cierre DESC, id DESC")
                              .arg(cond),
                          p);
}

Filas Database::listar_turnos_caja(int limite) {
    // Includes the open shift, if there is one. SQLite reads a negative LIMIT as no limit.
    return conn.consultar(
        QStringLiteral("SELECT * FROM turnos_caja ORDER BY fecha_apertura DESC, id DESC LIMIT ?"), {limite});
}
