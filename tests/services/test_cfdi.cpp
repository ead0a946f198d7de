/*
 * Tests how a sale becomes an invoice request and how that request is stamped and downloaded. The
 * first tests need no network: they build documents and check amounts, keys and catalogues against
 * fixed values and the rules in sat. The Proveedor tests send those documents to two local doubles
 * of the provider, one for each environment, and look at both the result and the requests
 * received. There the double's answer can be replaced to try out failures, and the double's own
 * validation is tested too. The last tests cover addresses that cannot be reached and the reading
 * of the UUID.
 */
#include "services/cfdi.h"

#include "comun/doble_facturacion.h"
#include "comun/reglas_cfdi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

cfdi::Receptor receptor_ejemplo() {
    // By position: RFC, name, CFDI use, tax regime and postal code. The accents and the Ñ are
    // there on purpose: later tests check how they travel.
    return {QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez Ñúñez"), QStringLiteral("G03"),
            QStringLiteral("612"), QStringLiteral("06700")};
}

// Builds a whole document for one line and returns that line alone. The default issuer has just a
// postal code, so product and unit keys come from the line or from the built-in defaults.
json un_item(const cfdi::Concepto& c, const cfdi::Emisor& e = {QStringLiteral("01000")}) {
    return cfdi::construir_cfdi(e, receptor_ejemplo(), {c})["Items"][0];
}

// Lists the keys in the order they were added. This works because json is the ordered variant
// here; the plain one would sort them by name.
std::vector<std::string> claves(const json& o) {
    std::vector<std::string> k;
    for (const auto& [nombre, _] : o.items()) k.push_back(nombre);
    return k;
}

}  // namespace

TEST(ConstruirCfdi, DocumentoCompletoEnSuOrden) {
    const cfdi::Emisor emisor{QStringLiteral("64000"), QStringLiteral("601")};
    const json doc = cfdi::construir_cfdi(emisor, receptor_ejemplo(),
                                          {{QStringLiteral("Consulta"), 1, 116, 116, QStringLiteral("85121800"),
                                            QStringLiteral("E48"), QStringLiteral("Servicio"), QStringLiteral("C-1")}});
    // Compares the full text, so order, nulls and number format all count. Amounts and even true
    // and false are sent as strings. The charged 116 splits into a base of 100.00 and a tax of
    // 16.00, since 116 / 1.16 = 100.
    EXPECT_EQ(doc.dump(),
              R"({"Receiver":{"Name":"Juana Gómez Ñúñez","CfdiUse":"G03","Rfc":"GOMJ8001015X3","FiscalRegime":"612",)"
              R"("TaxZipCode":"06700"},"CfdiType":"I","ExpeditionPlace":"64000","Issuer":{"FiscalRegime":"601"},)"
              R"("Serie":null,"Folio":null,"PaymentForm":"01","PaymentMethod":"PUE","Exportation":"01","Items":[)"
              R"({"Quantity":"1","ProductCode":"85121800","UnitCode":"E48","Unit":"Servicio","Description":"Consulta",)"
              R"("IdentificationNumber":"C-1","UnitPrice":"100.00","Subtotal":"100.00","Discount":"0.00",)"
              R"("TaxObject":"02","Taxes":[{"Name":"IVA","Rate":"0.16","Total":"16.00","Base":"100.00",)"
              R"("IsRetention":"false","IsFederalTax":"true"}],"Total":"116.00"}]})");

    // No issuer regime: the key is absent altogether; series and folio given are sent.
    const json sin_regimen = cfdi::construir_cfdi({QStringLiteral("64000")}, receptor_ejemplo(), {},
                                                  {.serie = QStringLiteral("V"), .folio = QStringLiteral("7")});
    // A missing regime removes the whole Issuer object, while a missing series or folio stays in
    // the document as null, as seen in the text above.
    EXPECT_EQ(claves(sin_regimen), (std::vector<std::string>{"Receiver", "CfdiType", "ExpeditionPlace", "Serie", "Folio",
                                                             "PaymentForm", "PaymentMethod", "Exportation", "Items"}));
    EXPECT_EQ(sin_regimen["Serie"], "V");
    EXPECT_EQ(sin_regimen["Folio"], "7");
}

