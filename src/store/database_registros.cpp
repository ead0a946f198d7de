/*
 * Keeps the rows for printers, card terminal charges and invoices, each in its own table. The
 * default printer is moved by clearing the old mark before setting the new one, within one write.
 * Charges and invoices are recorded with the current time and listed newest first, by sale or by
 * period. A terminal answer passes through sin_client_secret on its way into cobros_terminal, on
 * insert and on update alike, so anything new that writes respuesta_raw has to do the same.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

using captura::opcional;

const char* const CLIENT_SECRET = "client_secret";

// Removes the member from every object, at any depth; true when something was removed.
bool quitar_secreto(nlohmann::ordered_json& j) {
    bool quitado = false;
    if (j.is_object()) {
        quitado = j.erase(CLIENT_SECRET) > 0;
        // The recursive call has to stand left of ||: the other way round, one removal would stop
        // the search through the remaining members.
        for (auto& [clave, valor] : j.items()) quitado = quitar_secreto(valor) || quitado;
    } else if (j.is_array()) {
        for (auto& valor : j) quitado = quitar_secreto(valor) || quitado;
    }
    return quitado;
}

}  // namespace

// ---- printers ----

qint64 Database::agregar_impresora(const QString& alias, const QString& nombre_sistema, bool predeterminada) {
    const QString a = alias.trimmed();
    const QString n = nombre_sistema.trimmed();
    if (a.isEmpty()) throw ErrorValidacion(QStringLiteral("El alias de la impresora es obligatorio."));
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre de la impresora en el sistema es obligatorio."));
    return _escritura(true, [&]() -> qint64 {
        conn.comenzar_escritura();
        if (predeterminada)
            conn.ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 0 WHERE predeterminada <> 0"));
        conn.ejecutar(QStringLiteral("INSERT INTO impresoras (alias, nombre_sistema, predeterminada) VALUES (?, ?, ?)"),
                      {a, n, predeterminada ? 1 : 0});
        return conn.ultimo_id();
    });
}

Filas Database::listar_impresoras() {
    return conn.consultar(QStringLiteral("SELECT * FROM impresoras ORDER BY alias COLLATE NOCASE, id"));
}

// Gives no row when nothing is marked. Should several be marked, the lowest id wins, so the answer
// stays the same from call to call.
std::optional<Fila> Database::obtener_impresora_predeterminada() {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM impresoras WHERE predeterminada = 1 ORDER BY id LIMIT 1"));
}

// Expects an existing id: the first update clears every mark, so with an unknown one no printer
// remains the default.
void Database::establecer_impresora_predeterminada(qint64 impresora_id) {
    _escritura(true, [&] {
        conn.comenzar_escritura();
        conn.ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 0 WHERE predeterminada <> 0"));
        conn.ejecutar(QStringLiteral("UPDATE impresoras SET predeterminada = 1 WHERE id = ?"), {impresora_id});
    });
}

// Deleting the default printer does not promote another; obtener_impresora_predeterminada then
// finds none until one is set.
void Database::eliminar_impresora(qint64 impresora_id) {
    _escritura(true, [&] { conn.ejecutar(QStringLiteral("DELETE FROM impresoras WHERE id = ?"), {impresora_id}); });
}

// ---- terminal charges ----

std::optional<QString> database::sin_client_secret(const std::optional<QString>& respuesta) {
    if (!respuesta) return respuesta;
    const QByteArray bytes = respuesta->toUtf8();
    // ordered_json keeps the members in their original order when the text is written again, and
    // with exceptions off a broken answer gives a discarded value instead of a throw.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                             nullptr, /*allow_exceptions=*/false);
    if (!j.is_discarded()) {
        // Untouched when there is nothing to remove, so the stored text is the provider's own.
        if (!quitar_secreto(j)) return respuesta;
        return QString::fromStdString(j.dump());
    }
    if (!respuesta->contains(QLatin1String(CLIENT_SECRET))) return respuesta;
    // Not JSON: blank whatever value follows the name, quoted or bare.
    static const QRegularExpression valor(
        QStringLiteral(R"(("?client_secret"?\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s,;&}\]]*))"));
    // Covers form text and cut-off JSON: client_secret=abc&x=1 becomes client_secret=""&x=1. A
    // quoted value is matched up to its closing quote, passing over escaped ones; a bare value
    // ends at a space, comma, semicolon, ampersand or closing bracket.
    QString limpio = *respuesta;
    limpio.replace(valor, QStringLiteral("\\1\"\""));
    return limpio;
}

// venta_id may be left out when the charge has no sale yet; actualizar_cobro_terminal can link it
// later by the id returned here.
qint64 Database::registrar_cobro_terminal(const QString& estado, const QString& proveedor, double monto,
                                          const DatosCobroTerminal& d) {
    return _escritura(true, [&]() -> qint64 {
        conn.ejecutar(QStringLiteral("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, order_id, "
                                     "terminal_id, monto, respuesta_raw, error, empleado_usuario) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {opcional(d.venta_id), reloj::ahora_texto(), estado, proveedor, opcional(d.order_id),
                       opcional(d.terminal_id), monto, opcional(database::sin_client_secret(d.respuesta_raw)),
                       opcional(d.error), opcional(d.empleado_usuario)});
        return conn.ultimo_id();
    });
}

