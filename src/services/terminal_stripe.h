#pragma once
// Stripe Terminal, server-driven: a PaymentIntent handed to a smart reader, the reader's current
// action, its cancellation, readers and locations. Blocking and stateless: call it off the GUI thread.
#include "services/cliente_rest.h"

#include <optional>
#include <utility>

namespace terminal_stripe {

inline const QString URL_API = QStringLiteral("https://api.stripe.com/v1");
inline const QString DESCRIPCION_DEFAULT = QStringLiteral("Venta Kelmora");
inline const QString PROVEEDOR = QStringLiteral("Stripe");

struct OpcionesPaymentIntent {
    std::optional<QString> descripcion{};
    std::optional<QString> clave_idempotencia{};
};

// Pesos to whole cents, an exact half going to the even integer.
qint64 a_centavos(double pesos);

ResultadoServicio crear_payment_intent(const CuentaApi& cuenta, double monto, const QString& moneda = QStringLiteral("mxn"),
                                       const OpcionesPaymentIntent& opciones = {});
// The reader collects the card and confirms the payment in one step. Carries no idempotency key.
ResultadoServicio enviar_cobro_a_reader(const CuentaApi& cuenta, const QString& reader_id, const QString& payment_intent_id);
ResultadoServicio consultar_reader(const CuentaApi& cuenta, const QString& reader_id);
ResultadoServicio cancelar_accion_reader(const CuentaApi& cuenta, const QString& reader_id);
ResultadoListado listar_readers(const CuentaApi& cuenta, const QString& location_id = {});
ResultadoListado listar_locations(const CuentaApi& cuenta);
ResultadoServicio crear_location(const CuentaApi& cuenta, const QString& nombre, const QString& calle, const QString& ciudad,
                                 const QString& estado, const QString& codigo_postal, const QString& pais = QStringLiteral("MX"));
std::pair<bool, QString> probar_credenciales(const CuentaApi& cuenta);
ResultadoServicio registrar_reader(const CuentaApi& cuenta, const QString& codigo_registro, const QString& location_id,
                                   const std::optional<QString>& etiqueta = std::nullopt);
ResultadoServicio consultar_payment_intent(const CuentaApi& cuenta, const QString& payment_intent_id);

// A possibly nested record as flat form pairs, in its order: null members left out at any depth,
// nested records as name[field], lists as name[] once per item, anything else as its text.
QList<QPair<QString, QString>> _aplanar_formulario(const nlohmann::ordered_json& campos);

// The text of an answer outside 2xx.
QString texto_de_error(long estado, const QByteArray& cuerpo);

}  // namespace terminal_stripe
