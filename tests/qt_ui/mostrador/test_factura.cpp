/*
 * Exercises the invoicing of a stored sale at two levels. The first group of tests calls the
 * preparation step directly and checks that a sale plus a receiver becomes either a refusal with
 * its title and text or a complete request. The second group drives the invoice dialog against
 * HTTP doubles of the provider: a click sends the request, the event loop delivers the answer, and
 * the tests then read the row in the temporary database, the message boxes and the state of the
 * form. Settings must be stored before a sale is prepared or a dialog is opened. Boxes are
 * recorded in order for as long as the silencing object lives, so positions in that record matter.
 */
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/ajustes/configuracion_qt.h"

#include "comun/bd_temporal.h"
#include "comun/venta_facturable.h"

#include <functional>

namespace {

// Lower case and surrounding blanks are deliberate: the request must carry " gomj8001015x3 " as
// "GOMJ8001015X3" and " 06700 " as "06700". The values go by position as RFC, name, use, regime
// and postal code, so G03 is the use and 612 the regime.
const cfdi::Receptor RECEPTOR{QStringLiteral(" gomj8001015x3 "), QStringLiteral("  Juana Gómez  "),
                              QStringLiteral("G03"), QStringLiteral("612"), QStringLiteral(" 06700 ")};

// Gives the preparation tests a configured issuer and one stored sale. No provider double is
// started here, because these tests stop at the prepared request.
class PrepararFactura : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The two URLs differ so that a test can tell which one was read back; the first is
        // expected as the sandbox address.
        configurar_facturacion(*db, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2"));
        venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    }
    // Id of the sale stored by SetUp, once the issuer has been configured.
    qint64 venta = 0;
};

}  // namespace

// Each row spoils an otherwise valid setup and expects the exact title and text, which shows which
// check answered. Blank text counts as missing ("Faltan datos"), while a postal code that is
// present but not five digits is an "Error".
TEST_F(PrepararFactura, Negativas) {
    const QString faltan = QStringLiteral("Todos los campos marcados con * son obligatorios.");
    const QString cp = QStringLiteral("El código postal fiscal debe tener 5 dígitos.");
    const QString sin_config = QStringLiteral(
        "Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus credenciales de Facturama.");
    const QString sin_cp_negocio = QStringLiteral(
        "Falta el código postal del establecimiento — captúralo en Configuración > Mi Sistema > Información de la "
        "veterinaria.");
    const QString invalida = QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla.");
    const struct {
        const char* caso;
        // Receives the case's own copy of the receiver and the shared database, and spoils one or
        // the other in place.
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
             // Two faults at once reveal the order of the checks: the title must be "Falta
             // configuración", where the broken JSON alone gives "Error".
             db.set_config("codigo_postal_farmacia", "");
             db.set_config("config_facturacion", "{roto");
         },
         "Falta configuración", sin_cp_negocio},
        {"JSON roto", [](auto&, auto& db) { db.set_config("config_facturacion", "{roto"); }, "Error", invalida},
        {"JSON que no es objeto", [](auto&, auto& db) { db.set_config("config_facturacion", "[1]"); }, "Error", invalida},
    };
    // Each menu path a refusal names is one the menu bar has.
    for (const QString& mensaje : {sin_config, sin_cp_negocio}) {
        // Takes what follows the first "Configuración > " and splits it into submenu and entry.
        // For sin_config that gives "Mi Sistema" and "Facturación (CFDI) con tus credenciales…",
        // so the second piece still drags the rest of the sentence.
        const QStringList ruta = mensaje.section(QStringLiteral("Configuración > "), 1).split(QStringLiteral(" > "));
        ASSERT_EQ(ruta.size(), 2) << mensaje.toStdString();
        bool existe = false;
        // The submenu title must match exactly, but the entry is compared as a prefix because of
        // the trailing sentence. The menu's ellipsis is dropped first, as the messages do not
        // write it.
        for (const auto& sub : configuracion_qt::CONFIGURACION)
            for (const auto& e : sub.entradas)
                existe = existe || (sub.titulo == ruta[0] && ruta[1].startsWith(QString(e.texto).remove(QStringLiteral("…"))));
        EXPECT_TRUE(existe) << mensaje.toStdString();
    }
    for (const auto& c : casos) {
        // Restores the settings before each case, since the database outlives the iteration.
        // Without it the broken JSON case would still find the business postal code emptied by the
        // case before and get the wrong refusal.
        configurar_facturacion(*db, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2"));
        // A copy, so that a field blanked by one case is whole again in the next.
        cfdi::Receptor r = RECEPTOR;
        c.preparar(r, *db);
        const auto p = cobros_qt::preparar_factura(*db, venta, r);
        // Stops the test here on the wrong alternative, because std::get below would throw.
        ASSERT_TRUE(std::holds_alternative<cobros_qt::Negativa>(p)) << c.caso;
        EXPECT_EQ(std::get<cobros_qt::Negativa>(p).titulo, c.titulo) << c.caso;
        EXPECT_EQ(std::get<cobros_qt::Negativa>(p).mensaje, c.mensaje) << c.caso;
    }
}

