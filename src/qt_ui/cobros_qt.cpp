#include "qt_ui/cobros_qt.h"

#include "services/cliente_rest.h"
#include "store/database.h"
#include "store/seguridad.h"

#include <QRegularExpression>
#include <QUuid>

#include <nlohmann/json.hpp>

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

// ---- invoices ----

namespace cobros_qt {
namespace {

std::optional<bool> como_bandera(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        const QString t = QString::fromStdString(v.get<std::string>()).trimmed().toLower();
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) return false;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") || t == QLatin1String("sí"))
            return true;
    }
    return std::nullopt;
}

QString como_texto(const nlohmann::json& o, const char* clave) {
    if (!o.contains(clave) || !o[clave].is_string()) return {};
    return QString::fromStdString(o[clave].get<std::string>());
}

}  // namespace

QString nombre_pdf(qint64 venta_id) { return QStringLiteral("factura_venta_%1.pdf").arg(venta_id, 6, 10, QLatin1Char('0')); }

bool hubo_intento_sin_respuesta(Database& db, qint64 venta_id) {
    for (const Fila& f : db.cfdis_por_venta(venta_id))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("error") &&
            f.texto(QStringLiteral("error")).startsWith(cfdi::AVISO_SIN_RESPUESTA))
            return true;
    return false;
}

std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado) {
    SolicitudFactura s;
    s.receptor = {capturado.rfc.trimmed().toUpper(), capturado.nombre.trimmed(), capturado.uso_cfdi,
                  capturado.regimen_fiscal, capturado.codigo_postal.trimmed()};
    if (s.receptor.rfc.isEmpty() || s.receptor.nombre.isEmpty() || s.receptor.codigo_postal.isEmpty())
        return Negativa{QStringLiteral("Faltan datos"), QStringLiteral("Todos los campos marcados con * son obligatorios.")};
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    if (!cinco.match(s.receptor.codigo_postal).hasMatch())
        return Negativa{QStringLiteral("Error"), QStringLiteral("El código postal fiscal debe tener 5 dígitos.")};

    const QString texto_config = db.get_config(QStringLiteral("config_facturacion"));
    if (texto_config.trimmed().isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus "
                                       "credenciales de Facturama.")};
    const QString cp_negocio = db.get_config(QStringLiteral("codigo_postal_farmacia")).trimmed();
    if (cp_negocio.isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Falta el código postal del establecimiento — captúralo en Configuración > "
                                       "Mi Sistema > Modificar información de veterinaria.")};
    nlohmann::json config;
    try {
        const QByteArray utf8 = texto_config.toUtf8();
        config = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::json::exception&) {
        config = nullptr;  // reported just below, as the Part asks
    }
    if (!config.is_object())
        return Negativa{QStringLiteral("Error"), QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla.")};
    s.cuenta.usuario = como_texto(config, "usuario");
    s.cuenta.password = seguridad::descifrar_texto(como_texto(config, "contrasena"));
    s.cuenta.sandbox = config.contains("sandbox") ? como_bandera(config["sandbox"]).value_or(true) : true;
    s.cuenta.url_sandbox = db.get_config(QStringLiteral("url_facturama_sandbox"));
    s.cuenta.url_produccion = db.get_config(QStringLiteral("url_facturama_produccion"));

    const VentaConDetalle venta = db.obtener_venta(venta_id);
    if (!venta.venta) return Negativa{QStringLiteral("Error"), QStringLiteral("La venta ya no existe.")};
    s.total = venta.venta->real(QStringLiteral("total"));
    const cfdi::Emisor emisor{cp_negocio, db.get_config(QStringLiteral("regimen_fiscal_farmacia")).trimmed(),
                              db.get_config(QStringLiteral("clave_prod_serv_default")).trimmed(),
                              db.get_config(QStringLiteral("clave_unidad_default")).trimmed()};
    QList<cfdi::Concepto> items;
    items.reserve(venta.detalle.size());
    for (const Fila& l : venta.detalle) {
        cfdi::Concepto c{l.texto(QStringLiteral("nombre_producto")), l.real(QStringLiteral("cantidad")),
                         l.real(QStringLiteral("precio_unitario")), l.real(QStringLiteral("subtotal"))};
        if (const auto id = l.entero_opt(QStringLiteral("producto_id")))
            if (const auto p = db.obtener_producto(*id)) {
                c.clave_prod_serv = p->texto(QStringLiteral("clave_prod_serv"));
                c.clave_unidad = p->texto(QStringLiteral("clave_unidad"));
            }
        items << c;
    }
    s.documento = cfdi::construir_cfdi(emisor, s.receptor, items);
    return s;
}

}  // namespace cobros_qt
