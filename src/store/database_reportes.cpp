/*
 * Computes sales, profit and stock figures, mostly for a period given as two optional dates.
 * _rango_de_dias turns the dates into a condition, which goes into the SQL at %1, and its bound
 * values, which must keep the order of their placeholders; a LIMIT value is therefore appended
 * last. Totals are wrapped in COALESCE so that an empty period gives zeros. Two of the queries go
 * through _releer, with a key holding whatever varies in the query.
 */
#include "store/database.h"

#include <QDate>

// Cuts a date with time down to its day: "2024-05-03 18:20:00" gives "2024-05-03". The text is not
// checked here; ganancia_por_dia tests whether it is a date.
std::optional<QString> Database::_solo_fecha(const std::optional<QString>& valor) {
    if (!valor || valor->isEmpty()) return std::nullopt;
    return valor->left(10);
}

// Gives one entry per day of the period, days without sales included. Returns are not taken off
// here, as they are in resumen_periodo, so the days need not add up to its figures.
QList<GananciaDia> Database::ganancia_por_dia(const std::optional<QString>& fecha_inicio,
                                              const std::optional<QString>& fecha_fin) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    const Filas filas = conn.consultar(
        QStringLiteral("SELECT date(fecha) AS dia, COALESCE(SUM(total), 0) AS ingresos, "
                       "COALESCE(SUM(costo_total), 0) AS costos, COUNT(*) AS num_ventas "
                       "FROM ventas WHERE %1 GROUP BY date(fecha) ORDER BY dia")
            .arg(cond),
        p);
    QList<GananciaDia> con_ventas;
    for (const Fila& f : filas) {
        GananciaDia d;
        d.dia = f.texto(QStringLiteral("dia"));
        d.ingresos = f.real(QStringLiteral("ingresos"));
        d.costos = f.real(QStringLiteral("costos"));
        d.ganancia = d.ingresos - d.costos;
        d.num_ventas = f.entero(QStringLiteral("num_ventas"));
        con_ventas << d;
    }

    std::optional<QString> primero = _solo_fecha(fecha_inicio);
    std::optional<QString> ultimo = _solo_fecha(fecha_fin);
    // An open end is taken from the sales found. With no sales and at least one end open there is
    // nothing to span, and the result is empty.
    if (!primero && !con_ventas.isEmpty()) primero = con_ventas.first().dia;
    if (!ultimo && !con_ventas.isEmpty()) ultimo = con_ventas.last().dia;
    if (!primero || !ultimo) return {};
    const QDate desde = QDate::fromString(*primero, QStringLiteral("yyyy-MM-dd"));
    const QDate hasta = QDate::fromString(*ultimo, QStringLiteral("yyyy-MM-dd"));
    // A bound that cannot be read as a date leaves only the days with sales, since the gaps cannot
    // be filled.
    if (!desde.isValid() || !hasta.isValid()) return con_ventas;

    QList<GananciaDia> r;
    int i = 0;
    // Walks calendar and sales side by side: both ascend and yyyy-MM-dd text sorts like the dates,
    // so i never goes back. With sales on 1 and 3 May and a period of 1 to 4 May, the 2nd and 4th
    // get entries with only the day set.
    for (QDate dia = desde; dia <= hasta; dia = dia.addDays(1)) {
        const QString texto = dia.toString(QStringLiteral("yyyy-MM-dd"));
        while (i < con_ventas.size() && con_ventas.at(i).dia < texto) ++i;
        if (i < con_ventas.size() && con_ventas.at(i).dia == texto) {
            r << con_ventas.at(i);
        } else {
            GananciaDia vacio;
            vacio.dia = texto;
            r << vacio;
        }
    }
    return r;
}

