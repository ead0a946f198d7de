// The purchases screen, the quantity-and-cost dialog and the shopping lists, on a real store.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "documents/reporte.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/trastienda/listas_compra_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/catalogo_comun.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <cmath>

namespace {

// Reads the display text through the model attached to the view, so comparing the result with a
// literal list checks the number of rows, their order and their formatting at once. An empty model
// gives an empty list.
QStringList columna(QTableView* tabla, int c) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, c).data().toString();
    return v;
}

// Answers the quantity-and-cost dialog with these figures.
std::function<void(DialogoCantidadCosto*)> con(int cantidad, double costo, QStringList* vistos = nullptr) {
    // The capture is by copy, so the returned function outlives this call, but vistos is copied as
    // a pointer and its list must still exist when the dialog is shown. Both figures are set
    // before the click because the click is what accepts the dialog.
    return [=](DialogoCantidadCosto* d) {
        if (vistos) *vistos << d->windowTitle() << d->findChild<QLabel*>("encabezado")->text();
        d->ui.cantidad->setValue(cantidad);
        d->ui.costo->setValue(costo);
        d->ui.agregar->click();
    };
}

// Fixture for the whole suite. GoogleTest builds a new object for each test, so the supplier ids
// and the code counter start again from zero every time.
class Compras : public BdTemporal {
protected:
    // The base SetUp runs first because the next lines already use db. The suppliers are created
    // with Farma Sur first, while the picker orders by name and starts on Agro Norte, which is why
    // tests that buy from Farma Sur choose it explicitly.
    void SetUp() override {
        BdTemporal::SetUp();
        farma = db->agregar_proveedor("Farma Sur");
        otro = db->agregar_proveedor("Agro Norte");
    }
    // Creates a product the way its stock option describes it. minimo is either a number or one of
    // the option texts, and banderas_de_stock splits it into two flags. Without stock control the
    // stock given is replaced by 0, and without alerts the minimum becomes 0, so the option texts
    // are not parsed as numbers. For example, stock 2 with "5" is stored as stock 2, minimum 5.
    qint64 producto(const QString& nombre, qint64 proveedor, double costo = 11, qint64 stock = 4,
                    const QString& minimo = "2") {
        const auto [controla, alerta] = catalogo_comun::banderas_de_stock(minimo);
        // The counter gives the codes P1, P2 and so on, so products in the same test do not share
        // a code.
        return db->agregar_producto(QStringLiteral("P%1").arg(++n_), nombre, {}, {}, costo, 30, controla ? stock : 0,
                                    alerta ? minimo.toLongLong() : 0, {}, {}, {},
                                    {.proveedor_id = proveedor, .controla_stock = controla != 0,
                                     .alerta_stock = alerta != 0});
    }
    // The getter's "ana" is the user name that the registered purchases are later expected to
    // carry.
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
    // Reads the store again on each call, so it shows the state after a purchase. The result is
    // dereferenced without a check: the id must belong to an existing product.
    Fila prod(qint64 id) { return *db->obtener_producto(id); }
    // Chooses the result row with this name and adds it through the dialog.
    static void agregar(TabCompras& t, const QString& nombre, int cantidad, double costo) {
        // Searching first matters because the result list is capped; a product beyond the cap
        // would have no row to select. The match below is on the exact name, not on a prefix.
        t.ui.busqueda->setText(nombre);
        const int fila = columna(t.ui.resultados, 0).indexOf(nombre);
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // caller's own checks still run afterwards.
        ASSERT_GE(fila, 0) << nombre.toStdString();
        t.ui.resultados->selectRow(fila);
        // The answer is prepared before the click because the dialog opens and is answered while
        // the click is being handled. When click() returns, the cart already holds the new
        // figures.
        AlMostrarse<DialogoCantidadCosto> d(con(cantidad, costo));
        t.ui.agregar->click();
    }
    // Filters the movements of the whole store down to one product and keeps the store's order, so
    // cases that share a database do not count each other's entries.
    Filas movimientos_de(qint64 id) {
        Filas r;
        for (const Fila& m : db->listar_movimientos_inventario())
            if (m.entero("producto_id") == id) r << m;
        return r;
    }
    // Supplier ids, 0 until SetUp fills them in.
    qint64 farma = 0, otro = 0;
    int n_ = 0;
};

// ---------------------------------------------------------------- the purchases screen