// Follows one accepted request from the stored sale to the provider's document: cleaned receiver,
// account, total, and the product and unit keys of the lines.
TEST_F(PrepararFactura, DocumentoDeLaVentaGuardada) {
    // Sets the issuer's default unit, which the third item must pick up as E48. Its product code
    // has no such default in this test and ends in 01010101.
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
    EXPECT_EQ(d["Receiver"]["Rfc"], "GOMJ8001015X3");
    EXPECT_EQ(d["ExpeditionPlace"], "64000");
    EXPECT_EQ(d["Issuer"]["FiscalRegime"], "601");
    EXPECT_EQ(d["PaymentForm"], "04");  // the sale was paid by card
    // Fatal on a mismatch, since the checks below index the items up to position 2.
    ASSERT_EQ(d["Items"].size(), 4u);
    EXPECT_EQ(d["Items"][0]["Description"], "Croquetas «Premium» 2 kg");
    EXPECT_EQ(d["Items"][0]["ProductCode"], "10121800");  // the product's own keys
    EXPECT_EQ(d["Items"][0]["UnitCode"], "KGM");
    EXPECT_EQ(d["Items"][2]["ProductCode"], "01010101");  // a line without product: issuer defaults, then generic
    EXPECT_EQ(d["Items"][2]["UnitCode"], "E48");

    // Sandbox absent reads as on; a stored false is production.
    for (const auto& [texto, sandbox] : {std::pair{R"({"usuario":"u"})", true}, std::pair{R"({"usuario":"u","sandbox":false})", false}}) {
        // Replaces the whole stored configuration, so the password set by the fixture is gone too.
        // Neither text names one.
        db->set_config(QStringLiteral("config_facturacion"), QString::fromUtf8(texto));
        const auto q = cobros_qt::preparar_factura(*db, venta, RECEPTOR);
        ASSERT_TRUE(std::holds_alternative<cobros_qt::SolicitudFactura>(q)) << texto;
        EXPECT_EQ(std::get<cobros_qt::SolicitudFactura>(q).cuenta.sandbox, sandbox) << texto;
        // A missing password is read as empty and does not turn the request into a refusal at this
        // stage.
        EXPECT_EQ(std::get<cobros_qt::SolicitudFactura>(q).cuenta.password, QString()) << texto;
    }
}

// Walks one sale through three states: no attempt, an attempt refused with a reason, and an
// attempt that got no answer. Just the last one must raise the warning, because there the invoice
// may exist at the provider.
TEST_F(PrepararFactura, IntentoSinRespuesta) {
    EXPECT_FALSE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    db->registrar_cfdi(venta, QStringLiteral("error"), "XAXX010101000", "PUBLICO EN GENERAL", 1230,
                       {.error = QStringLiteral("RFC inválido")});
    EXPECT_FALSE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    // The notice is followed by the transport's own detail, so the attempt has to be recognised
    // without comparing the whole text. The ordinary error already stored for the same sale must
    // not hide it.
    db->registrar_cfdi(venta, QStringLiteral("error"), "XAXX010101000", "PUBLICO EN GENERAL", 1230,
                       {.error = cfdi::AVISO_SIN_RESPUESTA + QStringLiteral(" Timeout was reached")});
    EXPECT_TRUE(cobros_qt::hubo_intento_sin_respuesta(*db, venta));
    // The sale number is padded with zeros to six digits: 42 becomes 000042.
    EXPECT_EQ(cobros_qt::nombre_pdf(42), QStringLiteral("factura_venta_000042.pdf"));
}

// ---- the invoice dialog ----

#include "comun/doble_facturacion.h"
#include "comun/reglas_cfdi.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "store/acceso_conexion.h"
#include "store/rutas.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>

#include <condition_variable>

namespace {

using dialogos_qt::Registro;

// Lets the event loop run until `listo` holds; the bound only keeps a broken test from hanging.
bool esperar(const std::function<bool()>& listo) {
    QElapsedTimer t;
    t.start();
    while (!listo() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Evaluated once more after the loop: a timeout returns false, while a condition that came
    // true in the last pass still counts.
    return listo();
}

// Runs the real dialog against two local doubles, one per provider environment, with the program's
// folders moved into the temporary directory. The file chooser is replaced by a function that
// records what was proposed, so no test waits for a person.
class Factura : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // Moves the invoice folder under the temporary directory, so saved PDFs land there. The
        // base path is shared by the whole process, which is why TearDown releases it.
        rutas::fijar_base(carpeta.filePath(QStringLiteral("programa")));
        configurar_facturacion(*db, sandbox.url(), produccion.url());
    }
    void TearDown() override {
        rutas::soltar_base();
        BdTemporal::TearDown();
    }
    // Presses "Generar y timbrar" and waits for the provider's answer to be handled.
    void timbrar(DialogoGenerarFactura& d) {
        // QAbstractButton::click does nothing on a disabled button, so this behaves like a user's
        // press.
        d.ui.generar->click();
        // The answer arrives through the event loop, so the wait has to keep it running. A failed
        // assertion leaves just this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(esperar([&] { return !d.ocupado(); }));
    }
    // Opens the dialog without a parent, with a fixed cashier name that the tests later look for
    // in the stored row.
    std::unique_ptr<DialogoGenerarFactura> dialogo(qint64 venta) {
        auto d = std::make_unique<DialogoGenerarFactura>(nullptr, *db, venta, [] { return QStringLiteral("cajero1"); });
        // Stands in for the file chooser: it notes the suggested path, then answers with destino
        // if the test set one and otherwise accepts the suggestion. It captures the fixture, so
        // the dialog must not outlive the test.
        d->elegir_archivo = [this](QWidget*, const QString& sugerido) {
            propuesto = sugerido;
            return destino.value_or(sugerido);
        };
        return d;
    }
    // Two separate lines with the same name and no product, which nothing but their quantity can
    // tell apart from one line of two. The values are description, quantity, unit price and the
    // amount charged for the line.
    static QList<LineaFacturable> dos_lineas_sin_producto() {
        return {{QStringLiteral("Consulta general"), 1, 350, 350}, {QStringLiteral("Consulta general"), 1, 350, 350}};
    }
    // Stores a client with a fixed name and the given fiscal data, and a sale in that client's
    // name. The fixed name is why "Ana López" is expected in the dialogs and the rows.
    qint64 venta_con_cliente(const OpcionesCliente& op) {
        const qint64 cliente = db->agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"), QString(), QString(), op);
        return guardar_venta_facturable(*db, lineas_de_mostrador(), cliente);
    }

