/*
 * Exercises the log of terminal charges and the form that creates a Stripe location, the first
 * over a temporary database and the second over a local Stripe double. The log tests write charges
 * straight into the database, open the dialog on them and read its model through `celda`; the
 * newest charge is row 0. The form test fills the fields, presses the create button and waits for
 * the request to end before it looks at the message shown and at the body the double received.
 */
#include "comun/bd_temporal.h"
#include "comun/dobles_terminal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Gives a charge a real sale to be linked to; the id returned goes into `venta_id`.
qint64 venta(Database& db, double total) {
    return db.registrar_venta({{.nombre = "Consulta", .cantidad = 1, .precio_unitario = total}}, "Tarjeta", "Cliente Mostrador",
                              std::nullopt);
}

// For a colour role the result is the "#rrggbb" name, or an empty string when the cell has no
// colour of its own. The role test matters because a QVariant holding text can convert to QColor:
// without it, display text that happens to name a colour would come back as hex.
QString celda(DialogoCobrosTerminal& d, int fila, int col, int rol = Qt::DisplayRole) {
    return d.modelo->data(d.modelo->index(fila, col), rol).value<QColor>().isValid() && rol != Qt::DisplayRole
               ? d.modelo->data(d.modelo->index(fila, col), rol).value<QColor>().name()
               : d.modelo->data(d.modelo->index(fila, col), rol).toString();
}

}  // namespace

class RegistroCobros : public BdTemporal {};

TEST_F(RegistroCobros, HuerfanosEnRojoYContados) {
    const qint64 v = venta(*db, 1234.5);
    const qint64 ligado = db->registrar_cobro_terminal("aprobado", "mercadopago", 1234.5, {.venta_id = v, .empleado_usuario = "ana"});
    // Approved and without a sale: the only one of the six that counts as an orphan. The four
    // below have no sale either, but their state is not "aprobado", so they stay unmarked.
    const qint64 huerfano = db->registrar_cobro_terminal("aprobado", "stripe", 80, {.empleado_usuario = "beto"});
    db->registrar_cobro_terminal("pendiente", "mercadopago", 10, {});
    db->registrar_cobro_terminal("error", "mercadopago", 20, {.error = "x"});
    db->registrar_cobro_terminal("cancelacion_incierta", "mercadopago", 30, {});
    db->registrar_cobro_terminal("Your card was declined.", "stripe", 40, {.empleado_usuario = ""});

    DialogoCobrosTerminal d(nullptr, *db);
    EXPECT_EQ(d.windowTitle(), "Cobros con terminal");
    ASSERT_EQ(d.modelo->rowCount(), 6);
    EXPECT_EQ(d.huerfanos(), 1);
    EXPECT_FALSE(d.aviso->isHidden());
    EXPECT_EQ(d.aviso->text(), "⚠ 1 cobro(s) aprobado(s) sin venta asociada — el cliente ya pagó pero la venta no se guardó. "
                               "Revísalos contra tu cuenta de Mercado Pago/Stripe.");
    // Newest first: the Stripe failure message is its state, without cashier and without sale.
    EXPECT_EQ(celda(d, 0, 1), "Your card was declined.");
    EXPECT_EQ(celda(d, 0, 4), "— sin venta —");
    EXPECT_EQ(celda(d, 0, 5), "-");
    for (int r = 0; r < 6; ++r) {
        const qint64 id = d.modelo->fila(r)->valor("id").toLongLong();
        const bool rojo = id == huerfano;
        EXPECT_EQ(celda(d, r, 0, Qt::ForegroundRole), rojo ? "#c62828" : "") << id;
        EXPECT_EQ(celda(d, r, 3, Qt::BackgroundRole), rojo ? "#fdecea" : "") << id;
        if (id == ligado) {
            EXPECT_EQ(celda(d, r, 3), "$1,234.50");
            // The sale number is padded with zeros to six digits, so sale 1 reads "#000001".
            EXPECT_EQ(celda(d, r, 4), QStringLiteral("#%1").arg(v, 6, 10, QLatin1Char('0')));
            EXPECT_EQ(celda(d, r, 5), "ana");
        }
    }
    // The amount sorts as a number.
    d.tabla->sortByColumn(3, Qt::AscendingOrder);
    // Compared as text, "$1,234.50" would come before "$10.00", since the comma sorts before the
    // zero. The order is read from the proxy because sorting leaves the source model's rows where
    // they were.
    EXPECT_EQ(d.proxy->data(d.proxy->index(0, 3)).toString(), "$10.00");
    EXPECT_EQ(d.proxy->data(d.proxy->index(5, 3)).toString(), "$1,234.50");

    // Linked meanwhile by a checkout: "Actualizar" clears the mark and the count.
    db->actualizar_cobro_terminal(huerfano, "aprobado", {.venta_id = venta(*db, 80)});
    QTest::mouseClick(d.boton_actualizar, Qt::LeftButton);
    EXPECT_EQ(d.huerfanos(), 0);
    EXPECT_TRUE(d.aviso->isHidden());
}