TEST_F(Compras, ElBuscadorSoloOfreceProductosDelProveedorElegido) {
    producto("Amoxicilina", farma);
    producto("Alimento", otro);
    // Numbers are padded to two digits, 00 to 34, so that text order equals numeric order. With
    // Amoxicilina, Farma Sur has 36 products, more than the screen shows at once.
    for (int i = 0; i < 35; ++i) producto(QStringLiteral("Vacuna %1").arg(i, 2, 10, QChar('0')), farma);
    TabCompras t(contexto());
    t.refrescar();
    EXPECT_EQ(t.ui.proveedor->currentText(), "Agro Norte");  // first in name order
    EXPECT_EQ(columna(t.ui.resultados, 0), QStringList{"Alimento"});
    t.ui.proveedor->setCurrentText("Farma Sur");
    // 36 products match and 30 are shown: the list is cut at 30 rows, in name order, so
    // Amoxicilina is still first.
    EXPECT_EQ(t.ui.modelo_resultados->rowCount(), 30);
    EXPECT_EQ(columna(t.ui.resultados, 0).first(), "Amoxicilina");
    EXPECT_EQ(columna(t.ui.resultados, 1).first(), "$11.00");
    // Lower case on purpose: the search must ignore case and accept part of a name.
    t.ui.busqueda->setText("amox");
    EXPECT_EQ(columna(t.ui.resultados, 0), QStringList{"Amoxicilina"});
    EXPECT_EQ(t.ui.total->text(), "TOTAL: $0.00");
}

// A repeated product must not create a second cart line. Quantities add up and the newest cost
// replaces the earlier one, even when it is 0, which on this screen is a real price and not a
// missing one.
TEST_F(Compras, AgregarDosVecesUneLaLineaYTomaElUltimoCostoAunqueSeaCero) {
    const qint64 id = producto("Jeringa", farma, 1234.5, 7);
    TabCompras t(contexto());
    t.refrescar();
    t.ui.proveedor->setCurrentText("Farma Sur");
    {
        // While this object lives, messages are recorded instead of shown and questions are
        // answered yes; with false they are answered no. The inner block ends that before the
        // quantity dialog is needed.
        auto silencio = dialogos_qt::silenciar(true);
        t.ui.agregar->click();  // nothing chosen
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].mensaje, "Elige un producto de la lista.");
    }
    t.ui.resultados->selectRow(0);
    QStringList vistos;
    {
        // This handler captures by reference and checks the dialog as it opens, before changing
        // anything, so it sees the proposed values: quantity 1 and the product's current cost.
        AlMostrarse<DialogoCantidadCosto> d([&](DialogoCantidadCosto* dlg) {
            vistos << dlg->windowTitle() << dlg->findChild<QLabel*>("encabezado")->text();
            for (auto* l : dlg->findChildren<QLabel*>())
                if (l->text().startsWith("Stock actual")) vistos << l->text();
            EXPECT_EQ(dlg->ui.cantidad->value(), 1);
            EXPECT_EQ(dlg->ui.costo->value(), 1234.5);  // the usual cost need not be typed again
            EXPECT_EQ(dlg->ui.costo->text(), "$ 1,234.50");
            // Reuses the common answer on the open dialog, so the first addition is 2 units at 10.
            con(2, 10)(dlg);
        });
        t.ui.agregar->click();
    }
    // The texts are collected in the handler and compared here, so the check also fails if the
    // dialog did not open at all: the list would be empty.
    EXPECT_EQ(vistos, (QStringList{"Agregar a la compra", "📥  Jeringa", "Stock actual: 7  ·  costo actual: $1,234.50"}));
    // 2 units at 10 plus 3 units at 0 leave one line of 5 units at 0, whose subtotal is $0.00.
    agregar(t, "Jeringa", 3, 0);
    ASSERT_EQ(t.carrito().size(), 1);
    EXPECT_EQ(t.carrito()[0].producto_id, id);
    EXPECT_EQ(t.carrito()[0].cantidad, 5);
    EXPECT_EQ(t.carrito()[0].costo_unitario, 0.0);
    EXPECT_EQ(columna(t.ui.tabla_carrito, 3), QStringList{"$0.00"});
    {
        // Closing the dialog without accepting must leave the line at 5 units.
        AlMostrarse<DialogoCantidadCosto> cancelado([](DialogoCantidadCosto* d) { d->reject(); });
        t.ui.agregar->click();
    }
    EXPECT_EQ(t.carrito()[0].cantidad, 5);
}

// One purchase with the product's state before and after it. total is written without the currency
// sign, which the checks put in front.
struct CasoCompra {
    QString nota;
    QString minimo;  // stock option of the product
    qint64 stock;
    double costo_antes;
    int cantidad;
    double costo;
    qint64 stock_despues;
    double costo_despues;
    QString total;  // as the question and the label show it
};

