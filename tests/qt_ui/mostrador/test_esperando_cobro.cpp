#include "comun/dobles_terminal.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "services/terminal_mercadopago.h"
#include "services/terminal_stripe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

bool esperar(const std::function<bool()>& hecho, int ms = 20000) { return QTest::qWaitFor(hecho, ms); }

int cuantas(dobles::Doble& d, const std::string& metodo, const std::string& fin) {
    int n = 0;
    for (const auto& p : d.peticiones())
        n += p.metodo == metodo && p.target.size() >= fin.size() && p.target.compare(p.target.size() - fin.size(), fin.size(), fin) == 0;
    return n;
}

}  // namespace

class EsperandoCobro : public ::testing::Test {
protected:
    // A charge already created at the double, followed by a waiting dialog with short periods.
    std::unique_ptr<DialogoEsperandoCobro> mp(int entre = 20, int tras_error = 30) {
        const auto orden = terminal_mercadopago::crear_cobro(cmp(), "PAX1", 250);
        orden_id = orden.datos.value("id").toString();
        auto d = std::make_unique<DialogoEsperandoCobro>(nullptr, "mercadopago", cmp(), orden_id, 250);
        d->poner_periodos(entre, tras_error);
        return d;
    }
    std::unique_ptr<DialogoEsperandoCobro> stripe() {
        const CuentaApi c{"sk_test_x", QString::fromStdString(dst.base()), 20};
        pi_id = terminal_stripe::crear_payment_intent(c, 250).datos.value("id").toString();
        terminal_stripe::enviar_cobro_a_reader(c, "tmr_caja", pi_id);
        auto d = std::make_unique<DialogoEsperandoCobro>(nullptr, "stripe", c, "tmr_caja", 250, pi_id);
        d->poner_periodos(20, 30);
        return d;
    }
    CuentaApi cmp() const { return {"APP_USR-x", QString::fromStdString(dmp.base()), 20}; }
    // Runs the dialog until it ends.
    static bool hasta_el_fin(DialogoEsperandoCobro& d) {
        d.show();
        return esperar([&] { return d.resultado.has_value(); }) && !d.isVisible();
    }

    dobles::DobleMercadoPago dmp;
    dobles::DobleStripe dst;
    QString orden_id, pi_id;
};

