// Returns: the ticket search, what can still be returned, the refund priced as the store prices it,
// and the return from the real cash register down to the cash cut.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/utilidades.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using dialogos_qt::Registro;

// These three build the boxes a test expects, as kind, title and message. They are compared with
// the whole Registro kept by silenciar(), so a box of the wrong kind fails even when its text is
// right.
Registro info(const QString& t, const QString& m) { return {QStringLiteral("info"), t, m}; }
Registro error(const QString& t, const QString& m) { return {QStringLiteral("error"), t, m}; }
Registro pregunta(const QString& t, const QString& m) { return {QStringLiteral("question"), t, m}; }

// Base fixture for the returns tests. Its helpers sell through the store but drive the dialog
// through its own widgets, so the checks cover the texts, boxes and tables a cashier would see as
// well as the rows that end up in the database.
class Devoluciones : public BdTemporal {
protected:
    // The clock is fixed after the base set-up, because the ticket line prints the time of sale: a
    // sale made by a test reads 2024-03-04 09:00:00 unless the test moves the clock.
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    }
    // Codes come from a counter, so products within one test get different ones: C-1, C-2 and so
    // on. The cost is half the price. With `cuenta` false the product is sold without its stock
    // being counted, which lets a test sell it from a stock of 0.
    qint64 producto(const QString& nombre, double precio, qint64 stock, bool cuenta = true) {
        return db->agregar_producto(QStringLiteral("C-%1").arg(++codigos_), nombre, QString(), QStringLiteral("Varios"),
                                    precio / 2, precio, stock, 0, QString(), QString(), QString(),
                                    {.controla_stock = cuenta, .alerta_stock = false});
    }
    // Copies name, price and cost from the stored product at the moment of the call, so a later
    // change to the product does not reach a line already built. The price is the list price:
    // promotions and discounts are left for the sale to apply. The id must belong to an existing
    // product, since the lookup is dereferenced directly.
    Renglon linea(qint64 id, int cantidad) {
        const Fila p = *db->obtener_producto(id);
        Renglon r;
        r.producto_id = id;
        r.nombre = p.texto(QStringLiteral("nombre"));
        r.cantidad = cantidad;
        r.precio_unitario = p.real(QStringLiteral("precio_venta"));
        r.costo_unitario = p.real(QStringLiteral("precio_costo"));
        return r;
    }
    // A line for a service: producto_id and the cost are left at their defaults, so there is no
    // product whose stock or promotion could matter and the name alone identifies the line.
    static Renglon sin_producto(const QString& nombre, double precio, int cantidad = 1) {
        Renglon r;
        r.nombre = nombre;
        r.precio_unitario = precio;
        r.cantidad = cantidad;
        return r;
    }
    // The next sale gets number 42 (the counter's first tickets are long gone).
    void que_la_siguiente_sea_la_42() {
        // The row takes id 41 explicitly, and the next sale's id follows the highest one. Its
        // totals are 0, so it adds no money to a shift that is already open.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (id, fecha, total, costo_total) VALUES (41, ?, 0, 0)"),
                                  {reloj::ahora_texto()});
        // The row goes in through the raw connection rather than a store method, so it is
        // committed here.
        conexion_de(*db).commit();
    }
    // Returns the id of the new sale, which is also its ticket number. The seller is 'ana' in all
    // these sales; tests that refund under another name can therefore tell the seller from whoever
    // made the return. The discount is a percentage: 10 means 10 %.
    qint64 vender(const Carrito& c, const QString& metodo = QStringLiteral("Efectivo"), double descuento = 0) {
        return db->registrar_venta(c, metodo, QStringLiteral("Cliente Mostrador"), std::nullopt,
                                   {.empleado_usuario = QStringLiteral("ana"), .descuento_porcentaje = descuento});
    }

    // Types and clicks as a cashier would, so a bad number raises its message box. Keep a
    // silenciar() guard alive around a search that may fail.
    static void buscar(DialogoDevolucion& d, const QString& texto) {
        d.ui.ticket->setText(texto);
        d.ui.buscar->click();
    }
    // Selects the sale row named `nombre` and adds `cantidad` of it.
    static void agregar(DialogoDevolucion& d, const QString& nombre, int cantidad) {
        // Names are matched through the view's own model, so the row number stays right when the
        // table is sorted. There is no early exit: with two rows of the same name the last one
        // ends up selected, and with no match the earlier selection stays.
        for (int r = 0; r < d.ui.tabla_venta->model()->rowCount(); ++r)
            if (d.ui.tabla_venta->model()->index(r, 0).data().toString() == nombre) d.ui.tabla_venta->selectRow(r);
        // QSpinBox clamps to its range. The refusals tested below depend on the box accepting more
        // units than are still available, so that the dialog has to turn the quantity down itself.
        d.ui.cantidad->setValue(cantidad);
        d.ui.agregar->click();
    }
    // The sale table as "name vendido/devuelto/disponible".
    static QStringList filas_venta(const DialogoDevolucion& d) {
        // Reads the displayed text of columns 0 to 3, in the order the view shows them. For
        // example, 3 collars sold with 2 already given back read "Collar 3/2/1".
        QStringList r;
        const auto* m = d.ui.tabla_venta->model();
        for (int i = 0; i < m->rowCount(); ++i)
            r << QStringLiteral("%1 %2/%3/%4")
                     .arg(m->index(i, 0).data().toString(), m->index(i, 1).data().toString(),
                          m->index(i, 2).data().toString(), m->index(i, 3).data().toString());
        return r;
    }
    static QStringList filas_devolucion(const DialogoDevolucion& d) {
        // The return in progress as "name xquantity subtotal", with the subtotal as formatted on
        // screen, such as "Shampoo x2 $160.00". Rows follow the view's current sort order.
        QStringList r;
        const auto* m = d.ui.tabla_devolucion->model();
        for (int i = 0; i < m->rowCount(); ++i)
            r << QStringLiteral("%1 x%2 %3")
                     .arg(m->index(i, 0).data().toString(), m->index(i, 1).data().toString(), m->index(i, 2).data().toString());
        return r;
    }
    // The SALIDA rows with this concept.
    Filas salidas(const QString& concepto) {
        // Type and concept must both match exactly. The concept includes the padded ticket number,
        // so the result belongs to one sale; it is empty when that sale has had no refund.
        Filas r;
        for (const Fila& m : db->listar_movimientos_caja())
            if (m.texto(QStringLiteral("tipo")) == QStringLiteral("SALIDA") && m.texto(QStringLiteral("concepto")) == concepto)
                r.append(m);
        return r;
    }
    qint64 contar(const QString& tabla) {
        // A table name cannot be a bound parameter, so it is joined into the statement. Pass
        // literals here, as the callers do.
        return conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toLongLong();
    }
    // GoogleTest creates a new fixture object for each test, so the numbering starts again along
    // with the temporary database.
    int codigos_ = 0;
};