TEST_F(Compras, RegistrarSumaElStockFijaElCostoYDejaUnaEntrada) {
    // The first case reads: stock 4 plus 3 bought gives 7, the cost goes from 11 to 12.50, and 3 ×
    // 12.50 is 37.50. The third makes the total long enough to need a thousands separator.
    const QList<CasoCompra> casos{
        {"the plain case", "2", 4, 11.0, 3, 12.50, 7, 12.50, "37.50"},
        {"cost 0 is accepted and stored", "2", 4, 11.0, 2, 0.0, 6, 0.0, "0.00"},
        {"thousands and cents", "5", 0, 1.0, 1000, 12.34, 1000, 12.34, "12,340.00"},
        // A product that counts no stock keeps its stock at 0 and takes the cost paid; the movement is written.
        {"Omitir stock", catalogo_comun::TEXTO_OMITIR_STOCK, 0, 9.0, 3, 12.50, 0, 12.50, "37.50"},
    };
    for (const CasoCompra& c : casos) {
        SCOPED_TRACE(c.nota.toStdString());
        // The note is part of the name, so a search for it finds one product even though the
        // earlier cases' products are still in the store. The check on the refreshed results
        // relies on that single row.
        const qint64 id = producto("Caso " + c.nota, farma, c.costo_antes, c.stock, c.minimo);
        TabCompras t(contexto());
        t.refrescar();
        t.ui.proveedor->setCurrentText("Farma Sur");
        agregar(t, "Caso " + c.nota, c.cantidad, c.costo);
        EXPECT_EQ(t.ui.total->text(), "TOTAL: $" + c.total);
        // The surrounding spaces are there to be trimmed; the stored note is expected without
        // them.
        t.ui.notas->setText("  factura A-17 ");
        auto silencio = dialogos_qt::silenciar(true);
        t.ui.registrar->click();
        // Two messages are expected, the question and then the confirmation. It is an ASSERT
        // because the following lines index both.
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[0].titulo, "Confirmar compra");
        EXPECT_EQ(silencio.registro()[0].mensaje,
                  "¿Registrar compra a 'Farma Sur' por $" + c.total +
                      "?\nEsto sumará el stock y actualizará el precio de costo de cada producto.");
        EXPECT_EQ(silencio.registro()[1].titulo, "Compra registrada");
        EXPECT_EQ(silencio.registro()[1].mensaje, "La compra se registró y el stock se actualizó.");
        EXPECT_EQ(prod(id).entero("stock"), c.stock_despues);
        EXPECT_NEAR(prod(id).real("precio_costo"), c.costo_despues, 1e-9);
        const Filas movs = movimientos_de(id);
        ASSERT_EQ(movs.size(), 1);
        // The store lists the newest purchase first, so first() is the one just registered
        // although earlier cases left theirs in the same database.
        const Fila compra = db->listar_compras().first();
        EXPECT_EQ(movs[0].texto("tipo"), "ENTRADA");
        EXPECT_EQ(movs[0].entero("cantidad"), c.cantidad);
        EXPECT_EQ(movs[0].texto("motivo"), QStringLiteral("Compra a 'Farma Sur' (folio #%1)").arg(compra.entero("id")));
        // Half a cent of tolerance: the product of two doubles may differ from the stored amount
        // in its last bits, but not by a cent.
        EXPECT_NEAR(compra.real("total"), c.cantidad * c.costo, 0.005);
        EXPECT_EQ(compra.texto("notas"), "factura A-17");
        EXPECT_EQ(compra.texto("empleado_usuario"), "ana");
        // Emptied, with the search and history read again.
        EXPECT_TRUE(t.carrito().isEmpty());
        EXPECT_TRUE(t.ui.notas->text().isEmpty());
        EXPECT_EQ(t.ui.total->text(), "TOTAL: $0.00");
        // The search box still holds this case's name, so the refreshed list has one row, and its
        // stock column must show the new figure.
        EXPECT_EQ(columna(t.ui.resultados, 2), QStringList{QString::number(c.stock_despues)});
        EXPECT_EQ(columna(t.ui.historial, 2).first(), "$" + c.total);
    }
}

// Amounts such as 0.10 have no exact binary form, so sums can drift. Here 3 × 0.10 is 0.30 and 7 ×
// 33.33 is 233.31, and the total must read 233.61 in the label, in the question and in the store.
TEST_F(Compras, ElTotalSeSumaAlCentavo) {
    const qint64 a = producto("Gasas", farma);
    const qint64 b = producto("Guantes", farma);
    TabCompras t(contexto());
    t.refrescar();
    t.ui.proveedor->setCurrentText("Farma Sur");
    agregar(t, "Gasas", 3, 0.10);
    agregar(t, "Guantes", 7, 33.33);
    EXPECT_EQ(columna(t.ui.tabla_carrito, 3), (QStringList{"$0.30", "$233.31"}));
    EXPECT_EQ(t.ui.total->text(), "TOTAL: $233.61");
    auto silencio = dialogos_qt::silenciar(true);
    t.ui.registrar->click();
    EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("¿Registrar compra a 'Farma Sur' por $233.61?"));
    // The pair is the purchase header and its lines. The lines come back in the order they entered
    // the cart, so the first one is Gasas.
    const auto [compra, lineas] = db->obtener_compra(db->listar_compras().first().entero("id"));
    EXPECT_NEAR(compra->real("total"), 233.61, 0.005);
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_NEAR(lineas[0].real("subtotal"), 0.30, 0.005);
    EXPECT_NEAR(prod(a).real("precio_costo"), 0.10, 1e-9);
    EXPECT_NEAR(prod(b).real("precio_costo"), 33.33, 1e-9);
}

