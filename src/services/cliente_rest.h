#pragma once
// Pieces shared by the card-terminal clients: where a provider's API is reached and with what secret,
// the JSON conversions, and the reading of an answer into a result pair.
#include "services/http.h"
#include "services/resultado.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

// One account at one provider: the unprotected secret, the API base (empty: the provider's published
// address) and the time-out of each request.
struct CuentaApi {
    QString secreto;
    QString base;
    long espera_segundos = 20;
};

// A listing: its records on success, else the error text.
struct ResultadoListado {
    bool exito = false;
    QVariantList lista;
    QString error;
};

namespace cliente_rest {

QVariant a_variant(const nlohmann::json& j);
nlohmann::ordered_json a_json(const QVariant& v);
// Compact JSON text, UTF-8 as it is; an empty map gives "{}".
QString texto_json(const QVariantMap& m);
// The body parsed strictly (UTF-8 checked), or nothing.
std::optional<nlohmann::json> leer_json(const QByteArray& cuerpo);
// One path segment, every reserved character and every dot percent-encoded.
QString segmento(const QString& id);
// The base without its trailing slash, or nothing when it may not be used: only https, and plain
// http for 127.0.0.1 alone (a local test double).
std::optional<QString> base_admitida(const QString& base);

// The answer read as the terminal clients read it: 2xx gives the decoded object (an empty map for an
// empty body); another status gives `texto_error(status, body)`; no connection gives "No se pudo
// conectar con <proveedor>: <reason>"; anything else the failure's own description. The secret is
// blanked from every text that comes back.
ResultadoServicio interpretar(const http::Respuesta& r, const QString& proveedor, const QString& secreto,
                              QString (*texto_error)(long estado, const QByteArray& cuerpo));

// The failure pair for a base that was refused.
ResultadoServicio base_rechazada(const QString& proveedor);

// `texto` with every occurrence of `secreto` replaced, so no token reaches a message, row or log.
QString sin_secreto(QString texto, const QString& secreto);

// Name and value pairs encoded as an HTML form: UTF-8, reserved characters (brackets included)
// percent-encoded, blanks as "+".
QByteArray codificar_formulario(const QList<QPair<QString, QString>>& pares);

// A listing's records from a successful answer's member (an empty list when missing).
ResultadoListado listado(const ResultadoServicio& r, const std::function<QVariant(const QVariantMap&)>& lista);

// "No se pudo conectar: " before a failure's text, unless the text already says so (never two prefixes).
QString con_un_prefijo(const QString& error);

}  // namespace cliente_rest
