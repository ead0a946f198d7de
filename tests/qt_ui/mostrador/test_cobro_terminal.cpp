/*
 * Plays whole checkouts with a card terminal: it clicks the button, lets the wait dialog run
 * against local doubles of Mercado Pago and Stripe, then compares the label, the charge log and
 * what the doubles recorded. The settings in the database choose the provider and its address, so
 * the tests write them before abrir() builds the checkout. cobrar() takes one charge to its end,
 * and confirming the sale links the approved row to it. Database and doubles last for the whole
 * test, so a test that opens several checkouts still has the rows and orders of the earlier ones.
 */
#include "comun/bd_temporal.h"
#include "comun/dobles_terminal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/checkout_de_prueba.h"
#include "store/acceso_conexion.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

// qWaitFor keeps the event loop running between checks, so timers, network answers and dialogs go
// on; it gives false once ms have passed.
bool esperar(const std::function<bool()>& hecho, int ms = 20000) { return QTest::qWaitFor(hecho, ms); }

}  // namespace

// The terminal side inside a checkout, against the doubles; each test is one checkout.
class CobroTerminal : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        db->set_config("url_api_mercadopago", QString::fromStdString(dmp.base()));
        db->set_config("url_api_stripe", QString::fromStdString(dst.base()));
        usar_mercadopago();
    }
    void TearDown() override {
        // The checkout works on db and may still be talking to the doubles, so it goes before the
        // database is torn down.
        checkout.reset();
        // The limit is per provider, so a test may pay one charge at each, as CobradoYConfirmado
        // does.
        EXPECT_LE(dmp.pagadas(), 1);
        EXPECT_LE(dst.pagadas(), 1);
        BdTemporal::TearDown();
    }
    void usar_mercadopago() {
        db->set_config("config_terminal", R"({"proveedor":"mercadopago","mp_access_token":"APP_USR-x","mp_terminal_id":"PAX1"})");
    }
    void usar_stripe() {
        db->set_config("config_terminal", R"({"proveedor":"stripe","stripe_secret_key":"sk_test_x",)"
                                          R"("stripe_location_id":"tml_1","stripe_reader_id":"tmr_caja"})");
    }
    CheckoutDePrueba& abrir(double total = 500) {
        // The new checkout is built before the old one is destroyed, and references from an
        // earlier abrir() dangle from here on.
        checkout = std::make_unique<CheckoutDePrueba>(*db, total);
        checkout->show();
        checkout->metodo->setCurrentText("Tarjeta");
        return *checkout;
    }
    // Presses the button and waits until the wait dialog (if any) has ended.
    void cobrar() {
        QTest::mouseClick(checkout->terminal->boton, Qt::LeftButton);
        // The start has to be over, no dialog may be open and the label must have left the sending
        // text; one of these alone could hold in the gap between the start and the wait dialog. A
        // failed assertion leaves this helper only, so the test goes on to its own checks.
        ASSERT_TRUE(esperar([&] {
            return !checkout->terminal->enviando() && !QApplication::activeModalWidget() &&
                   checkout->terminal->estado->text() != "Enviando a la terminal...";
        }));
    }
    QString estado() const { return checkout->terminal->estado->text(); }
    Filas filas() { return db->listar_cobros_terminal(); }

    dobles::DobleMercadoPago dmp;
    dobles::DobleStripe dst;
    std::unique_ptr<CheckoutDePrueba> checkout;
};

TEST_F(CobroTerminal, CobradoYConfirmado) {
    for (bool stripe : {false, true}) {
        SCOPED_TRACE(stripe ? "stripe" : "mercadopago");
        if (stripe) usar_stripe();
        auto& c = abrir();
        EXPECT_TRUE(c.terminal->boton->isVisible());
        cobrar();
        EXPECT_EQ(estado(), "✓ Pago aprobado en terminal");
        EXPECT_TRUE(c.terminal->cobro_terminal_aprobado());
        EXPECT_FALSE(c.cliente->isEnabled());  // the total is what was paid
        QTest::mouseClick(c.confirmar, Qt::LeftButton);
        ASSERT_TRUE(c.venta_id);
        const Filas f = db->cobros_terminal_por_venta(*c.venta_id);
        ASSERT_EQ(f.size(), 1);
        EXPECT_EQ(f[0].texto("estado"), "aprobado");
        EXPECT_EQ(f[0].texto("proveedor"), stripe ? "stripe" : "mercadopago");
        // The row keeps the provider's last answer: the order for Mercado Pago, the reader with
        // its action for Stripe.
        const auto final = nlohmann::json::parse(f[0].texto("respuesta_raw").toStdString());
        if (stripe) EXPECT_EQ(final["action"]["status"], "succeeded");
        else EXPECT_EQ(final["status"], "processed");
        EXPECT_EQ(filas().size(), stripe ? 2 : 1);
    }
    EXPECT_EQ(dmp.pagadas(), 1);
    EXPECT_EQ(dst.pagadas(), 1);
}