TEST_F(EsperandoCobro, FinesDeMercadoPago) {
    const struct {
        std::vector<std::string> serie;
        bool pagado;
        const char* detalle;
    } casos[] = {
        {{"at_terminal", "action_required", "processed"}, true, ""},
        {{"at_terminal", "failed"}, false, "failed"},
        {{"expired"}, false, "expired"},
        {{"none", "canceled"}, false, "canceled"},
    };
    for (const auto& c : casos) {
        dmp.serie = c.serie;
        auto d = mp();
        SCOPED_TRACE(c.detalle);
        ASSERT_TRUE(hasta_el_fin(*d));
        EXPECT_EQ(*d->resultado, c.pagado);
        EXPECT_EQ(d->result(), c.pagado ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(d->detalle_error, c.detalle);
        EXPECT_EQ(d->respuesta_final.value("id"), orden_id);
        EXPECT_EQ(d->respuesta_final.value("status").toString(), QString::fromStdString(c.serie.back()));
        EXPECT_EQ(cuantas(dmp, "GET", orden_id.toStdString()), static_cast<int>(c.serie.size()));
        EXPECT_EQ(cuantas(dmp, "POST", "/cancel"), 0);
    }
    EXPECT_EQ(DialogoEsperandoCobro::ESTADOS_MP_TEXTO.value("created"), "Enviado a la terminal, esperando...");
}

TEST_F(EsperandoCobro, LineaDeEstadoYFallasSeguidas) {
    const struct {
        std::vector<std::string> serie;
        const char* linea;
    } casos[] = {
        {{"at_terminal"}, "El cliente puede pagar ahora en la terminal..."},
        {{"action_required"}, "Esperando confirmación en la terminal..."},
        {{"processing"}, "Estado: processing"},
        {{"none"}, "Esperando respuesta de la terminal..."},
    };
    for (const auto& c : casos) {
        dmp.serie = c.serie;
        auto d = mp();
        d->show();
        ASSERT_TRUE(esperar([&] { return cuantas(dmp, "GET", orden_id.toStdString()) >= 2 && !d->consultando(); }));
        EXPECT_EQ(d->estado->text(), c.linea);
        // Past "created" only the terminal can cancel the order; the wait then sees it cancelled there.
        dmp.cancelar_en_la_terminal(orden_id.toStdString());
        d->reject();
        ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
        EXPECT_EQ(d->detalle_error, "canceled");
    }
    // Three failed polls in a row, then an answer: its text replaces the error line.
    dmp.serie = {"at_terminal"};
    auto d = mp();
    for (int i = 0; i < 3; ++i) dmp.forzar({500, "{}"});
    d->show();
    ASSERT_TRUE(esperar([&] { return cuantas(dmp, "GET", orden_id.toStdString()) >= 3 && !d->consultando(); }));
    EXPECT_EQ(d->estado->text(), "Error al consultar, reintentando...");
    EXPECT_TRUE(d->respuesta_final.isEmpty());
    ASSERT_TRUE(esperar([&] { return cuantas(dmp, "GET", orden_id.toStdString()) >= 4 && !d->consultando(); }));
    EXPECT_EQ(d->estado->text(), "El cliente puede pagar ahora en la terminal...");
    dmp.cancelar_en_la_terminal(orden_id.toStdString());
    d->reject();
    ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
}

TEST_F(EsperandoCobro, FinesDeStripe) {
    const struct {
        std::vector<std::string> serie;
        bool pagado;
        const char* detalle;
    } casos[] = {
        {{"in_progress", "succeeded"}, true, ""},
        {{"in_progress", "failed:Your card was declined."}, false, "Your card was declined."},
        {{"failed:"}, false, "failed"},
        // No action for a while, and a payment for another sale at the same reader: neither is ours.
        {{"ninguna", "otra", "in_progress", "succeeded"}, true, ""},
    };
    for (const auto& c : casos) {
        dst.serie = c.serie;
        auto d = stripe();
        SCOPED_TRACE(c.serie.back());
        ASSERT_TRUE(hasta_el_fin(*d));
        EXPECT_EQ(*d->resultado, c.pagado);
        EXPECT_EQ(d->detalle_error, c.detalle);
        EXPECT_EQ(d->respuesta_final.value("id"), "tmr_caja");
        EXPECT_EQ(cuantas(dst, "POST", "/cancel_action"), 0);
        dst.olvidar();
    }
}

TEST_F(EsperandoCobro, StripeSinAccionSigueEsperando) {
    dst.serie = {"ninguna"};
    auto d = stripe();
    d->show();
    ASSERT_TRUE(esperar([&] { return cuantas(dst, "GET", "/tmr_caja") >= 3 && !d->consultando(); }));
    EXPECT_EQ(d->estado->text(), "El cliente puede pagar ahora en el lector...");
    EXPECT_FALSE(d->resultado);
    QTest::mouseClick(d->boton_cancelar, Qt::LeftButton);
    ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
    EXPECT_EQ(d->detalle_error, "cancelado_por_usuario");
    EXPECT_EQ(cuantas(dst, "POST", "/cancel_action"), 1);
}

// Escape, the close box and the button all cancel at the provider before the window goes.
TEST_F(EsperandoCobro, CerrarSiempreCancelaPrimero) {
    dmp.serie = {"at_terminal"};
    const std::function<void(DialogoEsperandoCobro&)> maneras[] = {
        [](DialogoEsperandoCobro& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](DialogoEsperandoCobro& d) { d.close(); },
        [](DialogoEsperandoCobro& d) { QTest::mouseClick(d.boton_cancelar, Qt::LeftButton); },
        [](DialogoEsperandoCobro& d) { d.done(QDialog::Accepted); },
    };
    for (const auto& cerrar : maneras) {
        dmp.olvidar();
        auto d = mp(60000);  // no poll gets in the way
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        cerrar(*d);
        EXPECT_TRUE(d->isVisible() || cuantas(dmp, "POST", "/cancel") == 1);
        ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
        EXPECT_EQ(cuantas(dmp, "POST", "/cancel"), 1);
        EXPECT_FALSE(*d->resultado);
        EXPECT_EQ(d->detalle_error, "cancelado_por_usuario");
        EXPECT_TRUE(d->respuesta_final.isEmpty());  // no poll succeeded before
        EXPECT_EQ(dmp.estado_de(orden_id.toStdString()), "canceled");
    }
}

TEST_F(EsperandoCobro, CancelacionIncierta) {
    // The cancellation fails for a reason other than the order's state: it may have been paid just
    // before, and that is never read as unpaid.
    dmp.serie = {"processed"};
    auto d = mp(60000);
    dmp.estado_cancelar = 500;
    auto silencio = dialogos_qt::silenciar();
    d->show();  // the silent mode closes it at once, which cancels
    ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
    EXPECT_FALSE(*d->resultado);
    EXPECT_EQ(d->detalle_error, "cancelacion_incierta");
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].tipo, "warning");
    EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo confirmar la cancelación");
    EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("Se intentó cancelar el cobro, pero no se pudo confirmar con el proveedor."));

    dst.estado_cancelar = 400;
    auto s = stripe();
    s->show();
    ASSERT_TRUE(esperar([&] { return s->resultado.has_value(); }));
    EXPECT_EQ(s->detalle_error, "cancelacion_incierta");
}

