/*
 * Starts card charges through CobradorTerminal against local doubles of Mercado Pago and Stripe,
 * and checks that a repeated attempt does not charge twice. cobrador() builds the object from a
 * settings map, iniciar() sends the charge, and claves() reads back the idempotency keys the
 * double received. A refused start returns nothing, sets ultimo_error() and leaves an error row. A
 * started one returns an id and the provider's answer: anotar_pendiente() stores both as the
 * pending row, and credencial_y_seguimiento() turns the id into the account and the id to follow.
 */
#include "comun/bd_temporal.h"
#include "comun/dobles_terminal.h"
#include "qt_ui/mostrador/cobros_qt.h"

#include <gtest/gtest.h>

namespace {

const QString TOKEN = QStringLiteral("APP_USR-secreto-caja");
const QString SK = QStringLiteral("sk_test_secreto_caja");

}  // namespace

class Cobrador : public BdTemporal {
protected:
    void TearDown() override {
        // Whatever a test did, no checkout ends with two paid charges at a provider.
        EXPECT_LE(dmp.pagadas(), 1);
        EXPECT_LE(dst.pagadas(), 1);
        BdTemporal::TearDown();
    }
    // With no proveedor key the charge goes to Mercado Pago; the first test checks this in the
    // saved row.
    QVariantMap config_mp() const { return {{"mp_access_token", TOKEN}, {"mp_terminal_id", "PAX1"}}; }
    QVariantMap config_stripe() const {
        return {{"proveedor", "stripe"}, {"stripe_secret_key", SK}, {"stripe_location_id", "tml_1"}, {"stripe_reader_id", "tmr_caja"}};
    }
    // espera is the time limit for a request; the lost-answer test lowers it to 1 so that it runs
    // out within a 2500 ms delay.
    std::unique_ptr<CobradorTerminal> cobrador(const QVariantMap& config, long espera = 20) {
        return std::make_unique<CobradorTerminal>(*db, config, [] { return QStringLiteral("cajera"); },
                                                  cobros_comun::AccesoApi{QString::fromStdString(dmp.base()),
                                                                          QString::fromStdString(dst.base()), espera});
    }
    std::vector<std::string> claves(dobles::Doble& d, const char* cabecera) {
        std::vector<std::string> r;
        // Only the requests that create a charge count; deliveries to the reader and polls are
        // left out, so k[i] belongs to the i-th start.
        for (const auto& p : d.peticiones())
            if (p.metodo == "POST" && (p.target == "/v1/orders" || p.target == "/v1/payment_intents")) r.push_back(p.cabecera(cabecera));
        return r;
    }
    dobles::DobleMercadoPago dmp;
    dobles::DobleStripe dst;
};

TEST_F(Cobrador, UnaClavePorMontoMientrasNoHayaOrden) {
    auto c = cobrador(config_mp());
    // The key follows the amount: the second 500 reuses the first key, 450 takes a new one, and
    // going back to 500 takes a third rather than reviving the old.
    for (double total : {500.0, 500.0, 450.0, 500.0}) {
        dmp.forzar({503, R"({"message":"servicio no disponible"})"});
        EXPECT_FALSE(c->iniciar(total, "Venta de 1 producto(s)"));
        EXPECT_EQ(c->ultimo_error(), "servicio no disponible");
    }
    const auto k = claves(dmp, "X-Idempotency-Key");
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0], k[1]);
    EXPECT_NE(k[1], k[2]);
    EXPECT_NE(k[2], k[3]);
    EXPECT_NE(k[0], k[3]);
    const Filas filas = db->listar_cobros_terminal();
    ASSERT_EQ(filas.size(), 4);
    const Fila& e = filas[0];
    EXPECT_EQ(e.texto("estado"), "error");
    EXPECT_EQ(e.texto("proveedor"), "mercadopago");  // no provider in the settings
    EXPECT_DOUBLE_EQ(e.valor("monto").toDouble(), 500);
    EXPECT_TRUE(e.es_nulo("order_id"));
    EXPECT_EQ(e.texto("terminal_id"), "PAX1");
    EXPECT_EQ(e.texto("error"), "servicio no disponible");
    EXPECT_EQ(e.texto("empleado_usuario"), "cajera");
    EXPECT_TRUE(e.es_nulo("venta_id"));
    EXPECT_TRUE(e.texto("respuesta_raw").isEmpty());
}

