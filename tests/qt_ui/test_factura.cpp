/*
 * Checks how a stored sale, a receiver and the saved invoicing settings become either an invoice
 * request or a refusal with a title and a message. The fixture writes working settings and one
 * sale before each test, and the tests then spoil or change one part and look at which of the two
 * results comes back. A last test covers the record of earlier invoicing attempts, where an
 * attempt that got no answer must be told apart from one that was rejected. Settings are read from
 * the database on each call, so a test changes them with set_config between calls.
 */
#include "qt_ui/cobros_qt.h"

#include "comun/bd_temporal.h"
#include "comun/venta_facturable.h"

#include <functional>

namespace {

// Padded with spaces and with a lower-case RFC on purpose: the request is expected to carry the
// trimmed name and postal code and the RFC trimmed and in capitals.
const cfdi::Receptor RECEPTOR{QStringLiteral(" gomj8001015x3 "), QStringLiteral("  Juana Gómez  "),
                              QStringLiteral("G03"), QStringLiteral("612"), QStringLiteral(" 06700 ")};

class PrepararFactura : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The base SetUp has to run first, since it provides the database that these two calls
        // write to.
        configurar_facturacion(*db, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2"));
        venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    }
    // Id of the sale saved in SetUp, which the tests pass to the functions under test.
    qint64 venta = 0;
};

}  // namespace