// The order reached the terminal: the service refuses to cancel it (only a "created" order is cancelled
// through the API). The cashier is told to cancel on the terminal, the charge keeps being watched, and a
// payment made meanwhile ends the wait as paid.
TEST_F(EsperandoCobro, CancelacionRehusadaSigueVigilando) {
    dmp.serie = {"at_terminal", "at_terminal", "at_terminal", "processed"};
    auto d = mp(20);
    d->show();
    ASSERT_TRUE(esperar([&] { return cuantas(dmp, "GET", orden_id.toStdString()) >= 1 && !d->consultando(); }));
    d->reject();
    ASSERT_TRUE(esperar([&] { return cuantas(dmp, "POST", "/cancel") == 1 && !d->consultando(); }));
    EXPECT_FALSE(d->resultado.has_value());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->estado->text(), DialogoEsperandoCobro::TEXTO_CANCELAR_EN_TERMINAL);
    EXPECT_TRUE(d->boton_cancelar->isEnabled());
    ASSERT_TRUE(hasta_el_fin(*d));
    EXPECT_TRUE(*d->resultado);
    EXPECT_EQ(d->respuesta_final.value("status"), "processed");
    EXPECT_EQ(dmp.pagadas(), 1);
    // Each cancellation went with its own key.
    for (const auto& p : dmp.peticiones())
        if (p.metodo == "POST") {
            EXPECT_EQ(p.cabecera("X-Idempotency-Key").size(), 36u) << p.target;
        }
}

// A cancel asked while a poll is out waits for its answer; the calls never overlap.
TEST_F(EsperandoCobro, CancelarDuranteUnaConsulta) {
    dmp.serie = {"created"};
    auto d = mp(10);
    dmp.demorar_todo(600);
    d->show();
    ASSERT_TRUE(esperar([&] { return d->consultando(); }));
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->boton_cancelar->isEnabled());
    EXPECT_EQ(cuantas(dmp, "POST", "/cancel"), 0);
    ASSERT_TRUE(esperar([&] { return d->resultado.has_value(); }));
    EXPECT_EQ(d->detalle_error, "cancelado_por_usuario");
    const auto p = dmp.peticiones();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.back().target, "/v1/orders/" + orden_id.toStdString() + "/cancel");
    EXPECT_EQ(p[p.size() - 2].metodo, "GET");
    EXPECT_GE(p.back().llegada - p[p.size() - 2].llegada, std::chrono::milliseconds(600));
    EXPECT_EQ(d->respuesta_final.value("status"), "created");  // the poll's answer, not the cancel's

    // A poll out when the cancel is asked that brings the payment ends paid, and nothing is cancelled.
    dmp.olvidar();
    dmp.serie = {"processed"};
    auto pagado = mp(10);
    pagado->show();
    ASSERT_TRUE(esperar([&] { return pagado->consultando(); }));
    pagado->reject();
    ASSERT_TRUE(esperar([&] { return pagado->resultado.has_value(); }));
    EXPECT_TRUE(*pagado->resultado);
    EXPECT_EQ(cuantas(dmp, "POST", "/cancel"), 0);
}

// The real periods, timed at the double: 2000 ms after an answer, 3000 ms after a failed poll.
TEST_F(EsperandoCobro, PausasEntreConsultas) {
    dmp.serie = {"at_terminal", "at_terminal", "processed"};
    const auto orden = terminal_mercadopago::crear_cobro(cmp(), "PAX1", 250);
    const QString id = orden.datos.value("id").toString();
    dmp.olvidar();
    dmp.forzar({503, "{}"});
    const auto abierto = dobles::Reloj::now();
    DialogoEsperandoCobro d(nullptr, "mercadopago", cmp(), id, 250);
    d.show();
    ASSERT_TRUE(esperar([&] { return d.resultado.has_value(); }, 30000));
    EXPECT_TRUE(*d.resultado);
    const auto p = dmp.peticiones();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_GE(p[0].llegada - abierto, std::chrono::milliseconds(2000));
    EXPECT_GE(p[1].llegada - p[0].llegada, std::chrono::milliseconds(3000));
    EXPECT_GE(p[2].llegada - p[1].llegada, std::chrono::milliseconds(2000));
    EXPECT_GE(p[3].llegada - p[2].llegada, std::chrono::milliseconds(2000));
}