// Goes through three refusals in turn: an empty cart, a line whose product is gone, and a supplier
// the store rejects. After the last one the cart and notes must be as the user left them and the
// store must have nothing written.
TEST_F(Compras, LasNegativasDejanCarritoNotasYProveedor) {
    const qint64 id = producto("Suero", farma);
    const qint64 borrado = producto("Borrado", farma);
    const qint64 lista = db->guardar_lista_compra(
        "Pedido", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 2, .costo_estimado = 5},
                   {.producto_id = borrado, .nombre_producto = "Borrado", .cantidad = 1}},
        {.proveedor_id = farma});
    db->eliminar_producto(borrado);  // never used: gone, and the list line loses its link
    TabCompras t(contexto());
    t.refrescar();
    {
        auto silencio = dialogos_qt::silenciar(true);
        t.ui.registrar->click();
        // value(0) gives an empty entry when nothing was recorded, so a missing message fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(silencio.registro().value(0).titulo, "Compra vacía");
        EXPECT_EQ(silencio.registro().value(0).mensaje, "Agrega al menos un producto antes de registrar.");
    }
    const auto [cab, det] = db->obtener_lista_compra(lista);
    // Loading the list also moves the picker from Agro Norte, its starting choice, to the list's
    // own supplier. The line without a product is kept and labelled, so the user can see what to
    // remove.
    t.cargar_lista(*cab, det);
    EXPECT_EQ(t.ui.proveedor->currentText(), "Farma Sur");
    EXPECT_EQ(columna(t.ui.tabla_carrito, 0), (QStringList{"Suero", "Borrado (ya no está en el catálogo)"}));
    t.ui.notas->setText("urgente");
    {
        auto silencio = dialogos_qt::silenciar(true);
        t.ui.registrar->click();
        ASSERT_EQ(silencio.registro().size(), 1);  // refused before the question
        EXPECT_EQ(silencio.registro()[0].mensaje, "«Borrado» ya no está en el catálogo: quítalo de la compra.");
    }
    // The supplier deactivated while the picker still shows it: the store's sentence.
    t.ui.tabla_carrito->selectRow(1);
    // Removing the orphan line leaves Suero, 2 units at 5, which is the $10.00 seen at the end of
    // the test.
    t.ui.quitar->click();
    db->eliminar_proveedor(farma);
    {
        auto silencio = dialogos_qt::silenciar(true);
        t.ui.registrar->click();
        // The screen still believes in the supplier, so the question is asked first and the
        // refusal comes from the store afterwards.
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[1].titulo, "Error");
        EXPECT_EQ(silencio.registro()[1].mensaje, "El proveedor seleccionado no existe.");
    }
    EXPECT_EQ(t.carrito().size(), 1);
    EXPECT_EQ(t.ui.notas->text(), "urgente");
    EXPECT_TRUE(db->listar_compras().isEmpty());
    // 4 is the default stock given by producto, so the failed purchase added nothing.
    EXPECT_EQ(prod(id).entero("stock"), 4);
    EXPECT_TRUE(movimientos_de(id).isEmpty());

    // At the next refresh it leaves both pickers; the cart goes to the supplier the picker shows.
    t.refrescar();
    EXPECT_EQ(t.ui.proveedor->count(), 1);
    EXPECT_EQ(t.ui.filtro->count(), 2);
    auto silencio = dialogos_qt::silenciar(true);
    t.ui.registrar->click();
    EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("¿Registrar compra a 'Agro Norte' por $10.00?"));
    EXPECT_EQ(db->listar_compras().first().texto("nombre_proveedor"), "Agro Norte");
}

// With no supplier to choose, the search is empty too, so the cart is filled by loading a list.
// With a line in it, the refusal can be about the missing supplier and not about an empty cart.
TEST_F(Compras, SinProveedorActivoNoHayResultadosYSePideUno) {
    db->eliminar_proveedor(farma);
    db->eliminar_proveedor(otro);
    const qint64 id = producto("Suero", farma);
    const qint64 lista = db->guardar_lista_compra("Pedido", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 2}},
                                                  {.proveedor_id = farma});
    TabCompras t(contexto());
    t.refrescar();
    EXPECT_EQ(t.ui.proveedor->count(), 0);
    EXPECT_EQ(t.ui.modelo_resultados->rowCount(), 0);
    const auto [cab, det] = db->obtener_lista_compra(lista);
    t.cargar_lista(*cab, det);
    auto silencio = dialogos_qt::silenciar(true);
    t.ui.registrar->click();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].mensaje, "Selecciona un proveedor primero.");
}

