/*
 * Builds the JSON invoice for a sale, has the PAC stamp it over REST and fetches the resulting XML
 * and PDF. construir_cfdi first settles in whole cents what each line was charged, then item_json
 * splits that into base and VAT. Requests go through llamar, and callers examine the result in a
 * fixed order: transport failure, HTTP status, then the body where they need it.
 * timbrar_y_descargar chains the stamp and the two downloads and keeps a failed download apart
 * from a failed stamp. Failures come back as values with a text for the user, and nothing is
 * remembered between calls.
 */
#include "services/cfdi.h"

#include "services/cliente_rest.h"
#include "services/http.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cfdi {
namespace {

using json = nlohmann::ordered_json;

// Both waits are in seconds; downloads share the stamping one.
constexpr long ESPERA_TIMBRADO = 30;
constexpr long ESPERA_PRUEBA = 15;

// Two decimals of the binary value itself, ties to even: what printf does with the exact double.
std::string dos_decimales(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", x);
    std::string t(b);
    // A value such as -0.001 rounds to zero but keeps its sign in print, and an amount must not
    // read as negative zero.
    if (t == "-0.00") t = "0.00";
    return t;
}

// Reads the printed text back, so calculations use the same figure that is shown: 2.675 is stored
// slightly below that value and becomes 2.67.
double redondear(double x) { return std::strtod(dos_decimales(x).c_str(), nullptr); }

// A plain number: shortest text that reads back, no fixed decimals ("2", "1.5").
std::string numero_simple(double x) {
    char b[64];
    // to_chars ignores the locale, so the decimal separator is a point whatever the system's
    // language.
    const auto [fin, ec] = std::to_chars(b, b + sizeof b, x);
    if (ec != std::errc()) return dos_decimales(x);
    return std::string(b, fin);
}

std::string u8(const QString& t) { return t.toStdString(); }

// The order of the options is their precedence: item_json lists the line's own code, then the
// issuer's, then the generic one. The result is empty only when all of them are.
std::string primero(std::initializer_list<QString> opciones) {
    for (const QString& o : opciones)
        if (!o.isEmpty()) return u8(o);
    return {};
}

// Rounds to two decimals before scaling. 2.675 * 100 comes out as 267.5 and would round to 268,
// while this gives 267, in agreement with the printed figure. llround is still needed afterwards,
// because 19.99 * 100 falls just short of 1999 and a plain cast would lose a cent.
qint64 a_centavos(double x) { return std::llround(redondear(x) * 100); }

std::string centavos_texto(qint64 c) { return dos_decimales(static_cast<double>(c) / 100); }

// `cobrado`: the cents the client paid for the line, VAT included. Counter prices include VAT, so the
// amount is split into base and tax that add up to it exactly, and the list price without VAT is the
// unit value; Importe = Cantidad x ValorUnitario holds and the gap to the base (promotions, client
// discounts) is the discount.
json item_json(const Concepto& c, const Emisor& e, qint64 cobrado) {
    const auto iva_de = [](qint64 b) { return (16 * b + 50) / 100; };  // half up, b >= 0
    // With a rate of 0.16, 11600 cents give base 10000 and tax 1600 at the first try. For 4 cents
    // the estimate is 3, but the candidates 3, 2 and 4 add up to 3, 2 and 5; none fits, so the
    // estimate stays and the tax takes the missing cent.
    qint64 base = std::llround(static_cast<double>(cobrado) / (1 + IVA_TASA));
    // The base whose tax, rounded the usual way, completes the amount; otherwise (an amount that
    // rounding skips) the nearest base, whose tax then lies within SAT's one-cent limits.
    for (const qint64 b : {base, base - 1, base + 1})
        if (b >= 0 && b + iva_de(b) == cobrado) {
            base = b;
            break;
        }
    base = std::max<qint64>(0, base);
    // Taken by subtraction and not from the rate, so base and tax add up to the charged amount
    // even where rounding skips it.
    const qint64 iva = cobrado - base;
    // A list price of 116.00, quantity 2 and 208.80 charged give a unit value of 10000 cents, a
    // subtotal of 20000 and a base of 18000, which leaves a discount of 2000.
    qint64 unitario = a_centavos(c.precio_unitario / (1 + IVA_TASA));
    const auto importe = [&](qint64 u) { return std::llround(c.cantidad * static_cast<double>(u)); };
    // The quantity must be positive, or the division would be meaningless and the loop could never
    // reach the base. With quantity 3 and base 10000 the quotient is 3333.33 and the unit value
    // 3334; the subtotal is then 10002, and the 2 cents over become discount. The 1e-6 stops a
    // quotient a hair above a whole cent from costing one more, and the loop makes up any
    // shortfall.
    if (c.cantidad > 0 && importe(unitario) < base) {
        // A special price above list: raise the unit value to the cent that covers the base.
        unitario = std::max(unitario, static_cast<qint64>(std::ceil(static_cast<double>(base) / c.cantidad - 1e-6)));
        while (importe(unitario) < base) ++unitario;
    }
    const qint64 subtotal = importe(unitario);
    const qint64 descuento = std::max<qint64>(0, subtotal - base);

    json impuesto;
    impuesto["Name"] = "IVA";
    impuesto["Rate"] = "0.16";
    impuesto["Total"] = centavos_texto(iva);
    impuesto["Base"] = centavos_texto(base);
    impuesto["IsRetention"] = "false";
    impuesto["IsFederalTax"] = "true";

    json it;
    it["Quantity"] = numero_simple(c.cantidad);
    it["ProductCode"] = primero({c.clave_prod_serv, e.clave_prod_serv, CLAVE_PROD_SERV_GENERICA});
    it["UnitCode"] = primero({c.clave_unidad, e.clave_unidad, CLAVE_UNIDAD_GENERICA});
    it["Unit"] = primero({c.unidad, QStringLiteral("Pieza")});
    it["Description"] = u8(c.descripcion);
    it["IdentificationNumber"] = u8(c.numero_identificacion);
    it["UnitPrice"] = centavos_texto(unitario);
    it["Subtotal"] = centavos_texto(subtotal);
    it["Discount"] = centavos_texto(descuento);
    it["TaxObject"] = "02";
    it["Taxes"] = json::array({impuesto});
    it["Total"] = centavos_texto(base + iva);
    return it;
}

// Each line's charged cents; with a total to reach, the difference is shared among the lines with a
// value in proportion to their amount, the leftover cents one by one from the largest line down.
QList<qint64> cobrado_por_linea(const QList<Concepto>& items, const std::optional<double>& total) {
    QList<qint64> c;
    qint64 suma = 0;
    for (const Concepto& x : items) {
        // One entry per item in the same order, because construir_cfdi pairs them by index. Lines
        // at zero or below keep their place but do not count in the sum.
        c << a_centavos(x.subtotal);
        suma += std::max<qint64>(0, c.back());
    }
    // With no total to reach, or no line that could carry a difference, the lines' own amounts
    // stand. This also keeps the division by suma away from zero.
    if (!total || suma <= 0) return c;
    // Negative when less was charged than the lines add up to. Three lines of 100 cents and a
    // total of 3.10 leave 10 to share: each line gets 3, and the odd cent goes to the first,
    // giving 104, 103 and 103.
    const qint64 diferencia = a_centavos(*total) - suma;
    qint64 repartido = 0;
    QList<int> orden;
    for (int i = 0; i < c.size(); ++i) {
        if (c[i] <= 0) continue;
        const qint64 parte = static_cast<qint64>(static_cast<long double>(diferencia) * c[i] / suma);  // toward zero
        c[i] += parte;
        repartido += parte;
        orden << i;
    }
    // A stable sort leaves equal amounts in the order of the items, so the same sale is split the
    // same way each time.
    std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) { return c[a] > c[b]; });
    qint64 resto = diferencia - repartido;
    // Truncation loses less than a cent per line, so fewer cents remain than there are lines in
    // orden and one round is enough unless a line is skipped. The index wraps around for that
    // case.
    for (int k = 0; resto != 0 && !orden.isEmpty(); k = (k + 1) % orden.size()) {
        const qint64 paso = resto > 0 ? 1 : -1;
        if (c[orden[k]] + paso <= 0) continue;  // a line never drops to nothing
        c[orden[k]] += paso;
        resto -= paso;
    }
    return c;
}

