/*
 * Builds the Stripe Terminal requests for card-present payments and turns the answers into service
 * results. Each public operation fills an ordered JSON record or a path and hands it to pedir,
 * which checks the base address, signs, encodes the fields as a form, sends and interprets.
 * Listings pass their answer through datos as well. Nothing is kept between calls, so the caller
 * carries the ids: the PaymentIntent created first is the one sent to the reader, and reader or
 * payment are then queried for the outcome.
 */
#include "services/terminal_stripe.h"

#include <cmath>

namespace terminal_stripe {
namespace {

using nlohmann::ordered_json;

std::string s(const QString& t) { return t.toStdString(); }

// Walks the record depth first and appends one pair per leaf, building the name on the way down.
// {"address": {"city": "León"}} gives address[city]=León, and {"payment_method_types":
// ["card_present"]} gives payment_method_types[]=card_present. An empty object or list adds no
// pair at all.
void aplanar(const ordered_json& v, const QString& nombre, QList<QPair<QString, QString>>& pares) {
    // A null means "not given": callers can set a field to null and it never reaches the request.
    // An empty string is different and does produce a pair.
    if (v.is_null()) return;
    if (v.is_object()) {
        for (const auto& [k, x] : v.items()) {
            const QString campo = QString::fromStdString(k);
            aplanar(x, nombre.isEmpty() ? campo : nombre + QLatin1Char('[') + campo + QLatin1Char(']'), pares);
        }
    } else if (v.is_array()) {
        for (const auto& x : v) aplanar(x, nombre + QStringLiteral("[]"), pares);
    } else if (v.is_string()) {
        pares.append({nombre, QString::fromStdString(v.get<std::string>())});
    } else {
        // Numbers and booleans go out as their JSON text, so 15050 becomes "15050" and true
        // becomes "true".
        pares.append({nombre, QString::fromStdString(v.dump())});
    }
}

// The single way out to the network for this namespace. Fields travel in the query for GET and in
// the body for the other methods, and `clave` adds the idempotency header only when it is not
// empty.
ResultadoServicio pedir(const CuentaApi& cuenta, const char* metodo, const QString& ruta,
                        const ordered_json& campos = ordered_json::object(), const QString& clave = {}) {
    const auto base = cliente_rest::base_admitida(cuenta.base.isEmpty() ? URL_API : cuenta.base);
    // A base address that is not admitted ends here, before the secret is put in any header.
    if (!base) return cliente_rest::base_rechazada(PROVEEDOR);
    http::Solicitud sol;
    sol.metodo = QString::fromLatin1(metodo);
    sol.espera_segundos = cuenta.espera_segundos;
    // The request carries the account's secret, so a redirect is not followed to wherever it
    // points.
    sol.seguir_redirecciones = false;
    // HTTP Basic with the secret as user name and an empty password, hence the colon at the end
    // before the Base64 step.
    sol.cabeceras = {{"Authorization", "Basic " + (cuenta.secreto + QLatin1Char(':')).toUtf8().toBase64()}};
    if (!clave.isEmpty()) sol.cabeceras.append(qMakePair(QByteArray("Idempotency-Key"), clave.toUtf8()));
    const QByteArray formulario = cliente_rest::codificar_formulario(_aplanar_formulario(campos));
    sol.url = *base + ruta;
    if (sol.metodo == QLatin1String("GET")) {
        if (!formulario.isEmpty()) sol.url += QLatin1Char('?') + QString::fromLatin1(formulario);
    } else {
        // The content type belongs with a form body, so GET goes without it. A POST with no
        // fields, such as cancel_action, still declares it and sends an empty body.
        sol.cabeceras.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        sol.cuerpo = formulario;
    }
    return cliente_rest::interpretar(http::solicitar(sol), PROVEEDOR, cuenta.secreto, texto_de_error);
}

// Path of one reader, or of an action on it when `accion` is given. The id goes through
// cliente_rest::segmento because it becomes part of the path.
QString ruta_reader(const QString& reader_id, const char* accion = nullptr) {
    QString r = QStringLiteral("/terminal/readers/") + cliente_rest::segmento(reader_id);
    if (accion) r += QLatin1Char('/') + QString::fromLatin1(accion);
    return r;
}

// Stripe wraps its lists in an object whose "data" member holds the items; the lambda tells
// cliente_rest::listado where to find them.
ResultadoListado datos(const ResultadoServicio& r) {
    return cliente_rest::listado(r, [](const QVariantMap& d) { return d.value(QStringLiteral("data")); });
}


}  // namespace

// Example: 150.50 gives 15050, while 0.125 gives exactly 12.5 and so 12. Rounding matters because
// a product such as 19.99 * 100.0 may fall just under the whole number, and a bare cast would drop
// a cent.
qint64 a_centavos(double pesos) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    return static_cast<qint64>(std::nearbyint(pesos * 100.0));
}

QList<QPair<QString, QString>> _aplanar_formulario(const ordered_json& campos) {
    QList<QPair<QString, QString>> pares;
    aplanar(campos, QString(), pares);
    return pares;
}