TEST_F(CobroTerminal, CaminosQueNoCobran) {
    // serie holds the states the double gives to successive polls; fila is the state saved in the
    // log and estado the text on the label. A reason after "failed:" replaces the plain state in
    // the row, so "failed:Tarjeta declinada" is saved as "Tarjeta declinada".
    const struct {
        const char* nombre;
        bool stripe;
        std::vector<std::string> serie;
        int cancelar;  // 0: the cashier does not cancel; else the provider's answer to the cancellation
        const char* fila;
        const char* estado;
    } casos[] = {
        {"rechazo", false, {"at_terminal", "failed"}, 0, "failed", "✗ No se completó el pago (cancelado, rechazado o expiró)."},
        {"expira", false, {"expired"}, 0, "expired", "✗ No se completó el pago (cancelado, rechazado o expiró)."},
        {"tarjeta rechazada", true, {"in_progress", "failed:Tarjeta declinada"}, 0, "Tarjeta declinada",
         "✗ No se completó el pago (cancelado, rechazado o expiró)."},
        {"cancelado", false, {"created"}, 200, "cancelado_por_usuario", "✗ No se completó el pago (cancelado, rechazado o expiró)."},
        {"cancelacion incierta", true, {"in_progress"}, 400, "cancelacion_incierta",
         "⚠ No se pudo confirmar la cancelación — revisa con el proveedor antes de volver a cobrar."},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nombre);
        k.stripe ? usar_stripe() : usar_mercadopago();
        dmp.serie = dst.serie = k.serie;
        dmp.estado_cancelar = dst.estado_cancelar = k.cancelar;
        auto& c = abrir();
        std::unique_ptr<AlMostrarse<DialogoEsperandoCobro>> cancelar;
        if (k.cancelar)
            cancelar = std::make_unique<AlMostrarse<DialogoEsperandoCobro>>([](DialogoEsperandoCobro* d) {
                // Escape is sent from the event loop, 100 ms after the dialog shows; with d as the
                // context the timer is dropped if the dialog goes first.
                QTimer::singleShot(100, d, [d] { QTest::keyClick(d, Qt::Key_Escape); });
            });
        // An unconfirmed cancellation raises one message box, which has to be answered or cobrar()
        // would keep seeing a modal window.
        auto silencio = k.cancelar == 400 ? std::make_unique<dialogos_qt::Silencio>(true, false) : nullptr;
        cobrar();
        EXPECT_EQ(estado(), QString::fromUtf8(k.estado));
        EXPECT_FALSE(c.terminal->cobro_terminal_aprobado());
        // The newest row comes first, so this is the row of the present case although earlier ones
        // stay in the log.
        const Fila f = filas().first();
        EXPECT_EQ(f.texto("estado"), QString::fromUtf8(k.fila));
        EXPECT_FALSE(f.texto("respuesta_raw").isEmpty());
        EXPECT_TRUE(f.es_nulo("venta_id"));
        if (silencio) {
            EXPECT_EQ(silencio->registro().size(), 1);
        }
        // Without an approval the checkout closes at once.
        silencio.reset();
        // No silencer is in place here, so a question would find no one to answer it.
        c.reject();
        EXPECT_FALSE(c.isVisible());
    }
}

