/*
 * Turns the data of a REST call from one form to another: JSON to Qt variants and back, ids and
 * form fields to their encoded text, and an HTTP answer to a success or failure result. The
 * functions keep no state, so they can be called in any order. An answer goes through interpretar,
 * which parses the body, converts it with a_variant and masks the secret in the failure texts it
 * builds; listado then takes the records out of that result.
 */
#include "services/cliente_rest.h"

#include <QUrl>

namespace cliente_rest {

// Recursive over arrays and objects. The parser stores a non-negative integer as unsigned, so 5
// becomes a qulonglong and -5 a qlonglong; code that checks the variant's type must expect both. A
// QVariantMap sorts its keys, so the order of an object's members is lost here.
QVariant a_variant(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return QVariant();
    case nlohmann::json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return QVariant(static_cast<qlonglong>(j.get<long long>()));
    case nlohmann::json::value_t::number_unsigned:
        return QVariant(static_cast<qulonglong>(j.get<unsigned long long>()));
    case nlohmann::json::value_t::number_float:
        return j.get<double>();
    case nlohmann::json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        QVariantList l;
        l.reserve(static_cast<qsizetype>(j.size()));
        for (const auto& v : j) l.append(a_variant(v));
        return l;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap m;
        for (const auto& [k, v] : j.items()) m.insert(QString::fromStdString(k), a_variant(v));
        return m;
    }
    case nlohmann::json::value_t::binary:
        break;
    }
    return QVariant();
}

// The inverse of a_variant. Members come out in the map's key order, even though the JSON type
// keeps insertion order. A type without a case of its own is written as its string form.
nlohmann::ordered_json a_json(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return static_cast<long long>(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return static_cast<unsigned long long>(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QVariantMap: {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) o[it.key().toStdString()] = a_json(it.value());
        return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const QVariant& x : v.toList()) a.push_back(a_json(x));
        return a;
    }
    default:
        return v.toString().toStdString();
    }
}

QString texto_json(const QVariantMap& m) { return QString::fromStdString(a_json(m).dump()); }

std::optional<nlohmann::json> leer_json(const QByteArray& cuerpo) {
    // The last argument turns parse exceptions off: malformed or empty text gives a discarded
    // value, which becomes nullopt below. The text "null" is valid JSON and does come back, so a
    // caller that needs an object must still check for one.
    nlohmann::json j = nlohmann::json::parse(cuerpo.constData(), cuerpo.constData() + cuerpo.size(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

QString segmento(const QString& id) {
    // A dot is encoded as well: ".." left bare would climb one level of the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), QByteArrayLiteral(".~")));
}

// An empty base gives nullopt, so the published address must be put in its place before this call.
// A path after the host is kept; a base with a user name or password in it is refused.
std::optional<QString> base_admitida(const QString& base) {
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    const QUrl u(b, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty()) return std::nullopt;
    const QString esquema = u.scheme().toLower();
    if (esquema == QLatin1String("https")) return b;
    // The host is compared as text, so plain http to "localhost" is refused.
    if (esquema == QLatin1String("http") && u.host() == QLatin1String("127.0.0.1")) return b;
    return std::nullopt;
}

QString sin_secreto(QString texto, const QString& secreto) {
    // Replacing an empty string would insert the asterisks around every character of the text.
    if (!secreto.isEmpty()) texto.replace(secreto, QStringLiteral("***"));
    return texto;
}

ResultadoServicio base_rechazada(const QString& proveedor) {
    return ResultadoServicio::fallo(
        QStringLiteral("No se pudo conectar con %1: la dirección del servicio debe ser https.").arg(proveedor));
}

ResultadoServicio interpretar(const http::Respuesta& r, const QString& proveedor, const QString& secreto,
                              QString (*texto_error)(long estado, const QByteArray& cuerpo)) {
    const auto fallo = [&](const QString& texto) { return ResultadoServicio::fallo(sin_secreto(texto, secreto)); };
    // The HTTP client reports a status of 400 or more as a connection failure, with the answer kept.
    const bool contesto = r.estado != 0 && (r.ok() || r.falla == http::Falla::conexion);
    if (contesto && r.estado >= 200 && r.estado <= 299) {
        if (r.cuerpo.isEmpty()) return ResultadoServicio::ok({});
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(r.cuerpo.constData(), r.cuerpo.constData() + r.cuerpo.size());
        } catch (const nlohmann::json::exception& e) {
            // The parser's message can quote part of the body, so it too passes through the
            // masking.
            return fallo(QString::fromUtf8(e.what()));
        }
        if (!j.is_object()) return fallo(QStringLiteral("La respuesta de %1 no es un objeto JSON.").arg(proveedor));
        return ResultadoServicio::ok(a_variant(j).toMap());
    }
    if (contesto) return fallo(texto_error(r.estado, r.cuerpo));
    // Reached only with status 0, because a connection failure that has a status was handled just
    // above.
    if (r.falla == http::Falla::conexion)
        return fallo(QStringLiteral("No se pudo conectar con %1: %2").arg(proveedor, r.detalle));
    return fallo(r.detalle);
}

QByteArray codificar_formulario(const QList<QPair<QString, QString>>& pares) {
    // Blanks are left out of the encoding and then turned into "+". A plus sign in the data is
    // already "%2B" by then, so the two cannot be confused: "a b+c" gives "a+b%2Bc".
    const auto una = [](const QString& t) { return QUrl::toPercentEncoding(t, " ").replace(' ', '+'); };
    QByteArray r;
    for (const auto& [k, v] : pares) {
        if (!r.isEmpty()) r += '&';
        r += una(k) + '=' + una(v);
    }
    return r;
}

// The function lista is called only for a success, so it need not handle a failed result.
ResultadoListado listado(const ResultadoServicio& r, const std::function<QVariant(const QVariantMap&)>& lista) {
    if (!r.exito) {
        const QString e = r.error();
        return {false, {}, e.isEmpty() ? QStringLiteral("Error desconocido") : e};
    }
    return {true, lista(r.datos).toList(), {}};
}

QString con_un_prefijo(const QString& error) {
    const QString prefijo = QStringLiteral("No se pudo conectar");
    return error.startsWith(prefijo) ? error : prefijo + QStringLiteral(": ") + error;
}

}  // namespace cliente_rest