// Checks how the typed text becomes a ticket number, and what happens to the return in progress. A
// text that is not a number leaves everything as it was; a number without a sale empties the
// dialog.
TEST_F(Devoluciones, ElNumeroDeTicketSeLeeSinGatoNiCerosYLoQueNoEsNumeroNoCambiaNada) {
    const qint64 croquetas = producto(QStringLiteral("Croquetas 2 kg"), 250, 10);
    que_la_siguiente_sea_la_42();
    ASSERT_EQ(vender({linea(croquetas, 3)}), 42);
    const QString cargado = QStringLiteral("Ticket #000042  ·  2024-03-04 09:00:00  ·  total $750.00");
    const QString no_existe = QStringLiteral("No existe ningún ticket con ese número.");
    const QString no_es_numero = QStringLiteral("El número de ticket debe ser un número.");
    // One typed text and the state it should leave behind. `info` decides the expected sale table
    // too: it is full when the ticket line is still shown and empty otherwise.
    struct Caso {
        QString entrada;
        QString info;      // the information line afterwards
        bool caja_error;   // the error box, with the loaded ticket kept
    };
    // Number signs, leading zeros and outer spaces are dropped, but an inner space as in "4 2"
    // makes the text invalid. A minus sign or a value too large for 64 bits still counts as a
    // number, so those end in "not found" and not in the error box.
    const QList<Caso> casos{
        {QStringLiteral("#000042"), cargado, false},
        {QStringLiteral("0042"), cargado, false},
        {QStringLiteral("  42 "), cargado, false},
        {QString(), no_existe, false},  // empty counts as sale 0
        {QStringLiteral("#"), no_existe, false},
        {QStringLiteral("000"), no_existe, false},
        {QStringLiteral("12a"), cargado, true},
        {QStringLiteral("4 2"), cargado, true},
        {QStringLiteral("9223372036854775807"), no_existe, false},
        {QStringLiteral("9223372036854775808"), no_existe, false},  // beyond every 64-bit id
        {QStringLiteral("-42"), no_existe, false},
    };
    // One dialog serves all the cases, so a case also starts from whatever the one before it left
    // on screen.
    DialogoDevolucion d(nullptr, *db);
    for (const Caso& c : casos) {
        // A new guard per case gives an empty record. The later check that no box appeared
        // therefore covers the preparing search and add as well.
        auto silencio = dialogos_qt::silenciar(true);
        // Loads a known ticket and puts one unit in the return first. Without that line there
        // would be nothing to show whether the second search kept the return or dropped it.
        buscar(d, QStringLiteral("42"));
        agregar(d, QStringLiteral("Croquetas 2 kg"), 1);
        buscar(d, c.entrada);
        SCOPED_TRACE(c.entrada.toStdString());
        EXPECT_EQ(d.ui.info->text(), c.info);
        if (c.caja_error) {
            EXPECT_EQ(silencio.registro(), QList<Registro>{error(QStringLiteral("Error"), no_es_numero)});
            EXPECT_EQ(filas_devolucion(d), QStringList{QStringLiteral("Croquetas 2 kg x1 $250.00")});  // kept
        } else {
            EXPECT_TRUE(silencio.registro().isEmpty());
            EXPECT_TRUE(filas_devolucion(d).isEmpty());  // a search starts the return afresh
            EXPECT_EQ(d.ui.total->text(), QStringLiteral("Total a reembolsar: $0.00"));
        }
        // The row reads 3/0/3 even where one unit is still in the return, because the returned
        // column does not count units that are not yet registered.
        EXPECT_EQ(filas_venta(d), c.info == cargado ? QStringList{QStringLiteral("Croquetas 2 kg 3/0/3")} : QStringList{});
    }
    {
        // Searching for 0 unloads the ticket. Adding and registering then stop at the same notice,
        // before any question is asked.
        auto silencio = dialogos_qt::silenciar(true);
        buscar(d, QStringLiteral("0"));
        d.ui.agregar->click();
        d.ui.registrar->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{info(QStringLiteral("Aviso"), QStringLiteral("Busca un ticket primero.")),
                                                        info(QStringLiteral("Aviso"), QStringLiteral("Busca un ticket primero."))}));
    }
}