// One line of text for a JSON value of an error body.
QString a_texto(const json& v) {
    // An empty result means there is nothing to show, and the recursion drops such parts: {"a":
    // ["x", "y"], "b": null} becomes "a: x y".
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
            // An entry with an empty key is shown without a prefix. Both texts go into a single
            // arg() call, so a "%2" inside the key is not taken for a placeholder.
            partes << (k.empty() ? t : QStringLiteral("%1: %2").arg(QString::fromStdString(k), t));
        }
        return partes.join(QStringLiteral("; "));
    }
    return QString::fromStdString(v.dump());
}

// nlohmann refuses invalid UTF-8, so a parse also checks the encoding.
std::optional<json> leer_json(const QByteArray& cuerpo, QString* error) {
    // Parser exceptions end here. Callers test for an empty result, and get the parser's reason
    // only if they passed a pointer for it.
    try {
        return json::parse(cuerpo.constData(), cuerpo.constData() + cuerpo.size());
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<QString> base_permitida(const Cuenta& c, QString* error) {
    // The sandbox flag picks the configured address and also its default, so a blank sandbox
    // address cannot fall through to production.
    QString base = c.sandbox ? c.url_sandbox.trimmed() : c.url_produccion.trimmed();
    if (base.isEmpty()) base = c.sandbox ? URL_API_SANDBOX : URL_API_PRODUCCION;
    // Plain http only to a provider double on this machine: credentials never cross a network in clear.
    const auto admitida = cliente_rest::base_admitida(base);
    if (!admitida) *error = QStringLiteral("la dirección del PAC no es válida (se requiere https): %1").arg(base);
    return admitida;
}

// A filled error_direccion means the address was refused and nothing was sent. r then holds only
// its defaults, so the error must be looked at first.
struct Llamada {
    http::Respuesta r;
    QString error_direccion;
};

// Makes one request and leaves judging the outcome to the caller. It adds no retry of its own:
// repeating a stamp whose answer was lost could issue a second invoice.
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
    // A POST declares JSON even when its body is empty; a GET without a body carries no
    // Content-Type.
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
    // Any HTTP answer counts as arrived, 4xx and 5xx included, so callers still have to check
    // estado.
    if (r.respondio) return std::nullopt;
    if (r.falla == http::Falla::conexion || !r.enviada)
        return QStringLiteral("No se pudo conectar con el PAC: ") + r.detalle;
    // The request went out but no answer came, so after a stamp nobody knows here whether the
    // invoice exists. timbrar_cfdi asks for the notice for that reason; the downloads and the
    // credentials test do not.
    if (avisar_sin_respuesta) return AVISO_SIN_RESPUESTA + QLatin1Char(' ') + r.detalle;
    return r.detalle;
}

bool estado_exitoso(long estado) { return estado >= 200 && estado <= 299; }

// The provider answers a download with JSON: ContentEncoding "base64", ContentType, ContentLength and
// the file in Content.
Descarga archivo_de_la_descarga(const QByteArray& cuerpo) {
    const auto v = leer_json(cuerpo, nullptr);
    // Reads v without testing it, so it may be called only once v is known to be an object. The
    // condition below depends on its order for this: || stops at the first true operand. A missing
    // or non-string member reads as empty.
    const auto texto = [&](const char* clave) {
        return v->contains(clave) && (*v)[clave].is_string() ? QString::fromStdString((*v)[clave].get<std::string>()) : QString();
    };
    if (!v || !v->is_object() || texto("ContentEncoding").compare(QLatin1String("base64"), Qt::CaseInsensitive) != 0 ||
        !v->contains("Content") || !(*v)["Content"].is_string())
        return {false, {}, QStringLiteral("La descarga del PAC no trae el archivo en Base64.")};
    // Decoding fails at the first bad character instead of skipping it, so a damaged file is
    // refused. Characters outside Latin-1 turn into "?", which is not Base64 either.
    const auto decodificado = QByteArray::fromBase64Encoding(texto("Content").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) return {false, {}, QStringLiteral("El archivo descargado del PAC no es Base64 válido.")};
    // The length refers to the decoded bytes, not to the Base64 text, and is compared only when it
    // is present as an integer.
    if (v->contains("ContentLength") && (*v)["ContentLength"].is_number_integer() &&
        (*v)["ContentLength"].get<long long>() != decodificado.decoded.size())
        return {false, {}, QStringLiteral("El archivo descargado del PAC está incompleto.")};
    return {true, *decodificado, {}};
}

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
    // Serie and Folio are sent as null when not given, whereas Issuer above and GlobalInformation
    // below are left out altogether.
    doc["Serie"] = opciones.serie ? json(u8(*opciones.serie)) : json(nullptr);
    doc["Folio"] = opciones.folio ? json(u8(*opciones.folio)) : json(nullptr);
    // An empty payment option falls back to "01" or "PUE", so neither field goes out blank.
    doc["PaymentForm"] = u8(opciones.forma_pago.isEmpty() ? QStringLiteral("01") : opciones.forma_pago);
    doc["PaymentMethod"] = u8(opciones.metodo_pago.isEmpty() ? QStringLiteral("PUE") : opciones.metodo_pago);
    doc["Exportation"] = "01";
    if (opciones.global)
        doc["GlobalInformation"] = json{{"Periodicity", u8(opciones.global->periodicidad)},
                                        {"Months", u8(opciones.global->meses)},
                                        {"Year", u8(opciones.global->anio)}};
    json lista = json::array();
    // Settled for the whole list before any item is written, since sharing out the total needs all
    // the lines. Without total_cobrado each line keeps its own subtotal.
    const QList<qint64> cobrado = cobrado_por_linea(items, opciones.total_cobrado);
    for (int i = 0; i < items.size(); ++i) lista.push_back(item_json(items[i], emisor, cobrado[i]));
    doc["Items"] = std::move(lista);
    return doc;
}