// Returns count in the period in which they happen, whatever the date of the sale. Sales of 1000
// at cost 600, a refund of 100 with cost 60 and shortages of 20 give income 900, costs 540,
// operating profit 360 and profit 340. num_ventas is not lowered by returns.
ResumenPeriodo Database::resumen_periodo(const std::optional<QString>& fecha_inicio,
                                         const std::optional<QString>& fecha_fin) {
    ResumenPeriodo r;
    {
        const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
        QVariantList p = rango.parametros;
        const QString cond = rango.sql;
        const auto f = conn.consultar_uno(
            QStringLiteral("SELECT COALESCE(SUM(total), 0) AS ingresos, COALESCE(SUM(costo_total), 0) AS costos, "
                           "COUNT(*) AS num FROM ventas WHERE %1")
                .arg(cond),
            p);
        // f is read without a test because an aggregate without GROUP BY gives one row even when
        // no sale matches.
        r.ingresos = f->real(QStringLiteral("ingresos"));
        r.costos = f->real(QStringLiteral("costos"));
        r.num_ventas = f->entero(QStringLiteral("num"));
    }
    {
        // Each returned unit takes back the sale's average unit cost of the same product (or of the
        // pool of lines without product): no single sale line stands behind a returned line.
        const CondicionSql rango = _rango_de_dias(QStringLiteral("d.fecha"), fecha_inicio, fecha_fin);
        QVariantList p = rango.parametros;
        const QString cond = rango.sql;
        // Two units at 10 and one at 16 average 36 / 3 = 12, so one returned unit takes back 12.
        // NULLIF turns a zero quantity into null, which COALESCE then counts as no cost. IS,
        // unlike =, also matches null with null, which pairs the lines without product.
        const auto f = conn.consultar_uno(
            QStringLiteral(
                "SELECT COALESCE(SUM(dd.subtotal), 0) AS reembolso, "
                "COALESCE(SUM(dd.cantidad * COALESCE("
                "  (SELECT SUM(vd.cantidad * vd.costo_unitario) / NULLIF(SUM(vd.cantidad), 0) FROM venta_detalle vd "
                "   WHERE vd.venta_id = d.venta_id AND vd.producto_id IS dd.producto_id), 0)), 0) AS costo "
                "FROM devoluciones d JOIN devolucion_detalle dd ON dd.devolucion_id = d.id WHERE %1")
                .arg(cond),
            p);
        r.devoluciones_monto = f->real(QStringLiteral("reembolso"));
        r.ingresos -= r.devoluciones_monto;
        r.costos -= f->real(QStringLiteral("costo"));
    }
    const ResumenFaltantesCaja faltantes = resumen_faltantes_caja(fecha_inicio, fecha_fin);
    r.faltantes_monto = faltantes.faltantes_monto;
    r.faltantes_num = faltantes.faltantes_num;
    r.ganancia_operativa = r.ingresos - r.costos;
    r.ganancia = r.ganancia_operativa - r.faltantes_monto;
    return r;
}

ResumenMovimientosServicios Database::resumen_movimientos_servicios_periodo(const std::optional<QString>& fecha_inicio,
                                                                           const std::optional<QString>& fecha_fin) {
    ResumenMovimientosServicios r;
    {
        const CondicionSql rango = _rango_de_dias(QStringLiteral("fecha"), fecha_inicio, fecha_fin);
        QVariantList p = rango.parametros;
        const QString cond = rango.sql;
        // A CASE without ELSE gives null for other types, and COUNT and SUM skip nulls, so one
        // pass yields both directions and ignores any further tipo.
        const auto f = conn.consultar_uno(
            QStringLiteral("SELECT COUNT(CASE WHEN tipo = 'ENTRADA' THEN 1 END) AS en, "
                           "COALESCE(SUM(CASE WHEN tipo = 'ENTRADA' THEN cantidad END), 0) AS ec, "
                           "COUNT(CASE WHEN tipo = 'SALIDA' THEN 1 END) AS sn, "
                           "COALESCE(SUM(CASE WHEN tipo = 'SALIDA' THEN cantidad END), 0) AS sc "
                           "FROM movimientos_inventario WHERE %1")
                .arg(cond),
            p);
        r.entradas_num = f->entero(QStringLiteral("en"));
        r.entradas_cantidad = f->entero(QStringLiteral("ec"));
        r.salidas_num = f->entero(QStringLiteral("sn"));
        r.salidas_cantidad = f->entero(QStringLiteral("sc"));
    }
    {
        const CondicionSql rango = _rango_de_dias(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin);
        QVariantList p = rango.parametros;
        const QString cond = rango.sql;
        // A sale line without producto_id counts as a service. n counts lines, not sales or units.
        const auto f = conn.consultar_uno(
            QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(vd.subtotal), 0) AS total "
                           "FROM ventas v JOIN venta_detalle vd ON vd.venta_id = v.id "
                           "WHERE vd.producto_id IS NULL AND %1")
                .arg(cond),
            p);
        r.servicios_num = f->entero(QStringLiteral("n"));
        r.servicios_total = f->real(QStringLiteral("total"));
    }
    return r;
}

