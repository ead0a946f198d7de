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

inline const Catalogo REGIMENES_FISCALES = {
    {QStringLiteral("601"), QStringLiteral("General de Ley Personas Morales")},
    {QStringLiteral("603"), QStringLiteral("Personas Morales con Fines no Lucrativos")},
    {QStringLiteral("606"), QStringLiteral("Arrendamiento")},
    {QStringLiteral("608"), QStringLiteral("Demás ingresos")},
    {QStringLiteral("612"), QStringLiteral("Personas Físicas con Actividades Empresariales y Profesionales")},
    {QStringLiteral("616"), QStringLiteral("Sin obligaciones fiscales")},
    {QStringLiteral("621"), QStringLiteral("Incorporación Fiscal")},
    {QStringLiteral("625"),
     QStringLiteral("Régimen de las Actividades Empresariales con ingresos a través de Plataformas Tecnológicas")},
    {QStringLiteral("626"), QStringLiteral("Régimen Simplificado de Confianza (RESICO)")},
};

inline const Catalogo USOS_CFDI = {
    {QStringLiteral("G01"), QStringLiteral("Adquisición de mercancías")},
    {QStringLiteral("G03"), QStringLiteral("Gastos en general")},
    {QStringLiteral("D01"), QStringLiteral("Honorarios médicos, dentales y gastos hospitalarios")},
    {QStringLiteral("S01"), QStringLiteral("Sin efectos fiscales")},
    {QStringLiteral("CP01"), QStringLiteral("Pagos")},
};

// "601 - General de Ley Personas Morales"
inline QString texto_entrada(const QPair<QString, QString>& entrada) {
    return QStringLiteral("%1 - %2").arg(entrada.first, entrada.second);
}

inline const QString RFC_PUBLICO_GENERAL = QStringLiteral("XAXX010101000");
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

struct OpcionesCfdi {
    QString forma_pago = QStringLiteral("01");
    QString metodo_pago = QStringLiteral("PUE");
    std::optional<QString> serie{};
    std::optional<QString> folio{};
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
    QByteArray contenido;  // the body untouched on success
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