TEST_F(CobroTerminal, FallaAlIniciar) {
    auto& c = abrir();
    // Markup in the provider's message must show as typed, which is why the label has to be plain
    // text.
    dmp.forzar({401, R"({"message":"<b>token</b> inválido"})"});
    cobrar();
    EXPECT_EQ(estado(), "✗ <b>token</b> inválido");
    EXPECT_EQ(c.terminal->estado->textFormat(), Qt::PlainText);
    const Filas f = filas();
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].texto("estado"), "error");
    // Again for the same total: the same key, and this time the charge goes through.
    cobrar();
    EXPECT_EQ(estado(), "✓ Pago aprobado en terminal");
    const auto p = dmp.peticiones();
    EXPECT_EQ(p[0].cabecera("X-Idempotency-Key"), p[1].cabecera("X-Idempotency-Key"));
    // A second press while the approval stands sends nothing.
    auto silencio = dialogos_qt::silenciar();
    const auto antes = dmp.peticiones().size();
    QTest::mouseClick(c.terminal->boton, Qt::LeftButton);
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0], (dialogos_qt::Registro{"info", "Aviso", "Esta venta ya se cobró en la terminal."}));
    EXPECT_EQ(dmp.peticiones().size(), antes);
}

TEST_F(CobroTerminal, CancelarTrasAprobar) {
    auto& c = abrir();
    cobrar();
    ASSERT_TRUE(c.terminal->cobro_terminal_aprobado());
    {
        // Answers no, so reject() leaves the checkout open; the scope ends this silencer before
        // the one that answers yes.
        auto no = dialogos_qt::silenciar(false);
        c.reject();
        ASSERT_EQ(no.registro().size(), 1);
        EXPECT_EQ(no.registro()[0].titulo, "Cobro ya aprobado en terminal");
        EXPECT_EQ(no.registro()[0].mensaje,
                  "Ya se cobró esta venta con la terminal (el cliente ya pagó), pero la venta todavía no se ha guardado.\n\n"
                  "¿Seguro que quieres cancelar? El cobro va a quedar pendiente de asociar a una venta — revísalo después en "
                  "Configuración > Mi Sistema > Cobros con terminal.");
        EXPECT_TRUE(c.isVisible());
    }
    auto si = dialogos_qt::silenciar(true);
    c.reject();
    EXPECT_FALSE(c.isVisible());
    const Filas f = filas();
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].texto("estado"), "aprobado");  // an orphan for the log
    EXPECT_TRUE(f[0].es_nulo("venta_id"));
}

// The cashier cancels once the order is on the terminal: the service refuses, the charge keeps being
// watched, and the client's payment still lands in the log as approved; without a sale it is an orphan.
TEST_F(CobroTerminal, CancelacionRehusadaYPagoDespues) {
    dmp.serie = std::vector<std::string>(12, "at_terminal");
    dmp.serie.push_back("processed");
    auto& c = abrir();
    // At 40 ms between polls the twelve waiting answers last about 480 ms, so the Escape at 250 ms
    // comes after some polls but before the payment.
    c.terminal->ms_entre_consultas = 40;
    QString aviso;
    AlMostrarse<DialogoEsperandoCobro> cancelar([&](DialogoEsperandoCobro* d) {
        // After the first poll, so that the order is on the terminal already.
        QTimer::singleShot(250, d, [d, &aviso] {
            QTest::keyClick(d, Qt::Key_Escape);
            // The wait below runs the event loop, in which the payment may close the dialog and
            // delete the label; QPointer then turns null and the wait ends.
            QPointer<QLabel> linea = d->estado;
            if (QTest::qWaitFor([&] { return !linea || linea->text() == DialogoEsperandoCobro::TEXTO_CANCELAR_EN_TERMINAL; }, 10000) && linea)
                aviso = linea->text();
        });
    });
    cobrar();
    EXPECT_EQ(aviso, DialogoEsperandoCobro::TEXTO_CANCELAR_EN_TERMINAL);
    EXPECT_EQ(estado(), "✓ Pago aprobado en terminal");
    EXPECT_TRUE(c.terminal->cobro_terminal_aprobado());
    auto si = dialogos_qt::silenciar(true);
    c.reject();
    EXPECT_FALSE(c.isVisible());
    const Filas f = filas();
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].texto("estado"), "aprobado");
    EXPECT_TRUE(f[0].es_nulo("venta_id"));
    EXPECT_EQ(dmp.pagadas(), 1);
}