// Counter prices include VAT: the invoice totals what was charged, each line splits it into base and tax.
TEST(ConstruirCfdi, ImportesDeLinea) {
    const struct {
        const char* caso;
        // All three come from the counter: precio is the list price of one unit and cobrado what
        // the whole line cost, both with VAT included.
        double cantidad, precio, cobrado;
        // Expected texts. With the 10 % discount: 100 / 1.16 gives a unit value of 86.21, 90 /
        // 1.16 gives a base of 77.59, the discount is the difference, 8.62, and the tax is what is
        // left of the 90, 12.41.
        const char *quantity, *unitario, *subtotal, *descuento, *base, *iva, *total;
    } casos[] = {
        {"precio de lista", 1, 116, 116, "1", "100.00", "100.00", "0.00", "100.00", "16.00", "116.00"},
        {"cantidad 2", 2, 58, 116, "2", "50.00", "100.00", "0.00", "100.00", "16.00", "116.00"},
        {"cantidad fraccionaria", 1.5, 116, 174, "1.5", "100.00", "150.00", "0.00", "150.00", "24.00", "174.00"},
        {"2x1", 2, 58, 58, "2", "50.00", "100.00", "50.00", "50.00", "8.00", "58.00"},
        {"descuento de cliente 10%", 1, 100, 90, "1", "86.21", "86.21", "8.62", "77.59", "12.41", "90.00"},
        // The special price above list: the unit value rises so the base is covered.
        {"precio especial sobre lista", 3, 10, 45, "3", "12.93", "38.79", "0.00", "38.79", "6.21", "45.00"},
        {"especial que no divide exacto", 3, 10, 40, "3", "11.50", "34.50", "0.02", "34.48", "5.52", "40.00"},
        // Two-decimal rounding of the binary value, ties to even: 0.125 -> 0.12, 2.675 (2.67499...) -> 2.67.
        {"0.125", 1, 0.125, 0.125, "1", "0.11", "0.11", "0.01", "0.10", "0.02", "0.12"},
        {"2.675", 1, 2.675, 2.675, "1", "2.31", "2.31", "0.01", "2.30", "0.37", "2.67"},
        {"linea gratis", 1, 50, 0, "1", "43.10", "43.10", "43.10", "0.00", "0.00", "0.00"},
    };
    for (const auto& c : casos) {
        // When 3 units listed at 10 are charged at 40, the base is 34.48. The list price would
        // give just 3 x 8.62 = 25.86, so the unit value becomes 34.48 / 3 raised to the next cent,
        // 11.50. The subtotal is then 34.50 and the spare 0.02 goes to the discount, which keeps
        // it from being negative.
        const json it = un_item({QStringLiteral("x"), c.cantidad, c.precio, c.cobrado});
        // Text comparison, so the format is checked too: quantities drop trailing zeros, as in
        // "1.5", while amounts keep two decimals.
        EXPECT_EQ(it["Quantity"], c.quantity) << c.caso;
        EXPECT_EQ(it["UnitPrice"], c.unitario) << c.caso;
        EXPECT_EQ(it["Subtotal"], c.subtotal) << c.caso;
        EXPECT_EQ(it["Discount"], c.descuento) << c.caso;
        EXPECT_EQ(it["Taxes"][0]["Base"], c.base) << c.caso;
        EXPECT_EQ(it["Taxes"][0]["Total"], c.iva) << c.caso;
        EXPECT_EQ(it["Total"], c.total) << c.caso;
    }
}

// Over a spread of prices, quantities and discounts: Importe = Cantidad x ValorUnitario, the base is
// Importe - Descuento, the discount is never negative, the tax lies within SAT's limits of its base, and
// base + tax is the charged amount to the cent.
TEST(ConstruirCfdi, ReglasDeCadaLineaSeCumplenSiempre) {
    // Reads an amount back from its string. It would throw if the document carried a bare number,
    // so the type is checked along the way.
    const auto n = [](const json& v) { return std::stod(v.get<std::string>()); };
    // Walks 109 prices, 0.01, 23.12, 46.23 and so on up to 2495.89. With 4 quantities and 5
    // factors that makes 2180 lines.
    for (int centavos = 1; centavos <= 250000; centavos += 2311) {
        for (int cantidad = 1; cantidad <= 4; ++cantidad) {
            // 1.27 charges more than the list price, which forces the unit value up. 0.333 on a
            // single one-cent unit rounds to nothing, which gives a line with a base of zero.
            for (const double factor : {1.0, 0.9, 0.5, 0.333, 1.27}) {
                const double precio = centavos / 100.0;
                const double cobrado = std::round(precio * cantidad * factor * 100) / 100;
                const json it = un_item({QStringLiteral("x"), double(cantidad), precio, cobrado});
                const double importe = n(it["Subtotal"]), descuento = n(it["Discount"]);
                const double base = n(it["Taxes"][0]["Base"]), iva = n(it["Taxes"][0]["Total"]);
                // The amounts are compared with a small tolerance because they were read into
                // doubles; the sums further down are compared as whole cents and must match
                // exactly.
                ASSERT_NEAR(importe, std::round(cantidad * n(it["UnitPrice"]) * 100) / 100, 1e-9) << it.dump();
                ASSERT_GE(descuento, 0) << it.dump();
                ASSERT_NEAR(base, importe - descuento, 1e-6) << it.dump();
                ASSERT_TRUE(sat::iva_en_limites(base, iva)) << it.dump();
                ASSERT_EQ(sat::centavos(base) + sat::centavos(iva), sat::centavos(cobrado)) << it.dump();
                ASSERT_EQ(sat::centavos(n(it["Total"])), sat::centavos(cobrado)) << it.dump();
            }
        }
    }
}

