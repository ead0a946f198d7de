#include "qt_ui/cobros_qt.h"

#include "services/cliente_rest.h"
#include "store/database.h"

#include <QUuid>

// ---- card terminals: the charge starter ----

CobradorTerminal::CobradorTerminal(Database& db, QVariantMap config,
                                   std::function<std::optional<QString>()> empleado_getter,
                                   std::optional<cobros_comun::AccesoApi> acceso)
    : db_(db),
      config_(std::move(config)),
      empleado_getter_(std::move(empleado_getter)),
      acceso_(acceso ? *acceso : cobros_comun::acceso_api(db)) {}

QString CobradorTerminal::clave_idempotencia(double monto) {
    if (!clave_ || monto != monto_clave_) {
        clave_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        monto_clave_ = monto;
    }
    return *clave_;
}

cobros_comun::PedidoCobro CobradorTerminal::preparar(double monto, const QString& descripcion) {
    ultimo_error_.clear();
    return {config_, acceso_, monto, descripcion, clave_idempotencia(monto)};
}

std::optional<std::pair<QString, QVariantMap>> CobradorTerminal::concluir(const cobros_comun::PedidoCobro& pedido,
                                                                          const cobros_comun::EnvioCobro& envio) {
    const std::optional<QString> empleado = empleado_getter_ ? empleado_getter_() : std::nullopt;
    if (!envio.exito()) {
        ultimo_error_ = envio.error;
        db_.registrar_cobro_terminal(QStringLiteral("error"), proveedor(), pedido.monto,
                                     {.order_id = envio.order_id, .terminal_id = terminal_id(),
                                      .error = envio.error, .empleado_usuario = empleado});
        return std::nullopt;
    }
    // The provider holds this charge now: the key is spent.
    if (clave_ == pedido.clave_idempotencia) clave_.reset();
    return std::make_pair(*envio.identificador, envio.respuesta);
}

std::optional<std::pair<QString, QVariantMap>> CobradorTerminal::iniciar(double monto, const QString& descripcion) {
    const auto pedido = preparar(monto, descripcion);
    return concluir(pedido, cobros_comun::enviar_cobro(pedido));
}

qint64 CobradorTerminal::anotar_pendiente(double monto, const QString& identificador, const QVariantMap& respuesta) {
    return db_.registrar_cobro_terminal(
        QStringLiteral("pendiente"), proveedor(), monto,
        {.order_id = identificador, .terminal_id = terminal_id(), .respuesta_raw = cliente_rest::sin_secreto(cliente_rest::texto_json(respuesta),
                                                                      cobros_comun::cuenta(config_, acceso_).secreto),
         .empleado_usuario = empleado_getter_ ? empleado_getter_() : std::nullopt});
}

std::pair<CuentaApi, QString> CobradorTerminal::credencial_y_seguimiento(const QString& identificador) const {
    const CuentaApi c = cobros_comun::cuenta(config_, acceso_);
    if (proveedor() == cobros_comun::PROVEEDOR_STRIPE) return {c, config_.value(QStringLiteral("stripe_reader_id")).toString()};
    return {c, identificador};
}