    // Both addresses go into the settings, but the tests program and count the sandbox one, since
    // the stored configuration selects it.
    DobleFacturacion sandbox, produccion;
    // The last path suggested to the file chooser. It stays empty until a dialog offers a file,
    // which a test uses to prove that none was offered.
    QString propuesto;
    // Unset means that the suggestion is accepted. Once set, it applies to the later dialogs of
    // the same test.
    std::optional<QString> destino;
};

}  // namespace

// Checks what the form shows before the user touches it. A generic RFC overrides stored keys: the
// foreign client has 601 and G03 on file yet opens with 616 and S01. With an RFC of the client's
// own, a missing postal code stays empty instead of taking the place of issue, and unknown keys
// fall back to 601 and G01.
TEST_F(Factura, ValoresInicialesDelReceptor) {
    const struct {
        const char* caso;
        std::optional<OpcionesCliente> cliente;
        const char *rfc, *nombre, *regimen, *uso, *cp;
    } casos[] = {
        // The generic RFC takes SAT's regime 616, use S01 and the place of issue as postal code.
        {"sin cliente", std::nullopt, "XAXX010101000", "PUBLICO EN GENERAL", "616", "S01", "64000"},
        {"cliente con datos fiscales",
         OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "D01", .regimen_fiscal = "612", .codigo_postal_fiscal = "06700"},
         "LOAA800101AB1", "Ana López", "612", "D01", "06700"},
        {"cliente sin datos fiscales", OpcionesCliente{}, "XAXX010101000", "Ana López", "616", "S01", "64000"},
        {"cliente extranjero", OpcionesCliente{.rfc = "XEXX010101000", .uso_cfdi = "G03", .regimen_fiscal = "601"},
         "XEXX010101000", "Ana López", "616", "S01", "64000"},
        {"claves fuera del catálogo", OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "P01", .regimen_fiscal = "999"},
         "LOAA800101AB1", "Ana López", "601", "G01", ""},
        // A use the regime does not admit is not offered: RESICO has no medical fees.
        {"uso que el régimen no admite", OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "D01", .regimen_fiscal = "626"},
         "LOAA800101AB1", "Ana López", "626", "G01", ""},
    };
    for (const auto& c : casos) {
        // An unset client means a sale without one. That differs from a client without fiscal
        // data, who keeps the name "Ana López" but gets the generic RFC.
        const qint64 venta = c.cliente ? venta_con_cliente(*c.cliente) : guardar_venta_facturable(*db, lineas_de_mostrador());
        auto d = dialogo(venta);
        ASSERT_FALSE(d->vista_timbrada()) << c.caso;
        // Width 6 and base 10 with '0' as filler: sale 7 reads #000007.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Generar factura — venta #%1").arg(venta, 6, 10, QLatin1Char('0')));
        EXPECT_EQ(d->ui.rfc->text(), QString::fromUtf8(c.rfc)) << c.caso;
        EXPECT_EQ(d->ui.nombre->text(), QString::fromUtf8(c.nombre)) << c.caso;
        EXPECT_EQ(d->ui.regimen->currentData().toString(), QString::fromUtf8(c.regimen)) << c.caso;
        EXPECT_EQ(d->ui.uso->currentData().toString(), QString::fromUtf8(c.uso)) << c.caso;
        EXPECT_EQ(d->ui.codigo_postal->text(), QString::fromUtf8(c.cp)) << c.caso;
    }
    // A client that no longer exists counts as none.
    conexion_de(*db).ejecutar(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Client 9999 has no row, so this sale can be stored just because foreign keys are switched
    // off around it.
    const qint64 huerfana = guardar_venta_facturable(*db, lineas_de_mostrador(), 9999);
    conexion_de(*db).ejecutar(QStringLiteral("PRAGMA foreign_keys = ON"));
    auto d = dialogo(huerfana);
    EXPECT_EQ(d->ui.nombre->text(), QStringLiteral("PUBLICO EN GENERAL"));
    // Looks at the first entry of the list, not the selected one, to check that entries read as
    // key and description.
    EXPECT_EQ(d->ui.regimen->itemText(0), QStringLiteral("601 - General de Ley Personas Morales"));
}

