#pragma once
// Card terminals and invoicing at the counter.
#include "services/cfdi.h"

#include <QString>

#include <optional>
#include <variant>

class Database;

// ---- invoices ----

namespace cobros_qt {

inline const QString NOMBRE_PUBLICO_GENERAL = QStringLiteral("PUBLICO EN GENERAL");
inline const QString REGIMEN_POR_OMISION = QStringLiteral("616");
inline const QString USO_POR_OMISION = QStringLiteral("S01");

// A stamping ready to be sent: the document, the provider account and what the row stores.
struct SolicitudFactura {
    nlohmann::ordered_json documento;
    cfdi::Cuenta cuenta;
    cfdi::Receptor receptor;
    double total = 0;  // the sale's stored total
};

struct Negativa {
    QString titulo, mensaje;
};

// The receiver as typed is trimmed (the RFC also upper-cased) and checked, then the provider settings,
// then the document is built from the stored sale. Reads only.
std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado);

// An earlier attempt of this sale left without an answer, so it may be stamped at the provider already.
bool hubo_intento_sin_respuesta(Database& db, qint64 venta_id);

// The file name proposed for a sale's invoice PDF.
QString nombre_pdf(qint64 venta_id);

}  // namespace cobros_qt