TEST_F(Compras, CargarUnaListaYRefrescarRespetanLoQueYaEstaba) {
    const qint64 id = producto("Suero", otro);
    const qint64 jer = producto("Jeringa", farma);
    db->agregar_proveedor("Zeta Vet");
    // last() is Zeta Vet, both by name and by order of creation. The list is saved while that
    // supplier is active, and the supplier is removed later, so the list ends up pointing to one
    // the picker no longer offers.
    const qint64 zeta_lista = db->guardar_lista_compra(
        "De Zeta", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 2, .costo_estimado = 7.5}},
        {.proveedor_id = db->listar_proveedores().last().entero("id")});
    const qint64 sin_notas = db->guardar_lista_compra(
        "Sin notas", {{.producto_id = jer, .nombre_producto = "Jeringa", .cantidad = 4}}, {.proveedor_id = farma});
    db->eliminar_proveedor(db->listar_proveedores().last().entero("id"));  // Zeta Vet gone

    TabCompras t(contexto());
    t.refrescar();
    t.ui.proveedor->setCurrentText("Farma Sur");
    agregar(t, "Jeringa", 1, 3);
    t.ui.notas->setText("lo de siempre");
    // Not const, because the same two names are assigned again below through std::tie when the
    // second list is loaded.
    auto [cab, det] = db->obtener_lista_compra(zeta_lista);
    t.cargar_lista(*cab, det);
    EXPECT_EQ(t.ui.proveedor->currentText(), "Farma Sur");  // its supplier is not listed any more
    ASSERT_EQ(t.carrito().size(), 1);                        // replaced, not merged
    EXPECT_EQ(t.carrito()[0].nombre, "Suero");
    EXPECT_EQ(t.carrito()[0].costo_unitario, 7.5);
    EXPECT_EQ(t.ui.notas->text(), "lo de siempre");
    EXPECT_EQ(t.lista_cargada(), zeta_lista);
    std::tie(cab, det) = db->obtener_lista_compra(sin_notas);
    t.cargar_lista(*cab, det);
    EXPECT_EQ(t.carrito()[0].costo_unitario, 0.0);  // a line without cost enters at 0
    // The second load replaces the remembered list as well as the cart, so a purchase registered
    // now would belong to this one.
    EXPECT_EQ(t.lista_cargada(), sin_notas);
    {
        // Answering no must leave the cart as it was.
        auto no = dialogos_qt::silenciar(false);
        t.ui.vaciar->click();
        EXPECT_EQ(no.registro().value(0).mensaje, "¿Vaciar la compra actual?");
        EXPECT_EQ(t.carrito().size(), 1);
    }

    // Shown again: cart and supplier stay, the history filter goes back to "Todos".
    t.ui.filtro->setCurrentText("Farma Sur");
    t.ui.proveedor->setCurrentText("Agro Norte");
    t.refrescar();
    EXPECT_EQ(t.carrito().size(), 1);
    EXPECT_EQ(t.ui.proveedor->currentText(), "Agro Norte");
    EXPECT_EQ(t.ui.filtro->currentText(), "Todos");
    EXPECT_EQ(t.ui.notas->text(), "lo de siempre");

    auto si = dialogos_qt::silenciar(true);
    t.ui.vaciar->click();
    EXPECT_TRUE(t.carrito().isEmpty());
    EXPECT_FALSE(t.lista_cargada());  // forgotten: a later purchase does not mark it
}

