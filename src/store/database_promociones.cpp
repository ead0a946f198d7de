/*
 * Stores, lists and removes promotions, and decides which of them run on a given day. Both adding
 * methods check their options first, turn the weekdays into a sorted text and the duration into an
 * end date, then insert the row and its audit entry in one _escritura block. Readers go through
 * listar_promociones, which first switches off expired rows; _corre_hoy then tests weekday and
 * dates in memory. Weekdays run from 0 (Monday) to 6, and no stored days means every day.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using captura::opcional;

// These values are stored in the tipo column and compared as text. PORCENTAJE_DIA is also spelled
// out in the SQL of agregar_promocion_producto and as the default of OpcionesPromocionDia::tipo,
// so a change has to reach those places and the rows already stored.
const QString PORCENTAJE_DIA = QStringLiteral("PORCENTAJE_DIA");
const QString PRECIO_ESPECIAL = QStringLiteral("PRECIO_ESPECIAL");
const QString PORCENTAJE_PRODUCTO = QStringLiteral("PORCENTAJE_PRODUCTO");

// "%.0f": the percentage without decimals, as the audit texts write it.
QString sin_decimales(double valor) {
    char t[64];
    std::snprintf(t, sizeof t, "%.0f", valor);
    return QString::fromLatin1(t);
}

QString mensaje_porcentaje() {
    QStringList v;
    for (int p : Database::PORCENTAJES_DESCUENTO) v << QString::number(p);
    return QStringLiteral("El porcentaje debe ser ") + v.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// A missing percentage is refused. The match with the whole numbers of the list is exact, without
// rounding: 10.4 does not pass as 10.
bool porcentaje_aceptado(const std::optional<double>& p) {
    return p && std::any_of(Database::PORCENTAJES_DESCUENTO.begin(), Database::PORCENTAJES_DESCUENTO.end(),
                            [&](int v) { return *p == v; });
}

// No duration gives no end date, and such a promotion never expires by date. The end day itself
// still counts: 7 days added on 3 March give 10 March, and the promotion expires on the 11th.
std::optional<QString> fecha_fin_de(const std::optional<int>& dias_duracion) {
    if (!dias_duracion) return std::nullopt;
    return reloj::texto_de(reloj::hoy().addDays(*dias_duracion));
}

QString codigo_minusculas(const QString& tipo) {
    return tipo == QLatin1String("2X1") ? QStringLiteral("2x1") : QStringLiteral("3x2");
}


bool en_blanco(const std::optional<QString>& v) { return !v || v->trimmed().isEmpty(); }

}  // namespace

// Writes the weekdays as stored in dias_semana: {4, 0, 4} becomes "0,4". Dropping duplicates and
// sorting gives the same text for the same choice. An empty list gives no value, which readers
// take as every day; a number outside 0 to 6 throws.
std::optional<QString> Database::dias_a_texto(const QList<int>& dias) {
    QList<int> unicos;
    for (int d : dias) {
        if (d < 0 || d > 6) throw ErrorValidacion(QStringLiteral("Día de la semana inválido."));
        if (!unicos.contains(d)) unicos.append(d);
    }
    if (unicos.isEmpty()) return std::nullopt;
    std::sort(unicos.begin(), unicos.end());
    QStringList partes;
    for (int d : unicos) partes << QString::number(d);
    return partes.join(QLatin1Char(','));
}

// Reads the stored list leniently: a piece that is not plain digits, or is too big for an int, is
// skipped, so "0, x,4" gives 0 and 4. The range 0 to 6 is not checked here; texto_de_dias does
// that itself.
QList<int> Database::dias_de_texto(const std::optional<QString>& texto) {
    QList<int> dias;
    if (!texto) return dias;
    for (const QString& pieza : texto->split(QLatin1Char(','))) {
        const QString t = pieza.trimmed();
        if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const int d = t.toInt(&ok);
        if (ok) dias.append(d);
    }
    return dias;
}

QString Database::texto_de_dias(const std::optional<QString>& texto_dias) {
    QStringList nombres;
    // Counting distinct days keeps repeated numbers from passing for a full week: "0,0,1,1,2,2,3"
    // has seven pieces but only four days.
    QSet<int> distintos;
    for (int d : dias_de_texto(texto_dias)) {
        if (d < 0 || d > 6) continue;
        nombres << database::DIAS_SEMANA.at(d).toLower();
        distintos.insert(d);
    }
    if (nombres.isEmpty() || distintos.size() == 7) return QStringLiteral("todos los días");
    if (nombres.size() == 1) return nombres.first();
    const QString ultimo = nombres.takeLast();
    return nombres.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultimo;
}

// Only the date part of ahora matters. The weekday has to be in dias_semana and the day between
// fecha_inicio and fecha_fin, both included; an empty bound sets no limit. activo is not looked
// at, so callers pick the active rows first.
bool Database::_corre_hoy(const Fila& promo, const std::optional<QDateTime>& ahora) {
    const QDate dia = (ahora ? *ahora : reloj::ahora()).date();
    // A record without the columns runs every day.
    const QString columna_dias = QStringLiteral("dias_semana");
    const QList<int> dias = dias_de_texto(promo.contiene(columna_dias) ? promo.texto_opt(columna_dias) : std::nullopt);
    // Qt numbers Monday 1 to Sunday 7 and the stored days start at 0, hence the minus one: a
    // Wednesday is 3 in Qt and matches a stored 2.
    if (!dias.isEmpty() && !dias.contains(dia.dayOfWeek() - 1)) return false;
    const QString hoy = reloj::texto_de(dia);
    const QString inicio = promo.valor_si_hay(QStringLiteral("fecha_inicio")).toString();
    // The dates are compared as text, which works only while the stored ones have the form
    // reloj::texto_de gives and that form sorts by year, month and day.
    if (!inicio.isEmpty() && inicio > hoy) return false;
    const QString fin = promo.valor_si_hay(QStringLiteral("fecha_fin")).toString();
    if (!fin.isEmpty() && fin < hoy) return false;
    return true;
}

bool Database::_corre_hoy(const QVariantMap& promo, const std::optional<QDateTime>& ahora) {
    return _corre_hoy(Fila(promo.keys(), promo.values()), ahora);
}

// Uses the same limit as _corre_hoy: a row whose fecha_fin is today stays active until tomorrow.
// Rows without an end date are left alone, and expired ones are kept with activo = 0.
void Database::desactivar_promociones_vencidas() {
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE promociones SET activo = 0 WHERE activo = 1 AND fecha_fin IS NOT NULL "
                                     "AND fecha_fin <> '' AND fecha_fin < ?"),
                      {reloj::hoy_texto()});
    });
}

// This read also writes: expired rows are switched off first, so activo = 1 is enough as a filter.
// Promotions meant for other weekdays are still included.
Filas Database::listar_promociones() {
    desactivar_promociones_vencidas();
    return conn.consultar(QStringLiteral("SELECT * FROM promociones WHERE activo = 1 ORDER BY tipo, id"));
}

Filas Database::promociones_activas_hoy() {
    const Filas todas = listar_promociones();
    // The clock is read once so that every row is judged by the same day, even if midnight passes
    // during the loop.
    const QDateTime ahora = reloj::ahora();
    Filas r;
    for (const Fila& p : todas)
        if (_corre_hoy(p, ahora)) r.append(p);
    return r;
}

// Adds an offer on one product and returns its id. A price or percentage given with a type that
// does not use it is ignored, not stored.
qint64 Database::agregar_promocion_producto(qint64 producto_id, const QString& tipo,
                                            const OpcionesPromocionProducto& op) {
    static const QStringList tipos = {QStringLiteral("2X1"), QStringLiteral("3X2"), PORCENTAJE_PRODUCTO,
                                      PRECIO_ESPECIAL};
    if (!tipos.contains(tipo)) throw ErrorValidacion(QStringLiteral("Tipo de promoción inválido."));
    std::optional<double> precio;
    if (tipo == PRECIO_ESPECIAL) {
        bool ok = false;
        double v = 0;
        if (!op.precio_especial.isNull()) {
            if (op.precio_especial.typeId() == QMetaType::QString) {
                v = op.precio_especial.toString().trimmed().toDouble(&ok);
            } else {
                v = op.precio_especial.toDouble(&ok);
            }
        }
        if (!ok || !std::isfinite(v)) throw ErrorValidacion(QStringLiteral("Escribe el precio nuevo."));
        if (v <= 0) throw ErrorValidacion(QStringLiteral("El precio nuevo tiene que ser mayor que cero."));
        precio = v;
    }
    std::optional<double> porcentaje;
    if (tipo == PORCENTAJE_PRODUCTO) {
        if (!porcentaje_aceptado(op.porcentaje)) throw ErrorValidacion(mensaje_porcentaje());
        porcentaje = op.porcentaje;
    }
    if (op.dias_duracion && !DURACIONES_PROMOCION_DIAS.contains(*op.dias_duracion))
        throw ErrorValidacion(QStringLiteral("Duración de promoción inválida."));
    const std::optional<QString> dias = dias_a_texto(op.dias_semana.value_or(QList<int>{}));

    // Expired offers have to be switched off before the clash test, which looks at activo alone;
    // otherwise an offer that ended yesterday would still block the new one.
    desactivar_promociones_vencidas();
    const std::optional<QString> fecha_fin = fecha_fin_de(op.dias_duracion);

    return _escritura(true, [&]() -> qint64 {
        conn.comenzar_escritura();
        const auto prod =
            conn.consultar_uno(QStringLiteral("SELECT nombre FROM productos WHERE id = ? AND activo = 1"), {producto_id});
        if (!prod) throw ErrorValidacion(QStringLiteral("El producto seleccionado no existe."));
        const QString nombre = prod->texto(QStringLiteral("nombre"));

        const QList<int> nuevos = dias_de_texto(dias);
        // Day discounts are left out, so they can coexist with an offer. 2X1 and 3X2 rows added by
        // agregar_promocion_dia with scope PRODUCTO do count, because they carry the producto_id
        // too.
        const Filas otras = conn.consultar(
            QStringLiteral("SELECT dias_semana FROM promociones WHERE producto_id = ? AND activo = 1 "
                           "AND tipo <> 'PORCENTAJE_DIA'"),
            {producto_id});
        for (const Fila& o : otras) {
            const QList<int> suyos = dias_de_texto(o.texto_opt(QStringLiteral("dias_semana")));
            // An empty list means every day and so overlaps any other offer. Otherwise one shared
            // day is enough to refuse: new "0,1" clashes with a stored "1,2" but can stand beside
            // "3,4".
            if (nuevos.isEmpty() || suyos.isEmpty())
                throw ErrorValidacion(QStringLiteral("Ese producto ya tiene una promoción activa."));
            for (int d : nuevos)
                if (suyos.contains(d))
                    throw ErrorValidacion(QStringLiteral("Ese producto ya tiene una promoción activa esos días."));
        }

        conn.ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, "
                                     "precio_especial, fecha_fin, dias_semana, activo) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                      {tipo, producto_id, nombre, opcional(porcentaje), opcional(precio), opcional(fecha_fin),
                       opcional(dias)});
        const qint64 id = conn.ultimo_id();

        QString que = tipo;
        if (tipo == PORCENTAJE_PRODUCTO) que = sin_decimales(*porcentaje) + QLatin1Char('%');
        if (tipo == PRECIO_ESPECIAL) que = QStringLiteral("precio ") + utilidades::formatear_moneda(*precio);
        QString vigencia;
        if (fecha_fin) vigencia += QStringLiteral(", vence ") + *fecha_fin;
        if (dias) vigencia += QStringLiteral(", ") + texto_de_dias(dias);
        _registrar_auditoria(op.empleado_usuario, QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("promocion"), id,
                             QStringLiteral("Promoción %1 en '%2'%3").arg(que, nombre, vigencia));
        return id;
    });
}

// The scope is checked before the type because the types allowed depend on it. Only the field that
// belongs to the scope is kept: with CATEGORIA a given producto_id is dropped, with PRODUCTO a
// given category.
qint64 Database::agregar_promocion_dia(const OpcionesPromocionDia& op) {
    if (!ALCANCES_PROMOCION_DIA.contains(op.alcance))
        throw ErrorValidacion(QStringLiteral("Alcance de descuento inválido."));
    static const QStringList tipos = {PORCENTAJE_DIA, QStringLiteral("2X1"), QStringLiteral("3X2")};
    if (!tipos.contains(op.tipo)) throw ErrorValidacion(QStringLiteral("Tipo de promoción inválido."));
    if (!TIPOS_POR_ALCANCE.value(op.alcance).contains(op.tipo))
        throw ErrorValidacion(
            QStringLiteral("Un %1 va sobre una categoría o sobre un producto, no sobre todo el negocio.")
                .arg(codigo_minusculas(op.tipo)));
    std::optional<double> porcentaje;
    if (op.tipo == PORCENTAJE_DIA) {
        if (!porcentaje_aceptado(op.porcentaje)) throw ErrorValidacion(mensaje_porcentaje());
        porcentaje = op.porcentaje;
    }
    if (op.dias_duracion && !DURACIONES_PROMOCION_DIAS.contains(*op.dias_duracion))
        throw ErrorValidacion(QStringLiteral("Duración de promoción inválida."));
    const std::optional<int> fecha_fin_dias = op.dias_duracion;
    QList<int> lista;
    // A dias_semana list wins over the single dia_semana, even when it is empty, which means every
    // day. A lone dia_semana becomes a list of one, since _corre_hoy reads only the dias_semana
    // column.
    if (op.dias_semana)
        lista = *op.dias_semana;
    else if (op.dia_semana)
        lista = {*op.dia_semana};
    const std::optional<QString> dias = dias_a_texto(lista);

    std::optional<QString> categoria;
    std::optional<qint64> producto_id;
    if (op.alcance == QLatin1String("CATEGORIA")) {
        if (en_blanco(op.alcance_categoria))
            throw ErrorValidacion(QStringLiteral("Elige una categoría para este descuento."));
        categoria = op.alcance_categoria;
    }
    if (op.alcance == QLatin1String("PRODUCTO")) {
        if (!op.producto_id) throw ErrorValidacion(QStringLiteral("Elige un producto para este descuento."));
        producto_id = op.producto_id;
    }
    const std::optional<QString> fecha_fin = fecha_fin_de(fecha_fin_dias);

    return _escritura(true, [&]() -> qint64 {
        conn.comenzar_escritura();
        std::optional<QString> nombre_producto;
        if (producto_id) {
            const auto prod = conn.consultar_uno(
                QStringLiteral("SELECT nombre FROM productos WHERE id = ? AND activo = 1"), {*producto_id});
            if (!prod) throw ErrorValidacion(QStringLiteral("El producto seleccionado no existe."));
            nombre_producto = prod->texto(QStringLiteral("nombre"));
        }
        conn.ejecutar(QStringLiteral("INSERT INTO promociones (tipo, porcentaje, dia_semana, dias_semana, alcance, "
                                     "alcance_categoria, producto_id, nombre_producto, fecha_fin, activo) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                      {op.tipo, opcional(porcentaje), opcional(op.dia_semana), opcional(dias), op.alcance,
                       opcional(categoria), opcional(producto_id), opcional(nombre_producto), opcional(fecha_fin)});
        const qint64 id = conn.ultimo_id();
        QString detalle = op.tipo == PORCENTAJE_DIA
                              ? QStringLiteral("Descuento ") + sin_decimales(*porcentaje) + QLatin1Char('%')
                              : codigo_minusculas(op.tipo);
        detalle += QStringLiteral(" (") + texto_de_dias(dias) + QStringLiteral(") en ") +
                   texto_alcance_promocion_dia(op.alcance, categoria, nombre_producto);
        if (fecha_fin) detalle += QStringLiteral(", vence ") + *fecha_fin;
        _registrar_auditoria(op.empleado_usuario, QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("promocion"), id,
                             detalle);
        return id;
    });
}

QString Database::texto_alcance_promocion_dia(const QString& alcance, const std::optional<QString>& alcance_categoria,
                                              const std::optional<QString>& nombre_producto) {
    if (alcance == QLatin1String("CONTROLADOS")) return QStringLiteral("medicamentos controlados");
    if (alcance == QLatin1String("NO_CONTROLADOS")) return QStringLiteral("medicamentos no controlados");
    if (alcance == QLatin1String("CATEGORIA"))
        return QStringLiteral("categoría '%1'").arg(alcance_categoria.value_or(QString()));
    if (alcance == QLatin1String("PRODUCTO"))
        return nombre_producto && !nombre_producto->isEmpty() ? QStringLiteral("'%1'").arg(*nombre_producto)
                                                              : QStringLiteral("un producto");
    return QStringLiteral("todos los productos");
}

bool Database::_promocion_dia_aplica(const Fila& promo_dia, const std::optional<QString>& categoria, bool es_controlado,
                                     std::optional<qint64> producto_id) {
    const QString alcance = promo_dia.texto(QStringLiteral("alcance"));
    if (alcance == QLatin1String("CONTROLADOS")) return es_controlado;
    if (alcance == QLatin1String("NO_CONTROLADOS")) return !es_controlado;
    if (alcance == QLatin1String("CATEGORIA")) {
        const auto suya = promo_dia.texto_opt(QStringLiteral("alcance_categoria"));
        return categoria && suya && *categoria == *suya;
    }
    if (alcance == QLatin1String("PRODUCTO")) {
        const auto suyo = promo_dia.entero_opt(QStringLiteral("producto_id"));
        return producto_id && suyo && *producto_id == *suyo;
    }
    return true;
}

// Deletes the row for good, and writes an audit entry even when the id matches nothing, with only
// the id in its text.
void Database::eliminar_promocion(qint64 promocion_id, const std::optional<QString>& empleado_usuario) {
    _escritura(true, [&] {
        conn.comenzar_escritura();
        // Has to be read before the DELETE, since the audit text is built from the row.
        const auto p = conn.consultar_uno(
            QStringLiteral("SELECT tipo, nombre_producto, porcentaje, dias_semana FROM promociones WHERE id = ?"),
            {promocion_id});
        QString detalle;
        if (!p) {
            detalle = QStringLiteral("Quitó promoción (id %1)").arg(promocion_id);
        } else if (p->texto(QStringLiteral("tipo")) == PORCENTAJE_DIA) {
            // Tested before the product name because a day discount with scope PRODUCTO has a name
            // too and is still worded by its percentage and days.
            detalle = QStringLiteral("Quitó descuento %1% (%2)")
                          .arg(sin_decimales(p->real(QStringLiteral("porcentaje"))),
                               texto_de_dias(p->texto_opt(QStringLiteral("dias_semana"))));
        } else if (!p->texto(QStringLiteral("nombre_producto")).isEmpty()) {
            detalle = QStringLiteral("Quitó promoción de '%1'").arg(p->texto(QStringLiteral("nombre_producto")));
        } else {
            detalle = QStringLiteral("Quitó promoción %1 en la categoría")
                          .arg(p->texto(QStringLiteral("tipo")) == QLatin1String("2X1") ? QStringLiteral("2x1")
                                                                                         : QStringLiteral("3x2"));
        }
        conn.ejecutar(QStringLiteral("DELETE FROM promociones WHERE id = ?"), {promocion_id});
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_PROMOCION"), QStringLiteral("promocion"),
                             promocion_id, detalle);
    });
}
