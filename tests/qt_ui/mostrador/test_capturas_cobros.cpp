// Pictures of the card-terminal windows for a person to look at; written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "comun/dobles_terminal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "services/terminal_mercadopago.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// One database and one payment double serve both themes, so whatever a picture changes on them
// must be put back or allowed for in the second pass.
class CapturasCobros : public BdTemporal {
protected:
    void SetUp() override {
        // Skipping returns before the base SetUp, so without a folder no database is made and
        // antes is never filled; TearDown has to make the same check.
        if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "VET_CAPTURAS is not set";
        BdTemporal::SetUp();
        // Copied before registrar_todo runs, so that TearDown can put back the factory that was
        // there before this test.
        antes = caja_qt::terminal_del_cobro();
        pantallas_qt::Registro r;
        pantallas_qt::registrar_todo(r);
        db->set_config("url_api_mercadopago", QString::fromStdString(dmp.base()));
        db->set_config("config_terminal", R"({"mp_access_token":"APP_USR-x","mp_terminal_id":"PAX1"})");
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp; going on here would overwrite the
        // shared factory with the unfilled antes.
        if (capturas::carpeta().isEmpty()) return;
        caja_qt::terminal_del_cobro() = antes;
        BdTemporal::TearDown();
    }
    caja_qt::FabricaTerminal antes;
    dobles::DobleMercadoPago dmp;
};

TEST_F(CapturasCobros, Ventanas) {
    for (bool oscuro : {false, true}) {
        const QString tema = oscuro ? "_oscuro" : "_claro";
        auto fondo = capturas::fondo(oscuro);
        const Carrito carrito{{.nombre = "Consulta", .cantidad = 1, .precio_unitario = 350},
                              {.nombre = "Vacuna séxtuple", .cantidad = 1, .precio_unitario = 420}};
        {
            DialogoFinalizarVenta d(fondo.get(), *db, carrito, [] { return QStringLiteral("cajera"); });
            // The charge button is hidden for cash and transfer, so the card has to be chosen
            // before the first picture.
            d.metodo_pago->setCurrentText("Tarjeta");
            auto* lado = d.findChild<CobroConTerminal*>();
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, "cobro_terminal_boton" + tema));
            // The four outcomes are painted straight onto the label, so no charge is started;
            // nombre becomes part of the picture's name, as in cobro_terminal_enviando_claro.
            const struct { const char* nombre; const char* texto; QString color; } lineas[] = {
                {"enviando", "Enviando a la terminal...", estilos_qt::TEXTO_TENUE},
                {"aprobado", "✓ Pago aprobado en terminal", estilos_qt::EXITO},
                {"incierto", "⚠ No se pudo confirmar la cancelación — revisa con el proveedor antes de volver a cobrar.", estilos_qt::PELIGRO},
                {"fallido", "✗ No se completó el pago (cancelado, rechazado o expiró).", estilos_qt::PELIGRO},
            };
            for (const auto& l : lineas) {
                lado->estado->setText(l.texto);
                lado->estado->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(l.color));
                ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("cobro_terminal_%1").arg(l.nombre) + tema));
            }
            d.done(QDialog::Rejected);
        }
        {
            const auto orden = terminal_mercadopago::crear_cobro({"APP_USR-x", QString::fromStdString(dmp.base())}, "PAX1", 770);
            // at_terminal is not an end state, so the dialog is still waiting when its picture is
            // taken.
            dmp.serie = {"at_terminal"};
            DialogoEsperandoCobro e(fondo.get(), "mercadopago", {"APP_USR-x", QString::fromStdString(dmp.base())},
                                    orden.datos.value("id").toString(), 1770.5);
            e.poner_periodos(20, 30);
            e.show();
            QTest::qWait(300);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &e, "esperando_cobro" + tema));
            // A 500 to the cancellation leaves its outcome unknown, which brings up the warning
            // box pictured below.
            dmp.estado_cancelar = 500;
            AlMostrarse<QMessageBox> aviso([&](QMessageBox* m) {
                // EXPECT lets the lambda go on to accept() when saving fails; ASSERT would return
                // first and leave the box open.
                EXPECT_TRUE(capturas::guardar(fondo.get(), m, "cancelacion_incierta" + tema));
                m->accept();
            });
            e.reject();
            ASSERT_TRUE(QTest::qWaitFor([&] { return e.resultado.has_value(); }, 20000));
            // Put back because the dark pass uses the same double.
            dmp.estado_cancelar = 200;
        }
        {
            const qint64 v = db->registrar_venta(carrito, "Tarjeta", "Cliente Mostrador", std::nullopt);
            // Rows go in on the light pass only; the dark pass reads the same five, where a second
            // insertion would show ten.
            if (!oscuro) {
                db->registrar_cobro_terminal("aprobado", "mercadopago", 770, {.venta_id = v, .empleado_usuario = "ana"});
                db->registrar_cobro_terminal("aprobado", "stripe", 1250.5, {.empleado_usuario = "beto"});
                db->registrar_cobro_terminal("Your card was declined.", "stripe", 300, {});
                db->registrar_cobro_terminal("error", "mercadopago", 90, {.error = "x", .empleado_usuario = "ana"});
                db->registrar_cobro_terminal("aprobado", "mercadopago", 12345.67, {.empleado_usuario = "ana"});
            }
            DialogoCobrosTerminal log(fondo.get(), *db);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &log, "cobros_terminal" + tema));
            log.reject();
        }
        {
            // A loopback address, so whatever the dialog sends stays on this machine.
            DialogoCrearLocationStripe f(fondo.get(), {"sk_test_x", "https://127.0.0.1:1/v1"});
            f.campos["nombre"]->setText("Clínica Veterinaria Centro");
            f.campos["calle"]->setText("Av. Juárez 120");
            ASSERT_TRUE(capturas::guardar(fondo.get(), &f, "nueva_ubicacion" + tema));
            f.reject();
        }
    }
}
