#pragma once
// Mercado Pago Point orders API: a payment order addressed to one terminal, its state, its cancellation,
// the account's terminals and a token test. Blocking and stateless: call it off the GUI thread.
#include "services/cliente_rest.h"

#include <optional>
#include <utility>

namespace terminal_mercadopago {

inline const QString URL_API = QStringLiteral("https://api.mercadopago.com");
inline const QString EXPIRACION_DEFAULT = QStringLiteral("PT16M");
inline const QString DESCRIPCION_DEFAULT = QStringLiteral("Venta Kelmora");
inline const QString PROVEEDOR = QStringLiteral("Mercado Pago");

struct OpcionesCobro {
    std::optional<QString> external_reference{};  // else a fresh one on every call
    std::optional<QString> descripcion{};
    std::optional<QString> clave_idempotencia{};  // else a fresh one on every call
};

// On success the created order (its "id" is what the rest of the calls follow).
ResultadoServicio crear_cobro(const CuentaApi& cuenta, const QString& terminal_id, double monto,
                              const OpcionesCobro& opciones = {});
ResultadoServicio consultar_cobro(const CuentaApi& cuenta, const QString& order_id);
// Success means the API accepted the cancellation. Each call carries a fresh X-Idempotency-Key.
ResultadoServicio cancelar_cobro(const CuentaApi& cuenta, const QString& order_id);
// The API refused the cancellation for the order's state (409): only a "created" order is cancelled
// through the API; once the order reached the terminal it is cancelled on the terminal itself.
inline const QString RECHAZO_POR_ESTADO = QStringLiteral("rechazo_por_estado");
bool cancelacion_rehusada_por_estado(const ResultadoServicio& r);
ResultadoListado listar_terminales(const CuentaApi& cuenta, const QString& store_id = {}, const QString& pos_id = {});
std::pair<bool, QString> probar_credenciales(const CuentaApi& cuenta);
ResultadoServicio poner_terminal_en_modo_pdv(const CuentaApi& cuenta, const QString& terminal_id);

// The text of an answer outside 2xx.
QString texto_de_error(long estado, const QByteArray& cuerpo);

}  // namespace terminal_mercadopago