// The clock is fixed to different days so that the store's order, newest first, is certain. The
// older purchase is the larger one, 900 against 5, so sorting by total reverses the rows and tells
// the screen's order apart from the export's.
TEST_F(Compras, ElHistorialFiltraYSeExportaEnElOrdenDeLaTienda) {
    const qint64 a = producto("Suero", farma);
    const qint64 b = producto("Alimento", otro);
    reloj::fijar(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    db->registrar_compra(farma, {{.producto_id = a, .nombre = "Suero", .cantidad = 1, .costo_unitario = 900}}, "ana");
    reloj::fijar(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    db->registrar_compra(otro, {{.producto_id = b, .nombre = "Alimento", .cantidad = 1, .costo_unitario = 5}}, "ana");
    db->eliminar_proveedor(otro);  // its purchases still show under "Todos"
    TabCompras t(contexto());
    t.refrescar();
    EXPECT_EQ(columna(t.ui.historial, 1), (QStringList{"Agro Norte", "Farma Sur"}));
    t.ui.historial->sortByColumn(2, Qt::DescendingOrder);  // by total: the export keeps the store's order
    EXPECT_EQ(columna(t.ui.historial, 1), (QStringList{"Farma Sur", "Agro Norte"}));
    {
        // The recorder collects the texts the report draws. It is created before the export and
        // limited to this block, so the second export is examined with its own recorder.
        reporte::Grabadora g;
        AlMostrarse<DialogoReporte> r([](DialogoReporte* d) {
            EXPECT_TRUE(d->nombre_sugerido().startsWith("compras_"));
            EXPECT_TRUE(d->nombre_sugerido().endsWith(".pdf"));
            d->close();
        });
        t.ui.exportar->click();
        EXPECT_TRUE(g.texto("Proveedor: Todos"));
        const QStringList textos = g.textos();
        EXPECT_LT(textos.indexOf("Agro Norte"), textos.indexOf("Farma Sur"));
    }
    t.ui.filtro->setCurrentText("Farma Sur");
    EXPECT_EQ(columna(t.ui.historial, 1), QStringList{"Farma Sur"});
    reporte::Grabadora g;
    AlMostrarse<DialogoReporte> r([](DialogoReporte* d) { d->close(); });
    t.ui.exportar->click();
    EXPECT_TRUE(g.texto("Proveedor: Farma Sur"));
    // indexOf gives -1 when the text is absent, so the filtered report must not name the other
    // supplier.
    EXPECT_EQ(g.textos().indexOf("Agro Norte"), -1);
}

// ---------------------------------------------------------------- shopping lists

TEST_F(Compras, ElEditorUneLineasYSoloCambiaElCostoCuandoNoEsCero) {
    // In the list editor a cost of 0 means that no cost was given, unlike on the purchases screen,
    // where it replaces the previous one.
    producto("Suero", farma, 8);
    DialogoEditarLista e(nullptr, *db);
    EXPECT_EQ(e.windowTitle(), "Nueva lista de compra");
    EXPECT_EQ(e.ui.proveedor->currentText(), listas_compra_qt::SIN_PROVEEDOR);
    e.ui.agregar->click();  // nothing chosen: nothing happens
    EXPECT_TRUE(e.items().isEmpty());
    e.ui.busqueda->setText("sue");
    e.ui.resultados->selectRow(0);
    struct Paso {
        int cantidad;
        double costo;
        double cantidad_despues, costo_despues;
        QString estimado;
    };
    // The steps build on the same line: 2 at 10 is 20.00; 3 more at 12 make 5 at 12, 60.00; 1 more
    // at 0 keeps the 12 and makes 6, 72.00.
    for (const Paso& p : {Paso{2, 10, 2, 10, "20.00"}, Paso{3, 12, 5, 12, "60.00"}, Paso{1, 0, 6, 12, "72.00"}}) {
        AlMostrarse<DialogoCantidadCosto> d(con(p.cantidad, p.costo));
        e.ui.agregar->click();
        ASSERT_EQ(e.items().size(), 1);
        EXPECT_EQ(e.items()[0].cantidad, p.cantidad_despues);
        EXPECT_EQ(e.items()[0].costo_estimado.value_or(0), p.costo_despues);
        EXPECT_EQ(e.ui.total->text(), "Estimado: $" + p.estimado);
    }
    EXPECT_EQ(columna(e.ui.tabla_items, 2), QStringList{"$12.00"});
}

// The proposal is the minimum less the stock, but at least 1. Stock 2 with minimum 5 proposes 3;
// stock 5 with minimum 5 would give 0 and proposes 1; stock 6 is above the minimum and is left
// out.
TEST_F(Compras, LaSugerenciaProponeLoQueFaltaParaElMinimo) {
    struct Caso {
        QString nombre;
        qint64 stock;
        QString minimo;
        double costo;
        int propuesto;  // 0: never suggested
    };
    const QList<Caso> casos{
        {"En el mínimo", 5, "5", 4, 1},
        {"Abajo", 2, "5", 4, 3},
        {"Arriba", 6, "5", 4, 0},
        {"Sin costo", 0, "1", 0, 1},
        {"Sin alertas", 0, catalogo_comun::TEXTO_OMITIR_ALERTAS, 4, 0},
        {"Sin stock", 0, catalogo_comun::TEXTO_OMITIR_STOCK, 4, 0},
    };
    {
        // Runs before the products are created, so the store has nothing to suggest.
        DialogoEditarLista vacio(nullptr, *db);
        auto silencio = dialogos_qt::silenciar(true);
        vacio.ui.sugerir->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "Todo surtido");
        EXPECT_EQ(silencio.registro()[0].mensaje, "Ningún producto está en o por debajo de su mínimo.");
    }
    for (const Caso& c : casos) producto(c.nombre, farma, c.costo, c.stock, c.minimo);
    DialogoEditarLista e(nullptr, *db);
    // Pressing twice shows that suggestions accumulate: Abajo goes from 3 to 6. The message says 3
    // both times because it counts products suggested, not new lines.
    for (int vez = 1; vez <= 2; ++vez) {
        auto silencio = dialogos_qt::silenciar(true);
        e.ui.sugerir->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "Listo");
        EXPECT_EQ(silencio.registro()[0].mensaje,
                  "Se agregaron 3 producto(s) que están bajo su mínimo.\nRevisa las cantidades: se propone lo que falta "
                  "para llegar al mínimo.");
        for (const Caso& c : casos) {
            // Stays 0 when the product has no line, so the same comparison also checks that the
            // cases with propuesto 0 were left out.
            int cantidad = 0;
            for (const auto& r : e.items())
                if (r.nombre_producto == c.nombre) cantidad = static_cast<int>(*r.cantidad);
            EXPECT_EQ(cantidad, c.propuesto * vez) << c.nombre.toStdString();  // the second merges into the first
        }
    }
    ASSERT_EQ(e.items().size(), 3);
    EXPECT_EQ(columna(e.ui.tabla_items, 0).first(), "Sin costo");  // lowest stock first
    // A product whose cost is 0 shows a dash for cost and subtotal instead of $0.00.
    EXPECT_EQ(columna(e.ui.tabla_items, 2).first(), "—");
    EXPECT_EQ(columna(e.ui.tabla_items, 3).first(), "—");
}

