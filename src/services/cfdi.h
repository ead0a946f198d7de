#pragma once
// Mexican electronic invoices (CFDI 4.0): the fiscal catalogues offered in forms, the request builder in
// the invoicing provider's JSON shape, and the provider's three calls. No GUI, no state between calls.
#include "services/resultado.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace cfdi {

// (code, name) pairs, shown in forms as "%s - %s" with the code kept as the value.
using Catalogo = QList<QPair<QString, QString>>;

// c_RegimenFiscal, every regime a client can hold.
inline const Catalogo REGIMENES_FISCALES = {
    {QStringLiteral("601"), QStringLiteral("General de Ley Personas Morales")},
    {QStringLiteral("603"), QStringLiteral("Personas Morales con Fines no Lucrativos")},
    {QStringLiteral("605"), QStringLiteral("Sueldos y Salarios e Ingresos Asimilados a Salarios")},
    {QStringLiteral("606"), QStringLiteral("Arrendamiento")},
    {QStringLiteral("607"), QStringLiteral("Régimen de Enajenación o Adquisición de Bienes")},
    {QStringLiteral("608"), QStringLiteral("Demás ingresos")},
    {QStringLiteral("610"), QStringLiteral("Residentes en el Extranjero sin Establecimiento Permanente en México")},
    {QStringLiteral("611"), QStringLiteral("Ingresos por Dividendos (socios y accionistas)")},
    {QStringLiteral("612"), QStringLiteral("Personas Físicas con Actividades Empresariales y Profesionales")},
    {QStringLiteral("614"), QStringLiteral("Ingresos por intereses")},
    {QStringLiteral("615"), QStringLiteral("Régimen de los ingresos por obtención de premios")},
    {QStringLiteral("616"), QStringLiteral("Sin obligaciones fiscales")},
    {QStringLiteral("620"), QStringLiteral("Sociedades Cooperativas de Producción que optan por diferir sus ingresos")},
    {QStringLiteral("621"), QStringLiteral("Incorporación Fiscal")},
    {QStringLiteral("622"), QStringLiteral("Actividades Agrícolas, Ganaderas, Silvícolas y Pesqueras")},
    {QStringLiteral("623"), QStringLiteral("Opcional para Grupos de Sociedades")},
    {QStringLiteral("624"), QStringLiteral("Coordinados")},
    {QStringLiteral("625"),
     QStringLiteral("Régimen de las Actividades Empresariales con ingresos a través de Plataformas Tecnológicas")},
    {QStringLiteral("626"), QStringLiteral("Régimen Simplificado de Confianza (RESICO)")},
};

// The uses an income invoice of the counter can carry (c_UsoCFDI); "CP01" belongs to payment receipts.
inline const Catalogo USOS_CFDI = {
    {QStringLiteral("G01"), QStringLiteral("Adquisición de mercancías")},
    {QStringLiteral("G03"), QStringLiteral("Gastos en general")},
    {QStringLiteral("D01"), QStringLiteral("Honorarios médicos, dentales y gastos hospitalarios")},
    {QStringLiteral("S01"), QStringLiteral("Sin efectos fiscales")},
};

// The uses c_UsoCFDI allows a receiver of `regimen`, in the order of USOS_CFDI (all of them for an
// unknown regime, so nothing is hidden on a guess).
Catalogo usos_para_regimen(const QString& regimen);

// c_FormaPago, the forms a counter sale is paid with.
inline const Catalogo FORMAS_PAGO = {
    {QStringLiteral("01"), QStringLiteral("Efectivo")},
    {QStringLiteral("02"), QStringLiteral("Cheque nominativo")},
    {QStringLiteral("03"), QStringLiteral("Transferencia electrónica de fondos")},
    {QStringLiteral("04"), QStringLiteral("Tarjeta de crédito")},
    {QStringLiteral("28"), QStringLiteral("Tarjeta de débito")},
    {QStringLiteral("29"), QStringLiteral("Tarjeta de servicios")},
};

// The payment form of a sale paid with `metodo_pago` ("Efectivo", "Transferencia", "Tarjeta"): a card is
// credit (04) unless the terminal's stored answer says debit (28).
QString forma_pago_de_venta(const QString& metodo_pago, const QString& respuesta_terminal = {});

// "601 - General de Ley Personas Morales"
inline QString texto_entrada(const QPair<QString, QString>& entrada) {
    return QStringLiteral("%1 - %2").arg(entrada.first, entrada.second);
}

