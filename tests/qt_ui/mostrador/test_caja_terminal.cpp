#include "comun/bd_temporal.h"
#include "comun/dobles_terminal.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "store/acceso_conexion.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// The terminal side plugged into the cash register's own checkout, as the start-up wires it.
class CajaConTerminal : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        antes = caja_qt::terminal_del_cobro();
        pantallas_qt::Registro r;
        pantallas_qt::registrar_todo(r);
        db->set_config("url_api_mercadopago", QString::fromStdString(dmp.base()));
        db->set_config("config_terminal", R"({"mp_access_token":"APP_USR-x","mp_terminal_id":"PAX1"})");
    }
    void TearDown() override {
        caja_qt::terminal_del_cobro() = antes;
        EXPECT_LE(dmp.pagadas(), 1);
        BdTemporal::TearDown();
    }
    // Shows the checkout, chooses "Tarjeta" and presses the terminal button; the charge is then on its way.
    static CobroConTerminal* pulsar_terminal(DialogoFinalizarVenta& d) {
        d.show();
        auto* lado = d.findChild<CobroConTerminal*>();
        if (!lado) return nullptr;
        d.metodo_pago->setCurrentText("Tarjeta");
        lado->ms_entre_consultas = 20;
        QTest::mouseClick(lado->boton, Qt::LeftButton);
        return lado;
    }
    caja_qt::FabricaTerminal antes;
    dobles::DobleMercadoPago dmp;
};

TEST_F(CajaConTerminal, CobraYEnlazaLaVenta) {
    const Carrito carrito{{.nombre = "Consulta", .cantidad = 1, .precio_unitario = 350}};
    DialogoFinalizarVenta d(nullptr, *db, carrito, [] { return QStringLiteral("cajera"); });
    d.show();
    auto* lado = d.findChild<CobroConTerminal*>();
    ASSERT_TRUE(lado);
    EXPECT_FALSE(lado->boton->isVisible());  // "Efectivo" first
    d.metodo_pago->setCurrentText("Tarjeta");
    ASSERT_TRUE(lado->boton->isVisible());
    lado->ms_entre_consultas = 20;
    QTest::mouseClick(lado->boton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.cobro_terminal_aprobado; }, 20000));
    EXPECT_EQ(lado->estado->text(), "✓ Pago aprobado en terminal");
    EXPECT_FALSE(d.cliente->isEnabled());
    ASSERT_TRUE(d.cobro_terminal_id);
    const auto p = dmp.peticiones();
    EXPECT_EQ(nlohmann::json::parse(p[0].cuerpo)["description"], "Venta de 1 producto(s)");
    EXPECT_EQ(nlohmann::json::parse(p[0].cuerpo)["transactions"]["payments"][0]["amount"], "350.00");
    {
        auto si = dialogos_qt::silenciar(true);
        d.confirmar();
    }
    ASSERT_TRUE(d.venta_id());
    const auto fila = db->obtener_cobro_terminal(*d.cobro_terminal_id);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->texto("estado"), "aprobado");
    EXPECT_EQ(fila->valor("venta_id").toLongLong(), *d.venta_id());
    EXPECT_EQ(fila->texto("empleado_usuario"), "cajera");
    EXPECT_TRUE(fila->texto("respuesta_raw").contains("processed"));
}

// The same road with a Stripe reader: the PaymentIntent created, handed to the reader, paid there, and
// linked to the one sale recorded.
TEST_F(CajaConTerminal, CobraConStripeYEnlazaLaVenta) {
    dobles::DobleStripe dst;
    db->set_config("url_api_stripe", QString::fromStdString(dst.base()));
    db->set_config("config_terminal", R"({"proveedor":"stripe","stripe_secret_key":"sk_test_x",)"
                                      R"("stripe_location_id":"tml_1","stripe_reader_id":"tmr_caja"})");
    const Carrito carrito{{.nombre = "Vacuna", .cantidad = 2, .precio_unitario = 212.5}};
    DialogoFinalizarVenta d(nullptr, *db, carrito, [] { return QStringLiteral("cajera"); });
    d.show();
    auto* lado = d.findChild<CobroConTerminal*>();
    ASSERT_TRUE(lado);
    d.metodo_pago->setCurrentText("Tarjeta");
    ASSERT_TRUE(lado->boton->isVisible());
    lado->ms_entre_consultas = 20;
    QTest::mouseClick(lado->boton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.cobro_terminal_aprobado; }, 20000));
    EXPECT_EQ(lado->estado->text(), "✓ Pago aprobado en terminal");
    EXPECT_FALSE(d.cliente->isEnabled());
    ASSERT_TRUE(d.cobro_terminal_id);
    const auto p = dst.peticiones();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[0].target, "/v1/payment_intents");
    EXPECT_NE(p[0].cuerpo.find("amount=42500"), std::string::npos) << p[0].cuerpo;
    EXPECT_EQ(p[1].target, "/v1/terminal/readers/tmr_caja/process_payment_intent");
    EXPECT_NE(p[1].cuerpo.find("payment_intent=pi_3001"), std::string::npos) << p[1].cuerpo;
    {
        auto si = dialogos_qt::silenciar(true);
        d.confirmar();
    }
    ASSERT_TRUE(d.venta_id());
    EXPECT_EQ(dst.payment_intents(), 1);
    EXPECT_EQ(dst.pagadas(), 1);
    EXPECT_EQ(dmp.peticiones().size(), 0u);  // Mercado Pago never asked
    const auto fila = db->obtener_cobro_terminal(*d.cobro_terminal_id);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->texto("proveedor"), "stripe");
    EXPECT_EQ(fila->texto("estado"), "aprobado");
    EXPECT_EQ(fila->valor("venta_id").toLongLong(), *d.venta_id());
    EXPECT_DOUBLE_EQ(fila->valor("monto").toDouble(), 425.0);
    EXPECT_EQ(nlohmann::json::parse(fila->texto("respuesta_raw").toStdString())["action"]["status"], "succeeded");
    const auto venta = db->obtener_venta(*d.venta_id()).venta;
    ASSERT_TRUE(venta);
    EXPECT_EQ(venta->texto("metodo_pago"), "Tarjeta");
    EXPECT_DOUBLE_EQ(venta->valor("total").toDouble(), 425.0);
}

