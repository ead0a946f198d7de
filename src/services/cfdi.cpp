#include "services/cfdi.h"

#include "services/cliente_rest.h"
#include "services/http.h"

#include <QStringDecoder>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cfdi {
namespace {

using json = nlohmann::ordered_json;

constexpr long ESPERA_TIMBRADO = 30;
constexpr long ESPERA_PRUEBA = 15;

// Two decimals of the binary value itself, ties to even: what printf does with the exact double.
std::string dos_decimales(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", x);
    std::string t(b);
    if (t == "-0.00") t = "0.00";
    return t;
}

double redondear(double x) { return std::strtod(dos_decimales(x).c_str(), nullptr); }

// A plain number: shortest text that reads back, no fixed decimals ("2", "1.5").
std::string numero_simple(double x) {
    char b[64];
    const auto [fin, ec] = std::to_chars(b, b + sizeof b, x);
    if (ec != std::errc()) return dos_decimales(x);
    return std::string(b, fin);
}

std::string u8(const QString& t) { return t.toStdString(); }

std::string primero(std::initializer_list<QString> opciones) {
    for (const QString& o : opciones)
        if (!o.isEmpty()) return u8(o);
    return {};
}

json item_json(const Concepto& c, const Emisor& e) {
    // Counter prices include VAT: the charged amount is split into base and tax, and the list price
    // without VAT is the unit value, so that Importe = Cantidad x ValorUnitario holds and the gap to
    // the charged base (promotions, client discounts) is a discount.
    const double cobrado = redondear(c.subtotal);
    const double base = redondear(cobrado / (1 + IVA_TASA));
    const double iva = redondear(base * IVA_TASA);
    double unitario = redondear(c.precio_unitario / (1 + IVA_TASA));
    const auto importe = [&](double u) { return redondear(c.cantidad * u); };
    if (c.cantidad > 0 && importe(unitario) < base) {
        // A special price above list: raise the unit value to the cent that covers the base.
        unitario = std::max(unitario, std::ceil(base / c.cantidad * 100 - 1e-6) / 100);
        while (importe(unitario) < base) unitario = redondear(unitario + 0.01);
    }
    const double subtotal = importe(unitario);
    const double descuento = std::max(0.0, redondear(subtotal - base));

    json impuesto;
    impuesto["Name"] = "IVA";
    impuesto["Rate"] = "0.16";
    impuesto["Total"] = dos_decimales(iva);
    impuesto["Base"] = dos_decimales(base);
    impuesto["IsRetention"] = "false";
    impuesto["IsFederalTax"] = "true";

    json it;
    it["Quantity"] = numero_simple(c.cantidad);
    it["ProductCode"] = primero({c.clave_prod_serv, e.clave_prod_serv, CLAVE_PROD_SERV_GENERICA});
    it["UnitCode"] = primero({c.clave_unidad, e.clave_unidad, CLAVE_UNIDAD_GENERICA});
    it["Unit"] = primero({c.unidad, QStringLiteral("Pieza")});
    it["Description"] = u8(c.descripcion);
    it["IdentificationNumber"] = u8(c.numero_identificacion);
    it["UnitPrice"] = dos_decimales(unitario);
    it["Subtotal"] = dos_decimales(subtotal);
    it["Discount"] = dos_decimales(descuento);
    it["TaxObject"] = "02";
    it["Taxes"] = json::array({impuesto});
    it["Total"] = dos_decimales(base + iva);
    return it;
}

// One line of text for a JSON value of an error body.
QString a_texto(const json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
    QStringList partes;
    if (v.is_array()) {
        for (const auto& x : v)
            if (const QString t = a_texto(x); !t.isEmpty()) partes << t;
        return partes.join(QStringLiteral(" "));
    }
    if (v.is_object()) {
        for (const auto& [k, x] : v.items()) {
            const QString t = a_texto(x);
            if (t.isEmpty()) continue;
            partes << (k.empty() ? t : QStringLiteral("%1: %2").arg(QString::fromStdString(k), t));
        }
        return partes.join(QStringLiteral("; "));
    }
    return QString::fromStdString(v.dump());
}

// nlohmann refuses invalid UTF-8, so a parse also checks the encoding.
std::optional<json> leer_json(const QByteArray& cuerpo, QString* error) {
    try {
        return json::parse(cuerpo.constData(), cuerpo.constData() + cuerpo.size());
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<QString> base_permitida(const Cuenta& c, QString* error) {
    QString base = c.sandbox ? c.url_sandbox.trimmed() : c.url_produccion.trimmed();
    if (base.isEmpty()) base = c.sandbox ? URL_API_SANDBOX : URL_API_PRODUCCION;
    // Plain http only to a provider double on this machine: credentials never cross a network in clear.
    const auto admitida = cliente_rest::base_admitida(base);
    if (!admitida) *error = QStringLiteral("la dirección del PAC no es válida (se requiere https): %1").arg(base);
    return admitida;
}

struct Llamada {
    http::Respuesta r;
    QString error_direccion;
};

Llamada llamar(const Cuenta& c, const QString& metodo, const QString& ruta, long espera,
               const QByteArray& cuerpo = {}) {
    Llamada ll;
    const auto base = base_permitida(c, &ll.error_direccion);
    if (!base) return ll;
    http::Solicitud s;
    s.metodo = metodo;
    s.url = *base + ruta;
    s.espera_segundos = espera;
    s.cuerpo_maximo = CUERPO_MAXIMO;
    s.seguir_redirecciones = false;  // the Authorization header must not follow a redirect elsewhere
    s.cabeceras << qMakePair(QByteArray("Authorization"),
                             "Basic " + (c.usuario + QLatin1Char(':') + c.password).toUtf8().toBase64());
    if (!cuerpo.isEmpty() || metodo == QLatin1String("POST")) {
        s.cabeceras << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
        s.cuerpo = cuerpo;
    }
    ll.r = http::solicitar(s);
    return ll;
}

// The text of a call that brought no whole answer, or nothing when one came.
std::optional<QString> falla_de_transporte(const Llamada& ll, bool avisar_sin_respuesta) {
    if (!ll.error_direccion.isEmpty()) return QStringLiteral("No se pudo conectar con el PAC: ") + ll.error_direccion;
    const http::Respuesta& r = ll.r;
    if (r.respondio) return std::nullopt;
    if (r.falla == http::Falla::conexion || !r.enviada)
        return QStringLiteral("No se pudo conectar con el PAC: ") + r.detalle;
    if (avisar_sin_respuesta) return AVISO_SIN_RESPUESTA + QLatin1Char(' ') + r.detalle;
    return r.detalle;
}

bool estado_exitoso(long estado) { return estado >= 200 && estado <= 299; }

}  // namespace

json construir_cfdi(const Emisor& emisor, const Receptor& receptor, const QList<Concepto>& items,
                    const OpcionesCfdi& opciones) {
    json receptor_json;
    receptor_json["Name"] = u8(receptor.nombre);
    receptor_json["CfdiUse"] = u8(receptor.uso_cfdi);
    receptor_json["Rfc"] = u8(receptor.rfc);
    receptor_json["FiscalRegime"] = u8(receptor.regimen_fiscal);
    receptor_json["TaxZipCode"] = u8(receptor.codigo_postal);

    json doc;
    doc["Receiver"] = receptor_json;
    doc["CfdiType"] = "I";
    doc["ExpeditionPlace"] = u8(emisor.codigo_postal);
    if (!emisor.regimen_fiscal.isEmpty()) doc["Issuer"] = json{{"FiscalRegime", u8(emisor.regimen_fiscal)}};
    doc["Serie"] = opciones.serie ? json(u8(*opciones.serie)) : json(nullptr);
    doc["Folio"] = opciones.folio ? json(u8(*opciones.folio)) : json(nullptr);
    doc["PaymentForm"] = u8(opciones.forma_pago.isEmpty() ? QStringLiteral("01") : opciones.forma_pago);
    doc["PaymentMethod"] = u8(opciones.metodo_pago.isEmpty() ? QStringLiteral("PUE") : opciones.metodo_pago);
    doc["Exportation"] = "01";
    json lista = json::array();
    for (const Concepto& c : items) lista.push_back(item_json(c, emisor));
    doc["Items"] = std::move(lista);
    return doc;
}

QString texto_de_error(const QByteArray& cuerpo, long estado) {
    const auto v = leer_json(cuerpo, nullptr);
    if (v && v->is_object()) {
        if (v->contains("Message"))
            if (const QString t = a_texto((*v)["Message"]); !t.isEmpty()) return t;
        if (v->contains("ModelState"))
            if (const QString t = a_texto((*v)["ModelState"]); !t.isEmpty()) return t;
        return QString::fromStdString(v->dump(-1, ' ', false, json::error_handler_t::replace));
    }
    return QStringLiteral("Error HTTP %1").arg(estado);
}

ResultadoServicio timbrar_cfdi(const json& documento, const Cuenta& cuenta) {
    try {
        const QByteArray cuerpo =
            QByteArray::fromStdString(documento.dump(-1, ' ', true, json::error_handler_t::replace));
        const Llamada ll = llamar(cuenta, QStringLiteral("POST"), QStringLiteral("/3/cfdis"), ESPERA_TIMBRADO, cuerpo);
        if (const auto f = falla_de_transporte(ll, true)) return ResultadoServicio::fallo(*f);
        if (!estado_exitoso(ll.r.estado)) return ResultadoServicio::fallo(texto_de_error(ll.r.cuerpo, ll.r.estado));
        QString error;
        const auto v = leer_json(ll.r.cuerpo, &error);
        if (!v) return ResultadoServicio::fallo(error);
        if (!v->is_object()) return ResultadoServicio::fallo(QStringLiteral("La respuesta del PAC no es un objeto JSON."));
        const auto datos = cliente_rest::leer_json(ll.r.cuerpo);
        return ResultadoServicio::ok(datos ? cliente_rest::a_variant(*datos).toMap() : QVariantMap());
    } catch (const std::exception& e) {
        return ResultadoServicio::fallo(QString::fromUtf8(e.what()));
    }
}

Descarga descargar_representacion(const QString& cfdi_id, const QString& formato, const Cuenta& cuenta,
                                  const QString& tipo) {
    Descarga d;
    try {
        const QString ruta = QStringLiteral("/Cfdi/%1/%2/%3")
                                 .arg(cliente_rest::segmento(formato), cliente_rest::segmento(tipo),
                                      cliente_rest::segmento(cfdi_id));
        const Llamada ll = llamar(cuenta, QStringLiteral("GET"), ruta, ESPERA_TIMBRADO);
        if (const auto f = falla_de_transporte(ll, false)) {
            d.error = *f;
        } else if (!estado_exitoso(ll.r.estado)) {
            d.error = texto_de_error(ll.r.cuerpo, ll.r.estado);
        } else {
            d.exito = true;
            d.contenido = ll.r.cuerpo;
        }
    } catch (const std::exception& e) {
        d = {false, {}, QString::fromUtf8(e.what())};
    }
    return d;
}

Mensaje probar_credenciales(const Cuenta& cuenta) {
    try {
        const Llamada ll = llamar(cuenta, QStringLiteral("GET"), QStringLiteral("/catalogs/FiscalRegimens"), ESPERA_PRUEBA);
        if (const auto f = falla_de_transporte(ll, false)) return {false, *f};
        if (ll.r.estado == 401 || ll.r.estado == 403) return {false, QStringLiteral("Usuario o contraseña incorrectos.")};
        if (!estado_exitoso(ll.r.estado)) return {false, texto_de_error(ll.r.cuerpo, ll.r.estado)};
        return {true, QStringLiteral("Conexión exitosa: las credenciales son válidas.")};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

QString uuid_de(const QVariantMap& respuesta) {
    const QVariant complemento = respuesta.value(QStringLiteral("Complement"));
    if (complemento.typeId() != QMetaType::QVariantMap) return {};
    const QVariant sello = complemento.toMap().value(QStringLiteral("TaxStamp"));
    if (sello.typeId() != QMetaType::QVariantMap) return {};
    return sello.toMap().value(QStringLiteral("Uuid")).toString();
}

Timbrado timbrar_y_descargar(const json& documento, const Cuenta& cuenta) {
    Timbrado t;
    const ResultadoServicio r = timbrar_cfdi(documento, cuenta);
    if (!r.exito) {
        t.error = r.error().isEmpty() ? QStringLiteral("Error desconocido") : r.error();
        return t;
    }
    t.exito = true;
    t.respuesta = r.datos;
    t.uuid = uuid_de(r.datos);
    t.serie = r.datos.value(QStringLiteral("Serie")).toString();
    t.folio = r.datos.value(QStringLiteral("Folio")).toString();
    const QString id = r.datos.value(QStringLiteral("Id")).toString();
    if (id.isEmpty()) return t;
    const Descarga xml = descargar_representacion(id, QStringLiteral("xml"), cuenta);
    if (xml.exito) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        t.xml = utf8(xml.contenido);
    } else {
        t.falla_xml = xml.error;
    }
    const Descarga pdf = descargar_representacion(id, QStringLiteral("pdf"), cuenta);
    if (pdf.exito)
        t.pdf = pdf.contenido;
    else
        t.falla_pdf = pdf.error;
    return t;
}

}  // namespace cfdi