// Follows one sale of 3 collars and 4 shampoos through two registered returns, checking that the
// limit counts both what earlier returns took and what is waiting in the current one.
TEST_F(Devoluciones, LoYaDevueltoSeDescuentaDeUnaDevolucionALaSiguiente) {
    const qint64 collar = producto(QStringLiteral("Collar"), 120, 10);
    const qint64 shampoo = producto(QStringLiteral("Shampoo"), 80, 10);
    const qint64 id = vender({linea(collar, 3), linea(shampoo, 4)});
    auto silencio = dialogos_qt::silenciar(true);
    {
        DialogoDevolucion d(nullptr, *db, [] { return QStringLiteral("ana"); });
        buscar(d, QString::number(id));
        agregar(d, QStringLiteral("Collar"), 2);
        d.ui.motivo->setText(QStringLiteral("Talla equivocada"));
        d.ui.registrar->click();
        // The figures below depend on these 2 collars having been recorded, so the test stops here
        // if they were not.
        ASSERT_TRUE(d.registrada());
    }
    // A new dialog has no memory of the first, so the 2 returned collars it shows come from the
    // database.
    DialogoDevolucion d(nullptr, *db);
    buscar(d, QString::number(id));
    EXPECT_EQ(filas_venta(d), (QStringList{QStringLiteral("Collar 3/2/1"), QStringLiteral("Shampoo 4/0/4")}));
    // One guard lasts the whole test and its record keeps growing. Remembering its size lets mid()
    // pick out the boxes raised from this point on.
    const int antes = static_cast<int>(silencio.registro().size());
    agregar(d, QStringLiteral("Shampoo"), 2);
    // The refusal counts the line already waiting: 4 sold, 0 returned, 2 in progress, which leaves
    // 2 more.
    agregar(d, QStringLiteral("Shampoo"), 3);  // 2 + 3 > 4
    // Here the limit comes from the earlier return: 3 sold less 2 returned leaves 1.
    agregar(d, QStringLiteral("Collar"), 2);   // only 1 left
    EXPECT_EQ(silencio.registro().mid(antes),
              (QList<Registro>{error(QStringLiteral("Error"), QStringLiteral("Solo puedes devolver 2 unidades más de 'Shampoo'.")),
                               error(QStringLiteral("Error"), QStringLiteral("Solo puedes devolver 1 unidades más de 'Collar'."))}));
    EXPECT_EQ(filas_devolucion(d), QStringList{QStringLiteral("Shampoo x2 $160.00")});
    EXPECT_EQ(d.ui.cantidad->value(), 2);  // a refused add keeps the box; an accepted one resets it to 1
    agregar(d, QStringLiteral("Collar"), 1);
    EXPECT_EQ(d.ui.cantidad->value(), 1);
    agregar(d, QStringLiteral("Shampoo"), 1);  // the same product again: a line of its own
    EXPECT_EQ(filas_devolucion(d), (QStringList{QStringLiteral("Shampoo x2 $160.00"), QStringLiteral("Collar x1 $120.00"),
                                                QStringLiteral("Shampoo x1 $80.00")}));
    // Three lines are waiting, yet the sale table has not moved; its returned column changes with
    // registered returns.
    EXPECT_EQ(filas_venta(d), (QStringList{QStringLiteral("Collar 3/2/1"), QStringLiteral("Shampoo 4/0/4")}));
    // 160 + 120 + 80 = 360.
    EXPECT_EQ(d.ui.total->text(), QStringLiteral("Total a reembolsar: $360.00"));

    // Removing goes through the table's sort order to the right line.
    d.ui.tabla_devolucion->sortByColumn(2, Qt::DescendingOrder);  // by amount: $160, $120, $80
    // With the amounts in descending order, row 1 of the view is the collar at $120.
    d.ui.tabla_devolucion->selectRow(1);
    d.ui.quitar->click();
    // The two shampoo lines remain, x2 and x1, in the order they were added: 160 + 80 = 240.
    EXPECT_EQ(d.en_curso().size(), 2);
    EXPECT_EQ(d.en_curso()[0].nombre_producto, QStringLiteral("Shampoo"));
    EXPECT_EQ(d.en_curso()[1].cantidad, 1);
    EXPECT_EQ(d.ui.total->text(), QStringLiteral("Total a reembolsar: $240.00"));
    // Without a selection, removing and adding each show their own notice and change nothing.
    d.ui.tabla_devolucion->clearSelection();
    const int antes_de_quitar = static_cast<int>(silencio.registro().size());
    d.ui.quitar->click();
    d.ui.tabla_venta->clearSelection();
    d.ui.agregar->click();
    EXPECT_EQ(silencio.registro().mid(antes_de_quitar),
              (QList<Registro>{info(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto de la devolución.")),
                               info(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto de la venta."))}));

    // The last collar back: the product is then fully returned and any quantity is refused.
    buscar(d, QString::number(id));
    // The search just above emptied the return, so the two shampoo lines are gone and a single
    // collar is registered. The row "Shampoo 4/0/4" further down confirms that they were not
    // recorded.
    agregar(d, QStringLiteral("Collar"), 1);
    d.ui.motivo->setText(QStringLiteral("Roto"));
    d.ui.registrar->click();
    ASSERT_TRUE(d.registrada());
    DialogoDevolucion otra(nullptr, *db);
    buscar(otra, QString::number(id));
    EXPECT_EQ(filas_venta(otra), (QStringList{QStringLiteral("Collar 3/3/0"), QStringLiteral("Shampoo 4/0/4")}));
    const int antes_del_cero = static_cast<int>(silencio.registro().size());
    agregar(otra, QStringLiteral("Collar"), 1);
    EXPECT_EQ(silencio.registro().mid(antes_del_cero),
              QList<Registro>{error(QStringLiteral("Error"), QStringLiteral("Solo puedes devolver 0 unidades más de 'Collar'."))});
    EXPECT_EQ(db->obtener_producto(collar)->entero(QStringLiteral("stock")), 10);  // 7 after the sale, 3 back
}

// What the drawer pays out equals what the dialog showed, the stored return and the cash exit.
TEST_F(Devoluciones, ElReembolsoEsElMismoEnLaTablaLaPreguntaElAvisoLaDevolucionYLaSalida) {
    // Sets up the ways a price can differ from the list: plain, by promotion, by client discount,
    // and lines without a product. The stock of 10 covers the cases that sell the same product
    // twice.
    const qint64 lista = producto(QStringLiteral("Antipulgas"), 85.5, 10);
    const qint64 dos_por_uno = producto(QStringLiteral("Galletas"), 100, 10);
    db->agregar_promocion_producto(dos_por_uno, QStringLiteral("2X1"));
    const qint64 con_descuento = producto(QStringLiteral("Cama"), 200, 10);
    // A cart, the row and quantity to give back, and the refund expected both as text and as a
    // number.
    struct Caso {
        QString nombre;
        Carrito carrito;
        double descuento;
        QString fila;       // the sale row to return from
        int cantidad;
        QString subtotal;   // as the return table shows it
        double reembolso;
    };
    // Refunds follow what was charged per unit. Plain: 2 x 85.50 = 171. One of two units at 2x1:
    // 100 charged / 2 units = 50. The carts are built here, before any sale, and the loop only
    // registers them.
    const QList<Caso> casos{
        {QStringLiteral("lista"), {linea(lista, 4)}, 0, QStringLiteral("Antipulgas"), 2, QStringLiteral("$171.00"), 171.0},
        // 2 x $100 at 2x1 charged $100: returned whole it gives back $100, not $200.
        {QStringLiteral("2x1 entero"), {linea(dos_por_uno, 2)}, 0, QStringLiteral("Galletas"), 2, QStringLiteral("$100.00"), 100.0},
        {QStringLiteral("2x1 uno"), {linea(dos_por_uno, 2)}, 0, QStringLiteral("Galletas"), 1, QStringLiteral("$50.00"), 50.0},
        // 10 % client discount: $180 charged, $180 back.
        {QStringLiteral("descuento"), {linea(con_descuento, 1)}, 10, QStringLiteral("Cama"), 1, QStringLiteral("$180.00"), 180.0},
        // Each line without a product is its own row, refunded at what it charged, never an average.
        {QStringLiteral("sin producto"),
         {sin_producto(QStringLiteral("Consulta general"), 350), sin_producto(QStringLiteral("Baño"), 150)}, 0,
         QStringLiteral("Consulta general"), 1, QStringLiteral("$350.00"), 350.0},
        {QStringLiteral("sin producto, el segundo"),
         {sin_producto(QStringLiteral("Radiografía"), 1100), sin_producto(QStringLiteral("Cirugía"), 1000)}, 0,
         QStringLiteral("Radiografía"), 1, QStringLiteral("$1,100.00"), 1100.0},
    };
    que_la_siguiente_sea_la_42();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        // A sale of its own for each case keeps units returned earlier from lowering what is
        // available, and gives the cash exit a concept that no other case shares.
        const qint64 id = vender(c.carrito, QStringLiteral("Efectivo"), c.descuento);
        // Pads the number with zeros to six digits, so 42 becomes 000042. Longer numbers are not
        // cut.
        const QString seis = QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));
        // The same formatted amount is expected in the total, the question and the final notice,
        // so a difference in rounding or in thousands separators between them shows up here.
        const QString dinero = utilidades::formato_numero(c.reembolso);
        auto silencio = dialogos_qt::silenciar(true);
        DialogoDevolucion d(nullptr, *db, [] { return QStringLiteral("beto"); });
        buscar(d, QStringLiteral("#") + seis);
        agregar(d, c.fila, c.cantidad);
        EXPECT_EQ(filas_devolucion(d), QStringList{QStringLiteral("%1 x%2 %3").arg(c.fila).arg(c.cantidad).arg(c.subtotal)});
        EXPECT_EQ(d.ui.total->text(), QStringLiteral("Total a reembolsar: $") + dinero);
        d.ui.motivo->setText(QStringLiteral("  No le gustó  "));
        d.ui.registrar->click();
        ASSERT_TRUE(d.registrada());
        // Registering closes the dialog as accepted, even though the test never ran it modally.
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Compares the complete record: one question, then one notice. No shift is open in this
        // test, and no warning about the cash in the drawer appears.
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{pregunta(QStringLiteral("Confirmar devolución"),
                                            QStringLiteral("Ticket #%1\n  %2 x%3\n\nTotal a reembolsar: $%4\n\n¿Confirmar la devolución?")
                                                .arg(seis, c.fila)
                                                .arg(c.cantidad)
                                                .arg(dinero)),
                                   info(QStringLiteral("Devolución registrada"), QStringLiteral("Se reembolsaron $%1.").arg(dinero))}));
        const Fila guardada = conexion_de(*db).consultar(QStringLiteral("SELECT * FROM devoluciones WHERE venta_id = ?"), {id}).value(0);
        // Amounts are floating point, so they are compared to within half a cent.
        EXPECT_NEAR(guardada.real(QStringLiteral("monto_total")), c.reembolso, 0.005);
        // The reason was typed with spaces around it and is stored trimmed.
        EXPECT_EQ(guardada.texto(QStringLiteral("motivo")), QStringLiteral("No le gustó"));
        // The return is credited to the name supplied to the dialog, not to 'ana', who made the
        // sale.
        EXPECT_EQ(guardada.texto(QStringLiteral("empleado_usuario")), QStringLiteral("beto"));
        const Filas salida = salidas(QStringLiteral("Devolución venta #") + seis);
        ASSERT_EQ(salida.size(), 1);
        EXPECT_NEAR(salida[0].real(QStringLiteral("monto")), c.reembolso, 0.005);
        // The first case is sale 42, which ties the padded number used throughout to a literal
        // value.
        if (c.nombre == QStringLiteral("lista")) {
            EXPECT_EQ(seis, QStringLiteral("000042"));
        }
    }
}