// The sale's total is rounded to whole pesos (and a return takes its refund out): the stamped total is
// that amount exactly, the cents between it and the lines going into the lines with a value.
TEST(ConstruirCfdi, ElTotalTimbradoEsElCobrado) {
    // Unlike the helper in the previous test, this one returns whole cents, so the sums below
    // carry no floating-point error.
    const auto n = [](const json& v) { return sat::centavos(std::stod(v.get<std::string>())); };
    // Each amount is the list price less 7.5 %: 245 x 0.925 = 226.625, 1168.5 x 0.925 = 1080.8625
    // and 180 x 0.925 = 166.5. They add up to 1473.9875, charged as 1474.
    const QList<cfdi::Concepto> cliente_7_5 = {{QStringLiteral("Pipeta"), 1, 245, 226.625},
                                               {QStringLiteral("Croquetas"), 3, 389.5, 1080.8625},
                                               {QStringLiteral("Baño"), 1, 180, 166.5}};
    const struct {
        const char* caso;
        // The cases move the total both ways: 10.50 goes up to 11, while 40 lines of 0.33 come to
        // 13.20 and go down to 13, so 20 cents have to be taken out of lines that are 33 cents
        // each.
        QList<cfdi::Concepto> lineas;
        double total;
    } casos[] = {
        {"7.5 % redondeado a pesos", cliente_7_5, 1474},
        {"redondeo hacia arriba", {{QStringLiteral("a"), 1, 10.4, 10.4}, {QStringLiteral("b"), 2, 0.05, 0.1}}, 11},
        {"centavo que el redondeo salta", {{QStringLiteral("a"), 1, 0.07, 0.07}}, 0.07},
        {"linea de cero no recibe nada", {{QStringLiteral("a"), 1, 99.6, 99.6}, {QStringLiteral("cero"), 1, 0, 0}}, 100},
        {"muchas lineas pequenas", QList<cfdi::Concepto>(40, {QStringLiteral("x"), 1, 0.33, 0.33}), 13},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // total_cobrado is what turns the adjustment on the lines into a rule: their totals must
        // then add up to it.
        const json doc = cfdi::construir_cfdi({QStringLiteral("64000")}, receptor_ejemplo(), c.lineas, {.total_cobrado = c.total});
        qint64 total = 0;
        for (int i = 0; i < c.lineas.size(); ++i) {
            // Items come in the same order as the lines given, so one index serves both.
            const json& it = doc["Items"][i];
            total += n(it["Total"]);
            // Moving cents between lines must not push a line's tax outside the limits for its own
            // base, so the check is repeated on each one.
            EXPECT_TRUE(sat::iva_en_limites(n(it["Taxes"][0]["Base"]) / 100.0, n(it["Taxes"][0]["Total"]) / 100.0)) << it.dump();
            EXPECT_EQ(n(it["Taxes"][0]["Base"]), n(it["Subtotal"]) - n(it["Discount"])) << it.dump();
            // A line that cost nothing must stay at zero. In that case the 40 cents between 99.60
            // and 100 all go to the other line.
            if (c.lineas[i].subtotal == 0) {
                EXPECT_EQ(n(it["Total"]), 0);
            }
        }
        EXPECT_EQ(total, sat::centavos(c.total));
    }
}

// The line's own key wins, then the issuer's, then the built-in default. The unit's name does not
// follow the issuer: with KGM as the issuer's unit key, Unit is still "Pieza".
TEST(ConstruirCfdi, ClavesDeRespaldo) {
    const cfdi::Emisor sin_claves{QStringLiteral("01000")};
    // The blank second value is the tax regime, skipped to reach the issuer's product and unit
    // keys.
    const cfdi::Emisor con_claves{QStringLiteral("01000"), {}, QStringLiteral("10191500"), QStringLiteral("KGM")};
    const struct {
        const char* caso;
        cfdi::Concepto item;
        cfdi::Emisor emisor;
        // What the line must carry: product key, unit key, unit name and the line's own
        // identifier, which has no issuer value to fall back on.
        const char *prod, *unidad_clave, *unidad, *ident;
    } casos[] = {
        {"sin claves", {QStringLiteral("x"), 1, 1, 1}, sin_claves, "01010101", "H87", "Pieza", ""},
        {"claves vacias",
         {QStringLiteral("x"), 1, 1, 1, QString(""), QString(""), QString(""), QString("")},
         sin_claves, "01010101", "H87", "Pieza", ""},
        {"del emisor", {QStringLiteral("x"), 1, 1, 1}, con_claves, "10191500", "KGM", "Pieza", ""},
        {"de la linea",
         {QStringLiteral("x"), 1, 1, 1, QStringLiteral("51191905"), QStringLiteral("XBX"), QStringLiteral("Caja"),
          QStringLiteral("7501")},
         con_claves, "51191905", "XBX", "Caja", "7501"},
    };
    for (const auto& c : casos) {
        const json it = un_item(c.item, c.emisor);
        EXPECT_EQ(it["ProductCode"], c.prod) << c.caso;
        EXPECT_EQ(it["UnitCode"], c.unidad_clave) << c.caso;
        EXPECT_EQ(it["Unit"], c.unidad) << c.caso;
        EXPECT_EQ(it["IdentificationNumber"], c.ident) << c.caso;
    }
}

