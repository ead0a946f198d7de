/*
 * Requests arrive on httplib's threads and all pass through `atender`, which records them, offers
 * them to the test's interceptor, checks the credentials, applies the configured delay and calls
 * the handler of the route. `timbrar` gathers every broken rule by field before it answers, and
 * for a valid document numbers it, writes the XML and keeps it under a new Id. `descargar` finds
 * that XML again by the Id, so a download needs an earlier stamping on the same instance. The test
 * thread sets faults and reads results through methods that share the mutex `m_` with the
 * handlers.
 */
#pragma once
// A loopback double of the invoicing provider's REST API: Basic auth, the stamping that checks the
// document against SAT's rules (comun/reglas_cfdi.h) and turns it into a CFDI 4.0 XML, the XML and PDF
// downloads answered as the provider does (JSON with the file in Base64) and the credential test.
// Each instance is one environment (sandbox or production) on its own free port.
#include "comun/reglas_cfdi.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QXmlStreamWriter>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DobleFacturacion {
public:
    // A copy of what arrived, so it outlives the httplib request. `ruta` is the path as httplib
    // decoded it, without the query.
    struct Peticion {
        std::string metodo, ruta, autorizacion, cuerpo;
    };
    // Returns true when it answered the request itself (a fault the test wants).
    using Interceptor = std::function<bool(const httplib::Request&, httplib::Response&)>;

    // Written as the issuer's Rfc in every XML stamped here; from the request's own issuer only
    // the fiscal regime is taken.
    inline static const std::string RFC_EMISOR = "EKU9003173C9";
    // A whole one-page PDF (pdfinfo reads it), with binary bytes in its comment line.
    inline static const std::string PDF = [] {
        std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        const char* objetos[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
        std::vector<size_t> posiciones;
        for (int i = 0; i < 3; ++i) {
            // The offset is taken before the object is appended, since the cross-reference table
            // must point at its first byte. The header lines take 9 and 6 bytes, so object 1
            // starts at 15; it is 49 bytes long, so object 2 starts at 64.
            posiciones.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
        }
        const size_t xref = pdf.size();
        // Four entries: the free entry 0 that the format requires, then the three objects.
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (size_t p : posiciones) {
            char linea[32];
            // PDF readers expect entries of exactly 20 bytes: ten digits, a space, five digits, a
            // space, the letter, a space and the line feed. Object 1 gives "0000000015 00000 n ".
            // The buffer of 32 leaves room for the final null.
            std::snprintf(linea, sizeof linea, "%010zu 00000 n \n", p);
            pdf += linea;
        }
        // `Size` counts the free entry too, hence 4 for three objects, and `startxref` gives the
        // byte where the word "xref" begins.
        pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    }();

    DobleFacturacion(std::string usuario = "pruebas", std::string password = "contraseña secreta")
        : usuario_(std::move(usuario)), password_(std::move(password)) {
        // The routes are registered before the thread starts, and each goes through `atender`, so
        // no handler runs without being recorded and checked.
        servidor_.Post("/3/cfdis", [this](const auto& q, auto& r) { atender(q, r, &DobleFacturacion::timbrar); });
        // The last group takes slashes as well, because the Ids given out by `timbrar` contain one
        // after decoding.
        servidor_.Get(R"(/Cfdi/(xml|pdf)/issued/(.+))",
                      [this](const auto& q, auto& r) { atender(q, r, &DobleFacturacion::descargar); });
        servidor_.Get("/catalogs/FiscalRegimens", [this](const auto& q, auto& r) {
            atender(q, r, [](DobleFacturacion*, const httplib::Request&, httplib::Response& res) {
                res.set_content(R"([{"Value":"601","Name":"General de Ley Personas Morales"}])", "application/json");
            });
        });
        // Binding here, before the thread exists, makes the port known at once; the wait below
        // then ensures that the server accepts requests when the constructor returns.
        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
        while (!servidor_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DobleFacturacion() {
        // `stop` has to come first: the thread ends only when `listen_after_bind` returns, so
        // joining before it would wait forever.
        servidor_.stop();
        hilo_.join();
    }
    // The routes and the thread hold `this`, so the object must stay where it was built.
    DobleFacturacion(const DobleFacturacion&) = delete;
    DobleFacturacion& operator=(const DobleFacturacion&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }
    int puerto() const { return puerto_; }

    // Applies to requests that arrive from now on; one already past the copy in `atender` keeps
    // the former interceptor. An empty function removes it.
    void interceptar(Interceptor f) {
        std::lock_guard l(m_);
        interceptor_ = std::move(f);
    }
    // Holds every stamping this long before answering (a slow provider).
    void retrasar(std::chrono::milliseconds d) {
        // Only POST requests wait, as `atender` tests the method; zero turns the delay off.
        std::lock_guard l(m_);
        retraso_ = d;
    }
    // Returns a copy, so the test can walk through it while the server goes on appending.
    std::vector<Peticion> peticiones() const {
        std::lock_guard l(m_);
        return peticiones_;
    }
    // Each accepted stamping stores one XML under an Id of its own, so the size of the map is the
    // number of stampings; refused requests do not count.
    int timbrados() const {
        std::lock_guard l(m_);
        return static_cast<int>(xml_.size());
    }

    // The document a stamping produced, by the Id it answered.
    std::string xml(const std::string& id) const {
        // An Id that was never given out yields an empty string rather than an error.
        std::lock_guard l(m_);
        auto it = xml_.find(id);
        return it == xml_.end() ? std::string() : it->second;
    }

    // A body that announces more bytes than it sends, then the connection is dropped.
    static void cortar(httplib::Response& res, const std::string& inicio = "{\"Id\":") {
        // With the default text, 1006 bytes are announced and 6 are sent. `inicio` is captured by
        // value because httplib calls the provider after this function has returned.
        res.set_content_provider(inicio.size() + 1000, "application/json",
                                 [inicio](size_t, size_t, httplib::DataSink& s) {
                                     s.write(inicio.data(), inicio.size());
                                     // Returning false tells httplib to give up on the body, which
                                     // is what drops the connection before the announced length.
                                     return false;
                                 });
    }

private:
    using Manejador = std::function<void(DobleFacturacion*, const httplib::Request&, httplib::Response&)>;

    void atender(const httplib::Request& req, httplib::Response& res, Manejador f) {
        Interceptor interceptor;
        std::chrono::milliseconds retraso{0};
        {
            // The lock covers only the recording and the copies. The interceptor and the handlers
            // run without it, so they can lock `m_` themselves, and a delayed stamping does not
            // hold up the test's queries.
            std::lock_guard l(m_);
            peticiones_.push_back({req.method, req.path, req.get_header_value("Authorization"), req.body});
            interceptor = interceptor_;
            retraso = retraso_;
        }
        // Comes before the credential check, so a fault can be produced whatever the credentials
        // are. The request is already recorded, and a false result lets the normal answer go on.
        if (interceptor && interceptor(req, res)) return;
        // Basic auth is the Base64 of "user:password" taken as bytes; "a:b" would give "Basic
        // YTpi". The whole header is compared, including the scheme's capital letter.
        const std::string esperado =
            "Basic " + QByteArray::fromStdString(usuario_ + ":" + password_).toBase64().toStdString();
        if (req.get_header_value("Authorization") != esperado) {
            res.status = 401;
            res.set_content(R"({"Message":"Authorization has been denied for this request."})", "application/json");
            return;
        }
        // Placed after the credential check, so a 401 comes without delay.
        if (req.method == "POST" && retraso.count() > 0) std::this_thread::sleep_for(retraso);
        f(this, req, res);
    }

    // Rounds to two decimals and removes the residue of adding doubles: 0.1 + 0.2 is slightly
    // above 0.3, becomes 30 after scaling and rounding, and comes back as 0.3.
    static double cent(double x) { return std::round(x * 100) / 100; }

    // Works in two stages: first all the checks, which only fill `errores`, then the numbering and
    // the XML. A refused document therefore uses no folio and leaves nothing stored.
    void timbrar(const httplib::Request& req, httplib::Response& res) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &pe);
        QJsonObject errores;
        const auto falla = [&](const QString& campo, const QString& texto) {
            // `value` returns a copy, so the longer list has to be inserted again. A field without
            // messages starts from an empty array, and one with several keeps them in order.
            QJsonArray textos = errores.value(campo).toArray();
            textos.append(texto);
            errores.insert(campo, textos);
        };
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
            res.status = 400;
            res.set_content(R"({"Message":"El documento no es JSON."})", "application/json");
            return;
        }
        const QJsonObject d = doc.object();
        // A missing `Receiver` becomes an empty object, so the checks below report each of its
        // fields instead of stopping here.
        const QJsonObject rec = d.value("Receiver").toObject();
        const QRegularExpression cinco_digitos(QStringLiteral("^\\d{5}$"));
        // Three or four capitals, six digits and three alphanumerics: "EKU9003173C9" splits into
        // EKU, 900317 and 3C9. Lowercase letters do not match.
        const QRegularExpression rfc(QStringLiteral("^[A-ZÑ&]{3,4}\\d{6}[A-Z0-9]{3}$"));
        if (d.value("CfdiType").toString() != "I") falla("CfdiType", "Solo se admiten comprobantes de ingreso.");
        if (d.value("Exportation").toString() != "01") falla("Exportation", "Exportación debe ser 01.");
        if (!cinco_digitos.match(d.value("ExpeditionPlace").toString()).hasMatch())
            falla("ExpeditionPlace", "El lugar de expedición debe ser un código postal.");
        if (!QStringList{"PUE", "PPD"}.contains(d.value("PaymentMethod").toString()))
            falla("PaymentMethod", "Método de pago inválido.");
        if (!rfc.match(rec.value("Rfc").toString()).hasMatch()) falla("Receiver.Rfc", "El RFC no es válido.");
        if (rec.value("Name").toString().trimmed().isEmpty()) falla("Receiver.Name", "Falta el nombre.");
        if (!cinco_digitos.match(rec.value("TaxZipCode").toString()).hasMatch())
            falla("Receiver.TaxZipCode", "El código postal del receptor no es válido.");
        const QJsonArray items = d.value("Items").toArray();
        if (items.isEmpty()) falla("Items", "El comprobante no tiene conceptos.");
        // These rules add to the same map, so one field can carry messages from here and from the
        // checks above.
        for (const sat::Rota& r : sat::reglas_rotas_solicitud(d)) falla(r.campo, r.texto);

        struct Linea {
            QJsonObject o;
            double cantidad, unitario, importe, descuento, base, iva;
        };
        std::vector<Linea> lineas;
        for (const QJsonValue& v : items) {
            const QJsonObject it = v.toObject();
            // Only the first tax of each item is read; without taxes, `at(0)` gives an undefined
            // value and `t` is an empty object.
            const QJsonObject t = it.value("Taxes").toArray().at(0).toObject();
            Linea l{it, 0, 0, 0, 0, 0, 0};
            sat::importe(it, "Quantity", &l.cantidad);
            sat::importe(it, "UnitPrice", &l.unitario);
            sat::importe(it, "Subtotal", &l.importe);
            sat::importe(it, "Discount", &l.descuento);
            sat::importe(t, "Base", &l.base);
            sat::importe(t, "Total", &l.iva);
            lineas.push_back(l);
        }
        // The items were parsed before this point even when something was wrong, but their numbers
        // are used only past it, once no rule is broken.
        if (!errores.isEmpty()) {
            res.status = 400;
            const QJsonObject cuerpo{{"Message", "La solicitud no es válida."}, {"ModelState", errores}};
            res.set_content(QJsonDocument(cuerpo).toJson(QJsonDocument::Compact).toStdString(), "application/json");
            return;
        }

        double subtotal = 0, descuento = 0, iva = 0, base = 0;
        for (const Linea& l : lineas) {
            subtotal += l.importe;
            descuento += l.descuento;
            iva += l.iva;
            base += l.base;
        }
        // Two lines of 100.00, each with a discount of 10.00 and a tax of 14.40, give 200 - 20 +
        // 28.80 = 208.80.
        const double total = cent(subtotal - descuento + iva);
        const auto f2 = [](double x) { return QString::number(x, 'f', 2); };
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        std::string id;
        QString folio;
        {
            // Number and Id are taken in one locked step so that simultaneous stampings cannot
            // share them. The first one gets folio "1" and Id "cf 1/x".
            std::lock_guard l(m_);
            ++folio_;
            folio = QString::number(folio_);
            id = "cf " + std::to_string(folio_) + "/x";  // needs percent-encoding in a path
        }
        // A missing or null series becomes "A", while an empty string sent by the client is kept.
        const QString serie = d.value("Serie").isString() ? d.value("Serie").toString() : QStringLiteral("A");

        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.writeStartDocument();
        // Declared before the root element is opened, so Qt attaches the prefix to that root and
        // the elements inside can use it.
        w.writeNamespace("http://www.sat.gob.mx/cfd/4", "cfdi");
        const QString ns = QStringLiteral("http://www.sat.gob.mx/cfd/4");
        w.writeStartElement(ns, "Comprobante");
        w.writeAttribute("Version", "4.0");
        w.writeAttribute("Serie", serie);
        w.writeAttribute("Folio", folio);
        // A fixed date, so the XML does not depend on when the test runs.
        w.writeAttribute("Fecha", "2026-01-15T10:30:00");
        w.writeAttribute("FormaPago", d.value("PaymentForm").toString());
        w.writeAttribute("SubTotal", f2(subtotal));
        if (descuento > 0) w.writeAttribute("Descuento", f2(descuento));
        w.writeAttribute("Moneda", "MXN");
        w.writeAttribute("Total", f2(total));
        w.writeAttribute("TipoDeComprobante", d.value("CfdiType").toString());
        w.writeAttribute("Exportacion", d.value("Exportation").toString());
        w.writeAttribute("MetodoPago", d.value("PaymentMethod").toString());
        w.writeAttribute("LugarExpedicion", d.value("ExpeditionPlace").toString());
        if (d.contains("GlobalInformation")) {
            const QJsonObject g = d.value("GlobalInformation").toObject();
            // Attributes written after `writeEmptyElement` belong to that element, and it takes no
            // `writeEndElement`.
            w.writeEmptyElement(ns, "InformacionGlobal");
            w.writeAttribute("Periodicidad", g.value("Periodicity").toString());
            w.writeAttribute("Meses", g.value("Months").toString());
            w.writeAttribute("Año", g.value("Year").toString());
        }
        w.writeEmptyElement(ns, "Emisor");
        w.writeAttribute("Rfc", QString::fromStdString(RFC_EMISOR));
        w.writeAttribute("Nombre", "ESCUELA KEMPER URGATE");
        // The argument of `toString` is the value used when the request gives no regime as a
        // string.
        w.writeAttribute("RegimenFiscal", d.value("Issuer").toObject().value("FiscalRegime").toString("601"));
        w.writeEmptyElement(ns, "Receptor");
        w.writeAttribute("Rfc", rec.value("Rfc").toString());
        w.writeAttribute("Nombre", rec.value("Name").toString());
        w.writeAttribute("DomicilioFiscalReceptor", rec.value("TaxZipCode").toString());
        w.writeAttribute("RegimenFiscalReceptor", rec.value("FiscalRegime").toString());
        w.writeAttribute("UsoCFDI", rec.value("CfdiUse").toString());
        w.writeStartElement(ns, "Conceptos");
        for (const Linea& l : lineas) {
            w.writeStartElement(ns, "Concepto");
            w.writeAttribute("ClaveProdServ", l.o.value("ProductCode").toString());
            if (!l.o.value("IdentificationNumber").toString().isEmpty())
                w.writeAttribute("NoIdentificacion", l.o.value("IdentificationNumber").toString());
            // The quantity keeps the text of the request, while the amounts below are written
            // again with two decimals.
            w.writeAttribute("Cantidad", l.o.value("Quantity").toString());
            w.writeAttribute("ClaveUnidad", l.o.value("UnitCode").toString());
            w.writeAttribute("Unidad", l.o.value("Unit").toString());
            w.writeAttribute("Descripcion", l.o.value("Description").toString());
            w.writeAttribute("ValorUnitario", f2(l.unitario));
            w.writeAttribute("Importe", f2(l.importe));
            // Tests the invoice's total discount, not the line's: if one line has a discount, the
            // others carry "0.00", and without any discount the attribute is absent everywhere.
            if (descuento > 0) w.writeAttribute("Descuento", f2(l.descuento));
            w.writeAttribute("ObjetoImp", l.o.value("TaxObject").toString());
            w.writeStartElement(ns, "Impuestos");
            w.writeStartElement(ns, "Traslados");
            w.writeEmptyElement(ns, "Traslado");
            w.writeAttribute("Base", f2(l.base));
            w.writeAttribute("Impuesto", "002");
            w.writeAttribute("TipoFactor", "Tasa");
            w.writeAttribute("TasaOCuota", "0.160000");
            w.writeAttribute("Importe", f2(l.iva));
            // These three close `Traslados`, `Impuestos` and `Concepto`.
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
        // The tax summary of the whole invoice, built from the sums of the lines and placed after
        // the concepts.
        w.writeStartElement(ns, "Impuestos");
        w.writeAttribute("TotalImpuestosTrasladados", f2(iva));
        w.writeStartElement(ns, "Traslados");
        w.writeEmptyElement(ns, "Traslado");
        w.writeAttribute("Base", f2(base));
        w.writeAttribute("Impuesto", "002");
        w.writeAttribute("TipoFactor", "Tasa");
        w.writeAttribute("TasaOCuota", "0.160000");
        w.writeAttribute("Importe", f2(iva));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(ns, "Complemento");
        // Called with `Complemento` just opened, so the declaration goes on that element and
        // covers the stamp inside it.
        w.writeNamespace("http://www.sat.gob.mx/TimbreFiscalDigital", "tfd");
        w.writeEmptyElement("http://www.sat.gob.mx/TimbreFiscalDigital", "TimbreFiscalDigital");
        w.writeAttribute("Version", "1.1");
        w.writeAttribute("UUID", uuid);
        w.writeAttribute("RfcProvCertif", "SPR190613I52");
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
        {
            // Stored before the answer is filled in, so a client that has received the Id can
            // download at once.
            std::lock_guard l(m_);
            xml_[id] = xml.toStdString();
        }
        const QJsonObject respuesta{{"Id", QString::fromStdString(id)},
                                    {"CfdiType", "I"},
                                    {"Serie", serie},
                                    {"Folio", folio},
                                    {"Total", total},
                                    {"Complement", QJsonObject{{"TaxStamp", QJsonObject{{"Uuid", uuid}}}}}};
        res.status = 201;
        res.set_content(QJsonDocument(respuesta).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    }

    void descargar(const httplib::Request& req, httplib::Response& res) {
        // The route admits only "xml" or "pdf" here, so whatever is not "xml" below is the PDF.
        const std::string formato = req.matches[1];
        const std::string id = req.matches[2];
        std::string xml;
        {
            std::lock_guard l(m_);
            // Looked up for both formats: the PDF is the same for every invoice, but an unknown Id
            // still gets a 404.
            auto it = xml_.find(id);
            if (it == xml_.end()) {
                res.status = 404;
                res.set_content(R"({"Message":"No se encontró el CFDI."})", "application/json");
                return;
            }
            xml = it->second;
        }
        // The file travels inside JSON, in Base64.
        const std::string& archivo = formato == "xml" ? xml : PDF;
        // `ContentLength` counts the bytes of the file before Base64, which is longer: every 3
        // bytes become 4 characters.
        const QJsonObject cuerpo{{"ContentEncoding", "base64"},
                                 {"ContentType", QString::fromStdString(formato)},
                                 {"ContentLength", static_cast<qint64>(archivo.size())},
                                 {"Content", QString::fromLatin1(QByteArray::fromStdString(archivo).toBase64())}};
        res.set_content(QJsonDocument(cuerpo).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    }

    std::string usuario_, password_;
    httplib::Server servidor_;
    std::thread hilo_;
    int puerto_ = 0;
    // Guards the interceptor, the delay, the recorded requests, the XMLs and the folio counter;
    // mutable because the const queries lock it too.
    mutable std::mutex m_;
    Interceptor interceptor_;
    std::chrono::milliseconds retraso_{0};
    std::vector<Peticion> peticiones_;
    std::map<std::string, std::string> xml_;
    int folio_ = 0;
};