// Goes through the ways a return can stop before being recorded: nothing added, a No to the
// question, and a blank reason. The same dialog is used throughout, so its line has to survive the
// last two.
TEST_F(Devoluciones, UnMotivoEnBlancoSeRechazaTrasLaPreguntaYLaDevolucionSeQueda) {
    const qint64 gato = producto(QStringLiteral("Arena"), 90, 5);
    const qint64 id = vender({linea(gato, 2)});
    DialogoDevolucion d(nullptr, *db);
    buscar(d, QString::number(id));
    {
        auto silencio = dialogos_qt::silenciar(true);
        // With no lines the notice comes at once and the cashier is not asked to confirm an empty
        // return.
        d.ui.registrar->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{info(QStringLiteral("Devolución vacía"),
                                                            QStringLiteral("Agrega al menos un producto a la devolución."))});
    }
    {
        auto silencio = dialogos_qt::silenciar(false);  // "No" to the question
        agregar(d, QStringLiteral("Arena"), 1);
        d.ui.registrar->click();
        // After a No there is the question and nothing else, neither an error nor a notice. The
        // reason is still empty at this point, which shows that it is checked after the answer.
        EXPECT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].tipo, QStringLiteral("question"));
    }
    {
        auto silencio = dialogos_qt::silenciar(true);
        // Spaces alone count as no reason, since the text is trimmed. The answer is yes this time,
        // so the refusal follows the question.
        d.ui.motivo->setText(QStringLiteral("   "));
        d.ui.registrar->click();
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[0].tipo, QStringLiteral("question"));
        EXPECT_EQ(silencio.registro()[1],
                  error(QStringLiteral("Error de validación"), QStringLiteral("El motivo de la devolución es obligatorio.")));
    }
    EXPECT_FALSE(d.registrada());
    // The line is still there, so the cashier can fill in the reason and register again without
    // repeating the search.
    EXPECT_EQ(filas_devolucion(d), QStringList{QStringLiteral("Arena x1 $90.00")});
    EXPECT_EQ(contar(QStringLiteral("devoluciones")), 0);
    // Zero also shows that the cash sale itself adds no row to this table; the drawer movements
    // counted here would come from the refund.
    EXPECT_EQ(contar(QStringLiteral("movimientos_caja")), 0);
    // Stock stays at 5 - 2 = 3, as the sale left it.
    EXPECT_EQ(db->obtener_producto(gato)->entero(QStringLiteral("stock")), 3);
}