// estado and error are rewritten on each call, so an earlier error does not survive unless it is
// passed again. venta_id changes only when given.
void Database::actualizar_cobro_terminal(qint64 cobro_id, const QString& estado, const CambioCobroTerminal& c) {
    _escritura(true, [&] {
        const QVariant respuesta = opcional(database::sin_client_secret(c.respuesta_raw));
        if (c.venta_id && !c.respuesta_raw) {
            // Linking the sale: the stored answer stays as the evidence of the payment.
            conn.ejecutar(QStringLiteral("UPDATE cobros_terminal SET estado = ?, error = ?, venta_id = ? WHERE id = ?"),
                          {estado, opcional(c.error), *c.venta_id, cobro_id});
        } else if (c.venta_id) {
            conn.ejecutar(QStringLiteral("UPDATE cobros_terminal SET estado = ?, respuesta_raw = ?, error = ?, "
                                         "venta_id = ? WHERE id = ?"),
                          {estado, respuesta, opcional(c.error), *c.venta_id, cobro_id});
        } else {
            // Without a sale, respuesta_raw is written even when none was given, so the stored
            // answer is replaced. Only a call that links a sale and brings no answer keeps it.
            conn.ejecutar(
                QStringLiteral("UPDATE cobros_terminal SET estado = ?, respuesta_raw = ?, error = ? WHERE id = ?"),
                {estado, respuesta, opcional(c.error), cobro_id});
        }
    });
}

std::optional<Fila> Database::obtener_cobro_terminal(qint64 cobro_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM cobros_terminal WHERE id = ?"), {cobro_id});
}

Filas Database::cobros_terminal_por_venta(qint64 venta_id) {
    return conn.consultar(QStringLiteral("SELECT * FROM cobros_terminal WHERE venta_id = ? ORDER BY id DESC"),
                          {venta_id});
}

Filas Database::listar_cobros_terminal(const PeriodoListado& periodo) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha"), periodo.fecha_inicio, periodo.fecha_fin);
    QVariantList p = dias.parametros;
    const QString rango = dias.sql;
    // The limit goes last because its placeholder follows those of the date range. WHERE is fixed
    // text, so _rango_de_dias has to give a condition even for an open period.
    p << periodo.limite;
    return conn.consultar(
        QStringLiteral("SELECT * FROM cobros_terminal WHERE ") + rango + QStringLiteral(" ORDER BY id DESC LIMIT ?"), p);
}

// ---- invoice records ----

qint64 Database::registrar_cfdi(qint64 venta_id, const QString& estado, const QString& receptor_rfc,
                                const QString& receptor_nombre, double total, const DatosCfdi& d) {
    // Each call adds a row of its own and replaces nothing, so a sale can have several;
    // cfdis_por_venta shows the latest first.
    return _escritura(true, [&]() -> qint64 {
        conn.ejecutar(QStringLiteral("INSERT INTO cfdis (venta_id, fecha, estado, uuid, serie, folio, receptor_rfc, "
                                     "receptor_nombre, total, xml, pdf_base64, error, empleado_usuario) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {venta_id, reloj::ahora_texto(), estado, opcional(d.uuid), opcional(d.serie), opcional(d.folio),
                       receptor_rfc, receptor_nombre, total, opcional(d.xml), opcional(d.pdf_base64),
                       opcional(d.error), opcional(d.empleado_usuario)});
        return conn.ultimo_id();
    });
}

Filas Database::cfdis_por_venta(qint64 venta_id) {
    return conn.consultar(QStringLiteral("SELECT * FROM cfdis WHERE venta_id = ? ORDER BY id DESC"), {venta_id});
}

std::optional<Fila> Database::obtener_cfdi(qint64 cfdi_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM cfdis WHERE id = ?"), {cfdi_id});
}

// Changes only the stored estado; the row keeps its uuid, xml and pdf_base64. An unknown id
// changes nothing.
void Database::marcar_cfdi_cancelado(qint64 cfdi_id) {
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE cfdis SET estado = 'cancelada' WHERE id = ?"), {cfdi_id});
    });
}

// Reads whole rows, xml and pdf_base64 included, so limite also bounds how much is loaded.
Filas Database::listar_cfdis(const PeriodoListado& periodo) {
    const CondicionSql dias = _rango_de_dias(QStringLiteral("fecha"), periodo.fecha_inicio, periodo.fecha_fin);
    QVariantList p = dias.parametros;
    const QString rango = dias.sql;
    p << periodo.limite;
    return conn.consultar(QStringLiteral("SELECT * FROM cfdis WHERE ") + rango + QStringLiteral(" ORDER BY id DESC LIMIT ?"),
                          p);
}
