/*
 * Builds the JSON requests for charging, querying and cancelling orders and for listing and
 * configuring terminals, and turns each answer into a result the caller can show. Every call goes
 * through `pedir`, which picks the base address, adds the account's secret as a Bearer header and
 * hands the reply to cliente_rest together with `texto_de_error` for wording failures. Nothing is
 * kept between calls, so a charge is followed by passing its order id to `consultar_cobro` or
 * `cancelar_cobro`.
 */
#include "services/terminal_mercadopago.h"

#include <QUuid>

namespace terminal_mercadopago {
namespace {

using nlohmann::ordered_json;

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An empty string counts as not given. `si_no` is evaluated either way, so a uuid passed here is
// generated even when it goes unused.
QString o_bien(const std::optional<QString>& dado, const QString& si_no) {
    return dado && !dado->isEmpty() ? *dado : si_no;
}

// `estado` is written only once a request has been made; a refused base returns earlier and leaves
// it untouched, so callers must initialise it.
ResultadoServicio pedir(const CuentaApi& cuenta, const char* metodo, const QString& ruta,
                        const std::optional<ordered_json>& cuerpo = std::nullopt, const QString& clave = {},
                        long* estado = nullptr) {
    const auto base = cliente_rest::base_admitida(cuenta.base.isEmpty() ? URL_API : cuenta.base);
    if (!base) return cliente_rest::base_rechazada(PROVEEDOR);
    http::Solicitud s;
    s.metodo = QString::fromLatin1(metodo);
    s.url = *base + ruta;
    s.espera_segundos = cuenta.espera_segundos;
    // With redirects off, the request and its Bearer secret go to the admitted base alone.
    s.seguir_redirecciones = false;
    s.cabeceras = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + cuenta.secreto.toUtf8()}};
    if (!clave.isEmpty()) s.cabeceras.append(qMakePair(QByteArray("X-Idempotency-Key"), clave.toUtf8()));
    // ASCII only: every character outside it travels escaped.
    if (cuerpo) s.cuerpo = QByteArray::fromStdString(cuerpo->dump(-1, ' ', true));
    const http::Respuesta r = http::solicitar(s);
    if (estado) *estado = r.estado;
    return cliente_rest::interpretar(r, PROVEEDOR, cuenta.secreto, texto_de_error);
}