// Mixes three products in one sale: one whose stock is not counted, one deactivated after being
// sold, and one that costs nothing.
TEST_F(Devoluciones, SoloLoQueCuentaStockVuelveAlAlmacenAunqueSeHayaDesactivado) {
    const qint64 sin_stock = producto(QStringLiteral("Corte de uñas kit"), 60, 0, false);
    const qint64 desactivado = producto(QStringLiteral("Juguete"), 40, 5);
    const qint64 gratis = producto(QStringLiteral("Muestra"), 0, 5);
    const qint64 id = vender({linea(sin_stock, 2), linea(desactivado, 2), linea(gratis, 1)});
    db->eliminar_producto(desactivado);  // the sale refers to it: only deactivated
    ASSERT_EQ(db->obtener_producto(desactivado)->entero(QStringLiteral("activo")), 0);
    auto silencio = dialogos_qt::silenciar(true);
    {
        // The free sample alone adds up to a refund of 0, which is rejected after the question. It
        // can be added to the return; the refusal comes on registering.
        DialogoDevolucion d(nullptr, *db);
        buscar(d, QString::number(id));
        agregar(d, QStringLiteral("Muestra"), 1);
        d.ui.motivo->setText(QStringLiteral("x"));
        d.ui.registrar->click();
        EXPECT_FALSE(d.registrada());
        EXPECT_EQ(silencio.registro().last(),
                  error(QStringLiteral("Error de validación"), QStringLiteral("El monto a reembolsar debe ser mayor a cero.")));
    }
    DialogoDevolucion d(nullptr, *db);
    buscar(d, QString::number(id));
    agregar(d, QStringLiteral("Corte de uñas kit"), 2);
    agregar(d, QStringLiteral("Juguete"), 2);
    d.ui.motivo->setText(QStringLiteral("Cambio de opinión"));
    d.ui.registrar->click();
    ASSERT_TRUE(d.registrada());
    // This product had 0 before the sale, and neither selling 2 nor taking them back moves it.
    EXPECT_EQ(db->obtener_producto(sin_stock)->entero(QStringLiteral("stock")), 0);
    // 5 - 2 sold + 2 returned = 5: being inactive does not keep the units from going back.
    EXPECT_EQ(db->obtener_producto(desactivado)->entero(QStringLiteral("stock")), 5);
    // 2 x 60 + 2 x 40 = 200.
    EXPECT_EQ(silencio.registro().last(), info(QStringLiteral("Devolución registrada"), QStringLiteral("Se reembolsaron $200.00.")));
}