// The complete successful path: send, store the row, offer the PDF, tell the user, and show the
// stamped invoice when the dialog is opened again.
TEST_F(Factura, TimbraGuardaYOfreceElPdf) {
    const qint64 venta = venta_con_cliente({.rfc = "loaa800101ab1", .uso_cfdi = "G03", .regimen_fiscal = "612",
                                             .codigo_postal_fiscal = "06700"});
    auto silencio = dialogos_qt::silenciar();
    auto d = dialogo(venta);
    // Blanks typed around the postal code must not reach the document; the rule check below
    // expects 06700.
    d->ui.codigo_postal->setText(QStringLiteral(" 06700 "));
    timbrar(*d);
    EXPECT_TRUE(d->timbrada());
    EXPECT_EQ(d->result(), QDialog::Accepted);

    const Filas filas = db->cfdis_por_venta(venta);
    ASSERT_EQ(filas.size(), 1);
    const Fila& f = filas[0];
    EXPECT_EQ(f.texto("estado"), QStringLiteral("timbrada"));
    EXPECT_EQ(f.texto("receptor_rfc"), QStringLiteral("LOAA800101AB1"));  // sent and stored upper-case
    EXPECT_EQ(f.texto("receptor_nombre"), QStringLiteral("Ana López"));
    EXPECT_DOUBLE_EQ(f.real("total"), 1230);  // the sale's total, not a stamped total
    EXPECT_EQ(f.texto("uuid").size(), 36);
    EXPECT_EQ(f.texto("serie"), QStringLiteral("A"));
    EXPECT_FALSE(f.texto("folio").isEmpty());
    EXPECT_EQ(f.texto("empleado_usuario"), QStringLiteral("cajero1"));
    EXPECT_EQ(QByteArray::fromBase64(f.texto("pdf_base64").toLatin1()).toStdString(), DobleFacturacion::PDF);
    // Returns the list of broken rules, so an empty list means a valid document and a failure
    // prints which rules broke. The receiver goes as RFC, name, use, regime and postal code,
    // followed by the number of concepts, the total and the payment form.
    EXPECT_EQ(reglas_rotas_cfdi(f.texto("xml"), QStringLiteral("64000"),
                                {QStringLiteral("LOAA800101AB1"), QStringLiteral("Ana López"), QStringLiteral("G03"),
                                 QStringLiteral("612"), QStringLiteral("06700")},
                                4, 1230, QStringLiteral("04")),
              QStringList());

    const QString pdf = QDir(rutas::FACTURAS_DIR()).filePath(QStringLiteral("factura_venta_%1.pdf").arg(venta, 6, 10, QLatin1Char('0')));
    // The suggestion is a full path in the invoice folder. As destino is unset it was accepted, so
    // the file read next is the one the dialog wrote.
    EXPECT_EQ(propuesto, pdf);
    QFile archivo(pdf);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_EQ(archivo.readAll().toStdString(), DobleFacturacion::PDF);
    // The saved file is the PDF itself, not the provider's JSON around it.
    QProcess pdfinfo;
    // Needs the pdfinfo program at this path; if it cannot start, waitForFinished returns false
    // and the test fails.
    pdfinfo.start(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    EXPECT_EQ(pdfinfo.exitCode(), 0) << pdfinfo.readAllStandardError().toStdString();
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // The line break in the pattern ends the number, so 10 pages would not pass for 1.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(f.texto("xml").startsWith(QStringLiteral("<?xml")));
    // Compares the whole record, which also proves that no other box appeared.
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{{"info", "Factura timbrada",
                                QStringLiteral("La factura se timbró correctamente.\nUUID: %1").arg(f.texto("uuid"))}}));

    // Opened again: only the stamped invoice, nothing to send.
    auto otra = dialogo(venta);
    EXPECT_TRUE(otra->vista_timbrada());
    ASSERT_EQ(otra->ui.datos_timbre.size(), 3);
    EXPECT_EQ(otra->ui.datos_timbre[0]->text(), QStringLiteral("UUID: ") + f.texto("uuid"));
    EXPECT_EQ(otra->ui.datos_timbre[1]->text(), QStringLiteral("Folio: ") + f.texto("folio"));
    // Still one stamping after the second dialog: opening a stamped sale sends nothing.
    EXPECT_EQ(sandbox.timbrados(), 1);
}

