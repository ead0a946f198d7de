#pragma once
// Rules on the stored terminal settings and the provider side of a card charge (no store, no widgets):
// whether a terminal is configured, the settings with their secrets readable, and sending a charge.
#include "services/cliente_rest.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class Database;

namespace cobros_comun {

inline const QString PROVEEDOR_MERCADOPAGO = QStringLiteral("mercadopago");
inline const QString PROVEEDOR_STRIPE = QStringLiteral("stripe");

// Yes when the settings hold everything their provider needs to charge (Stripe: secret key, location
// and reader; anything else counts as Mercado Pago: access token and terminal).
bool terminal_configurada(const QVariantMap& config);
// `config_terminal` as a map with its two secrets unprotected (one this user cannot unprotect is left
// empty); empty when absent or not a JSON object.
QVariantMap cargar_config_terminal(Database& db);

// "stripe", or "mercadopago" for any other value, a missing one included.
QString proveedor(const QVariantMap& config);
// The settings' reader (Stripe) or terminal (Mercado Pago).
QString terminal_id(const QVariantMap& config);

// Where the providers' APIs are reached: the settings `url_api_mercadopago` and `url_api_stripe`
// (empty: the published addresses), and the time-out of each request.
struct AccesoApi {
    QString url_mercadopago;
    QString url_stripe;
    long espera_segundos = 20;
};
AccesoApi acceso_api(Database& db);
// The configured provider's secret at its address.
CuentaApi cuenta(const QVariantMap& config, const AccesoApi& acceso);

// Everything a charge needs, copied so that it can be sent from another thread.
struct PedidoCobro {
    QVariantMap config;
    AccesoApi acceso;
    double monto = 0;
    QString descripcion;
    QString clave_idempotencia;
};

struct EnvioCobro {
    std::optional<QString> identificador;  // order id, or PaymentIntent id once handed to the reader
    QVariantMap respuesta;                 // the created order, or the reader's answer to the hand-over
    QString error;                         // on failure
    std::optional<QString> order_id;       // on failure: the PaymentIntent already created, if any
    bool exito() const { return identificador.has_value(); }
};

// Creates the charge and, for Stripe, hands it to the reader. Blocking; touches no store.
EnvioCobro enviar_cobro(const PedidoCobro& pedido);

}  // namespace cobros_comun
