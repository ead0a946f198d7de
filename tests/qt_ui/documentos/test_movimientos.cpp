// Cash and stock movements recorded by hand.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/reloj.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// Each test drives a real TabMovimientos over the temporary database, which starts with one
// product, G-1 with a stock of 3. A test fills the form's widgets, presses a button through pulsar
// and then compares three things: the boxes that came up, the rows stored and the texts the page
// shows.
class Movimientos : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        gasas = producto(QStringLiteral("G-1"), QStringLiteral("Gasas"), 3);
        // The callback counts the page's notices that stock has changed. It captures the fixture,
        // so the page must not outlive it.
        pantalla = std::make_unique<TabMovimientos>(
            ContextoPantalla{.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }},
            [this] { ++avisos_de_inventario; });
        pantalla->refrescar();  // as the window does when it first shows it
    }
    void TearDown() override {
        // The page was built on the test database, so it is destroyed before the base class tears
        // down.
        pantalla.reset();
        BdTemporal::TearDown();
    }
    // Both stock flags follow `controla`, so false gives a product whose pieces are not counted.
    qint64 producto(const QString& codigo, const QString& nombre, qint64 stock, bool controla = true) {
        return db->agregar_producto(codigo, nombre, {}, QStringLiteral("Material"), 5, 10, stock, 1, {}, {}, {},
                                    {.controla_stock = controla, .alerta_stock = controla});
    }
    // The boxes shown while pressing `boton`, answering every question with `respuesta`.
    QList<dialogos_qt::Registro> pulsar(QPushButton* boton, bool respuesta = true) {
        // The silencer must be alive during the click, because it answers the boxes and keeps
        // their texts. Each press has its own, so the list returned holds the boxes of that press
        // alone.
        auto silencio = dialogos_qt::silenciar(respuesta);
        boton->click();
        return silencio.registro();
    }
    // The boxes are not handed back; a test reads the outcome of the search in ui.producto.
    void buscar(const QString& codigo) {
        pantalla->ui.codigo->setText(codigo);
        pulsar(pantalla->ui.buscar);
    }

    qint64 gasas = 0;
    int avisos_de_inventario = 0;
    std::unique_ptr<TabMovimientos> pantalla;
};