TEST_F(Cobrador, RespuestaPerdidaNoCobraDosVeces) {
    auto c = cobrador(config_mp(), 1);
    dmp.demora_tras_crear_ms = 2500;  // the order is made, its answer arrives after the time-out
    EXPECT_FALSE(c->iniciar(500, "Venta de 2 producto(s)"));
    EXPECT_FALSE(c->ultimo_error().isEmpty());
    dmp.demora_tras_crear_ms = 0;
    // Same amount and no answer received yet, so the key is repeated and the double hands back the
    // order it had already made: two requests, one order.
    const auto r = c->iniciar(500, "Venta de 2 producto(s)");
    ASSERT_TRUE(r) << c->ultimo_error().toStdString();
    EXPECT_TRUE(c->ultimo_error().isEmpty());
    EXPECT_EQ(dmp.ordenes(), 1);
    EXPECT_EQ(r->first, r->second.value("id").toString());

    // That order is the provider's now: a new attempt, even for the same total, is a new charge.
    const auto otra = c->iniciar(500, "Venta de 2 producto(s)");
    ASSERT_TRUE(otra);
    EXPECT_NE(otra->first, r->first);
    EXPECT_EQ(dmp.ordenes(), 2);
    const auto k = claves(dmp, "X-Idempotency-Key");
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[0], k[1]);
    EXPECT_NE(k[1], k[2]);

    const qint64 id = c->anotar_pendiente(500, r->first, r->second);
    const auto fila = db->obtener_cobro_terminal(id);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->texto("estado"), "pendiente");
    EXPECT_EQ(fila->texto("order_id"), r->first);
    EXPECT_EQ(fila->texto("terminal_id"), "PAX1");
    EXPECT_EQ(fila->texto("empleado_usuario"), "cajera");
    const auto guardada = nlohmann::json::parse(fila->texto("respuesta_raw").toStdString());
    EXPECT_EQ(guardada["id"], r->first.toStdString());
    EXPECT_EQ(guardada["transactions"]["payments"][0]["amount"], "500.00");
    // For Mercado Pago the order itself is followed; for Stripe it is the reader, as the next test
    // shows.
    const auto [cuenta, seguir] = c->credencial_y_seguimiento(r->first);
    EXPECT_EQ(cuenta.secreto, TOKEN);
    EXPECT_EQ(seguir, r->first);
}

TEST_F(Cobrador, StripeEntregaFallidaYReintento) {
    auto c = cobrador(config_stripe());
    // The PaymentIntent is created but its delivery to the reader fails once, so this error row
    // does have an order_id.
    dst.entregas_fallidas = 1;
    EXPECT_FALSE(c->iniciar(320.5, "Venta de 3 producto(s)"));
    EXPECT_EQ(c->ultimo_error(), "Reader is currently busy processing another request.");
    const Filas filas = db->listar_cobros_terminal();
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0].texto("estado"), "error");
    EXPECT_EQ(filas[0].texto("proveedor"), "stripe");
    EXPECT_EQ(filas[0].texto("order_id"), "pi_3001");  // names the PaymentIntent already made
    EXPECT_EQ(filas[0].texto("terminal_id"), "tmr_caja");

    // The same key brings back the same PaymentIntent, which now reaches the reader.
    const auto r = c->iniciar(320.5, "Venta de 3 producto(s)");
    ASSERT_TRUE(r) << c->ultimo_error().toStdString();
    EXPECT_EQ(r->first, "pi_3001");
    // The answer describes the reader, so its id is not the charge's; the row must take order_id
    // from the first member of the pair.
    EXPECT_EQ(r->second.value("id"), "tmr_caja");
    EXPECT_EQ(dst.payment_intents(), 1);
    const auto k = claves(dst, "Idempotency-Key");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0], k[1]);
    const auto [cuenta, seguir] = c->credencial_y_seguimiento(r->first);
    EXPECT_EQ(cuenta.secreto, SK);
    EXPECT_EQ(seguir, "tmr_caja");

    const qint64 id = c->anotar_pendiente(320.5, r->first, r->second);
    EXPECT_EQ(db->obtener_cobro_terminal(id)->texto("order_id"), "pi_3001");
}

TEST_F(Cobrador, NingunSecretoEnLasFilas) {
    auto c = cobrador(config_mp());
    // The refusal quotes the token back, and the message must come out with *** in its place.
    dmp.forzar({401, "{\"message\":\"token " + TOKEN.toStdString() + " no válido\"}"});
    EXPECT_FALSE(c->iniciar(100, "x"));
    EXPECT_EQ(c->ultimo_error(), "token *** no válido");
    auto s = cobrador(config_stripe());
    dst.forzar({401, "{\"error\":{\"message\":\"Invalid API Key provided: " + SK.toStdString() + "\"}}"});
    EXPECT_FALSE(s->iniciar(100, "x"));
    // This start succeeds, so the search below covers a pending row with its raw answer as well as
    // the error rows.
    const auto r = s->iniciar(100, "x");
    ASSERT_TRUE(r);
    s->anotar_pendiente(100, r->first, r->second);
    for (const Fila& f : db->listar_cobros_terminal())
        for (const QString& col : f.columnas()) {
            EXPECT_FALSE(f.texto(col).contains(TOKEN)) << col.toStdString();
            EXPECT_FALSE(f.texto(col).contains(SK)) << col.toStdString();
        }
}