inline const QString RFC_PUBLICO_GENERAL = QStringLiteral("XAXX010101000");
inline const QString RFC_EXTRANJERO_GENERICO = QStringLiteral("XEXX010101000");
// SAT's rule for the two generic RFCs: regime 616, use S01, and the place of issue as postal code.
inline const QString REGIMEN_GENERICO = QStringLiteral("616");
inline const QString USO_GENERICO = QStringLiteral("S01");
inline const QString NOMBRE_PUBLICO_GENERAL = QStringLiteral("PUBLICO EN GENERAL");
bool es_rfc_generico(const QString& rfc);
inline const QString CLAVE_PROD_SERV_GENERICA = QStringLiteral("01010101");
inline const QString CLAVE_UNIDAD_GENERICA = QStringLiteral("H87");
constexpr double IVA_TASA = 0.16;

// The provider's published API bases, used when the settings url_facturama_sandbox and
// url_facturama_produccion are absent.
inline const QString URL_API_SANDBOX = QStringLiteral("https://apisandbox.facturama.mx");
inline const QString URL_API_PRODUCCION = QStringLiteral("https://api.facturama.mx");

// The start of a stamping failure where the request left and no answer came back.
inline const QString AVISO_SIN_RESPUESTA = QStringLiteral("Sin respuesta del PAC: puede que sí se haya timbrado.");

// Largest body accepted from the provider (an invoice PDF with a logo stays far below it).
constexpr qint64 CUERPO_MAXIMO = 20 * 1024 * 1024;

// Input records; an empty text counts as absent wherever a fallback applies.
struct Emisor {
    QString codigo_postal;
    QString regimen_fiscal{};
    QString clave_prod_serv{};
    QString clave_unidad{};
};

struct Receptor {
    QString rfc;
    QString nombre;
    QString uso_cfdi;
    QString regimen_fiscal;
    QString codigo_postal;
};

struct Concepto {
    QString descripcion;
    double cantidad = 1;
    double precio_unitario = 0;  // the list price as charged at the counter, VAT included
    double subtotal = 0;         // the line amount the client paid, VAT included
    QString clave_prod_serv{};
    QString clave_unidad{};
    QString unidad{};
    QString numero_identificacion{};
};

// The global-information node SAT asks of "PUBLICO EN GENERAL" with the generic RFC.
struct InformacionGlobal {
    QString periodicidad = QStringLiteral("01");  // daily
    QString meses;                                // "01".."12"
    QString anio;
};

struct OpcionesCfdi {
    QString forma_pago = QStringLiteral("01");
    QString metodo_pago = QStringLiteral("PUE");
    std::optional<QString> serie{};
    std::optional<QString> folio{};
    std::optional<InformacionGlobal> global{};
    // What the client paid for these lines; when given, the stamped total is exactly it: the cents between
    // it and the lines' sum go into the lines with a value, in proportion.
    std::optional<double> total_cobrado{};
};

// The provider account given on every call. Empty bases fall back to the published ones.
struct Cuenta {
    QString usuario;
    QString password;
    bool sandbox = true;
    QString url_sandbox{};
    QString url_produccion{};
};

// The stamping request in the provider's JSON shape. Counter prices include VAT, so each line's tax base
// is its charged amount / 1.16 and the invoice totals what the client paid. Pure.
nlohmann::ordered_json construir_cfdi(const Emisor& emisor, const Receptor& receptor, const QList<Concepto>& items,
                                      const OpcionesCfdi& opciones = {});

// The calls block up to their time-out (30 s stamping and downloads, 15 s the test): run them off the
// GUI thread. They never throw.

// Success: the provider's decoded answer (Id, Serie, Folio, Complement...). Failure: {error}, whose text
// begins with AVISO_SIN_RESPUESTA when the request left and no answer came.
ResultadoServicio timbrar_cfdi(const nlohmann::ordered_json& documento, const Cuenta& cuenta);

struct Descarga {
    bool exito = false;
    QByteArray contenido;  // the file itself, decoded from the answer's Base64
    QString error;         // the message on failure
};
// formato "xml" or "pdf".
Descarga descargar_representacion(const QString& cfdi_id, const QString& formato, const Cuenta& cuenta,
                                  const QString& tipo = QStringLiteral("issued"));

struct Mensaje {
    bool exito = false;
    QString texto;
};
Mensaje probar_credenciales(const Cuenta& cuenta);

// A stamping with both downloads, as the invoice dialog runs it off the GUI thread.
struct Timbrado {
    bool exito = false;
    QString error;  // of the stamping
    QVariantMap respuesta;
    QString uuid, serie, folio;
    QString xml;     // UTF-8 decoded, invalid sequences replaced
    QByteArray pdf;  // empty when not downloaded
    QString falla_xml, falla_pdf;  // why a download failed, empty when it did not
};
// Downloads only when the answer carries an Id.
Timbrado timbrar_y_descargar(const nlohmann::ordered_json& documento, const Cuenta& cuenta);

// The UUID of a stamping answer (Complement.TaxStamp.Uuid), empty when the answer has none.
QString uuid_de(const QVariantMap& respuesta);

// Text of the provider's error body for a status outside 200..299.
QString texto_de_error(const QByteArray& cuerpo, long estado);

}  // namespace cfdi