// Picks the most specific text available: a non-empty message, then a message of another type as
// JSON, then the whole error object. With {"error": {"message": ""}} the result is the text
// {"message":""}. A body that is not a JSON object leaves just the HTTP status.
QString texto_de_error(long estado, const QByteArray& cuerpo) {
    const auto j = cliente_rest::leer_json(cuerpo);
    const auto http = QStringLiteral("Error HTTP %1").arg(estado);
    if (!j || !j->is_object()) return http;
    const auto it = j->find("error");
    if (it == j->end()) return QStringLiteral("{}");
    if (!it->is_object()) return http;
    const auto m = it->find("message");
    if (m != it->end() && m->is_string() && !m->get<std::string>().empty())
        return QString::fromStdString(m->get<std::string>());
    if (m != it->end() && !m->is_null() && !m->is_string()) return QString::fromStdString(m->dump());
    return QString::fromStdString(it->dump());
}

// Creates the charge without touching a reader; the id in the answer is what enviar_cobro_a_reader
// needs. Repeating the call with the same idempotency key lets Stripe recognise the retry instead
// of creating a second PaymentIntent.
ResultadoServicio crear_payment_intent(const CuentaApi& cuenta, double monto, const QString& moneda,
                                       const OpcionesPaymentIntent& opciones) {
    ordered_json c;
    c["amount"] = a_centavos(monto);
    c["currency"] = s(moneda);
    c["payment_method_types"] = ordered_json::array({"card_present"});
    c["capture_method"] = "automatic";
    // A missing description and an empty one both fall back to the default.
    c["description"] = s(opciones.descripcion && !opciones.descripcion->isEmpty() ? *opciones.descripcion : DESCRIPCION_DEFAULT);
    return pedir(cuenta, "POST", QStringLiteral("/payment_intents"), c, opciones.clave_idempotencia.value_or(QString()));
}

ResultadoServicio enviar_cobro_a_reader(const CuentaApi& cuenta, const QString& reader_id, const QString& payment_intent_id) {
    return pedir(cuenta, "POST", ruta_reader(reader_id, "process_payment_intent"), {{"payment_intent", s(payment_intent_id)}});
}

ResultadoServicio consultar_reader(const CuentaApi& cuenta, const QString& reader_id) {
    return pedir(cuenta, "GET", ruta_reader(reader_id));
}

ResultadoServicio cancelar_accion_reader(const CuentaApi& cuenta, const QString& reader_id) {
    return pedir(cuenta, "POST", ruta_reader(reader_id, "cancel_action"));
}

ResultadoListado listar_readers(const CuentaApi& cuenta, const QString& location_id) {
    ordered_json c = ordered_json::object();
    // With no location the field is null, aplanar drops it and the query stays empty, so the
    // listing is not narrowed to one location.
    c["location"] = location_id.isEmpty() ? ordered_json() : ordered_json(s(location_id));
    return datos(pedir(cuenta, "GET", QStringLiteral("/terminal/readers"), c));
}

ResultadoListado listar_locations(const CuentaApi& cuenta) {
    return datos(pedir(cuenta, "GET", QStringLiteral("/terminal/locations")));
}

ResultadoServicio crear_location(const CuentaApi& cuenta, const QString& nombre, const QString& calle, const QString& ciudad,
                                 const QString& estado, const QString& codigo_postal, const QString& pais) {
    // The address is nested on purpose: it leaves as address[line1], address[city] and so on,
    // which is how Stripe's form encoding expresses a sub-record.
    ordered_json direccion;
    direccion["line1"] = s(calle);
    direccion["city"] = s(ciudad);
    direccion["state"] = s(estado);
    direccion["postal_code"] = s(codigo_postal);
    direccion["country"] = s(pais);
    ordered_json c;
    c["display_name"] = s(nombre);
    c["address"] = direccion;
    return pedir(cuenta, "POST", QStringLiteral("/terminal/locations"), c);
}

// Tests the account with a read that changes nothing. The bool tells whether Stripe accepted the
// call; an account with no locations still counts as success, with a text saying what to create
// next.
std::pair<bool, QString> probar_credenciales(const CuentaApi& cuenta) {
    const auto l = listar_locations(cuenta);
    if (!l.exito) return {false, cliente_rest::con_un_prefijo(l.error)};
    if (l.lista.isEmpty())
        return {true, QStringLiteral("Conexión exitosa, pero no hay ningún Location creado todavía — crea uno antes de "
                                     "registrar un lector.")};
    QStringList nombres;
    for (const QVariant& x : l.lista) {
        const QString n = x.toMap().value(QStringLiteral("display_name")).toString();
        nombres << (n.isEmpty() ? QStringLiteral("?") : n);
    }
    return {true, QStringLiteral("Conexión exitosa. Locations encontrados: ") + nombres.join(QStringLiteral(", "))};
}

ResultadoServicio registrar_reader(const CuentaApi& cuenta, const QString& codigo_registro, const QString& location_id,
                                   const std::optional<QString>& etiqueta) {
    ordered_json c;
    c["registration_code"] = s(codigo_registro);
    c["location"] = s(location_id);
    c["label"] = s(etiqueta && !etiqueta->isEmpty() ? *etiqueta : QStringLiteral("Caja"));
    return pedir(cuenta, "POST", QStringLiteral("/terminal/readers"), c);
}

ResultadoServicio consultar_payment_intent(const CuentaApi& cuenta, const QString& payment_intent_id) {
    return pedir(cuenta, "GET", QStringLiteral("/payment_intents/") + cliente_rest::segmento(payment_intent_id));
}

}  // namespace terminal_stripe