TEST_F(RegistroCobros, SoloLosUltimosDoscientos) {
    db->registrar_cobro_terminal("aprobado", "mercadopago", 5, {});  // the oldest, an orphan
    // With these 200 the table holds 201 charges, so the orphan falls just outside the list and is
    // neither counted nor announced.
    for (int i = 0; i < 200; ++i) db->registrar_cobro_terminal("error", "mercadopago", 100 + i, {});
    DialogoCobrosTerminal d(nullptr, *db);
    EXPECT_EQ(d.modelo->rowCount(), 200);
    EXPECT_EQ(d.huerfanos(), 0);
    EXPECT_TRUE(d.aviso->isHidden());
    // The last charge written has i = 199, hence 100 + 199 = 299 in the top row.
    EXPECT_EQ(celda(d, 0, 3), "$299.00");
}

TEST_F(RegistroCobros, AbreDesdeElMenu) {
    pantallas_qt::Registro r;
    pantallas_qt::registrar_todo(r);
    const auto* abrir = r.abridor_de("cobros_terminal");
    ASSERT_TRUE(abrir);
    db->registrar_cobro_terminal("aprobado", "stripe", 80, {});
    // The hook has to exist before the opener runs. It checks the dialog once shown and rejects
    // it, and `veces` then proves that it appeared exactly once.
    AlMostrarse<DialogoCobrosTerminal> visto([](DialogoCobrosTerminal* d) {
        EXPECT_EQ(d->huerfanos(), 1);
        d->reject();
    });
    (*abrir)({.ventana = nullptr, .db = *db, .es_admin = true});
    EXPECT_EQ(visto.veces, 1);
}

class UbicacionStripe : public ::testing::Test {
protected:
    CuentaApi cuenta() const { return {"sk_test_x", QString::fromStdString(dst.base()), 20}; }
    dobles::DobleStripe dst;
};

TEST_F(UbicacionStripe, CamposCompletosYCreacion) {
    DialogoCrearLocationStripe d(nullptr, cuenta());
    d.show();
    const QStringList valores = {"Clínica Centro", "Av. Juárez 12", "Puebla", "Puebla", "72000"};
    int i = 0;
    // Values are matched to fields by position, so `valores` must keep the order of
    // CAMPOS_LOCATION and be at least as long.
    for (const auto& c : DialogoCrearLocationStripe::CAMPOS_LOCATION) d.campos[c.clave]->setText(valores[i++]);
    // A field with only spaces counts as empty, and the form must refuse it before any request
    // goes out.
    d.campos["ciudad"]->setText("   ");
    {
        auto s = dialogos_qt::silenciar();
        QTest::mouseClick(d.boton_crear, Qt::LeftButton);
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro()[0], (dialogos_qt::Registro{"error", "Faltan datos", "Todos los campos son obligatorios."}));
    }
    EXPECT_TRUE(dst.peticiones().empty());
    d.campos["ciudad"]->setText(" Puebla ");
    // The forced answer serves a single request; the last click of the test gets the double's
    // normal one.
    dst.forzar({400, R"({"error":{"message":"Invalid <b>postal</b> code"}})"});
    {
        auto s = dialogos_qt::silenciar();
        QTest::mouseClick(d.boton_crear, Qt::LeftButton);
        // The button stays disabled while the request is under way, so a second click cannot
        // create the location twice.
        EXPECT_FALSE(d.boton_crear->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.creando(); }, 20000));
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro()[0], (dialogos_qt::Registro{"error", "Error", "No se pudo crear: Invalid <b>postal</b> code"}));
    }
    EXPECT_TRUE(d.isVisible());
    // After a failure the form stays open with its fields filled and no id, so the next click
    // sends the same data again.
    EXPECT_TRUE(d.resultado_id().isEmpty());
    QTest::mouseClick(d.boton_crear, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 20000));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.resultado_id(), "tml_1");
    // The body is form encoded: spaces become "+", "í" becomes its two UTF-8 bytes %C3%AD and the
    // brackets %5B and %5D. The city arrives without the spaces typed around it, and the country
    // is added without being one of the five values entered.
    EXPECT_EQ(dst.peticiones().back().cuerpo,
              "display_name=Cl%C3%ADnica+Centro&address%5Bline1%5D=Av.+Ju%C3%A1rez+12&address%5Bcity%5D=Puebla"
              "&address%5Bstate%5D=Puebla&address%5Bpostal_code%5D=72000&address%5Bcountry%5D=MX");
}