// The catalogues offered hold every regime of c_RegimenFiscal, and for each regime exactly the uses
// c_UsoCFDI admits it (CP01 never: it belongs to payment receipts).
TEST(Catalogos, RegimenesYUsosComoLosDelSat) {
    QStringList regimenes;
    for (const auto& r : cfdi::REGIMENES_FISCALES) regimenes << r.first;
    // Compares the lists as a whole, so the order must match as well as the contents.
    EXPECT_EQ(regimenes, sat::REGIMENES);
    for (const QString& regimen : regimenes) {
        QStringList ofrecidos, admitidos;
        // One list comes from the function under test and the other is worked out from all the
        // offered uses and the SAT table. Both keep the order of USOS_CFDI, so a plain comparison
        // is enough.
        for (const auto& u : cfdi::usos_para_regimen(regimen)) ofrecidos << u.first;
        for (const auto& u : cfdi::USOS_CFDI)
            if (sat::REGIMENES_POR_USO.value(u.first).contains(regimen)) admitidos << u.first;
        // A use unknown to the SAT table would count as not admitted, so offering it would show up
        // here as a difference.
        EXPECT_EQ(ofrecidos, admitidos) << regimen.toStdString();
        EXPECT_FALSE(ofrecidos.contains("CP01"));
    }
    EXPECT_EQ(cfdi::usos_para_regimen("616").size(), 1);
    // Checked in one direction only: each payment form offered must be in the SAT catalogue, but
    // the catalogue may hold others that are not offered.
    for (const auto& f : cfdi::FORMAS_PAGO) EXPECT_TRUE(sat::FORMAS_PAGO.contains(f.first)) << f.first.toStdString();

    const struct {
        // The sale's payment method, the stored answer of the card payment and the expected SAT
        // code. A card counts as credit, "04", unless the answer says debit in one of the two JSON
        // shapes below, which gives "28"; text that is not JSON also ends as "04".
        const char *metodo, *respuesta, *forma;
    } formas[] = {
        {"Efectivo", "", "01"},
        {"Transferencia", "", "03"},
        {"Tarjeta", "", "04"},
        {"Tarjeta", R"({"transactions":{"payments":[{"payment_method":{"id":"master","type":"credit_card"}}]}})", "04"},
        {"Tarjeta", R"({"transactions":{"payments":[{"payment_method":{"id":"debvisa","type":"debit_card"}}]}})", "28"},
        {"Tarjeta", R"({"latest_charge":{"payment_method_details":{"card_present":{"funding":"debit"}}}})", "28"},
        {"Tarjeta", "no es JSON", "04"},
    };
    for (const auto& f : formas)
        EXPECT_EQ(cfdi::forma_pago_de_venta(f.metodo, QString::fromUtf8(f.respuesta)), f.forma) << f.metodo << f.respuesta;
}