// Looks for the most readable text first: a non-empty Message, then ModelState, then the whole
// object. A body that is not a JSON object, such as an HTML page from a proxy, gives only the
// status, as in "Error HTTP 502".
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
        // A 2xx status is not enough: the body must also parse and be an object, or the call is
        // reported as failed.
        const auto v = leer_json(ll.r.cuerpo, &error);
        if (!v) return ResultadoServicio::fallo(error);
        if (!v->is_object()) return ResultadoServicio::fallo(QStringLiteral("La respuesta del PAC no es un objeto JSON."));
        // The parse above supplies the error text; this one yields the value that a_variant
        // converts. If it brings nothing, the result is still a success, with an empty map.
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
        // All three parts go into one arg() call, so a percent sequence such as "%2F" in one of
        // them is not mistaken for a placeholder.
        const QString ruta = QStringLiteral("/Cfdi/%1/%2/%3")
                                 .arg(cliente_rest::segmento(formato), cliente_rest::segmento(tipo),
                                      cliente_rest::segmento(cfdi_id));
        const Llamada ll = llamar(cuenta, QStringLiteral("GET"), ruta, ESPERA_TIMBRADO);
        if (const auto f = falla_de_transporte(ll, false)) {
            d.error = *f;
        } else if (!estado_exitoso(ll.r.estado)) {
            d.error = texto_de_error(ll.r.cuerpo, ll.r.estado);
        } else {
            d = archivo_de_la_descarga(ll.r.cuerpo);
        }
    } catch (const std::exception& e) {
        d = {false, {}, QString::fromUtf8(e.what())};
    }
    return d;
}

