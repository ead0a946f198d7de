/*
 * Asks the maker's site which version it publishes and compares version numbers. The query
 * downloads a JSON catalogue, looks for the entry of one system and returns its version, download
 * address and size; hay_version_nueva then compares that version with the installed one. Page
 * addresses are derived from the catalogue address given at build time, keeping its origin and
 * replacing the rest. Network, parsing and format problems come back as failed results with a text
 * for the user.
 */
#include "services/version.h"

#include "services/http.h"

#include <QList>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace version {
namespace {

// Cuts an address down to scheme and authority, port included, with no trailing slash so that a
// path can be appended directly. An address without a host, such as a relative one, gives an empty
// string.
QString origen(const QString& url) {
    const QUrl u(url);
    if (url.isEmpty() || !u.isValid() || u.host().isEmpty()) return QString();
    return u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::StripTrailingSlash);
}

QString pagina(const char* ruta) {
    const QString o = origen(QStringLiteral(VET_CATALOGO_VERSIONES_URL));
    return o.isEmpty() ? QString() : o + QString::fromLatin1(ruta);
}

// One number per dot-separated piece, using its digits alone: "v2.10" gives 2 and 10, and a piece
// without digits counts as 0. Empty text therefore gives a single 0, not an empty list.
QList<qlonglong> partes(const QString& v) {
    QList<qlonglong> r;
    for (const QString& pieza : v.split(QLatin1Char('.'))) {
        QString digitos;
        for (const QChar c : pieza)
            if (c >= u'0' && c <= u'9') digitos.append(c);
        // Eighteen digits always fit in a qlonglong, so an absurdly long piece is cut instead of
        // failing the conversion and turning into 0.
        r.append(digitos.isEmpty() ? 0 : digitos.left(18).toLongLong());
    }
    return r;
}

QVariant a_variant(const nlohmann::json& j) {
    if (j.is_null()) return QVariant();
    if (j.is_boolean()) return j.get<bool>();
    // Must come before the general number test, which is also true for integers and would turn
    // them into doubles.
    if (j.is_number_integer()) return QVariant(static_cast<qlonglong>(j.get<long long>()));
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) return QString::fromStdString(j.get<std::string>());
    return QString::fromStdString(j.dump());
}

// Text of a member, whatever its JSON type: a version published as the number 2 still reads as
// "2". Missing and null both give an empty string.
QString texto(const nlohmann::json& entrada, const char* clave) {
    const auto it = entrada.find(clave);
    if (it == entrada.end() || it->is_null()) return QString();
    return a_variant(*it).toString();
}

}  // namespace

const QString URL_CATALOGO = QStringLiteral(VET_CATALOGO_VERSIONES_URL);
// Built from the macro, not from URL_CATALOGO, so these two constants do not depend on the order
// of initialisation.
const QString PAGINA_DEL_SISTEMA = pagina("/sistema/veterinaria");
const QString PAGINA_DESCARGAS = pagina("/sistemas.html#veterinaria");

QString pagina_descargas(const QString& url_catalogo) {
    const QString o = origen(url_catalogo);
    return o.isEmpty() ? QString() : o + QStringLiteral("/sistemas.html#veterinaria");
}

ResultadoServicio consultar_ultima_version(const QString& url, const QString& id_sistema) {
    try {
        http::Solicitud s;
        s.url = url;
        s.cabeceras = {{"User-Agent", "Brivanto"}};
        s.espera_segundos = ESPERA_MAXIMA;
        const http::Respuesta r = http::solicitar(s);
        if (r.falla == http::Falla::conexion)
            return ResultadoServicio::fallo(QStringLiteral("No se pudo conectar. Revisa tu conexión a internet."));
        if (!r.ok()) return ResultadoServicio::fallo(r.detalle);

        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(r.cuerpo.toStdString());
        } catch (const nlohmann::json::exception&) {
            return ResultadoServicio::fallo(QStringLiteral("La página contestó algo que no se entiende."));
        }
        // The order of the tests counts: operator[] would insert a missing member, and throws when
        // the document is not an object.
        if (!doc.is_object() || !doc.contains("sistemas") || !doc["sistemas"].is_array())
            return ResultadoServicio::fallo(QStringLiteral("El catálogo del sitio no tiene el formato esperado."));
        const std::string buscado = id_sistema.toStdString();
        for (const auto& entrada : doc["sistemas"]) {
            if (!entrada.is_object()) continue;
            const auto id = entrada.find("id");
            // Entries without a text id are skipped, so one malformed entry does not hide the
            // others. The first match wins.
            if (id == entrada.end() || !id->is_string() || id->get<std::string>() != buscado) continue;
            QVariantMap datos;
            datos[QStringLiteral("version")] = texto(entrada, "descargaVersion");
            const QString descarga = texto(entrada, "descargaUrl");
            // An entry without its own download address sends the user to the downloads page.
            datos[QStringLiteral("url")] = descarga.isEmpty() ? PAGINA_DESCARGAS : descarga;
            if (const auto peso = entrada.find("descargaTamanoMB"); peso != entrada.end())
                datos[QStringLiteral("peso_mb")] = a_variant(*peso);
            return ResultadoServicio::ok(datos);
        }
        return ResultadoServicio::fallo(QStringLiteral("El sitio todavía no publica este sistema."));
    } catch (const std::exception& e) {
        return ResultadoServicio::fallo(QString::fromUtf8(e.what()));
    }
}

// Numbers are compared, not text, so "2.10" is later than "2.9". "2.3.1" is later than "2.3", and
// by the same rule "2.3.0" is too. With nothing published there is no update.
bool hay_version_nueva(const QString& instalada, const QString& publicada) {
    if (publicada.isEmpty()) return false;
    const QList<qlonglong> a = partes(instalada);
    const QList<qlonglong> b = partes(publicada);
    // Lexicographic: the first difference decides, and a longer list that begins with the other is later.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace version