// The error text is taken from the first source that has something to say: Message, then
// ModelState, then the JSON object as it came. A body that is not a JSON object, or cannot be
// parsed, leaves the HTTP status.
TEST(Cfdi, TextoDeError) {
    const struct {
        // For ModelState, the field name goes before its messages, which are joined with spaces;
        // when ModelState is plain text it is used as it stands.
        const char* cuerpo;
        long estado;
        const char* texto;
    } casos[] = {
        {R"({"Message":"RFC inválido"})", 400, "RFC inválido"},
        {R"({"Message":"","ModelState":{"Receiver.Rfc":["No es válido","Muy corto"]}})", 400,
         "Receiver.Rfc: No es válido Muy corto"},
        {R"({"Message":null,"ModelState":"Falta el código postal"})", 400, "Falta el código postal"},
        {R"({"Message":"","ModelState":{},"Code":7})", 422, R"({"Message":"","ModelState":{},"Code":7})"},
        {R"(["a","b"])", 400, "Error HTTP 400"},
        {"<html><body>Bad gateway</body></html>", 502, "Error HTTP 502"},
        {"{\"Message\":\"\xff\xfe\"}", 400, "Error HTTP 400"},
        {"", 500, "Error HTTP 500"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(cfdi::texto_de_error(QByteArray(c.cuerpo), c.estado), QString::fromUtf8(c.texto)) << c.cuerpo;
}

// Both environments of the provider, each on its own loopback port.
class Proveedor : public ::testing::Test {
protected:
    // Both addresses are always given, so the sandbox flag alone decides which double gets the
    // request. The space and the ñ in the password exercise the encoding of the credentials.
    cfdi::Cuenta cuenta(bool sandbox = true, const std::string& password = "contraseña secreta") const {
        return {QStringLiteral("pruebas"), QString::fromStdString(password), sandbox, sandbox_.url(), produccion_.url()};
    }
    // Two lines with a discount: a 2x1 charged at 58, and a 350 service charged at 315. The
    // guillemets and accents test how text is sent.
    json documento() const {
        return cfdi::construir_cfdi({QStringLiteral("64000"), QStringLiteral("601")}, receptor_ejemplo(),
                                    {{QStringLiteral("Croquetas «Premium» 2 kg"), 2, 58, 58},
                                     {QStringLiteral("Consulta"), 1, 350, 315}});
    }
    // GoogleTest builds a new fixture for each test, so the counters and recorded requests of both
    // doubles start afresh.
    DobleFacturacion sandbox_;
    DobleFacturacion produccion_;
};

TEST_F(Proveedor, TimbraYDescargaEnElAmbienteElegido) {
    for (const bool sandbox : {true, false}) {
        DobleFacturacion& elegido = sandbox ? sandbox_ : produccion_;
        DobleFacturacion& otro = sandbox ? produccion_ : sandbox_;
        // The count is taken before stamping because on the second pass the other double is the
        // sandbox, which already stamped once on the first.
        const int antes = otro.timbrados();
        const cfdi::Timbrado t = cfdi::timbrar_y_descargar(documento(), cuenta(sandbox));
        ASSERT_TRUE(t.exito) << t.error.toStdString();
        EXPECT_EQ(otro.timbrados(), antes) << "sandbox " << sandbox;
        EXPECT_EQ(t.uuid.size(), 36);
        EXPECT_EQ(t.serie, QStringLiteral("A"));
        EXPECT_FALSE(t.folio.isEmpty());
        EXPECT_TRUE(t.falla_xml.isEmpty() && t.falla_pdf.isEmpty());
        EXPECT_EQ(t.pdf.toStdString(), DobleFacturacion::PDF);
        // Returns the rules that the stamped XML breaks, so an empty list is a pass. It is given
        // the issuer's postal code, the receiver, the 2 lines and the total, 58 + 315 = 373.
        EXPECT_EQ(reglas_rotas_cfdi(t.xml, QStringLiteral("64000"),
                                    {QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez Ñúñez"),
                                     QStringLiteral("G03"), QStringLiteral("612"), QStringLiteral("06700")},
                                    2, 58 + 315),
                  QStringList());
        EXPECT_TRUE(t.xml.contains(t.uuid));

        const auto p = elegido.peticiones();
        // One stamping and two downloads, in that order. The positions used below depend on it.
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0].metodo, "POST");
        EXPECT_EQ(p[0].ruta, "/3/cfdis");
        // Rebuilt here from the UTF-8 bytes of user and password, so another encoding of the ñ
        // would not match.
        EXPECT_EQ(p[0].autorizacion, "Basic " + QByteArray("pruebas:contraseña secreta").toBase64().toStdString());
        // The body is ASCII-only: the accents and guillemets travel escaped.
        for (unsigned char ch : p[0].cuerpo) ASSERT_LT(ch, 0x80);
        // The Ñ of the receiver's name as a JSON escape. Together with the ASCII check it shows
        // that the letter was escaped, not dropped.
        EXPECT_NE(p[0].cuerpo.find("\\u00d1"), std::string::npos);
        // The provider's Id ("cf N/x") went percent-encoded and came back decoded.
        EXPECT_EQ(p[1].ruta.substr(0, 20), "/Cfdi/xml/issued/cf ");
        EXPECT_EQ(p[2].ruta.substr(0, 20), "/Cfdi/pdf/issued/cf ");
    }
}