TEST_F(Compras, GuardarExigeNombreYLineasYEditarConservaLaCreacion) {
    const qint64 id = producto("Suero", farma, 8);
    struct Caso {
        QString nombre;
        bool con_linea;
        QString mensaje;
    };
    // Each case lacks one requirement and meets the other, so the message identifies which one was
    // refused. A name made of spaces counts as no name.
    for (const Caso& c : {Caso{"   ", true, "La lista necesita un nombre para poder encontrarla después."},
                          Caso{"Pedido", false, "La lista está vacía: agrégale al menos un producto."}}) {
        DialogoEditarLista e(nullptr, *db);
        e.ui.nombre->setText(c.nombre);
        if (c.con_linea) {
            e.ui.resultados->selectRow(0);
            AlMostrarse<DialogoCantidadCosto> d(con(2, 8));
            e.ui.agregar->click();
        }
        auto silencio = dialogos_qt::silenciar(true);
        e.ui.guardar->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo guardar");
        EXPECT_EQ(silencio.registro()[0].mensaje, c.mensaje);
        // After a refusal the dialog is not accepted and the typed name is untouched, so the user
        // can correct it.
        EXPECT_NE(e.result(), QDialog::Accepted);
        EXPECT_EQ(e.ui.nombre->text(), c.nombre);
    }
    EXPECT_TRUE(db->listar_listas_compra().isEmpty());

    // Three dates are used: the first list on day 1, the second on day 2, the edit on day 3. If
    // the edit replaced the creation date, both the stored date and the order of the table would
    // change.
    reloj::fijar(QDateTime(QDate(2026, 5, 1), QTime(8, 30)));
    const qint64 vieja = db->guardar_lista_compra("Vieja", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 1}},
                                                  {.proveedor_id = otro, .notas = "llamar"});
    reloj::fijar(QDateTime(QDate(2026, 5, 2), QTime(8, 30)));
    db->guardar_lista_compra("Nueva", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 1}});
    db->eliminar_proveedor(otro);
    reloj::fijar(QDateTime(QDate(2026, 5, 3), QTime(8, 30)));
    {
        // Passing a list id opens the editor on that list. Its supplier was removed after saving,
        // so the picker gets an extra entry for it; otherwise saving could lose the link that is
        // checked below.
        DialogoEditarLista e(nullptr, *db, vieja, [] { return QStringLiteral("ana"); });
        EXPECT_EQ(e.windowTitle(), "Editar lista de compra");
        EXPECT_EQ(e.ui.nombre->text(), "Vieja");
        EXPECT_EQ(e.ui.notas->text(), "llamar");
        EXPECT_EQ(e.ui.proveedor->currentText(), "Agro Norte (inactivo)");  // kept, shown apart
        e.ui.nombre->setText("Vieja corregida");
        auto silencio = dialogos_qt::silenciar(true);
        e.ui.guardar->click();
        ASSERT_EQ(e.result(), QDialog::Accepted);
        EXPECT_EQ(silencio.registro().value(0).titulo, "Lista guardada");
    }
    const auto [cab, det] = db->obtener_lista_compra(vieja);
    EXPECT_EQ(cab->texto("nombre"), "Vieja corregida");
    // The first 16 characters are the date, hour and minute.
    EXPECT_EQ(cab->texto("fecha").left(16), "2026-05-01 08:30");
    EXPECT_EQ(cab->entero("proveedor_id"), otro);
    DialogoListasCompra l(nullptr, *db);
    // Nueva stays first because the table goes by creation date, newest first, and not by the last
    // edit.
    EXPECT_EQ(columna(l.ui.tabla, 0), (QStringList{"Nueva", "Vieja corregida"}));
    EXPECT_EQ(columna(l.ui.tabla, 1), (QStringList{"—", "Agro Norte"}));
    EXPECT_EQ(columna(l.ui.tabla, 4), (QStringList{"2026-05-02 08:30", "2026-05-01 08:30"}));
}

