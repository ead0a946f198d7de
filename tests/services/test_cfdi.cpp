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
    return {QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez Ñúñez"), QStringLiteral("G03"),
            QStringLiteral("612"), QStringLiteral("06700")};
}

json un_item(const cfdi::Concepto& c, const cfdi::Emisor& e = {QStringLiteral("01000")}) {
    return cfdi::construir_cfdi(e, receptor_ejemplo(), {c})["Items"][0];
}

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
    EXPECT_EQ(claves(sin_regimen), (std::vector<std::string>{"Receiver", "CfdiType", "ExpeditionPlace", "Serie", "Folio",
                                                             "PaymentForm", "PaymentMethod", "Exportation", "Items"}));
    EXPECT_EQ(sin_regimen["Serie"], "V");
    EXPECT_EQ(sin_regimen["Folio"], "7");
}

// Counter prices include VAT: the invoice totals what was charged, each line splits it into base and tax.
TEST(ConstruirCfdi, ImportesDeLinea) {
    const struct {
        const char* caso;
        double cantidad, precio, cobrado;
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
        const json it = un_item({QStringLiteral("x"), c.cantidad, c.precio, c.cobrado});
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
// Importe - Descuento, the discount is never negative, and base + tax is the charged amount within a cent.
TEST(ConstruirCfdi, ReglasDeCadaLineaSeCumplenSiempre) {
    const auto n = [](const json& v) { return std::stod(v.get<std::string>()); };
    for (int centavos = 1; centavos <= 250000; centavos += 2311) {
        for (int cantidad = 1; cantidad <= 4; ++cantidad) {
            for (const double factor : {1.0, 0.9, 0.5, 0.333, 1.27}) {
                const double precio = centavos / 100.0;
                const double cobrado = std::round(precio * cantidad * factor * 100) / 100;
                const json it = un_item({QStringLiteral("x"), double(cantidad), precio, cobrado});
                const double importe = n(it["Subtotal"]), descuento = n(it["Discount"]);
                const double base = n(it["Taxes"][0]["Base"]), iva = n(it["Taxes"][0]["Total"]);
                ASSERT_NEAR(importe, std::round(cantidad * n(it["UnitPrice"]) * 100) / 100, 1e-9) << it.dump();
                ASSERT_GE(descuento, 0) << it.dump();
                ASSERT_NEAR(base, importe - descuento, 1e-6) << it.dump();
                ASSERT_NEAR(iva, std::round(base * 16) / 100, 1e-9) << it.dump();
                ASSERT_NEAR(base + iva, cobrado, 0.0101) << it.dump();
            }
        }
    }
}

TEST(ConstruirCfdi, ClavesDeRespaldo) {
    const cfdi::Emisor sin_claves{QStringLiteral("01000")};
    const cfdi::Emisor con_claves{QStringLiteral("01000"), {}, QStringLiteral("10191500"), QStringLiteral("KGM")};
    const struct {
        const char* caso;
        cfdi::Concepto item;
        cfdi::Emisor emisor;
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

TEST(Cfdi, TextoDeError) {
    const struct {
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
    cfdi::Cuenta cuenta(bool sandbox = true, const std::string& password = "contraseña secreta") const {
        return {QStringLiteral("pruebas"), QString::fromStdString(password), sandbox, sandbox_.url(), produccion_.url()};
    }
    json documento() const {
        return cfdi::construir_cfdi({QStringLiteral("64000"), QStringLiteral("601")}, receptor_ejemplo(),
                                    {{QStringLiteral("Croquetas «Premium» 2 kg"), 2, 58, 58},
                                     {QStringLiteral("Consulta"), 1, 350, 315}});
    }
    DobleFacturacion sandbox_;
    DobleFacturacion produccion_;
};

TEST_F(Proveedor, TimbraYDescargaEnElAmbienteElegido) {
    for (const bool sandbox : {true, false}) {
        DobleFacturacion& elegido = sandbox ? sandbox_ : produccion_;
        DobleFacturacion& otro = sandbox ? produccion_ : sandbox_;
        const int antes = otro.timbrados();
        const cfdi::Timbrado t = cfdi::timbrar_y_descargar(documento(), cuenta(sandbox));
        ASSERT_TRUE(t.exito) << t.error.toStdString();
        EXPECT_EQ(otro.timbrados(), antes) << "sandbox " << sandbox;
        EXPECT_EQ(t.uuid.size(), 36);
        EXPECT_EQ(t.serie, QStringLiteral("A"));
        EXPECT_FALSE(t.folio.isEmpty());
        EXPECT_TRUE(t.falla_xml.isEmpty() && t.falla_pdf.isEmpty());
        EXPECT_EQ(t.pdf.toStdString(), DobleFacturacion::PDF);
        EXPECT_EQ(reglas_rotas_cfdi(t.xml, QStringLiteral("64000"),
                                    {QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez Ñúñez"),
                                     QStringLiteral("G03"), QStringLiteral("612"), QStringLiteral("06700")},
                                    {58, 315}),
                  QStringList());
        EXPECT_TRUE(t.xml.contains(t.uuid));

        const auto p = elegido.peticiones();
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0].metodo, "POST");
        EXPECT_EQ(p[0].ruta, "/3/cfdis");
        EXPECT_EQ(p[0].autorizacion, "Basic " + QByteArray("pruebas:contraseña secreta").toBase64().toStdString());
        // The body is ASCII-only: the accents and guillemets travel escaped.
        for (unsigned char ch : p[0].cuerpo) ASSERT_LT(ch, 0x80);
        EXPECT_NE(p[0].cuerpo.find("\\u00d1"), std::string::npos);
        // The provider's Id ("cf N/x") went percent-encoded and came back decoded.
        EXPECT_EQ(p[1].ruta.substr(0, 20), "/Cfdi/xml/issued/cf ");
        EXPECT_EQ(p[2].ruta.substr(0, 20), "/Cfdi/pdf/issued/cf ");
    }
}

TEST_F(Proveedor, DocumentoQueRompeUnaReglaEsRechazado) {
    json doc = documento();
    doc["Items"][0]["Subtotal"] = "99.00";
    doc["Items"][1]["TaxObject"] = "01";
    const auto r = cfdi::timbrar_cfdi(doc, cuenta());
    ASSERT_FALSE(r.exito);
    EXPECT_EQ(r.error(), QStringLiteral("La solicitud no es válida."));
    EXPECT_EQ(sandbox_.timbrados(), 0);
    // The refusal carries the offending fields as well.
    httplib::Client cliente("127.0.0.1", sandbox_.puerto());
    cliente.set_basic_auth("pruebas", "contraseña secreta");
    const auto res = cliente.Post("/3/cfdis", doc.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(res->body.find("Items[0].Subtotal"), std::string::npos);
    EXPECT_NE(res->body.find("Items[1].TaxObject"), std::string::npos);
}

TEST_F(Proveedor, CredencialesYRespuestasMalas) {
    EXPECT_EQ(cfdi::probar_credenciales(cuenta(true)).texto, QStringLiteral("Conexión exitosa: las credenciales son válidas."));
    EXPECT_TRUE(cfdi::probar_credenciales(cuenta(false)).exito);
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
        std::string cuerpo;
        bool cortar;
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
        sandbox_.interceptar([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.estado;
            if (c.cortar)
                DobleFacturacion::cortar(res);
            else
                res.set_content(c.cuerpo, "application/json");
            return true;
        });
        const auto r = cfdi::timbrar_cfdi(documento(), cuenta());
        EXPECT_FALSE(r.exito) << c.caso;
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.empieza))) << c.caso << ": " << r.error().toStdString();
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
        const auto d = cfdi::descargar_representacion(QStringLiteral("a b"), QStringLiteral("pdf"), cuenta());
        EXPECT_FALSE(d.exito);
        EXPECT_FALSE(d.error.isEmpty());
        EXPECT_FALSE(d.error.startsWith(cfdi::AVISO_SIN_RESPUESTA)) << d.error.toStdString();
        if (!cortar) {
            EXPECT_EQ(d.error, QStringLiteral("La respuesta es demasiado grande."));
        }
    }
    sandbox_.interceptar([](const httplib::Request&, httplib::Response& res) {
        res.set_content("<Comprobante/>", "application/xml");
        return true;
    });
    const auto d = cfdi::descargar_representacion(QStringLiteral("a b"), QStringLiteral("xml"), cuenta());
    EXPECT_TRUE(d.exito);
    EXPECT_EQ(d.contenido, QByteArray("<Comprobante/>"));
}