TEST_F(CobroTerminal, CambiarDeMetodoTrasAprobar) {
    auto& c = abrir();
    cobrar();
    {
        auto no = dialogos_qt::silenciar(false);
        // The change signal runs at once, so the question opens and is answered inside this call.
        c.metodo->setCurrentText("Efectivo");
        ASSERT_EQ(no.registro().size(), 1);
        EXPECT_EQ(no.registro()[0].titulo, "Cobro ya aprobado en terminal");
    }
    EXPECT_EQ(c.metodo->currentText(), "Tarjeta");
    EXPECT_TRUE(c.terminal->cobro_terminal_aprobado());
    {
        // Accepting gives up the approval: the method changes, the label empties and the client
        // can be chosen again.
        auto si = dialogos_qt::silenciar(true);
        c.metodo->setCurrentText("Efectivo");
    }
    EXPECT_EQ(c.metodo->currentText(), "Efectivo");
    EXPECT_FALSE(c.terminal->cobro_terminal_aprobado());
    EXPECT_FALSE(c.terminal->boton->isVisible());
    EXPECT_TRUE(c.terminal->estado->text().isEmpty());
    EXPECT_TRUE(c.cliente->isEnabled());
    // A cash sale now: the charge is not linked, and cancelling would not have asked.
    QTest::mouseClick(c.confirmar, Qt::LeftButton);
    ASSERT_TRUE(c.venta_id);
    EXPECT_TRUE(db->cobros_terminal_por_venta(*c.venta_id).isEmpty());
    EXPECT_TRUE(filas()[0].es_nulo("venta_id"));
}

TEST_F(CobroTerminal, FallaAlGuardarLaVenta) {
    auto& c = abrir();
    cobrar();
    // Makes the save fail after the approval, so the error must also warn that the client has
    // paid.
    c.falla_al_guardar = true;
    {
        auto s = dialogos_qt::silenciar();
        QTest::mouseClick(c.confirmar, Qt::LeftButton);
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro()[0].titulo, "Error");
        EXPECT_EQ(s.registro()[0].mensaje,
                  "No se pudo registrar la venta:\ndisco lleno\n\n⚠ El cobro con terminal YA se había aprobado antes de este "
                  "error — el cliente ya pagó aunque la venta no se guardó. Verifica el cobro en tu cuenta de Mercado "
                  "Pago/Stripe y en Configuración > Mi Sistema > Cobros con terminal antes de volver a cobrar.");
    }
    EXPECT_TRUE(c.isVisible());
    EXPECT_TRUE(filas()[0].es_nulo("venta_id"));
    // The approval stays in force: the next confirmation links the same charge.
    c.falla_al_guardar = false;
    QTest::mouseClick(c.confirmar, Qt::LeftButton);
    ASSERT_TRUE(c.venta_id);
    EXPECT_EQ(filas()[0].valor("venta_id").toLongLong(), *c.venta_id);
    EXPECT_EQ(filas().size(), 1);
}

TEST_F(CobroTerminal, BotonSoloConTarjetaYTerminal) {
    auto& c = abrir();
    for (const char* m : {"Efectivo", "Transferencia"}) {
        c.metodo->setCurrentText(m);
        EXPECT_FALSE(c.terminal->boton->isVisible()) << m;
    }
    checkout.reset();
    // stripe_location_id is left out, and a terminal with incomplete settings offers no button.
    db->set_config("config_terminal", R"({"proveedor":"stripe","stripe_secret_key":"sk","stripe_reader_id":"tmr"})");
    auto& sin = abrir();
    EXPECT_FALSE(sin.terminal->boton->isVisible());
    QTest::mouseClick(sin.confirmar, Qt::LeftButton);  // a card sale without a terminal charge
    EXPECT_TRUE(sin.venta_id);

    checkout.reset();
    usar_mercadopago();
    // With a total of zero the button can still be pressed, but the charge is refused before a row
    // is written.
    auto& cero = abrir(0);
    auto s = dialogos_qt::silenciar();
    QTest::mouseClick(cero.terminal->boton, Qt::LeftButton);
    ASSERT_EQ(s.registro().size(), 1);
    EXPECT_EQ(s.registro()[0], (dialogos_qt::Registro{"error", "Error", "El total debe ser mayor a cero."}));
    EXPECT_TRUE(filas().isEmpty());
}