// From the first press until the attempt ends nothing that moves the total can be touched; and a sale
// whose total no longer equals the approved charge is refused by the store, nothing recorded.
TEST_F(CajaConTerminal, ElTotalNoSeMueveMientrasElCobroVaEnCamino) {
    db->agregar_cliente("Ana López", "5512345678", QString(), QString(), {.descuento = 10});
    const Carrito carrito{{.nombre = "Consulta", .cantidad = 1, .precio_unitario = 100}};
    DialogoFinalizarVenta d(nullptr, *db, carrito, [] { return QStringLiteral("cajera"); });
    auto* lado = pulsar_terminal(d);
    ASSERT_TRUE(lado);
    ASSERT_TRUE(lado->enviando());
    EXPECT_FALSE(d.cliente->isEnabled());
    EXPECT_FALSE(d.metodo_pago->isEnabled());
    EXPECT_FALSE(d.boton_confirmar->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.cobro_terminal_aprobado; }, 20000));
    EXPECT_FALSE(d.cliente->isEnabled());
    EXPECT_TRUE(d.metodo_pago->isEnabled());

    // Forced past the lock (as any other road to the store would be): the store holds the line.
    d.cliente->setEnabled(true);
    d.cliente->setEditText("Ana López");
    ASSERT_DOUBLE_EQ(d.total(), 90.0);
    {
        auto si = dialogos_qt::silenciar(true);
        d.confirmar();
        ASSERT_EQ(si.registro().size(), 2u);  // the question, then the refusal
        EXPECT_EQ(si.registro()[1].titulo, "No se pudo cobrar");
        EXPECT_EQ(si.registro()[1].mensaje,
                  "La terminal cobró $100.00 y la venta suma $90.00: no se puede guardar la venta con ese cobro. "
                  "Revisa el cobro con el proveedor antes de volver a cobrar.");
    }
    EXPECT_FALSE(d.venta_id());
    EXPECT_EQ(db->historial_ventas().size(), 0);
    EXPECT_TRUE(db->obtener_cobro_terminal(*d.cobro_terminal_id)->es_nulo("venta_id"));
}

// The link is written in the sale's own transaction: when it cannot be written the sale is not
// stored either, and the next confirmation records one sale, linked.
TEST_F(CajaConTerminal, UnEnlaceQueFallaNoDejaLaVentaNiLaDuplica) {
    const Carrito carrito{{.nombre = "Consulta", .cantidad = 1, .precio_unitario = 350}};
    DialogoFinalizarVenta d(nullptr, *db, carrito, [] { return QStringLiteral("cajera"); });
    auto* lado = pulsar_terminal(d);
    ASSERT_TRUE(lado);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.cobro_terminal_aprobado; }, 20000));
    // The failing write, where a real lock cannot be timed between the sale and its link.
    conexion_de(*db).ejecutar_script(
        "CREATE TEMP TRIGGER enlace_falla BEFORE UPDATE OF venta_id ON cobros_terminal "
        "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    {
        auto si = dialogos_qt::silenciar(true);
        d.confirmar();
        ASSERT_EQ(si.registro().size(), 2u);
        EXPECT_EQ(si.registro()[1].titulo, "Error");
        EXPECT_TRUE(si.registro()[1].mensaje.contains("YA se había aprobado")) << si.registro()[1].mensaje.toStdString();
    }
    EXPECT_FALSE(d.venta_id());
    EXPECT_EQ(db->historial_ventas().size(), 0);
    conexion_de(*db).ejecutar_script("DROP TRIGGER enlace_falla");
    {
        auto si = dialogos_qt::silenciar(true);
        d.confirmar();
    }
    ASSERT_TRUE(d.venta_id());
    EXPECT_EQ(db->historial_ventas().size(), 1);
    const auto fila = db->obtener_cobro_terminal(*d.cobro_terminal_id);
    EXPECT_EQ(fila->valor("venta_id").toLongLong(), *d.venta_id());
    EXPECT_EQ(fila->texto("estado"), "aprobado");
    EXPECT_TRUE(fila->texto("respuesta_raw").contains("processed"));
}