// The three lines cover a missing cost, a cost of 0 and a real one. The first two both count as
// lacking a cost, so the estimate is $10.00 and the warning speaks of 2 products.
TEST_F(Compras, LasAccionesDeLasListasPidenUnaYLeenDeNuevo) {
    const qint64 id = producto("Suero", farma, 8);
    const qint64 lista = db->guardar_lista_compra(
        "Pedido", {{.producto_id = id, .nombre_producto = "Suero", .cantidad = 2},
                   {.producto_id = std::nullopt, .nombre_producto = "Gasas", .cantidad = 3, .costo_estimado = 0},
                   {.producto_id = id, .nombre_producto = "Suero grande", .cantidad = 1, .costo_estimado = 10}},
        {.proveedor_id = farma});
    // Counts how many times the dialog hands a list over, to prove that a refused transfer does
    // not call back.
    int pasadas = 0;
    DialogoListasCompra l(nullptr, *db, [] { return QStringLiteral("ana"); }, [&](const Fila&, const Filas&) { ++pasadas; });
    EXPECT_EQ(columna(l.ui.tabla, 3), QStringList{"$10.00"});
    // Before a row is selected, these four actions must give the same notice and do nothing else.
    for (QPushButton* b : {l.ui.abrir, l.ui.pasar, l.ui.imprimir, l.ui.eliminar}) {
        auto silencio = dialogos_qt::silenciar(true);
        b->click();
        ASSERT_EQ(silencio.registro().size(), 1) << b->text().toStdString();
        EXPECT_EQ(silencio.registro()[0].titulo, "Aviso");
        EXPECT_EQ(silencio.registro()[0].mensaje, "Elige una lista primero.");
    }
    l.ui.tabla->selectRow(0);
    {
        auto no = dialogos_qt::silenciar(false);
        l.ui.pasar->click();
        ASSERT_EQ(no.registro().size(), 1);
        EXPECT_EQ(no.registro()[0].titulo, "Faltan costos");
        EXPECT_EQ(no.registro()[0].mensaje,
                  "2 producto(s) de la lista no traen costo. Van a entrar en $0.00 y hay que corregirlos antes de "
                  "registrar la compra.\n\n¿Pasarla de todos modos?");
        EXPECT_EQ(pasadas, 0);
        EXPECT_NE(l.result(), QDialog::Accepted);
    }
    {
        reporte::Grabadora g;
        AlMostrarse<DialogoReporte> r([](DialogoReporte* d) {
            EXPECT_TRUE(d->nombre_sugerido().startsWith("lista_compra_"));
            d->close();
        });
        l.ui.imprimir->click();
        // Gasas has no linked product, and it must still be printed under the name saved in the
        // line.
        EXPECT_TRUE(g.texto_que_empieza("Gasas"));
    }
    {
        auto no = dialogos_qt::silenciar(false);
        l.ui.eliminar->click();
        EXPECT_EQ(no.registro().value(0).titulo, "Eliminar lista");
        EXPECT_EQ(no.registro().value(0).mensaje, "¿Eliminar la lista 'Pedido'?\nEsto no se puede deshacer.");
        // The first element of the pair is the list header; it is still there after answering no
        // and empty once the list is deleted.
        EXPECT_TRUE(db->obtener_lista_compra(lista).first);
    }
    auto si = dialogos_qt::silenciar(true);
    l.ui.tabla->selectRow(0);
    l.ui.eliminar->click();
    EXPECT_FALSE(db->obtener_lista_compra(lista).first);
    EXPECT_EQ(l.ui.modelo->rowCount(), 0);
}

// Follows a list through its whole life: created from a suggestion, passed to the cart, and marked
// as bought when the purchase is registered.
TEST_F(Compras, UnaListaPasadaALaCompraQuedaCompradaAlRegistrarla) {
    const qint64 id = producto("Amoxicilina", farma, 12.5, 1, "5");
    TabCompras t(contexto());
    t.refrescar();
    {
        AlMostrarse<DialogoListasCompra> listas([&](DialogoListasCompra* l) {
            // The dialogs are nested, and so are their handlers: the editor's is prepared inside
            // the one for the lists, before the button that opens the editor is clicked.
            AlMostrarse<DialogoEditarLista> editor([](DialogoEditarLista* e) {
                e->ui.nombre->setText("Semana 12");
                e->ui.proveedor->setCurrentText("Farma Sur");
                // Stays alive until the end of the handler, so it takes the notices of both the
                // suggestion and the save.
                auto silencio = dialogos_qt::silenciar(true);
                e->ui.sugerir->click();
                e->ui.guardar->click();
            });
            l->ui.nueva->click();
            ASSERT_EQ(l->ui.modelo->rowCount(), 1);
            EXPECT_EQ(columna(l->ui.tabla, 5), QStringList{"Pendiente"});
            l->ui.tabla->selectRow(0);
            auto silencio = dialogos_qt::silenciar(true);
            l->ui.pasar->click();
            // The suggested line brought the product's cost, so the first message is the
            // confirmation and not the question about missing costs.
            EXPECT_EQ(silencio.registro().value(0).titulo, "Lista cargada");
        });
        t.ui.listas->click();
    }
    ASSERT_EQ(t.carrito().size(), 1);
    // Minimum 5 less stock 1 gives 4 units, at the product's cost of 12.50. Registering them
    // brings the stock to 5.
    EXPECT_EQ(t.carrito()[0].cantidad, 4);
    EXPECT_EQ(t.carrito()[0].costo_unitario, 12.5);
    EXPECT_EQ(t.ui.proveedor->currentText(), "Farma Sur");
    auto silencio = dialogos_qt::silenciar(true);
    t.ui.registrar->click();
    EXPECT_EQ(prod(id).entero("stock"), 5);
    const Fila lista = db->listar_listas_compra().first();
    EXPECT_TRUE(lista.flag("comprada"));
    // A new dialog reads the state from the store, so the label does not depend on what the
    // earlier one had loaded.
    DialogoListasCompra l(nullptr, *db);
    EXPECT_EQ(columna(l.ui.tabla, 5), QStringList{"Comprada"});
}

}  // namespace