// While the charge is being started the checkout can neither confirm nor close.
TEST_F(CobroTerminal, MientrasSeEnvia) {
    auto& c = abrir();
    // The 800 ms delay holds the answer back, so the checks below run while the start is still
    // under way.
    dmp.forzar({.estado = 503, .cuerpo = R"({"message":"lento"})", .demora_ms = 800});
    QTest::mouseClick(c.terminal->boton, Qt::LeftButton);
    EXPECT_TRUE(c.terminal->enviando());
    EXPECT_EQ(estado(), "Enviando a la terminal...");
    EXPECT_FALSE(c.terminal->boton->isEnabled());
    EXPECT_FALSE(c.confirmar->isEnabled());
    c.reject();
    EXPECT_TRUE(c.isVisible());
    // The change is undone without a question, since the outcome of the charge is not known yet.
    c.metodo->setCurrentText("Efectivo");
    EXPECT_EQ(c.metodo->currentText(), "Tarjeta");
    ASSERT_TRUE(esperar([&] { return !c.terminal->enviando(); }));
    EXPECT_EQ(estado(), "✗ lento");
    EXPECT_TRUE(c.confirmar->isEnabled());
}

// The log cannot be written around the provider (a failing write, since a real lock cannot be timed
// between the provider's answer and the row): an order that could not be logged is cancelled at the
// terminal and the cashier told so; a payment whose row cannot be updated is remembered first, so the
// checkout never charges again, and the sale still links it.
TEST_F(CobroTerminal, UnaEscrituraQueFallaAlrededorDelProveedor) {
    struct Caso {
        const char* que;
        const char* disparador;
        bool aprobado;
        QString estado;
    };
    // The first trigger stops only the pending row, so the later row for the cancelled order can
    // be written. The second stops updates that leave the charge without a sale, which includes
    // the one to approved.
    const QList<Caso> casos = {
        {"sin fila pendiente", "BEFORE INSERT ON cobros_terminal WHEN NEW.estado = 'pendiente'", false,
         "✗ No se pudo anotar el cobro en el registro (falla inyectada), así que se canceló en la terminal. Vuelve a "
         "cobrar."},
        {"sin actualizar a aprobado", "BEFORE UPDATE ON cobros_terminal WHEN NEW.venta_id IS NULL", true,
         "✓ Pago aprobado en terminal"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // RAISE(ABORT) makes the statement fail with that text, which the first case finds in the
        // label. In SQLite a TEMP trigger works only for the connection that made it, so it is
        // created on the one belonging to db.
        conexion_de(*db).ejecutar_script(QStringLiteral("CREATE TEMP TRIGGER falla %1 BEGIN SELECT RAISE(ABORT, 'falla "
                                                        "inyectada'); END")
                                             .arg(QString::fromLatin1(c.disparador)));
        // Counted per case because the double keeps earlier orders: one after the first case, two
        // after the second.
        const int ordenes_antes = dmp.ordenes();
        auto& k = abrir();
        cobrar();
        EXPECT_EQ(estado(), c.estado);
        EXPECT_EQ(k.terminal->cobro_terminal_aprobado(), c.aprobado);
        EXPECT_EQ(dmp.ordenes(), ordenes_antes + 1);
        if (!c.aprobado) {
            // Cancelled at the provider, and the end is on the log; no live order is left behind.
            EXPECT_EQ(dmp.estado_de(filas().first().texto("order_id").toStdString()), "canceled");
            EXPECT_EQ(filas().first().texto("estado"), "cancelado_por_usuario");
        } else {
            // Never charged again from this checkout.
            auto silencio = dialogos_qt::silenciar();
            QTest::mouseClick(k.terminal->boton, Qt::LeftButton);
            // value(0) gives a default entry when no box came, so the check fails instead of
            // reading past the end.
            EXPECT_EQ(silencio.registro().value(0).mensaje, "Esta venta ya se cobró en la terminal.");
            EXPECT_EQ(dmp.ordenes(), ordenes_antes + 1);
        }
        // Dropped before confirming so that the sale is saved without the injected failure, and
        // because the next case creates a trigger of the same name.
        conexion_de(*db).ejecutar_script(QStringLiteral("DROP TRIGGER falla"));
        if (c.aprobado) {
            QTest::mouseClick(k.confirmar, Qt::LeftButton);
            ASSERT_TRUE(k.venta_id);
            const Filas f = db->cobros_terminal_por_venta(*k.venta_id);
            ASSERT_EQ(f.size(), 1);
            // The update to approved had failed, so confirming has to write the remembered state
            // and final answer along with the sale.
            EXPECT_EQ(f[0].texto("estado"), "aprobado");
            EXPECT_TRUE(f[0].texto("respuesta_raw").contains("processed"));
        }
    }
}
