/*
 * Reads the stored terminal settings and sends a card charge to the provider they name.
 * cargar_config_terminal and acceso_api read the database; their results travel in a PedidoCobro
 * to enviar_cobro, which uses nothing else and can therefore run on another thread. Every choice
 * between the two providers goes through proveedor, so checks, account and charge agree on the
 * same one.
 */
#include "services/cobros_comun.h"

#include "services/terminal_mercadopago.h"
#include "services/terminal_stripe.h"
#include "store/database.h"
#include "store/seguridad.h"

namespace cobros_comun {
namespace {

// A missing key and an empty value both read as empty text, so lleno treats them alike.
QString texto(const QVariantMap& m, const char* clave) { return m.value(QString::fromLatin1(clave)).toString(); }

bool lleno(const QVariantMap& m, const char* clave) { return !texto(m, clave).isEmpty(); }

// Keeps a failed charge from being reported with an empty text.
QString error_o_desconocido(const ResultadoServicio& r) {
    const QString e = r.error();
    return e.isEmpty() ? QStringLiteral("Error desconocido") : e;
}

}  // namespace

QString proveedor(const QVariantMap& config) {
    // The comparison is exact: "Stripe" with a capital letter counts as Mercado Pago.
    return texto(config, "proveedor") == PROVEEDOR_STRIPE ? PROVEEDOR_STRIPE : PROVEEDOR_MERCADOPAGO;
}

QString terminal_id(const QVariantMap& config) {
    return proveedor(config) == PROVEEDOR_STRIPE ? texto(config, "stripe_reader_id") : texto(config, "mp_terminal_id");
}

bool terminal_configurada(const QVariantMap& config) {
    if (proveedor(config) == PROVEEDOR_STRIPE)
        return lleno(config, "stripe_secret_key") && lleno(config, "stripe_location_id") && lleno(config, "stripe_reader_id");
    return lleno(config, "mp_access_token") && lleno(config, "mp_terminal_id");
}

QVariantMap cargar_config_terminal(Database& db) {
    const auto j = cliente_rest::leer_json(db.get_config(QStringLiteral("config_terminal")).toUtf8());
    // Absent settings read as empty text, which does not parse, and so end here as an empty map.
    if (!j || !j->is_object()) return {};
    QVariantMap config = cliente_rest::a_variant(*j).toMap();
    for (const char* secreto : {"mp_access_token", "stripe_secret_key"}) {
        const QString clave = QString::fromLatin1(secreto);
        const QString guardado = config.value(clave).toString();
        // One this user cannot read is never sent as if it were the secret: the terminal counts as not set
        // up until it is typed again (its settings window says so).
        if (!guardado.isEmpty()) config.insert(clave, seguridad::leer_secreto(guardado).value_or(QString()));
    }
    return config;
}

AccesoApi acceso_api(Database& db) {
    return {db.get_config(QStringLiteral("url_api_mercadopago")).trimmed(),
            db.get_config(QStringLiteral("url_api_stripe")).trimmed()};
}

CuentaApi cuenta(const QVariantMap& config, const AccesoApi& acceso) {
    if (proveedor(config) == PROVEEDOR_STRIPE)
        return {texto(config, "stripe_secret_key"), acceso.url_stripe, acceso.espera_segundos};
    return {texto(config, "mp_access_token"), acceso.url_mercadopago, acceso.espera_segundos};
}

// A result carries either identificador or an error. Mercado Pago needs one call; Stripe needs
// two, and the second can fail after the first has created something at the provider.
EnvioCobro enviar_cobro(const PedidoCobro& p) {
    const CuentaApi c = cuenta(p.config, p.acceso);
    EnvioCobro e;
    if (proveedor(p.config) != PROVEEDOR_STRIPE) {
        const auto r = terminal_mercadopago::crear_cobro(
            c, texto(p.config, "mp_terminal_id"), p.monto,
            {.descripcion = p.descripcion, .clave_idempotencia = p.clave_idempotencia});
        if (!r.exito) {
            e.error = error_o_desconocido(r);
            return e;
        }
        const QString id = r.datos.value(QStringLiteral("id")).toString();
        // Without its id the order cannot be followed or cancelled: a failure, and the key stays.
        if (id.isEmpty()) {
            e.error = QStringLiteral("Mercado Pago no devolvió el número de la orden.");
            return e;
        }
        e.identificador = id;
        e.respuesta = r.datos;
        return e;
    }
    // The intent comes first because the reader is given its id. The idempotency key goes with
    // this creation only, not with the hand-over.
    const auto pi = terminal_stripe::crear_payment_intent(
        c, p.monto, QStringLiteral("mxn"), {.descripcion = p.descripcion, .clave_idempotencia = p.clave_idempotencia});
    if (!pi.exito) {
        e.error = error_o_desconocido(pi);
        return e;
    }
    const QString pi_id = pi.datos.value(QStringLiteral("id")).toString();
    if (pi_id.isEmpty()) {
        e.error = QStringLiteral("Stripe no devolvió el número del cobro.");
        return e;
    }
    const auto entrega = terminal_stripe::enviar_cobro_a_reader(c, texto(p.config, "stripe_reader_id"), pi_id);
    if (!entrega.exito) {
        e.error = error_o_desconocido(entrega);
        // The intent exists although the reader did not take it. Its id goes into order_id, and
        // identificador stays empty so that exito() is false while the caller still learns what
        // was created.
        e.order_id = pi_id;
        return e;
    }
    e.identificador = pi_id;
    e.respuesta = entrega.datos;
    return e;
}

}  // namespace cobros_comun