// Starts each case from a receiver and settings that would be accepted and breaks them in one
// place, so that the title and message can be traced to that fault. One case breaks two things to
// pin down the order of the checks.
TEST_F(PrepararFactura, Negativas) {
    const QString faltan = QStringLiteral("Todos los campos marcados con * son obligatorios.");
    const QString cp = QStringLiteral("El código postal fiscal debe tener 5 dígitos.");
    const QString sin_config = QStringLiteral(
        "Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus credenciales de Facturama.");
    const QString sin_cp_negocio = QStringLiteral(
        "Falta el código postal del establecimiento — captúralo en Configuración > Mi Sistema > Modificar "
        "información de veterinaria.");
    const QString invalida = QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla.");
    // preparar receives a copy of the receiver and the shared database and spoils either. Two
    // spaces, a tab and an empty string all count as a missing field. A postal code needs exactly
    // five digits: "6400" is too short, "064000" too long and "64a00" has the length but holds a
    // letter.
    const struct {
        const char* caso;
        std::function<void(cfdi::Receptor&, Database&)> preparar;
        QString titulo, mensaje;
    } casos[] = {
        {"sin RFC", [](auto& r, auto&) { r.rfc = "  "; }, "Faltan datos", faltan},
        {"sin nombre", [](auto& r, auto&) { r.nombre = "\t"; }, "Faltan datos", faltan},
        {"sin código postal", [](auto& r, auto&) { r.codigo_postal = ""; }, "Faltan datos", faltan},
        {"cuatro dígitos", [](auto& r, auto&) { r.codigo_postal = "6400"; }, "Error", cp},
        {"una letra", [](auto& r, auto&) { r.codigo_postal = "64a00"; }, "Error", cp},
        {"seis dígitos", [](auto& r, auto&) { r.codigo_postal = "064000"; }, "Error", cp},
        {"sin configuración", [](auto&, auto& db) { db.set_config("config_facturacion", ""); }, "Falta configuración",
         sin_config},
        // The business postal code is looked at before the JSON is read.
        {"sin código del negocio y JSON roto",
         [](auto&, auto& db) {
             // Both faults are present at once, and the expected answer names the postal code, not
             // the broken JSON.
             db.set_config("codigo_postal_farmacia", "");
             db.set_config("config_facturacion", "{roto");
         },
         "Falta configuración", sin_cp_negocio},
        {"JSON roto", [](auto&, auto& db) { db.set_config("config_facturacion", "{roto"); }, "Error", invalida},
        {"JSON que no es objeto", [](auto&, auto& db) { db.set_config("config_facturacion", "[1]"); }, "Error", invalida},
    };
    for (const auto& c : casos) {
        // Restored in each round because preparar writes to the database. Otherwise the blank
        // business postal code of one case would still be there in the next, which would then be
        // refused for that instead of for its broken JSON.
        configurar_facturacion(*db, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2"));
        cfdi::Receptor r = RECEPTOR;
        c.preparar(r, *db);
        const auto p = cobros_qt::preparar_factura(*db, venta, r);
        // Asserted because std::get throws when the variant holds the other alternative; c.caso
        // says which case failed.
        ASSERT_TRUE(std::holds_alternative<cobros_qt::Negativa>(p)) << c.caso;
        EXPECT_EQ(std::get<cobros_qt::Negativa>(p).titulo, c.titulo) << c.caso;
        EXPECT_EQ(std::get<cobros_qt::Negativa>(p).mensaje, c.mensaje) << c.caso;
    }
}

TEST_F(PrepararFactura, DocumentoDeLaVentaGuardada) {
    // Set before the call so that the sale line without a product has a default unit to fall back
    // on. No default product key is set here, so that line shows both steps of the fallback: E48
    // for the unit and the generic 01010101 for the product.
    db->set_config(QStringLiteral("clave_unidad_default"), QStringLiteral("E48"));
    const auto p = cobros_qt::preparar_factura(*db, venta, RECEPTOR);
    ASSERT_TRUE(std::holds_alternative<cobros_qt::SolicitudFactura>(p));
    const auto& s = std::get<cobros_qt::SolicitudFactura>(p);
    EXPECT_EQ(s.receptor.rfc, QStringLiteral("GOMJ8001015X3"));
    EXPECT_EQ(s.receptor.nombre, QStringLiteral("Juana Gómez"));
    EXPECT_EQ(s.receptor.codigo_postal, QStringLiteral("06700"));
    EXPECT_EQ(s.cuenta.usuario, QStringLiteral("pruebas"));
    EXPECT_EQ(s.cuenta.password, QStringLiteral("contraseña secreta"));
    EXPECT_TRUE(s.cuenta.sandbox);
    EXPECT_EQ(s.cuenta.url_sandbox, QStringLiteral("http://127.0.0.1:1"));
    EXPECT_DOUBLE_EQ(s.total, 1230);
    const auto& d = s.documento;
    // The document must repeat the cleaned RFC from the request, not the text as it was typed.
    EXPECT_EQ(d["Receiver"]["Rfc"], "GOMJ8001015X3");
    EXPECT_EQ(d["ExpeditionPlace"], "64000");
    EXPECT_EQ(d["Issuer"]["FiscalRegime"], "601");
    EXPECT_EQ(d["PaymentForm"], "01");  // whatever the sale's payment method
    // Asserted before items 0 and 2 are read by index.
    ASSERT_EQ(d["Items"].size(), 4u);
    EXPECT_EQ(d["Items"][0]["Description"], "Croquetas «Premium» 2 kg");
    EXPECT_EQ(d["Items"][0]["ProductCode"], "10121800");  // the product's own keys
    EXPECT_EQ(d["Items"][0]["UnitCode"], "KGM");
    EXPECT_EQ(d["Items"][2]["ProductCode"], "01010101");  // a line without product: issuer defaults, then generic
    EXPECT_EQ(d["Items"][2]["UnitCode"], "E48");

    // Sandbox absent reads as on; a stored false is production.
    for (const auto& [texto, sandbox] : {std::pair{R"({"usuario":"u"})", true}, std::pair{R"({"usuario":"u","sandbox":false})", false}}) {
        // Replaces the whole stored configuration, so the password written by the fixture is gone
        // too.
        db->set_config(QStringLiteral("config_facturacion"), QString::fromUtf8(texto));
        const auto q = cobros_qt::preparar_factura(*db, venta, RECEPTOR);
        ASSERT_TRUE(std::holds_alternative<cobros_qt::SolicitudFactura>(q)) << texto;
        EXPECT_EQ(std::get<cobros_qt::SolicitudFactura>(q).cuenta.sandbox, sandbox) << texto;
        // A missing password reads as empty. QString compares null and empty as equal, so either
        // satisfies this.
        EXPECT_EQ(std::get<cobros_qt::SolicitudFactura>(q).cuenta.password, QString()) << texto;
    }
}

// Walks one sale through three states: no attempt recorded gives false, a rejection gives false,
// and an attempt whose error carries the no-answer notice gives true. The status stored is "error"
// in both attempts, so the error text is what tells them apart.
TEST_F(PrepararFactura, IntentoSinRespuesta) {
    EXPECT_FALSE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    db->registrar_cfdi(venta, QStringLiteral("error"), "XAXX010101000", "PUBLICO EN GENERAL", 1230,
                       {.error = QStringLiteral("RFC inválido")});
    EXPECT_FALSE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    // The transport's own words follow the notice, so recognition cannot depend on the whole text
    // being equal to it.
    db->registrar_cfdi(venta, QStringLiteral("error"), "XAXX010101000", "PUBLICO EN GENERAL", 1230,
                       {.error = cfdi::AVISO_SIN_RESPUESTA + QStringLiteral(" Timeout was reached")});
    EXPECT_TRUE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    // The sale number is padded with zeros to six digits: 42 becomes 000042.
    EXPECT_EQ(cobros_qt::nombre_pdf(42), QStringLiteral("factura_venta_000042.pdf"));
}