Mensaje probar_credenciales(const Cuenta& cuenta) {
    try {
        // A catalogue query carries the credentials like any other call but creates no document,
        // which makes it suitable as a test.
        const Llamada ll = llamar(cuenta, QStringLiteral("GET"), QStringLiteral("/catalogs/FiscalRegimens"), ESPERA_PRUEBA);
        if (const auto f = falla_de_transporte(ll, false)) return {false, *f};
        // Comes before the general status check, which would show the provider's own error text
        // instead of this plain message.
        if (ll.r.estado == 401 || ll.r.estado == 403) return {false, QStringLiteral("Usuario o contraseña incorrectos.")};
        if (!estado_exitoso(ll.r.estado)) return {false, texto_de_error(ll.r.cuerpo, ll.r.estado)};
        return {true, QStringLiteral("Conexión exitosa: las credenciales son válidas.")};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

Catalogo usos_para_regimen(const QString& regimen) {
    static const QStringList EMPRESARIALES = {QStringLiteral("601"), QStringLiteral("603"), QStringLiteral("606"),
                                              QStringLiteral("612"), QStringLiteral("620"), QStringLiteral("621"),
                                              QStringLiteral("622"), QStringLiteral("623"), QStringLiteral("624"),
                                              QStringLiteral("625"), QStringLiteral("626")};
    static const QStringList DEDUCCIONES_PERSONALES = {QStringLiteral("605"), QStringLiteral("606"), QStringLiteral("607"),
                                                       QStringLiteral("608"), QStringLiteral("611"), QStringLiteral("612"),
                                                       QStringLiteral("614"), QStringLiteral("615"), QStringLiteral("625")};
    // c_UsoCFDI's column of receiver regimes; S01 admits every regime.
    const QMap<QString, const QStringList*> admitidos = {{QStringLiteral("G01"), &EMPRESARIALES},
                                                         {QStringLiteral("G03"), &EMPRESARIALES},
                                                         {QStringLiteral("D01"), &DEDUCCIONES_PERSONALES}};
    // A regime that is not in the catalogue rules nothing out: all uses are then offered.
    const bool conocido = std::any_of(REGIMENES_FISCALES.cbegin(), REGIMENES_FISCALES.cend(),
                                      [&](const auto& r) { return r.first == regimen; });
    Catalogo r;
    for (const auto& uso : USOS_CFDI) {
        // Null for a use without a list, which is therefore kept. For the known regime "605", D01
        // stays while G01 and G03 drop out; "606" is in both lists and keeps all three.
        const QStringList* lista = admitidos.value(uso.first);
        if (!conocido || !lista || lista->contains(regimen)) r << uso;
    }
    return r;
}

bool es_rfc_generico(const QString& rfc) {
    // Spaces around the RFC and lower-case letters do not prevent a match.
    const QString t = rfc.trimmed().toUpper();
    return t == RFC_PUBLICO_GENERAL || t == RFC_EXTRANJERO_GENERICO;
}

namespace {
// Whether a stored terminal answer says the card was a debit card (Mercado Pago's payment method type
// "debit_card", Stripe's card funding "debit"), at any depth.
bool dice_debito(const json& v) {
    if (v.is_object()) {
        for (const auto& [k, x] : v.items()) {
            // Key and value must match together, so a "debit" under some other key does not count.
            if (x.is_string() && ((k == "type" && x == "debit_card") || (k == "funding" && x == "debit"))) return true;
            if (dice_debito(x)) return true;
        }
    } else if (v.is_array()) {
        for (const auto& x : v)
            if (dice_debito(x)) return true;
    }
    return false;
}
}  // namespace

// The method names are compared exactly, and anything other than a transfer or a card becomes
// "01". A card is "28" only when the terminal's answer says debit; an empty or unreadable answer
// gives "04".
QString forma_pago_de_venta(const QString& metodo_pago, const QString& respuesta_terminal) {
    if (metodo_pago == QLatin1String("Transferencia")) return QStringLiteral("03");
    if (metodo_pago != QLatin1String("Tarjeta")) return QStringLiteral("01");
    const auto v = leer_json(respuesta_terminal.toUtf8(), nullptr);
    return v && dice_debito(*v) ? QStringLiteral("28") : QStringLiteral("04");
}

// Follows Complement, TaxStamp, Uuid and gives an empty text as soon as a level is missing or is
// not a map.
QString uuid_de(const QVariantMap& respuesta) {
    const QVariant complemento = respuesta.value(QStringLiteral("Complement"));
    if (complemento.typeId() != QMetaType::QVariantMap) return {};
    const QVariant sello = complemento.toMap().value(QStringLiteral("TaxStamp"));
    if (sello.typeId() != QMetaType::QVariantMap) return {};
    return sello.toMap().value(QStringLiteral("Uuid")).toString();
}

// exito speaks of the stamp alone. Once it is true the invoice exists, and a download that fails
// afterwards is noted in falla_xml or falla_pdf, so callers must not take those as a reason to
// stamp again.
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
    // Without an id there is nothing to download: the stamp is returned as successful, with no
    // files and no download error.
    if (id.isEmpty()) return t;
    const Descarga xml = descargar_representacion(id, QStringLiteral("xml"), cuenta);
    if (xml.exito) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        t.xml = utf8(xml.contenido);
    } else {
        t.falla_xml = xml.error;
    }
    // Requested even if the XML failed, since each file can be obtained without the other.
    const Descarga pdf = descargar_representacion(id, QStringLiteral("pdf"), cuenta);
    if (pdf.exito)
        t.pdf = pdf.contenido;
    else
        t.falla_pdf = pdf.error;
    return t;
}

}  // namespace cfdi