// The sales of a counter, each stamped through the dialog as it opens (the user only presses the
// button): SAT's rules hold for every one, and the stamped total is what the client paid, to the cent.
TEST_F(Factura, LasVentasDelMostradorSeTimbranPorLoQueSeCobro) {
    auto silencio = dialogos_qt::silenciar();
    // The sale itself says just "Tarjeta". The linked terminal answer says debit_card, so the
    // expected payment form is 28 instead of the 04 of the other card sales.
    const QString debito = QStringLiteral(
        R"({"id":"ORD1","status":"processed","transactions":{"payments":[{"amount":"700.00","payment_method":{"id":"debvisa","type":"debit_card"}}]}})");
    // A 7.5 % discount leaves fractions of a cent: 245 × 0.925 = 226.625 and 3 × 389.5 × 0.925 =
    // 1080.8625. The three lines add up to 1473.9875, so rounding has to happen somewhere on the
    // way to the total.
    const QList<LineaFacturable> cliente_7_5 = {{QStringLiteral("Pipeta antipulgas"), 1, 245, 226.625},
                                               {QStringLiteral("Croquetas 2 kg"), 3, 389.5, 1080.8625},
                                               {QStringLiteral("Baño y corte"), 1, 180, 166.5}};
    // Two bags at 80 charged as one: the amount of the line, 80, is not quantity times price, 160.
    // The document must follow the amount.
    const QList<LineaFacturable> dos_por_uno = {{QStringLiteral("Arena 5 kg"), 2, 80, 80}, {QStringLiteral("Consulta general"), 1, 350, 350}};
    // The stay costs nothing and is left out of the invoice, so three sold lines give two
    // concepts.
    const QList<LineaFacturable> estancia_cero = {{QStringLiteral("Consulta general"), 1, 350, 350},
                                                 {QStringLiteral("Hospitalización de Firulais"), 2, 0, 0},
                                                 {QStringLiteral("Suero"), 1, 95.5, 95.5}};
    // Small odd amounts: 3 × 4.35 = 13.05 and 7 × 1.99 = 13.93, which must come out stamped as
    // exactly 26.98.
    const QList<LineaFacturable> centavos = {{QStringLiteral("Jeringa"), 3, 4.35, 13.05}, {QStringLiteral("Gasas"), 7, 1.99, 13.93}};
    const struct {
        const char* caso;
        QString metodo;
        std::optional<OpcionesCliente> cliente;
        QList<LineaFacturable> lineas;
        QString respuesta_terminal;  // of an approved charge linked to the sale
        const char *rfc, *nombre, *regimen, *uso, *cp, *forma;
        // Concepts expected in the document. It is lower than the number of sold lines when a line
        // is left out.
        int conceptos;
    } casos[] = {
        {"efectivo sin cliente", "Efectivo", std::nullopt, lineas_de_mostrador(), {}, "XAXX010101000", "PUBLICO EN GENERAL",
         "616", "S01", "64000", "01", 4},
        {"tarjeta, cliente con RFC", "Tarjeta",
         OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "G03", .regimen_fiscal = "612", .codigo_postal_fiscal = "06700"},
         lineas_de_mostrador(), {}, "LOAA800101AB1", "Ana López", "612", "G03", "06700", "04", 4},
        {"tarjeta de débito en la terminal", "Tarjeta",
         OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "D01", .regimen_fiscal = "605", .codigo_postal_fiscal = "06700"},
         dos_por_uno, debito, "LOAA800101AB1", "Ana López", "605", "D01", "06700", "28", 2},
        {"transferencia, cliente sin RFC", "Transferencia", OpcionesCliente{}, lineas_de_mostrador(), {}, "XAXX010101000",
         "Ana López", "616", "S01", "64000", "03", 4},
        {"cliente extranjero", "Tarjeta", OpcionesCliente{.rfc = "XEXX010101000"}, dos_por_uno, {}, "XEXX010101000",
         "Ana López", "616", "S01", "64000", "04", 2},
        {"cliente con 7.5 %", "Efectivo",
         OpcionesCliente{.rfc = "LOAA800101AB1", .uso_cfdi = "G01", .regimen_fiscal = "626", .codigo_postal_fiscal = "06700"},
         cliente_7_5, {}, "LOAA800101AB1", "Ana López", "626", "G01", "06700", "01", 3},
        {"2x1", "Efectivo", std::nullopt, dos_por_uno, {}, "XAXX010101000", "PUBLICO EN GENERAL", "616", "S01", "64000", "01", 2},
        {"estancia de $0", "Efectivo", std::nullopt, estancia_cero, {}, "XAXX010101000", "PUBLICO EN GENERAL", "616", "S01",
         "64000", "01", 2},
        {"centavos que redondean", "Efectivo", std::nullopt, centavos, {}, "XAXX010101000", "PUBLICO EN GENERAL", "616", "S01",
         "64000", "01", 2},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        std::optional<qint64> cliente;
        if (c.cliente)
            cliente = db->agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"), QString(), QString(), *c.cliente);
        // All the cases share one database, but each stores a sale of its own, so the rows read
        // back by sale id do not mix.
        const qint64 venta = guardar_venta_facturable(*db, c.lineas, cliente, c.metodo);
        // The charge needs the sale's id and must be stored before the dialog opens, because the
        // payment form is already chosen on opening.
        if (!c.respuesta_terminal.isEmpty())
            db->registrar_cobro_terminal("aprobado", "mercadopago", 700, {.venta_id = venta, .respuesta_raw = c.respuesta_terminal});
        // Read from the stored sale instead of being added up here, so the stamped total is
        // compared with what was recorded as charged.
        const double total = db->obtener_venta(venta).venta->real("total");
        auto d = dialogo(venta);
        EXPECT_EQ(d->ui.forma_pago->currentData().toString(), QString::fromUtf8(c.forma));
        // The notice about omitted lines exists exactly when something was left out: here, for the
        // stay at $0 with 2 concepts out of 3 lines.
        EXPECT_EQ(d->ui.omitidas != nullptr, c.conceptos < c.lineas.size());
        timbrar(*d);
        // On failure this prints the last box shown. With an empty record the index is -1, for
        // which value() returns a default entry.
        ASSERT_TRUE(d->timbrada()) << silencio.registro().value(silencio.registro().size() - 1).mensaje.toStdString();
        const Fila f = db->cfdis_por_venta(venta).value(0);
        EXPECT_EQ(reglas_rotas_cfdi(f.texto("xml"), QStringLiteral("64000"),
                                    {QString::fromUtf8(c.rfc), QString::fromUtf8(c.nombre), QString::fromUtf8(c.uso),
                                     QString::fromUtf8(c.regimen), QString::fromUtf8(c.cp)},
                                    c.conceptos, total, QString::fromUtf8(c.forma)),
                  QStringList());
        // The global information node depends on the receiver's name, not on the RFC: the client
        // without an RFC also gets the generic one, but is called "Ana López" and must not have
        // the node.
        EXPECT_EQ(f.texto("xml").contains(QStringLiteral("InformacionGlobal")), QString::fromUtf8(c.nombre) == "PUBLICO EN GENERAL");
    }
}