// The cashier's road: the cash register's button, a card sale given back in cash, the list re-read and
// the cash cut short of the refund.
class DevolucionEnLaCaja : public EnLaVentana<Devoluciones> {
protected:
    // abrir_devolucion() gives access to a shared opener that outlives the test. It is saved here
    // so that a replacement made during one test does not reach the next.
    void SetUp() override {
        EnLaVentana::SetUp();
        devolucion_ = caja_qt::abrir_devolucion();
    }
    void TearDown() override {
        // The base teardown goes first, so the opener is put back after anything done there.
        EnLaVentana::TearDown();
        caja_qt::abrir_devolucion() = devolucion_;
    }

private:
    caja_qt::AbridorDevolucion devolucion_;
};

// Runs the whole route in the real window: two sales, a return through the cash register's button,
// a second look at the same ticket, and the cash cut of the open shift.
TEST_F(DevolucionEnLaCaja, LaCajeraDevuelveDosDeTresDeUnaVentaConTarjetaYElCorteLasResta) {
    const qint64 cajera_id = db->crear_empleado(QStringLiteral("luz"), QStringLiteral("clave1"), QStringLiteral("Luz Pérez Díaz"), false);
    const Fila cajera = *db->obtener_empleado(cajera_id);
    // The shift opens with 500 in the drawer and before the sales, so that the cut at the end
    // takes them in.
    db->abrir_turno(QStringLiteral("luz"), 500);
    const qint64 pienso = producto(QStringLiteral("Pienso cachorro"), 149.9, 10);
    que_la_siguiente_sea_la_42();
    // Moving the clock puts the sales at 10:00 and the return at 11:00, in order after the shift
    // opened at 9:00.
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0)));
    vender({linea(pienso, 1)});                                        // #000042, cash
    ASSERT_EQ(vender({linea(pienso, 3)}, QStringLiteral("Tarjeta")), 43);  // card: not in the drawer
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(11, 0, 0)));

    // The window runs as 'luz'. The sales above carry 'ana', so finding 'luz' on the cash exit
    // shows that the name came from the window's user.
    ventana = std::make_unique<VentanaPrincipal>(*db, cajera, false);
    ventana->resize(1366, 768);
    ventana->show();
    auto* caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
    ASSERT_TRUE(caja);
    caja->busqueda->setText(QStringLiteral("Pienso"));
    caja->buscar();
    // 10 - 1 - 3 = 6. Both sales came out of stock, whatever the payment method.
    EXPECT_EQ(caja->modelo_resultados->filas().value(0).entero(QStringLiteral("stock")), 6);
    {
        // The handler is set up before the click, because it has to act on the dialog that the
        // click opens. It does the cashier's whole job, and registering closes the dialog.
        AlMostrarse<DialogoDevolucion> dialogo([](DialogoDevolucion* d) {
            d->ui.ticket->setText(QStringLiteral("#000043"));
            // The Return key has to start the search by itself here; the other tests press the
            // button.
            QTest::keyClick(d->ui.ticket, Qt::Key_Return);
            d->ui.tabla_venta->selectRow(0);
            d->ui.cantidad->setValue(2);
            d->ui.agregar->click();
            d->ui.motivo->setText(QStringLiteral("Se equivocó de producto"));
            d->ui.registrar->click();
        });
        caja->boton_devolucion->click();
    }
    // The search re-read: stock back to 8.
    EXPECT_EQ(caja->modelo_resultados->filas().value(0).entero(QStringLiteral("stock")), 8);
    const Filas salida = salidas(QStringLiteral("Devolución venta #000043"));
    ASSERT_EQ(salida.size(), 1);
    // 2 x 149.90 = 299.80. The card sale was charged without rounding, so its refund in cash keeps
    // the cents.
    EXPECT_NEAR(salida[0].real(QStringLiteral("monto")), 299.8, 0.005);
    EXPECT_EQ(salida[0].texto(QStringLiteral("empleado_usuario")), QStringLiteral("luz"));
    {
        // Opening the ticket again shows 3/2/1, read back from the database. Cancelling must leave
        // the single cash exit from before.
        AlMostrarse<DialogoDevolucion> dialogo([](DialogoDevolucion* d) {
            d->ui.ticket->setText(QStringLiteral("43"));
            d->ui.buscar->click();
            EXPECT_EQ(filas_venta(*d), QStringList{QStringLiteral("Pienso cachorro 3/2/1")});
            d->ui.cancelar->click();
        });
        caja->boton_devolucion->click();
    }
    EXPECT_EQ(salidas(QStringLiteral("Devolución venta #000043")).size(), 1);
    const CorteCaja corte = db->calcular_corte_caja(db->turno_abierto()->entero(QStringLiteral("id")));
    EXPECT_NEAR(corte.ventas_efectivo, 150.0, 0.005);  // the cash sale, rounded to whole pesos
    EXPECT_NEAR(corte.salidas_caja, 299.8, 0.005);
    // 500 to start, plus 150 in cash sales, less the 299.80 refund gives 350.20. The card sale of
    // 449.70 is not counted, although its refund came out of the drawer.
    EXPECT_NEAR(corte.monto_esperado, 500 + 150.0 - 299.8, 0.005);
}