TEST(CfdiSinConexion, TextoDeConexion) {
    // A port the system just handed out and nobody listens on.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo), 0);
    ::close(s);
    const QString cerrado = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(dir.sin_port));
    const QString prefijo = QStringLiteral("No se pudo conectar con el PAC: ");
    const struct {
        const char* caso;
        QString base;
        const char* detalle;
    } casos[] = {
        {"puerto cerrado", cerrado, ""},
        {"http fuera de esta maquina", QStringLiteral("http://10.1.2.3"), "la dirección del PAC no es válida"},
        {"http a localhost por nombre", QStringLiteral("http://localhost:1"), "la dirección del PAC no es válida"},
        {"credenciales en la direccion", QStringLiteral("https://u:p@api.example"), "la dirección del PAC no es válida"},
    };
    for (const auto& c : casos) {
        const cfdi::Cuenta cuenta{QStringLiteral("u"), QStringLiteral("p"), true, c.base};
        const QString esperado = prefijo + QString::fromUtf8(c.detalle);
        const auto t = cfdi::timbrar_cfdi(json::object(), cuenta);
        EXPECT_TRUE(t.error().startsWith(esperado)) << c.caso << ": " << t.error().toStdString();
        EXPECT_FALSE(t.error().startsWith(cfdi::AVISO_SIN_RESPUESTA)) << c.caso;
        EXPECT_TRUE(cfdi::descargar_representacion(QStringLiteral("1"), QStringLiteral("xml"), cuenta).error.startsWith(esperado)) << c.caso;
        EXPECT_TRUE(cfdi::probar_credenciales(cuenta).texto.startsWith(esperado)) << c.caso;
    }
}

TEST(CfdiRespuesta, UuidDeLaRespuesta) {
    const QVariantMap completo{{"Complement", QVariantMap{{"TaxStamp", QVariantMap{{"Uuid", "ABC"}}}}}};
    EXPECT_EQ(cfdi::uuid_de(completo), QStringLiteral("ABC"));
    EXPECT_EQ(cfdi::uuid_de({{"Complement", "texto"}}), QString());
    EXPECT_EQ(cfdi::uuid_de({{"Complement", QVariantMap{{"TaxStamp", 3}}}}), QString());
    EXPECT_EQ(cfdi::uuid_de({}), QString());
}