// Only null and "" count as empty; 0, false and {} still carry something to show.
bool vacio(const nlohmann::json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

QString como_texto(const nlohmann::json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

}  // namespace

// Looks from the most specific to the least: the `errors` list, then `message`, then `error`, then
// the whole body. Each `contains` must come before its `[]`, since reading an absent key of a
// const JSON object is undefined.
QString texto_de_error(long estado, const QByteArray& cuerpo) {
    const auto j = cliente_rest::leer_json(cuerpo);
    if (!j || !j->is_object()) return QStringLiteral("Error HTTP %1").arg(estado);
    // The orders API answers {"errors":[{"code","message"}]}: each message, or its code without one.
    if (j->contains("errors") && (*j)["errors"].is_array()) {
        QStringList partes;
        for (const auto& e : (*j)["errors"]) {
            if (!e.is_object()) continue;
            // The break keeps one text per entry: [{"code":"a"},{"message":"b","code":"c"}] gives
            // "a; b".
            for (const char* clave : {"message", "code"})
                if (e.contains(clave) && !vacio(e[clave])) {
                    partes << como_texto(e[clave]);
                    break;
                }
        }
        if (!partes.isEmpty()) return partes.join(QStringLiteral("; "));
    }
    const nlohmann::json nada;
    const auto& mensaje = j->contains("message") ? (*j)["message"] : nada;
    if (!vacio(mensaje)) return como_texto(mensaje);
    const auto& error = j->contains("error") ? (*j)["error"] : nada;
    if (!vacio(error)) return como_texto(error);
    return QString::fromStdString(j->dump());
}

ResultadoServicio crear_cobro(const CuentaApi& cuenta, const QString& terminal_id, double monto,
                              const OpcionesCobro& opciones) {
    // The amount travels as text with two decimals and a point whatever the locale: 150 becomes
    // "150.00".
    ordered_json pago = {{"amount", QString::number(monto, 'f', 2).toStdString()}};
    ordered_json orden;
    orden["type"] = "point";
    orden["external_reference"] = o_bien(opciones.external_reference, uuid()).toStdString();
    orden["expiration_time"] = EXPIRACION_DEFAULT.toStdString();
    orden["transactions"] = {{"payments", ordered_json::array({pago})}};
    orden["config"] = {{"point", {{"terminal_id", terminal_id.toStdString()}, {"print_on_terminal", "no_ticket"}}}};
    orden["description"] = o_bien(opciones.descripcion, DESCRIPCION_DEFAULT).toStdString();
    // To repeat a charge after a lost answer, the caller must pass the same `clave_idempotencia`
    // and `external_reference` again; left out, both change and the repeat can create a second
    // order.
    return pedir(cuenta, "POST", QStringLiteral("/v1/orders"), orden, o_bien(opciones.clave_idempotencia, uuid()));
}

ResultadoServicio consultar_cobro(const CuentaApi& cuenta, const QString& order_id) {
    return pedir(cuenta, "GET", QStringLiteral("/v1/orders/") + cliente_rest::segmento(order_id));
}

ResultadoServicio cancelar_cobro(const CuentaApi& cuenta, const QString& order_id) {
    // The API requires a key here too; a fresh one, since a key serves one request only.
    long estado = 0;
    ResultadoServicio r = pedir(cuenta, "POST", QStringLiteral("/v1/orders/%1/cancel").arg(cliente_rest::segmento(order_id)),
                                std::nullopt, uuid(), &estado);
    // The mark travels inside `datos` so that `cancelacion_rehusada_por_estado` can tell this
    // refusal from other failures, where the absent key reads as false.
    if (!r.exito && estado == 409) r.datos.insert(RECHAZO_POR_ESTADO, true);
    return r;
}

bool cancelacion_rehusada_por_estado(const ResultadoServicio& r) {
    return !r.exito && r.datos.value(RECHAZO_POR_ESTADO).toBool();
}

ResultadoListado listar_terminales(const CuentaApi& cuenta, const QString& store_id, const QString& pos_id) {
    // Asks for a single page, so at most the first 50 terminals come back.
    QList<QPair<QString, QString>> q = {{QStringLiteral("limit"), QStringLiteral("50")},
                                        {QStringLiteral("offset"), QStringLiteral("0")}};
    if (!store_id.isEmpty()) q.append({QStringLiteral("store_id"), store_id});
    if (!pos_id.isEmpty()) q.append({QStringLiteral("pos_id"), pos_id});
    const auto r = pedir(cuenta, "GET",
                         QStringLiteral("/terminals/v1/list?") + QString::fromLatin1(cliente_rest::codificar_formulario(q)));
    return cliente_rest::listado(r, [](const QVariantMap& d) {
        return d.value(QStringLiteral("data")).toMap().value(QStringLiteral("terminals"));
    });
}

std::pair<bool, QString> probar_credenciales(const CuentaApi& cuenta) {
    const auto l = listar_terminales(cuenta);
    if (!l.exito) return {false, cliente_rest::con_un_prefijo(l.error)};
    // An empty list still returns true: the API accepted the credentials, which is what is being
    // tested.
    if (l.lista.isEmpty())
        return {true, QStringLiteral("Conexión exitosa, pero no se encontró ninguna terminal Point asociada a esta cuenta.")};
    QStringList ids;
    for (const QVariant& t : l.lista) {
        const QString id = t.toMap().value(QStringLiteral("id")).toString();
        ids << (id.isEmpty() ? QStringLiteral("?") : id);
    }
    return {true, QStringLiteral("Conexión exitosa. Terminales encontradas: ") + ids.join(QStringLiteral(", "))};
}

ResultadoServicio poner_terminal_en_modo_pdv(const CuentaApi& cuenta, const QString& terminal_id) {
    // The explicit array keeps `terminals` a list even with one element:
    // {"terminals":[{"id":"...","operating_mode":"PDV"}]}.
    const ordered_json cuerpo = {
        {"terminals", ordered_json::array({{{"id", terminal_id.toStdString()}, {"operating_mode", "PDV"}}})}};
    return pedir(cuenta, "PATCH", QStringLiteral("/terminals/v1/setup"), cuerpo);
}

}  // namespace terminal_mercadopago