// Writes pictures of the dialog for a person to look at. It is skipped unless a target folder is
// set, so an ordinary run does not reach it.
TEST_F(DevolucionEnLaCaja, CapturasDelDialogoConUnaDevolucionEnCurso) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    const qint64 a = producto(QStringLiteral("Croquetas adulto 4 kg"), 389, 10);
    const qint64 b = producto(QStringLiteral("Antipulgas pipeta perro mediano"), 145.5, 10);
    que_la_siguiente_sea_la_42();
    vender({linea(a, 2), linea(b, 3), sin_producto(QStringLiteral("Consulta médica - Dr. Laura Gómez Ruiz"), 350)});
    for (const bool oscuro : {false, true}) {
        // Declared before the dialog so that it is destroyed after it. The dialog lives on the
        // stack with this widget as its parent, and a parent destroyed first would try to delete
        // it.
        auto fondo_captura = capturas::fondo(oscuro);
        DialogoDevolucion d(fondo_captura.get(), *db);
        buscar(d, QStringLiteral("#000042"));
        agregar(d, QStringLiteral("Antipulgas pipeta perro mediano"), 2);
        agregar(d, QStringLiteral("Croquetas adulto 4 kg"), 1);
        d.ui.motivo->setText(QStringLiteral("El perro es alérgico"));
        ASSERT_TRUE(capturas::guardar(fondo_captura.get(), &d, oscuro ? QStringLiteral("devolucion_oscuro")
                                                                       : QStringLiteral("devolucion_claro")));
    }
}

}  // namespace