// A sale with returns is invoiced for what the client kept; one returned whole has nothing to invoice.
TEST_F(Factura, VentaConDevoluciones) {
    auto silencio = dialogos_qt::silenciar();
    const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    const Filas detalle = db->obtener_venta(venta).detalle;
    // Product id of the sold line at that position, or nothing for a line without product; returns
    // are matched to the sale through it.
    const auto producto = [&](int i) { return detalle[i].entero_opt("producto_id"); };
    // One of the two bags of food, and the flea treatment whole (sold at 220.50 after a discount).
    db->registrar_devolucion(venta, {{producto(0), QStringLiteral("Croquetas «Premium» 2 kg"), 1, 389.5},
                                     {producto(1), QStringLiteral("Pipeta antipulgas"), 1, 245}},
                             QStringLiteral("No le gustó"));
    const double reembolso = db->obtener_devolucion(1)->real("monto_total");
    // The refund follows what was charged, not the prices passed to the return: 194.75 instead of
    // 389.5 and 220.5 instead of 245, together 415.25.
    EXPECT_DOUBLE_EQ(reembolso, 194.75 + 220.5);
    auto d = dialogo(venta);
    ASSERT_FALSE(d->sin_conceptos());
    timbrar(*d);
    ASSERT_TRUE(d->timbrada());
    const Fila f = db->cfdis_por_venta(venta).value(0);
    // 1230 − 415.25 = 814.75 is what the client kept.
    EXPECT_DOUBLE_EQ(f.real("total"), 1230 - reembolso);
    // Three concepts remain of four: the flea treatment disappears, while the food stays with its
    // quantity lowered from 2 to 1.
    EXPECT_EQ(reglas_rotas_cfdi(f.texto("xml"), QStringLiteral("64000"),
                                {"XAXX010101000", "PUBLICO EN GENERAL", "S01", "616", "64000"}, 3, 1230 - reembolso, "04"),
              QStringList());
    EXPECT_TRUE(f.texto("xml").contains(QStringLiteral("Cantidad=\"1\" ClaveUnidad=\"KGM\"")));
    EXPECT_FALSE(f.texto("xml").contains(QStringLiteral("Pipeta")));

    // Lines without product are told apart by their name: the bath returned is the bath left out.
    const qint64 servicios = guardar_venta_facturable(*db, {{QStringLiteral("Consulta general"), 1, 350, 350},
                                                            {QStringLiteral("Baño y corte"), 1, 180, 180}});
    db->registrar_devolucion(servicios, {{std::nullopt, QStringLiteral("Baño y corte"), 1, 180}}, QStringLiteral("No se hizo"));
    auto sin_bano = dialogo(servicios);
    timbrar(*sin_bano);
    ASSERT_TRUE(sin_bano->timbrada());
    const QString xml = db->cfdis_por_venta(servicios).value(0).texto("xml");
    EXPECT_EQ(reglas_rotas_cfdi(xml, QStringLiteral("64000"), {"XAXX010101000", "PUBLICO EN GENERAL", "S01", "616", "64000"}, 1, 350, "04"),
              QStringList());
    EXPECT_TRUE(xml.contains(QStringLiteral("Descripcion=\"Consulta general\"")));

    const qint64 otra = guardar_venta_facturable(*db, dos_lineas_sin_producto());
    // A single return of two units has to use up both sold lines of that name, one unit each,
    // which leaves nothing to invoice.
    db->registrar_devolucion(otra, {{std::nullopt, QStringLiteral("Consulta general"), 2, 350}}, QStringLiteral("Error de cobro"));
    auto nada = dialogo(otra);
    EXPECT_TRUE(nada->sin_conceptos());
    EXPECT_FALSE(nada->vista_timbrada());
    // With nothing to invoice the button is not built at all, so the timbrar helper must not be
    // used on such a dialog.
    EXPECT_EQ(nada->ui.generar, nullptr);
    // Two stampings belong to the first two sales; the fully returned one added none.
    EXPECT_EQ(sandbox.timbrados(), 2);
}

// Covers a refusal by the form itself and one by the provider, then shows that the same open
// dialog can still stamp the sale.
TEST_F(Factura, RechazoDelPacDejaElFormularioListo) {
    const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    auto silencio = dialogos_qt::silenciar();
    auto d = dialogo(venta);
    // Refused before anything is sent.
    d->ui.codigo_postal->setText(QStringLiteral("6400"));
    // A plain click without waiting: the form refuses the code at once, so there is no answer to
    // wait for.
    d->ui.generar->click();
    EXPECT_EQ(silencio.registro().value(0), (Registro{"error", "Error", "El código postal fiscal debe tener 5 dígitos."}));
    EXPECT_TRUE(sandbox.peticiones().empty());

    d->ui.codigo_postal->setText(QStringLiteral("64000"));
    // Returning true tells the double that the response is complete; false, or no interceptor,
    // lets it answer in its usual way.
    sandbox.interceptar([](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        // The general message is empty, so the text for the user has to come from the field
        // errors, joined as field name and reason.
        res.set_content(R"({"Message":"","ModelState":{"Receiver.Rfc":["El RFC no existe en la lista del SAT."]}})", "application/json");
        return true;
    });
    timbrar(*d);
    const QString texto = QStringLiteral("Receiver.Rfc: El RFC no existe en la lista del SAT.");
    EXPECT_EQ(silencio.registro().value(1), (Registro{"error", "Error al timbrar", texto}));
    const Filas filas = db->cfdis_por_venta(venta);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0].texto("estado"), QStringLiteral("error"));
    EXPECT_EQ(filas[0].texto("error"), texto);
    EXPECT_EQ(filas[0].texto("receptor_rfc"), QStringLiteral("XAXX010101000"));
    EXPECT_FALSE(d->timbrada());
    EXPECT_TRUE(d->ui.generar->isEnabled());
    EXPECT_EQ(d->ui.generar->text(), QStringLiteral("Generar y timbrar"));
    EXPECT_EQ(d->ui.estado->text(), QString());
    // An ordinary refusal asks nothing next time; an error row never blocks the form.
    sandbox.interceptar(nullptr);
    timbrar(*d);
    EXPECT_TRUE(d->timbrada());
    // Three boxes in total: the bad postal code, the provider's refusal and the success. A
    // question before the retry would have made a fourth.
    EXPECT_EQ(silencio.registro().size(), 3);
}

// A cut connection leaves it unknown whether the invoice exists, and a blind retry could stamp the
// sale twice. The dialog must therefore ask first and send nothing when the answer is no.
TEST_F(Factura, SinRespuestaDelPacPreguntaAntesDeReintentar) {
    const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    auto silencio = dialogos_qt::silenciar(false);  // "No" to every question
    auto d = dialogo(venta);
    d->ui.codigo_postal->setText(QStringLiteral("64000"));
    sandbox.interceptar([](const httplib::Request&, httplib::Response& res) {
        DobleFacturacion::cortar(res);
        return true;
    });
    timbrar(*d);
    const Filas filas = db->cfdis_por_venta(venta);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_TRUE(filas[0].texto("error").startsWith(QStringLiteral("Sin respuesta del PAC: puede que sí se haya timbrado.")));
    // Taken after the failed attempt, so the comparison below holds however many requests that
    // attempt made.
    const auto enviados = sandbox.peticiones().size();

    // The silenced question is answered inside the click, so the result can be checked straight
    // away.
    d->ui.generar->click();
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1].tipo, QStringLiteral("question"));
    EXPECT_EQ(silencio.registro()[1].mensaje,
              QStringLiteral("El intento anterior no recibió respuesta del PAC. Revisa en tu cuenta de Facturama que no "
                             "exista ya una factura de esta venta. ¿Timbrar de todos modos?"));
    EXPECT_FALSE(d->ocupado());
    EXPECT_EQ(sandbox.peticiones().size(), enviados);  // "No" sent nothing
}