ResumenCajaServicios Database::resumen_caja_servicios_periodo(const std::optional<QString>& fecha_inicio,
                                                              const std::optional<QString>& fecha_fin) {
    const SaldoMovimientosCaja s = saldo_movimientos_caja(fecha_inicio, fecha_fin);
    return {s.entradas, s.salidas};
}

// Groups by the name stored in the sale line, so a product sold under two names gives two rows,
// and lines without product take part. The ranking is by units, with the name settling ties.
Filas Database::productos_mas_vendidos(const std::optional<QString>& fecha_inicio,
                                       const std::optional<QString>& fecha_fin, int limite) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    p << limite;
    return conn.consultar(
        QStringLiteral("SELECT vd.nombre_producto AS nombre_producto, SUM(vd.cantidad) AS cantidad_total, "
                       "SUM(vd.subtotal) AS total_vendido "
                       "FROM ventas v JOIN venta_detalle vd ON vd.venta_id = v.id WHERE %1 "
                       "GROUP BY vd.nombre_producto ORDER BY cantidad_total DESC, vd.nombre_producto COLLATE NOCASE "
                       "LIMIT ?")
            .arg(cond),
        p);
}

// Starts from the active products, not from the sales, so one that never sold still appears, with
// 0. The period condition sits inside the subquery; in the outer WHERE it would drop the unsold
// products.
Filas Database::productos_menos_vendidos(const std::optional<QString>& fecha_inicio,
                                         const std::optional<QString>& fecha_fin, int limite) {
    const CondicionSql rango = _rango_de_dias(QStringLiteral("v.fecha"), fecha_inicio, fecha_fin);
    QVariantList p = rango.parametros;
    const QString cond = rango.sql;
    p << limite;
    // The statement's text is part of the key: a period open at one end binds one day only.
    return _releer(menos_vendidos_vistos_, QVariantList{cond} + p, [&] {
        // "+" keeps the product index out of the grouping: walking it reads the lines in random order, which
        // on years of sales costs several times a plain scan (or the day index when a period is given).
        return conn.consultar(
            QStringLiteral("SELECT pr.nombre AS nombre_producto, COALESCE(s.cantidad, 0) AS cantidad_total, "
                           "COALESCE(s.total, 0) AS total_vendido FROM productos pr "
                           "LEFT JOIN (SELECT vd.producto_id, SUM(vd.cantidad) AS cantidad, SUM(vd.subtotal) AS total "
                           "           FROM ventas v JOIN venta_detalle vd ON vd.venta_id = v.id "
                           "           WHERE vd.producto_id IS NOT NULL AND %1 GROUP BY +vd.producto_id) s "
                           "  ON s.producto_id = pr.id "
                           "WHERE pr.activo = 1 ORDER BY cantidad_total ASC, pr.nombre COLLATE NOCASE, pr.id LIMIT ?")
                .arg(cond),
            p);
    });
}

// No parameter varies here, so the key is empty. Only active products are counted, and the same
// stock is valued once at cost and once at sale price.
ValorInventario Database::valor_inventario() {
    return _releer(valor_inventario_visto_, {}, [&]() -> ValorInventario {
        const auto f = conn.consultar_uno(
            QStringLiteral("SELECT COALESCE(SUM(stock * precio_costo), 0) AS costo, "
                           "COALESCE(SUM(stock * precio_venta), 0) AS venta FROM productos WHERE activo = 1"));
        return {f->real(QStringLiteral("costo")), f->real(QStringLiteral("venta"))};
    });
}