TEST_F(Proveedor, DocumentoQueRompeUnaReglaEsRechazado) {
    json doc = documento();
    // The line is 2 x 50.00 = 100.00, so 99.00 breaks the product rule. The change to the other
    // line leaves its taxes in place under a different TaxObject, so both lines are wrong at once.
    doc["Items"][0]["Subtotal"] = "99.00";
    doc["Items"][1]["TaxObject"] = "01";
    const auto r = cfdi::timbrar_cfdi(doc, cuenta());
    ASSERT_FALSE(r.exito);
    // The service returns the general sentence alone. The names of the fields are checked further
    // down with a direct request.
    EXPECT_EQ(r.error(), QStringLiteral("La solicitud no es válida."));
    EXPECT_EQ(sandbox_.timbrados(), 0);
    // The refusal carries the offending fields as well.
    httplib::Client cliente("127.0.0.1", sandbox_.puerto());
    cliente.set_basic_auth("pruebas", "contraseña secreta");
    // Goes straight to the double because the service's result does not give access to the
    // answer's body.
    const auto res = cliente.Post("/3/cfdis", doc.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(res->body.find("Items[0].Subtotal"), std::string::npos);
    EXPECT_NE(res->body.find("Items[1].TaxObject"), std::string::npos);
}

// Covers wrong credentials, answers that cannot be used, and downloads that break off, are too
// large or do not hold a file. Each one must end in a failed result with a text, not in an
// exception.
TEST_F(Proveedor, CredencialesYRespuestasMalas) {
    EXPECT_EQ(cfdi::probar_credenciales(cuenta(true)).texto, QStringLiteral("Conexión exitosa: las credenciales son válidas."));
    EXPECT_TRUE(cfdi::probar_credenciales(cuenta(false)).exito);
    // Same user with another password; the double answers 401.
    const auto malo = cfdi::probar_credenciales(cuenta(true, "otra"));
    EXPECT_FALSE(malo.exito);
    EXPECT_EQ(malo.texto, QStringLiteral("Usuario o contraseña incorrectos."));
    // Only the test turns 401 into that sentence; stamping gives the error text rule.
    EXPECT_EQ(cfdi::timbrar_cfdi(documento(), cuenta(true, "otra")).error(),
              QStringLiteral("Authorization has been denied for this request."));
    EXPECT_EQ(cfdi::descargar_representacion(QStringLiteral("x"), QStringLiteral("pdf"), cuenta(true, "otra")).error,
              QStringLiteral("Authorization has been denied for this request."));

    const struct {
        const char* caso;
        int estado;
        // A std::string rather than a literal, because one of the bodies is 25 MiB long.
        std::string cuerpo;
        bool cortar;
        // Only the start is compared, since the parser adds its own details after it. The warning
        // that the invoice may have been stamped is expected when the connection breaks or the
        // answer is too large, because the request had already been sent by then.
        const char* empieza;  // the expected start of the stamping error
    } casos[] = {
        {"no es JSON", 201, "<html>ok</html>", false, "[json.exception.parse_error"},
        {"vacio", 200, "", false, "[json.exception.parse_error"},
        {"UTF-8 invalido", 200, "{\"Id\":\"\xc3\x28\"}", false, "[json.exception.parse_error"},
        {"un arreglo", 200, "[1]", false, "La respuesta del PAC no es un objeto JSON."},
        {"corte tras enviar", 200, "", true, "Sin respuesta del PAC: puede que sí se haya timbrado. "},
        {"25 MiB", 200, std::string(25 * 1024 * 1024, ' '), false,
         "Sin respuesta del PAC: puede que sí se haya timbrado. La respuesta es demasiado grande."},
        {"403 con Message", 403, R"({"Message":"Cuenta suspendida"})", false, "Cuenta suspendida"},
    };
    for (const auto& c : casos) {
        // Replaced on every pass, so capturing the current case by reference is enough: the
        // request is made and answered before the loop moves on.
        sandbox_.interceptar([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.estado;
            if (c.cortar)
                DobleFacturacion::cortar(res);
            else
                res.set_content(c.cuerpo, "application/json");
            return true;
        });
        const auto r = cfdi::timbrar_cfdi(documento(), cuenta());
        // Statuses 200 and 201 are in the table on purpose: a success code without a readable JSON
        // object must still count as a failure.
        EXPECT_FALSE(r.exito) << c.caso;
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.empieza))) << c.caso << ": " << r.error().toStdString();
        // The error text may be shown to the user, so the account's password must not appear in
        // it.
        EXPECT_FALSE(r.error().contains(QStringLiteral("contraseña secreta"))) << c.caso;
    }
    // Downloads: a cut PDF and a 25 MiB one fail with the client's text, no prefix; a body that is not JSON
    // is the document itself.
    for (const bool cortar : {true, false}) {
        sandbox_.interceptar([&](const httplib::Request&, httplib::Response& res) {
            if (cortar)
                DobleFacturacion::cortar(res, "%PDF-1.4");
            else
                res.set_content(std::string(25 * 1024 * 1024, 'x'), "application/pdf");
            return true;
        });
        // The id contains a space, so it also has to be encoded to form a valid address.
        const auto d = cfdi::descargar_representacion(QStringLiteral("a b"), QStringLiteral("pdf"), cuenta());
        EXPECT_FALSE(d.exito);
        EXPECT_FALSE(d.error.isEmpty());
        // A download stamps nothing, so the warning about a possible stamping would be misleading
        // here.
        EXPECT_FALSE(d.error.startsWith(cfdi::AVISO_SIN_RESPUESTA)) << d.error.toStdString();
        // Only the size limit has a text of our own to compare; for the broken connection it is
        // enough that there is one.
        if (!cortar) {
            EXPECT_EQ(d.error, QStringLiteral("La respuesta es demasiado grande."));
        }
    }
    // The file comes inside JSON in Base64; anything else is no file, never a document saved as it came.
    const struct {
        const char* caso;
        // ContentLength counts the bytes of the decoded file, 14, and not the 20 characters of the
        // Base64 text. With 15 the file counts as incomplete.
        std::string cuerpo;
        const char* error;  // empty: the download gives "<Comprobante/>"
    } descargas[] = {
        {"como la da el proveedor", R"({"ContentEncoding":"base64","ContentType":"xml","ContentLength":14,"Content":"PENvbXByb2JhbnRlLz4="})", ""},
        {"el documento sin envolver", "<Comprobante/>", "La descarga del PAC no trae el archivo en Base64."},
        {"sin codificacion", R"({"ContentType":"xml","Content":"PENvbXByb2JhbnRlLz4="})", "La descarga del PAC no trae el archivo en Base64."},
        {"Base64 roto", R"({"ContentEncoding":"base64","Content":"PENvbX*yb2JhbnRlLz4="})", "El archivo descargado del PAC no es Base64 válido."},
        {"largo que no cuadra", R"({"ContentEncoding":"base64","ContentLength":15,"Content":"PENvbXByb2JhbnRlLz4="})",
         "El archivo descargado del PAC está incompleto."},
    };
    for (const auto& c : descargas) {
        sandbox_.interceptar([&](const httplib::Request&, httplib::Response& res) {
            res.set_content(c.cuerpo, "application/json");
            return true;
        });
        const auto d = cfdi::descargar_representacion(QStringLiteral("a b"), QStringLiteral("xml"), cuenta());
        // The first character of the expected error decides the case: with none, the download must
        // succeed and return the document; otherwise the content must be empty.
        EXPECT_EQ(d.exito, !*c.error) << c.caso;
        EXPECT_EQ(d.contenido, *c.error ? QByteArray() : QByteArray("<Comprobante/>")) << c.caso;
        EXPECT_EQ(d.error, QString::fromUtf8(c.error)) << c.caso;
    }
}