// Holds the provider's answer back while the test tries to close the dialog in four ways. The
// dialog has to stay, since it is the one that stores the answer when it comes.
TEST_F(Factura, MientrasTimbraNadaCierraElDialogo) {
    const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m: the double's handler waits for it on the server's side while the test keeps
    // the dialog's thread free.
    bool soltar = false;
    sandbox.interceptar([&](const httplib::Request& req, httplib::Response&) {
        if (req.method == "POST") {
            std::unique_lock l(m);
            // The predicate covers spurious wake-ups and the case where the release comes before
            // the wait begins.
            cv.wait(l, [&] { return soltar; });
        }
        return false;  // then the double answers as usual
    });
    auto silencio = dialogos_qt::silenciar();
    auto d = dialogo(venta);
    d->ui.codigo_postal->setText(QStringLiteral("64000"));
    d->show();
    d->ui.generar->click();
    // Busy as soon as the click returns, which shows that sending does not block the window.
    ASSERT_TRUE(d->ocupado());
    EXPECT_FALSE(d->ui.generar->isEnabled());
    EXPECT_EQ(d->ui.generar->text(), QStringLiteral("Timbrando..."));
    EXPECT_EQ(d->ui.estado->text(), QStringLiteral("Enviando al PAC, un momento..."));
    d->reject();
    d->close();
    d->ui.cancelar->click();
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    {
        std::lock_guard l(m);
        // Changed under the lock, so the handler cannot miss it between testing the flag and going
        // to sleep.
        soltar = true;
    }
    cv.notify_all();
    ASSERT_TRUE(esperar([&] { return !d->ocupado(); }));
    EXPECT_TRUE(d->timbrada());
    EXPECT_EQ(db->cfdis_por_venta(venta).size(), 1);
}

// Three things that can go wrong once the invoice exists: an answer without an Id, a failed PDF
// download and a file that cannot be written. In each the sale must still count as stamped. Every
// block has its own sale and box record, so positions start again at 0.
TEST_F(Factura, FallasAlFinal) {
    const QString uuid = QStringLiteral("6F1D2B1A-0000-4000-8000-00000000ABCD");
    // Has the UUID but no Id. The UUID is enough for a stamped row, while the XML and the PDF stay
    // absent.
    const std::string sin_id = R"({"Serie":"B","Folio":"9","Complement":{"TaxStamp":{"Uuid":")" + uuid.toStdString() + R"("}}})";
    // Without Id: a stamped row without XML nor PDF, no file offered, the box still shows.
    {
        const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
        sandbox.interceptar([&](const httplib::Request&, httplib::Response& res) {
            res.status = 201;
            res.set_content(sin_id, "application/json");
            return true;
        });
        auto silencio = dialogos_qt::silenciar();
        auto d = dialogo(venta);
        d->ui.codigo_postal->setText(QStringLiteral("64000"));
        timbrar(*d);
        const Fila f = db->cfdis_por_venta(venta).value(0);
        EXPECT_EQ(f.texto("estado"), QStringLiteral("timbrada"));
        EXPECT_EQ(f.texto("uuid"), uuid);
        EXPECT_TRUE(f.es_nulo("xml") && f.es_nulo("pdf_base64"));
        // Relies on this being the first block: propuesto is still empty because no dialog of this
        // test has offered a file yet.
        EXPECT_EQ(propuesto, QString());
        EXPECT_EQ(silencio.registro().value(0).titulo, QStringLiteral("Factura timbrada"));
    }
    // The PDF download fails: said in the final box. The PDF then cannot be written where chosen: an error box,
    // and the dialog still ends as stamped.
    {
        const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
        sandbox.interceptar([](const httplib::Request& req, httplib::Response& res) {
            // rfind with position 0 tests for a prefix. Other requests fall through to the usual
            // answer, so the stamping and the XML succeed and just the PDF fails.
            if (req.path.rfind("/Cfdi/pdf/", 0) != 0) return false;
            res.status = 500;
            res.set_content(R"({"Message":"PDF no disponible"})", "application/json");
            return true;
        });
        auto silencio = dialogos_qt::silenciar();
        auto d = dialogo(venta);
        d->ui.codigo_postal->setText(QStringLiteral("64000"));
        timbrar(*d);
        EXPECT_TRUE(d->timbrada());
        EXPECT_TRUE(silencio.registro().value(0).mensaje.endsWith(
            QStringLiteral("\n\nNo se pudo descargar el PDF: PDF no disponible. Descárgalo de tu cuenta de Facturama con el UUID.")))
            << silencio.registro().value(0).mensaje.toStdString();
        EXPECT_FALSE(db->cfdis_por_venta(venta).value(0).es_nulo("xml"));
    }
    {
        // Removes the failing download, so the PDF arrives and the fault lies in writing it alone.
        sandbox.interceptar(nullptr);
        const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
        // The folders in this path do not exist, so the file cannot be created.
        destino = carpeta.filePath(QStringLiteral("no_existe/x/factura.pdf"));
        auto silencio = dialogos_qt::silenciar();
        auto d = dialogo(venta);
        d->ui.codigo_postal->setText(QStringLiteral("64000"));
        timbrar(*d);
        EXPECT_TRUE(d->timbrada());
        ASSERT_EQ(silencio.registro().size(), 2);
        // The save error comes before the success box: the file is handled first and the final
        // notice closes the sequence.
        EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("No se pudo guardar el PDF"));
        EXPECT_EQ(silencio.registro()[1].titulo, QStringLiteral("Factura timbrada"));
    }
}