// The checks come in a fixed order: amount, concept, then the question. The final balance is 1000
// in minus 1150 out, -150, written "$-150.00" with the sign after the peso.
TEST_F(Movimientos, CajaRechazaVaciosPreguntaYElSaldoLlevaElSignoTrasElPeso) {
    EXPECT_EQ(pantalla->ui.saldo->text(), "Saldo neto: $0.00  (entradas $0.00 / salidas $0.00)");
    auto r = pulsar(pantalla->ui.registrar_caja);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].mensaje, "El monto es obligatorio.");
    pantalla->ui.monto->setValue(1150.0);
    // Spaces alone count as no concept. The amount is valid by now, so this press gets one step
    // further than the first.
    pantalla->ui.concepto->setText(QStringLiteral("   "));
    r = pulsar(pantalla->ui.registrar_caja);
    EXPECT_EQ(r.at(0).mensaje, "El concepto es obligatorio.");

    pantalla->ui.tipo_caja->setCurrentText(QStringLiteral("SALIDA"));
    pantalla->ui.concepto->setText(QStringLiteral(" Pago de luz "));
    r = pulsar(pantalla->ui.registrar_caja, false);  // No: nothing stored, form untouched
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].titulo, "Confirmar movimiento de caja");
    EXPECT_EQ(r[0].mensaje, "Tipo: SALIDA\nMonto: $1,150.00\nConcepto: Pago de luz\n\n¿Registrar este movimiento?");
    EXPECT_EQ(pantalla->ui.monto->value(), 1150.0);
    EXPECT_TRUE(db->listar_movimientos_caja().isEmpty());

    // This time the answer is yes. Storing clears the amount and the concept but keeps the type,
    // ready for another movement of the same kind.
    pulsar(pantalla->ui.registrar_caja);
    EXPECT_EQ(pantalla->ui.monto->value(), 0.0);
    EXPECT_TRUE(pantalla->ui.concepto->text().isEmpty());
    EXPECT_EQ(pantalla->ui.tipo_caja->currentText(), "SALIDA");
    // This one goes straight to the database, behind the page's back, so the page needs refrescar
    // to show it.
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 1000.0, QStringLiteral("Fondo"), QStringLiteral("ana"));
    pantalla->refrescar();
    EXPECT_EQ(pantalla->ui.saldo->text(), "Saldo neto: $-150.00  (entradas $1,000.00 / salidas $1,150.00)");
    ASSERT_EQ(pantalla->ui.modelo_caja->rowCount(), 2);
    // The latest movement is listed first: row 0 is the ENTRADA and row 1 the SALIDA made through
    // the form. Its concept was stored without the spaces around it, and its user is the one
    // empleado_getter gives.
    const Fila salida = *pantalla->ui.modelo_caja->fila(1);
    EXPECT_EQ(salida.texto("concepto"), "Pago de luz");
    EXPECT_EQ(salida.texto("empleado_usuario"), "ana");

    // only the type and the amount are coloured, never the whole row
    auto* m = pantalla->ui.modelo_caja;
    EXPECT_EQ(m->data(m->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor("#c62828"));
    EXPECT_EQ(m->data(m->index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor("#c62828"));
    EXPECT_EQ(m->data(m->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor("#2e7d32"));
    // A column outside those two returns no colour of its own, so the view paints it as usual.
    EXPECT_FALSE(m->data(m->index(1, 3), Qt::ForegroundRole).isValid());
}

TEST_F(Movimientos, ElProductoSeBuscaPorCodigoExactoDeProductosActivos) {
    EXPECT_EQ(pulsar(pantalla->ui.buscar).at(0).mensaje, "Ingresa un código de producto.");
    // a product with a movement is deactivated, not deleted: its code is found no more
    const qint64 viejo = producto(QStringLiteral("X-1"), QStringLiteral("Venda vieja"), 0);
    db->registrar_movimiento_inventario(viejo, QStringLiteral("ENTRADA"), 1, QStringLiteral("Alta"));
    db->eliminar_producto(viejo);
    // Checks that the row is still there and inactive; otherwise the search below could fail
    // simply because the product no longer exists.
    ASSERT_FALSE(db->obtener_producto(viejo)->flag("activo"));
    buscar(QStringLiteral("X-1"));
    EXPECT_EQ(pantalla->ui.producto->text(), "No se encontró ningún producto activo con el código 'X-1'.");
    EXPECT_FALSE(pantalla->producto_actual());
    // Spaces around the code are ignored, and a failed search does not get in the way of the next
    // one.
    buscar(QStringLiteral(" G-1 "));
    EXPECT_EQ(pantalla->ui.producto->text(), "Gasas  |  Stock actual: 3");
    // With a product found, an untouched quantity of 0 is the next thing refused.
    EXPECT_EQ(pulsar(pantalla->ui.registrar_inventario).at(0).mensaje, "La cantidad es obligatoria.");
}

TEST_F(Movimientos, SalidasRespetanElStockYVanAlProductoBuscado) {
    const qint64 venda = producto(QStringLiteral("V-1"), QStringLiteral("Venda"), 10);
    buscar(QStringLiteral("G-1"));
    pantalla->ui.tipo_inventario->setCurrentText(QStringLiteral("SALIDA"));
    pantalla->ui.cantidad->setValue(5);
    pantalla->ui.motivo->setText(QStringLiteral("Caducó"));
    // Stock is checked after the question is answered: the first box is the confirmation, the
    // second the refusal of 5 pieces against 3. The refusal leaves the stock and the form as they
    // were.
    auto r = pulsar(pantalla->ui.registrar_inventario);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].titulo, "Error de validación");
    EXPECT_EQ(r[1].mensaje, "Stock insuficiente. Disponible: 3, solicitado: 5");
    EXPECT_EQ(db->obtener_producto(gasas)->entero("stock"), 3);

    // another code typed but not searched: the movement still goes to the product found
    pantalla->ui.codigo->setText(QStringLiteral("V-1"));
    // Taking exactly what is left is allowed: 3 - 3 = 0. The reason typed for the refused attempt
    // is still in the form, so it appears in this question.
    pantalla->ui.cantidad->setValue(3);
    r = pulsar(pantalla->ui.registrar_inventario);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].mensaje, "Producto: Gasas\nTipo: SALIDA\nCantidad: 3\nMotivo: Caducó\n\n¿Registrar este movimiento?");
    EXPECT_EQ(db->obtener_producto(gasas)->entero("stock"), 0);
    EXPECT_EQ(db->obtener_producto(venda)->entero("stock"), 10);
    EXPECT_EQ(pantalla->ui.producto->text(), "Gasas  |  Stock actual: 0");
    EXPECT_EQ(pantalla->ui.cantidad->value(), 0);
    EXPECT_TRUE(pantalla->ui.motivo->text().isEmpty());
    // One notice for two presses: the refused one changed no stock and sent none.
    EXPECT_EQ(avisos_de_inventario, 1);
    ASSERT_EQ(pantalla->ui.modelo_inventario->rowCount(), 1);
    EXPECT_EQ(pantalla->ui.modelo_inventario->fila(0)->texto("nombre_producto"), "Gasas");
}

TEST_F(Movimientos, UnProductoQueNoCuentaPiezasSeRechazaAntesDePreguntar) {
    const qint64 servicio = producto(QStringLiteral("S-1"), QStringLiteral("Baño medicado"), 0, false);
    buscar(QStringLiteral("S-1"));
    pantalla->ui.cantidad->setValue(2);
    pantalla->ui.motivo->setText(QStringLiteral("Ajuste"));
    // The press would answer yes, so a single box shows that the refusal came instead of the
    // question, not after it.
    const auto r = pulsar(pantalla->ui.registrar_inventario);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].mensaje, "«Baño medicado» no lleva cuenta de piezas («Omitir stock»): no se le registran entradas "
                            "ni salidas.");
    EXPECT_EQ(db->obtener_producto(servicio)->entero("stock"), 0);
    EXPECT_TRUE(db->listar_movimientos_inventario().isEmpty());
}

TEST_F(Movimientos, ElComboPintaElTipoElegido) {
    QComboBox* c = pantalla->ui.tipo_caja;
    EXPECT_TRUE(c->styleSheet().contains("#2e7d32"));
    c->setCurrentText(QStringLiteral("SALIDA"));
    EXPECT_EQ(c->styleSheet(), "QComboBox { color: #c62828; font-weight: bold; }");
    // Each entry of the list has a colour of its own, so ENTRADA stays green while the closed
    // combo is red for SALIDA.
    EXPECT_EQ(c->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor("#2e7d32"));
}

}  // namespace