namespace {

// A cash refund larger than what the drawer should hold is asked about before anything else; a No
// records nothing. Once made, the cash cut shows the expected cash below zero as such, with its sentence.
TEST_F(Devoluciones, UnReembolsoMayorQueLaCajaPreguntaYElCorteMuestraLaCajaNegativa) {
    // The drawer should hold 800. The sale is paid by card and leaves that figure alone, so giving
    // back 1,100 in cash exceeds it by 300.
    db->abrir_turno(QStringLiteral("ana"), 800);
    const qint64 id = vender({sin_producto(QStringLiteral("Radiografía"), 1100), sin_producto(QStringLiteral("Cirugía"), 1000)},
                             QStringLiteral("Tarjeta"));
    const QString seis = QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));
    DialogoDevolucion d(nullptr, *db, [] { return QStringLiteral("ana"); });
    buscar(d, seis);
    EXPECT_EQ(filas_venta(d), (QStringList{QStringLiteral("Radiografía 1/0/1"), QStringLiteral("Cirugía 1/0/1")}));
    agregar(d, QStringLiteral("Radiografía"), 1);
    d.ui.motivo->setText(QStringLiteral("No se hizo"));
    // Kept in a variable because the same question must appear on both attempts, with the same
    // amounts.
    const Registro aviso = pregunta(QStringLiteral("No alcanza el efectivo"),
                                    QStringLiteral("El reembolso de $1,100.00 es mayor que el efectivo que debería haber en "
                                                   "caja ($800.00).\n\n¿Registrar la devolución de todos modos?"));
    {
        // A No to this first question ends the attempt: the confirmation is not reached, as the
        // single entry in the record shows.
        auto no = dialogos_qt::silenciar(false);
        d.ui.registrar->click();
        EXPECT_EQ(no.registro(), QList<Registro>{aviso});
    }
    EXPECT_FALSE(d.registrada());
    EXPECT_EQ(contar(QStringLiteral("devoluciones")), 0);
    {
        // With yes to everything there are three boxes, the shortage question first. The dialog
        // kept its line and reason after the No, so pressing the button again is enough.
        auto si = dialogos_qt::silenciar(true);
        d.ui.registrar->click();
        ASSERT_EQ(si.registro().size(), 3);
        EXPECT_EQ(si.registro()[0], aviso);
    }
    ASSERT_TRUE(d.registrada());
    EXPECT_NEAR(salidas(QStringLiteral("Devolución venta #") + seis).value(0).real(QStringLiteral("monto")), 1100.0, 1e-9);

    // Closing the shift is a separate dialog, built from the open shift's row after the refund was
    // stored.
    DialogoCerrarTurno corte(nullptr, *db, *db->turno_abierto());
    QString esperado, frase;
    auto* grilla = corte.desglose->findChild<QGridLayout*>();
    ASSERT_TRUE(grilla);
    // Finds the amount by the label beside it and not by a fixed row, so adding rows to the
    // breakdown does not break the test. Empty cells and cells without a label give null and are
    // passed over. If the label is missing, `esperado` stays empty and the check below fails.
    for (int r = 0; r < grilla->rowCount(); ++r) {
        auto* izq = grilla->itemAtPosition(r, 0) ? qobject_cast<QLabel*>(grilla->itemAtPosition(r, 0)->widget()) : nullptr;
        auto* der = grilla->itemAtPosition(r, 1) ? qobject_cast<QLabel*>(grilla->itemAtPosition(r, 1)->widget()) : nullptr;
        if (izq && der && izq->text() == QStringLiteral("Debería haber en caja")) esperado = der->text();
    }
    // The sentence is gathered from the labels marked with the `caja_negativa` property and joined
    // with spaces, so it may be split over several labels.
    for (auto* l : corte.desglose->findChildren<QLabel*>())
        if (l->property("caja_negativa").toBool()) frase += (frase.isEmpty() ? QString() : QStringLiteral(" ")) + l->text();
    // 800 - 1,100 = -300, shown with its sign and not cut off at zero.
    EXPECT_EQ(esperado, QStringLiteral("-$300.00"));
    EXPECT_EQ(frase, QStringLiteral("Salió más efectivo del que entró al cajón: faltan $300.00 que nunca estuvieron en la "
                                    "caja. Revisa las devoluciones y salidas del turno."));
    corte.contado->setValue(0);
    // The difference is counted less expected: 0 - (-300) = 300, so an empty drawer counts as 300
    // over.
    EXPECT_EQ(corte.linea_diferencia->text(), QStringLiteral("Sobran $300.00"));
}

}  // namespace

namespace {

// Pictures of the shift-closing dialog with negative expected cash, in the light and dark themes.
// It is skipped without a target folder.
TEST_F(DevolucionEnLaCaja, CapturasDelCorteConLaCajaNegativa) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    db->abrir_turno(QStringLiteral("ana"), 800);
    const qint64 id = vender({sin_producto(QStringLiteral("Radiografía"), 1100)}, QStringLiteral("Tarjeta"));
    // Records the refund directly in the store, so none of the dialog's questions come up. The
    // line has no product id, just the name, one unit and the amount; 800 - 1,100 leaves the
    // expected cash at -300.
    db->registrar_devolucion(id, {{std::nullopt, QStringLiteral("Radiografía"), 1, 1100}}, QStringLiteral("No se hizo"));
    for (const bool oscuro : {false, true}) {
        auto fondo_captura = capturas::fondo(oscuro);
        DialogoCerrarTurno d(fondo_captura.get(), *db, *db->turno_abierto());
        ASSERT_TRUE(capturas::guardar(fondo_captura.get(), &d, oscuro ? QStringLiteral("corte_negativo_oscuro")
                                                                       : QStringLiteral("corte_negativo_claro")));
    }
}

}  // namespace