// The worst order of events: the provider has stamped, but the local row is lost. The dialog must
// block a second attempt and hand the UUID to the user, because no stored row will show the sale
// as invoiced.
TEST_F(Factura, SeTimbroPeroNoSeGuardo) {
    const qint64 venta = guardar_venta_facturable(*db, lineas_de_mostrador());
    // Makes just the insertion of a stamped row fail, which is the moment after the provider has
    // already accepted the invoice.
    conexion_de(*db).ejecutar(QStringLiteral("CREATE TRIGGER sin_espacio BEFORE INSERT ON cfdis WHEN NEW.estado = 'timbrada' "
                                             "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    // SQLite keeps schema changes inside the transaction, so a later rollback would remove the
    // trigger if it were not committed here.
    conexion_de(*db).commit();
    auto silencio = dialogos_qt::silenciar();
    auto d = dialogo(venta);
    d->ui.codigo_postal->setText(QStringLiteral("64000"));
    timbrar(*d);
    // Not reported as stamped although the provider did it, because the local record is missing.
    EXPECT_FALSE(d->timbrada());
    EXPECT_FALSE(d->ui.generar->isEnabled());
    EXPECT_EQ(d->ui.generar->text(), QStringLiteral("Ya se timbró — no reintentar"));
    EXPECT_TRUE(d->ui.cancelar->isEnabled());
    ASSERT_EQ(silencio.registro().size(), 1);
    const Registro caja = silencio.registro()[0];
    EXPECT_EQ(caja.titulo, QStringLiteral("⚠ Se timbró pero no se guardó localmente"));
    const QString xml = QString::fromStdString(sandbox.xml("cf 1/x"));
    // Skips the 6 characters of UUID=" and takes the 36 of a UUID, which gives the value the
    // double really issued.
    const QString uuid = xml.mid(xml.indexOf(QStringLiteral("UUID=\"")) + 6, 36);
    EXPECT_TRUE(caja.mensaje.startsWith(QStringLiteral("La factura SÍ se timbró correctamente con el PAC (UUID: %1), pero no "
                                                       "se pudo guardar el registro local:\n").arg(uuid)))
        << caja.mensaje.toStdString();
    EXPECT_TRUE(caja.mensaje.contains(QStringLiteral("disco lleno")));
    EXPECT_TRUE(caja.mensaje.endsWith(QStringLiteral("\n\nNO vuelvas a generar la factura para esta venta — ya existe. "
                                                     "Anota este UUID y contacta a soporte.")));
    d->ui.generar->click();  // dead: nothing is sent again
    EXPECT_EQ(sandbox.timbrados(), 1);
    EXPECT_TRUE(db->cfdis_por_venta(venta).isEmpty());
}

#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"

// Writes pictures of the dialog in its light and dark themes and runs just when a target folder is
// given. The trigger that blocks stamped rows is created after the first loop, because that loop
// stores a stamped row itself.
TEST_F(Factura, Capturas) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    const qint64 venta = venta_con_cliente({.rfc = "LOAA800101AB1", .uso_cfdi = "G03", .regimen_fiscal = "612",
                                             .codigo_postal_fiscal = "06700"});
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        // Parent of the dialogs below, which live on the stack. They must be destroyed first, as a
        // Qt parent deletes the children it still has; the inner blocks see to that.
        auto fondo = capturas::fondo(oscuro);
        {
            DialogoGenerarFactura d(fondo.get(), *db, venta);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("factura_formulario") + tema));
        }
        {
            // No client, a $0 stay left out, and a return: the notices of what is invoiced.
            QList<LineaFacturable> lineas = lineas_de_mostrador();
            // Adds a line at $0 to the usual ones, so the notice of omitted lines shows next to
            // the one about the return.
            lineas << LineaFacturable{QStringLiteral("Hospitalización de Firulais"), 2, 0, 0};
            const qint64 publico = guardar_venta_facturable(*db, lineas, std::nullopt, QStringLiteral("Efectivo"));
            db->registrar_devolucion(publico, {{std::nullopt, QStringLiteral("Consulta general"), 1, 350}}, QStringLiteral("Error"));
            DialogoGenerarFactura d(fondo.get(), *db, publico);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("factura_publico_en_general") + tema));
        }
        {
            const qint64 otra = guardar_venta_facturable(*db, lineas_de_mostrador());
            // Stored directly as stamped, so the dialog opens in its read-only view without asking
            // the provider.
            db->registrar_cfdi(otra, QStringLiteral("timbrada"), "XAXX010101000", "PUBLICO EN GENERAL", 1230,
                               {.uuid = QStringLiteral("6F1D2B1A-3C4D-4E5F-8A9B-0C1D2E3F4A5B"), .folio = QStringLiteral("128")});
            DialogoGenerarFactura d(fondo.get(), *db, otra);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("factura_timbrada") + tema));
        }
    }
    // The box of a stamping whose row could not be stored, as the facade shows it.
    conexion_de(*db).ejecutar(QStringLiteral("CREATE TRIGGER sin_espacio BEFORE INSERT ON cfdis WHEN NEW.estado = 'timbrada' "
                                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    conexion_de(*db).commit();
    // The same sale serves both themes: the trigger rejects its row each time, so the dialog opens
    // on the form again.
    for (const bool oscuro : {false, true}) {
        auto fondo = capturas::fondo(oscuro);
        auto d = std::make_unique<DialogoGenerarFactura>(fondo.get(), *db, venta);
        bool vista = false;
        // The boxes are not silenced here, as the real one is to be photographed. The watcher has
        // to exist before the stamping starts, and it closes the box so that the dialog can go on.
        AlMostrarse<QMessageBox> caja([&](QMessageBox* c) {
            vista = capturas::guardar(fondo.get(), c, QStringLiteral("factura_no_guardada") + (oscuro ? "_oscuro" : "_claro"));
            c->close();
        });
        timbrar(*d);
        // Waits for the picture itself, so the test fails if the box never appeared or could not
        // be saved.
        EXPECT_TRUE(esperar([&] { return vista; }));
    }
}