// The double refuses what SAT's validation refuses; each change to a valid request breaks one rule.
TEST_F(Proveedor, ElDobleRechazaLoQueElSatRechaza) {
    const cfdi::Emisor emisor{QStringLiteral("64000"), QStringLiteral("601")};
    // Builds a valid one-line document from a receiver, with options and lines to replace when a
    // case needs it, so each row shows only what it changes.
    const auto con = [&](cfdi::Receptor r, cfdi::OpcionesCfdi o = {}, QList<cfdi::Concepto> items = {{QStringLiteral("Consulta"), 1, 350, 350}}) {
        return cfdi::construir_cfdi(emisor, r, items, o);
    };
    // The generic RFC goes with use S01, regime 616 and the issuer's own postal code, 64000; the
    // rows below change these one at a time.
    const cfdi::Receptor generico{QStringLiteral("XAXX010101000"), QStringLiteral("Juan Pérez"), QStringLiteral("S01"),
                                  QStringLiteral("616"), QStringLiteral("64000")};
    // The year comes from today's date because the double refuses a global node from another year,
    // as the row with 2001 shows.
    const cfdi::InformacionGlobal global{QStringLiteral("01"), QStringLiteral("01"), QString::number(QDate::currentDate().year())};
    auto publico = generico;
    // The name is all that differs from generico, and it is what makes the global node compulsory;
    // the same RFC with a person's name must not carry one.
    publico.nombre = QStringLiteral("PUBLICO EN GENERAL");
    // Takes the document by value, so the edit is made on a copy and the other cases are not
    // affected.
    const auto cambia = [](json d, const std::function<void(json&)>& f) {
        f(d);
        return d;
    };
    const struct {
        const char* caso;
        json documento;
        // The key expected in ModelState, which shows that the request was refused for the
        // intended rule and not for some other.
        const char* campo;  // empty: accepted
    } casos[] = {
        {"valido", con(receptor_ejemplo()), ""},
        {"uso que el regimen no admite", con({receptor_ejemplo().rfc, receptor_ejemplo().nombre, "D01", "601", "06700"}), "Receiver.CfdiUse"},
        {"CP01 en un ingreso", con({receptor_ejemplo().rfc, receptor_ejemplo().nombre, "CP01", "612", "06700"}), "Receiver.CfdiUse"},
        {"sueldos con gastos en general", con({receptor_ejemplo().rfc, receptor_ejemplo().nombre, "G03", "605", "06700"}), "Receiver.CfdiUse"},
        {"sueldos con honorarios medicos", con({receptor_ejemplo().rfc, receptor_ejemplo().nombre, "D01", "605", "06700"}), ""},
        {"generico con su nombre", con(generico), ""},
        {"generico con otro regimen", con({generico.rfc, generico.nombre, "S01", "612", "64000"}), "Receiver.FiscalRegime"},
        {"generico con otro uso", con({generico.rfc, generico.nombre, "G03", "616", "64000"}), "Receiver.CfdiUse"},
        {"generico con otro codigo postal", con({generico.rfc, generico.nombre, "S01", "616", "06700"}), "Receiver.TaxZipCode"},
        {"extranjero con otro codigo postal", con({"XEXX010101000", "John Smith", "S01", "616", "06700"}), "Receiver.TaxZipCode"},
        {"publico en general sin nodo global", con(publico), "GlobalInformation"},
        {"publico en general con nodo global", con(publico, {.global = global}), ""},
        {"nodo global de otro anio", con(publico, {.global = cfdi::InformacionGlobal{"01", "01", "2001"}}), "GlobalInformation"},
        {"nodo global sin publico en general", con(generico, {.global = global}), "GlobalInformation"},
        {"forma de pago fuera del catalogo", con(receptor_ejemplo(), {.forma_pago = "07"}), "PaymentForm"},
        {"por definir con PUE", con(receptor_ejemplo(), {.forma_pago = "99"}), "PaymentForm"},
        {"tarjeta de debito", con(receptor_ejemplo(), {.forma_pago = "28"}), ""},
        {"valor unitario cero", con(receptor_ejemplo(), {}, {{QStringLiteral("Gratis"), 1, 0, 0}}), "Items[0].UnitPrice"},
        {"base cero", con(receptor_ejemplo(), {}, {{QStringLiteral("2x1"), 1, 50, 0}}), "Items[0].Taxes.Base"},
        {"importe que no es cantidad por valor", cambia(con(receptor_ejemplo()), [](json& d) {
             // The valid line has a base of 301.72, from 350 / 1.16. Raising the subtotal by a
             // cent and discounting that cent keeps the base, the tax and the total right, so only
             // quantity by unit value fails.
             d["Items"][0]["Subtotal"] = "301.73";
             d["Items"][0]["Discount"] = "0.01";
         }),
         "Items[0].Subtotal"},
        {"IVA fuera de sus limites", cambia(con(receptor_ejemplo()), [](json& d) {
             // The right tax is 48.28. The total moves with it, 301.72 + 48.30 = 350.02, so the
             // line still adds up and only the tax limits are broken.
             d["Items"][0]["Taxes"][0]["Total"] = "48.30";
             d["Items"][0]["Total"] = "350.02";
         }),
         "Items[0].Taxes.Total"},
        {"total de linea que no suma", cambia(con(receptor_ejemplo()), [](json& d) { d["Items"][0]["Total"] = "350.01"; }),
         "Items[0].Total"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        httplib::Client cliente("127.0.0.1", sandbox_.puerto());
        cliente.set_basic_auth("pruebas", "contraseña secreta");
        // Sent directly, not through the service, because the test needs the status and the field
        // names in the body.
        const auto res = cliente.Post("/3/cfdis", c.documento.dump(), "application/json");
        ASSERT_TRUE(res);
        // An accepted document answers 201 and has no ModelState to look at, so the rest is
        // skipped.
        if (!*c.campo) {
            EXPECT_EQ(res->status, 201) << res->body;
            continue;
        }
        EXPECT_EQ(res->status, 400);
        const json cuerpo = json::parse(res->body);
        EXPECT_TRUE(cuerpo["ModelState"].contains(c.campo)) << res->body;
    }
}

TEST(CfdiSinConexion, TextoDeConexion) {
    // A port the system just handed out and nobody listens on.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to choose a free one when binding.
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    // Reads back the port that was chosen. largo goes in as the size of the buffer and comes out
    // as the size written.
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo), 0);
    ::close(s);
    // The port is stored in network byte order, hence ntohs. The socket is already closed, so a
    // connection to this address is refused.
    const QString cerrado = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(dir.sin_port));
    const QString prefijo = QStringLiteral("No se pudo conectar con el PAC: ");
    const struct {
        const char* caso;
        // Only the first address gets as far as connecting. Plain http is accepted there for the
        // numeric loopback address, but not for another host nor for localhost by name;
        // credentials inside the address are refused even with https.
        QString base;
        const char* detalle;
    } casos[] = {
        {"puerto cerrado", cerrado, ""},
        {"http fuera de esta maquina", QStringLiteral("http://10.1.2.3"), "la dirección del PAC no es válida"},
        {"http a localhost por nombre", QStringLiteral("http://localhost:1"), "la dirección del PAC no es válida"},
        {"credenciales en la direccion", QStringLiteral("https://u:p@api.example"), "la dirección del PAC no es válida"},
    };
    for (const auto& c : casos) {
        // The sandbox flag is true, so the single address given is the one used and the production
        // one can be left out.
        const cfdi::Cuenta cuenta{QStringLiteral("u"), QStringLiteral("p"), true, c.base};
        const QString esperado = prefijo + QString::fromUtf8(c.detalle);
        const auto t = cfdi::timbrar_cfdi(json::object(), cuenta);
        EXPECT_TRUE(t.error().startsWith(esperado)) << c.caso << ": " << t.error().toStdString();
        // Nothing was sent in any of these cases, so the text must not suggest that the invoice
        // may have been stamped.
        EXPECT_FALSE(t.error().startsWith(cfdi::AVISO_SIN_RESPUESTA)) << c.caso;
        // All three operations must give the same prefix, whichever of them meets the problem
        // first.
        EXPECT_TRUE(cfdi::descargar_representacion(QStringLiteral("1"), QStringLiteral("xml"), cuenta).error.startsWith(esperado)) << c.caso;
        EXPECT_TRUE(cfdi::probar_credenciales(cuenta).texto.startsWith(esperado)) << c.caso;
    }
}

// The UUID sits two levels down, in Complement and then TaxStamp. Text or a number where a map is
// expected, or no Complement at all, must give an empty string and not a failure.
TEST(CfdiRespuesta, UuidDeLaRespuesta) {
    const QVariantMap completo{{"Complement", QVariantMap{{"TaxStamp", QVariantMap{{"Uuid", "ABC"}}}}}};
    EXPECT_EQ(cfdi::uuid_de(completo), QStringLiteral("ABC"));
    EXPECT_EQ(cfdi::uuid_de({{"Complement", "texto"}}), QString());
    EXPECT_EQ(cfdi::uuid_de({{"Complement", QVariantMap{{"TaxStamp", 3}}}}), QString());
    EXPECT_EQ(cfdi::uuid_de({}), QString());
}
