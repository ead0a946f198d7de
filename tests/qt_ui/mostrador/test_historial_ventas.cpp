// The sales history: filters in memory over one read, dates applied on touch, money to the cent, the
// export of what the table shows, the reprint and the invoice of the chosen sale.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/mostrador/historial_ventas_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using dialogos_qt::Registro;

// Fixture that puts hand-written sales in the test database, drives a real TabHistorial over them,
// and reads the result back from the table, the footer and a captured export. A test first writes
// rows with venta() or ventas_de_ejemplo(), then calls pantalla(), because the screen shows only
// what its last read found. The export hook is shared by the whole process, so SetUp swaps in a
// recorder and TearDown puts the saved one back. The clock is fixed as well, which gives the date
// boxes known starting values.
class Historial : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The date boxes take their starting range from this day: "Hasta" opens on 2024-03-04 and
        // "Desde" on 2024-02-04.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(18, 0, 0)));
        exportar_ = historial_ventas_qt::exportar_historial();
        // The recorder keeps the filter line and the rows of each export in click order, so a test
        // can compare them without a file or a dialog. It captures this fixture by pointer, so it
        // must not outlive the test.
        historial_ventas_qt::exportar_historial() = [this](QWidget*, Database&, const QString& filtro, const Filas& ventas) {
            exportados.append({filtro, ventas});
        };
    }
    void TearDown() override {
        // Restored before the base teardown. Left in place, the hook would still point at a
        // destroyed fixture when a later test exports.
        historial_ventas_qt::exportar_historial() = exportar_;
        BdTemporal::TearDown();
    }
    // Writes the row directly with a chosen id, date and cost, so the expected numbers and sums
    // can be worked out by hand. An empty client or employee is stored as NULL, and a null
    // QVariant as type leaves the sale untyped. The id must be free, and it is returned unchanged.
    qint64 venta(qint64 id, const QString& fecha, const QString& cliente, const QString& empleado, const QVariant& tipo,
                 double total, double costo, const QString& metodo = QStringLiteral("Efectivo")) {
        conexion_de(*db).ejecutar(
            QStringLiteral("INSERT INTO ventas (id, fecha, cliente, empleado_usuario, metodo_pago, tipo_venta, total, costo_total) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, fecha, cliente.isEmpty() ? QVariant() : QVariant(cliente), empleado.isEmpty() ? QVariant() : QVariant(empleado),
             metodo, tipo, total, costo});
        // Committed at once, so the row does not hang in an open transaction when a test goes on
        // to write through a second connection.
        conexion_de(*db).commit();
        return id;
    }
    // Ten sales over three months, with an untyped one and a loss.
    void ventas_de_ejemplo() {
        venta(5, "2023-12-20 10:00:00", "Rosa Méndez", "ana", "SIN_RECETA", 1000, 600);
        venta(12, "2024-01-15 11:00:00", "Cliente Mostrador", "beto", QVariant(), 900, 500);  // before the types existed
        venta(42, "2024-02-10 12:00:00", "Carlos Ruiz", "ana", "CON_RECETA", 350, 120, "Tarjeta");
        venta(142, "2024-02-20 09:30:00", "Lupita 42", "luz", "SIN_RECETA", 80, 92.5);  // sold at a loss
        venta(200, "2024-03-01 16:00:00", "", "", "SIN_RECETA", 45.5, 20);
        venta(201, "2024-03-04 17:00:00", "Rosa Méndez", "Beto42", "CON_RECETA", 1250, 700, "Transferencia");
    }
    // Refreshed once, as the window does when it first shows it.
    std::unique_ptr<TabHistorial> pantalla() {
        auto t = std::make_unique<TabHistorial>(ContextoPantalla{.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }});
        t->refrescar();
        return t;
    }
    // Reads the displayed text through the model the view is using, so the list comes back in the
    // order on screen, after filtering and sorting.
    static QStringList columna(const TabHistorial& t, int c) {
        QStringList r;
        for (int i = 0; i < t.tabla->model()->rowCount(); ++i) r << t.tabla->model()->index(i, c).data().toString();
        return r;
    }
    // Finds the row by its displayed six-digit number, so the number must be written as "000042",
    // not "42". If no row matches, the selection stays as it was; tests that depend on the choice
    // check it with elegido().
    static void elegir(TabHistorial& t, const QString& numero) {
        for (int i = 0; i < t.tabla->model()->rowCount(); ++i)
            if (t.tabla->model()->index(i, 0).data().toString() == numero) t.tabla->selectRow(i);
    }
    // Pads the id as column 0 does, so 42 becomes "000042" and can be compared with the text given
    // to elegir(). With no chosen row it returns a marker that no sale number can equal.
    static QString elegido(const TabHistorial& t) {
        const auto f = t.fila_elegida();
        return f ? QStringLiteral("%1").arg(f->entero("id"), 6, 10, QLatin1Char('0')) : QStringLiteral("<nada>");
    }
    QList<QPair<QString, Filas>> exportados;

private:
    historial_ventas_qt::ExportarHistorial exportar_;
};

TEST_F(Historial, AbreConTodoLoVendidoLoMasNuevoPrimeroYElPieSumaAlCentavo) {
    ventas_de_ejemplo();
    auto t = pantalla();
    EXPECT_EQ(columna(*t, 0), (QStringList{"000201", "000200", "000142", "000042", "000012", "000005"}));
    // Sale 200 was stored with a NULL client and employee, and both show as a dash rather than a
    // blank cell.
    EXPECT_EQ(columna(*t, 2), (QStringList{"Rosa Méndez", "-", "Lupita 42", "Carlos Ruiz", "Cliente Mostrador", "Rosa Méndez"}));
    EXPECT_EQ(columna(*t, 3), (QStringList{"Beto42", "-", "luz", "ana", "beto", "ana"}));
    // The untyped sale 12 shows a dash here, although the "Sin receta" filter does include it.
    EXPECT_EQ(columna(*t, 5), (QStringList{"Con receta", "Sin receta", "Sin receta", "Con receta", "-", "Sin receta"}));
    EXPECT_EQ(columna(*t, 6), (QStringList{"$1,250.00", "$45.50", "$80.00", "$350.00", "$900.00", "$1,000.00"}));
    // Profit is total minus cost: sale 142 gives 80 - 92.50 = -12.50, with the minus sign after
    // the currency symbol.
    EXPECT_EQ(columna(*t, 8), (QStringList{"$550.00", "$25.50", "$-12.50", "$230.00", "$400.00", "$400.00"}));
    // 3625.50 charged; 1593.00 of profit with the loss of 12.50 taken off.
    EXPECT_EQ(t->pie->text(), QStringLiteral("6 venta(s)   ·   Total: $3,625.50   ·   Ganancia: $1,593.00"));
    // The dates are filled in but not applied, which is why the December and January sales are in
    // the list above.
    EXPECT_FALSE(t->filtrar_fecha->isChecked());
    EXPECT_EQ(t->desde->date(), QDate(2024, 2, 4));
    EXPECT_EQ(t->hasta->date(), QDate(2024, 3, 4));
    EXPECT_EQ(t->desde->displayFormat(), QStringLiteral("yyyy-MM-dd"));

    // Amounts sort by value: $900.00 before $1,000.00.
    t->tabla->sortByColumn(6, Qt::AscendingOrder);
    // Sorted as text, "$1,000.00" and "$1,250.00" would come before "$45.50", so this order shows
    // that the model compares the numbers behind the cells.
    EXPECT_EQ(columna(*t, 6), (QStringList{"$45.50", "$80.00", "$350.00", "$900.00", "$1,000.00", "$1,250.00"}));
    t->tabla->sortByColumn(8, Qt::AscendingOrder);
    EXPECT_EQ(columna(*t, 8).first(), QStringLiteral("$-12.50"));
}

TEST_F(Historial, ElTipoYElTextoFiltranEnMemoriaLoLeidoUnaVez) {
    ventas_de_ejemplo();
    auto t = pantalla();
    // Taken after the first refresh. The count has to stay the same through all the cases below,
    // which shows that neither the type nor the text goes back to the database.
    const int lecturas = t->lecturas();
    struct Caso {
        QString tipo;
        QString texto;
        QStringList numeros;
    };
    // The cases run in order on one screen, so each starts from the filter the previous one left.
    // "0000" finds 000042, 000012 and 000005 but not 000142, which has only three zeros in a row.
    // "  ROSA " shows that outer spaces and capitals do not count.
    const QList<Caso> casos{
        {"Todos", "", {"000201", "000200", "000142", "000042", "000012", "000005"}},
        {"Con receta", "", {"000201", "000042"}},
        {"Sin receta", "", {"000200", "000142", "000012", "000005"}},  // the untyped sale too
        // "42": the number 000042, and 000142, a client and an employee that contain it.
        {"Todos", "42", {"000201", "000142", "000042"}},
        {"Todos", "  ROSA ", {"000201", "000005"}},
        {"Todos", "beto", {"000201", "000012"}},
        {"Con receta", "beto", {"000201"}},
        {"Sin receta", "ana", {"000005"}},
        {"Todos", "0000", {"000042", "000012", "000005"}},
        {"Todos", "nadie", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.tipo + " / " + c.texto).toStdString());
        t->tipo->setCurrentText(c.tipo);
        t->busqueda->setText(c.texto);
        EXPECT_EQ(columna(*t, 0), c.numeros);
        if (c.numeros.isEmpty()) {
            EXPECT_EQ(t->pie->text(), QStringLiteral("Sin ventas en este filtro."));
        }
    }
    EXPECT_EQ(t->lecturas(), lecturas);
    t->refrescar();  // a showing reads again
    EXPECT_EQ(t->lecturas(), lecturas + 1);

    // With nothing moved a showing finds what it found; a sale written since is found, whoever wrote it.
    EXPECT_TRUE(columna(*t, 0).isEmpty());
    venta(300, "2024-03-05 10:00:00", "Nadie Nuevo", "ana", "SIN_RECETA", 10, 5);
    t->refrescar();
    EXPECT_EQ(columna(*t, 0), QStringList{"000300"});
    // The second sale goes in through another connection, so a refresh that noticed only the
    // writes made through the screen's own connection would miss it. The row also leaves out
    // employee and type, so the filter has to cope with both missing.
    const auto otra = otra_conexion();
    conexion_de(*otra).ejecutar(QStringLiteral("INSERT INTO ventas (id, fecha, cliente, total, costo_total) "
                                               "VALUES (301, '2024-03-06 10:00:00', 'nadie más', 5, 1)"));
    conexion_de(*otra).commit();
    t->refrescar();
    EXPECT_EQ(columna(*t, 0), (QStringList{"000301", "000300"}));
    // 10 + 5 charged, and (10 - 5) + (5 - 1) = 9 of profit.
    EXPECT_EQ(t->pie->text(), QStringLiteral("2 venta(s)   ·   Total: $15.00   ·   Ganancia: $9.00"));
}

// Each keystroke that extends the text tests only the last hits; whatever is typed, deleted or
// switched, the list and its footer are those of a fresh filter of every sale read.
TEST_F(Historial, TeclearYBorrarDaLoMismoQueFiltrarTodoDeNuevo) {
    ventas_de_ejemplo();
    venta(7, "2023-11-02 10:00:00", "7Rosa", "ana", "SIN_RECETA", 12.25, 3);  // "000007" then "7rosa": no "77"
    venta(77, "2023-11-03 10:00:00", "ÁLVARO Íñiguez", "Luz", "CON_RECETA", 99.99, 10);
    venta(78, "2023-11-04 10:00:00", "İpek Kaya", "luz", QVariant(), 5, 7.5);  // "İ" folds to "i"
    auto t = pantalla();
    // Read once for the whole test. Nothing is written after this, so these rows stay equal to
    // what the screen read, and their order is the order expected in the table.
    const Filas todas = db->historial_ventas();
    struct Paso {
        QString tipo;
        QString texto;
    };
    const QList<Paso> pasos{
        {"Todos", "4"}, {"Todos", "42"}, {"Todos", "421"}, {"Todos", "42"}, {"Todos", "4"}, {"Todos", ""},
        {"Todos", "7"}, {"Todos", "77"}, {"Todos", "7"}, {"Todos", "7r"},
        {"Todos", "l"}, {"Todos", "lu"}, {"Con receta", "lu"}, {"Con receta", "luz"}, {"Todos", "luz"},
        {"Sin receta", "luz"}, {"Sin receta", " LUZ "}, {"Todos", " LUZ "}, {"Todos", "LUZ 4"},
        {"Todos", "á"}, {"Todos", "ÁL"}, {"Todos", "álvaro í"}, {"Todos", "i"}, {"Todos", "ip"},
        {"Todos", "İP"}, {"Todos", "i̇pek"}, {"Todos", "alvaro"}, {"Todos", "ALVARO I"}, {"Todos", "alvaro in"},
        {"Todos", QString(QChar(0))}, {"Todos", "000"}, {"Todos", "0000"},
        {"Todos", "00000"}, {"Todos", "000000"}, {"Todos", "0000000"}, {"Todos", ""},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE((p.tipo + " / " + p.texto).toStdString());
        t->tipo->setCurrentText(p.tipo);
        t->busqueda->setText(p.texto);
        QStringList esperados;
        double suma = 0, utilidad = 0;
        // The expected list is built by testing every row from scratch with the filter function
        // itself, so a hit wrongly kept or lost from an earlier step shows as a difference. The
        // text is trimmed and folded first, because the function takes a ready comparison key.
        for (const Fila& v : todas)
            if (historial_ventas_qt::pasa_el_filtro(v, p.tipo, database::_clave_comparacion(p.texto.trimmed()))) {
                esperados << QStringLiteral("%1").arg(v.entero("id"), 6, 10, QLatin1Char('0'));
                suma += v.real("total");
                utilidad += v.real("total") - v.real("costo_total");
            }
        EXPECT_EQ(columna(*t, 0), esperados);
        // Number, total and profit are recomputed from the matching rows, so a footer left over
        // from the previous step fails even when the list is right.
        EXPECT_EQ(t->pie->text(), esperados.isEmpty()
                                      ? QStringLiteral("Sin ventas en este filtro.")
                                      : QStringLiteral("%1 venta(s)   ·   Total: %2   ·   Ganancia: %3")
                                            .arg(esperados.size())
                                            .arg(utilidades::formatear_moneda(suma), utilidades::formatear_moneda(utilidad)));
    }
    // The reference itself on the cases that matter: no match across two fields, capitals and accents
    // folded as the store folds them ("İ" is "I" with a dot above).
    const auto numeros = [&](const QString& texto) {
        QStringList r;
        for (const Fila& v : todas)
            if (historial_ventas_qt::pasa_el_filtro(v, "Todos", database::_clave_comparacion(texto))) r << QString::number(v.entero("id"));
        return r;
    };
    // Sale 7 has the number 000007 and the client "7Rosa". If the fields were simply joined, the
    // two sevens would meet and "77" would find it as well.
    EXPECT_EQ(numeros("77"), QStringList{"77"});
    EXPECT_EQ(numeros("ip"), QStringList{"78"});
    EXPECT_EQ(numeros(QStringLiteral("İP")), QStringList{"78"});
    EXPECT_EQ(numeros("íñi"), QStringList{"77"});
    EXPECT_EQ(numeros("ALVARO INIGUEZ"), QStringList{"77"});
}

// The selection has to follow the sale, not the row position. After "4" the list is 201, 142 and
// 42, so sale 42 moves from the fourth row to the third and must still be the chosen one.
TEST_F(Historial, LaVentaElegidaSigueElegidaMientrasSeTecleaYSigaEnLaLista) {
    ventas_de_ejemplo();
    auto t = pantalla();
    elegir(*t, "000042");
    for (const char* tecla : {"4", "2"}) {
        // Sent as key events to the box, one character at a time, so the list is filtered again
        // between the keys.
        QTest::keyClicks(t->busqueda, tecla);
        EXPECT_EQ(elegido(*t), QStringLiteral("000042"));
    }
    QTest::keyClicks(t->busqueda, "1");  // "421": 000042 leaves the list
    EXPECT_EQ(elegido(*t), QStringLiteral("<nada>"));
}

TEST_F(Historial, LasFechasSeAplicanAlTocarlasYVerTodoLasQuita) {
    ventas_de_ejemplo();
    auto t = pantalla();
    t->tipo->setCurrentText("Sin receta");
    t->busqueda->setText("a");
    // Counted after setting the type and the text, so the next difference comes from the date
    // alone.
    const int lecturas = t->lecturas();
    t->desde->setDate(QDate(2024, 1, 1));  // touching a date turns the filter on
    EXPECT_TRUE(t->filtrar_fecha->isChecked());
    // One read only, although the change moves the date and also ticks the box. Reacting to both
    // separately would read twice.
    EXPECT_EQ(t->lecturas(), lecturas + 1);
    EXPECT_EQ(columna(*t, 0), (QStringList{"000142", "000012"}));
    // Sale 142 was made at 09:30 on this day, so the end date has to cover the whole day and not
    // stop at midnight.
    t->hasta->setDate(QDate(2024, 2, 20));  // both ends included
    EXPECT_EQ(columna(*t, 0), (QStringList{"000142", "000012"}));
    t->hasta->setDate(QDate(2024, 2, 19));
    EXPECT_EQ(columna(*t, 0), QStringList{"000012"});
    t->desde->setDate(QDate(2024, 3, 1));  // "Desde" after "Hasta": nothing
    EXPECT_EQ(columna(*t, 0), QStringList{});
    EXPECT_EQ(t->pie->text(), QStringLiteral("Sin ventas en este filtro."));
    // Removes only the dates. The type and the text stay, so sale 5 of December comes back while
    // sale 42, with prescription, remains out.
    t->boton_ver_todo->click();
    EXPECT_FALSE(t->filtrar_fecha->isChecked());
    EXPECT_EQ(t->tipo->currentText(), QStringLiteral("Sin receta"));
    EXPECT_EQ(t->busqueda->text(), QStringLiteral("a"));
    EXPECT_EQ(columna(*t, 0), (QStringList{"000142", "000012", "000005"}));
    const int antes = t->lecturas();
    t->boton_ver_todo->click();  // already off: only re-reads
    EXPECT_EQ(t->lecturas(), antes + 1);
    // The dates were kept when the filter was turned off, still from 2024-03-01 to 2024-02-19, so
    // ticking the box gives the empty range again.
    t->filtrar_fecha->setChecked(true);  // the box alone applies the dates as they stand
    EXPECT_EQ(columna(*t, 0), QStringList{});
}

// Three exports are taken with different filters and then checked together. The recorder stores
// the filter line with the rows, so a mismatch between what the line says and what was exported
// would show.
TEST_F(Historial, ExportaLoQueLaTablaMuestraEnSuOrdenConSuLineaDeFiltro) {
    ventas_de_ejemplo();
    auto t = pantalla();
    t->boton_exportar->click();
    t->tipo->setCurrentText("Sin receta");
    t->busqueda->setText(" Rosa ");
    t->boton_exportar->click();
    t->busqueda->clear();
    t->tabla->sortByColumn(6, Qt::DescendingOrder);
    // This also reads the sales again, and the descending order by total chosen just before must
    // survive it. "Hasta" is untouched and stays on the fixed day.
    t->desde->setDate(QDate(2023, 12, 1));
    t->boton_exportar->click();
    // Stops the test here if an export is missing, since the checks below index the list directly.
    ASSERT_EQ(exportados.size(), 3);
    const auto numeros = [](const Filas& f) {
        QStringList r;
        for (const Fila& v : f) r << QString::number(v.entero("id"));
        return r;
    };
    EXPECT_EQ(exportados[0].first, QStringLiteral("Todo el historial  |  Tipo: Todos"));
    EXPECT_EQ(numeros(exportados[0].second), (QStringList{"201", "200", "142", "42", "12", "5"}));
    EXPECT_EQ(exportados[1].first, QStringLiteral("Todo el historial  |  Tipo: Sin receta  |  Búsqueda: \"Rosa\""));
    EXPECT_EQ(numeros(exportados[1].second), QStringList{"5"});
    EXPECT_EQ(exportados[2].first, QStringLiteral("Del 2023-12-01 al 2024-03-04  |  Tipo: Sin receta"));
    // The totals are 1,000.00, 900.00, 80.00 and 45.50. By date the order would be the reverse.
    EXPECT_EQ(numeros(exportados[2].second), (QStringList{"5", "12", "142", "200"}));  // by total, largest first
}

// Covers the two buttons in three states: nothing chosen, a sale that exists, and a sale deleted
// after it was listed. The table is a copy of an earlier read, so a chosen row does not prove that
// the sale is still in the database.
TEST_F(Historial, ReimprimeYFacturaLaVentaElegidaYAvisaSiYaNoExiste) {
    ventas_de_ejemplo();
    auto t = pantalla();
    {
        // While this guard lives the notices are recorded instead of waiting for someone to close
        // them. Its scope ends before the next step, so each block starts with an empty record.
        auto silencio = dialogos_qt::silenciar(true);
        t->boton_ticket->click();
        t->boton_factura->click();
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"info", "Aviso", "Selecciona una venta primero."}, {"info", "Aviso", "Selecciona una venta primero."}}));
    }
    elegir(*t, "000042");
    {
        // Set up before the click, because the callback has to be waiting when the click opens the
        // ticket. It checks that there is a picture to show and then closes the dialog so that the
        // test can go on.
        AlMostrarse<DialogoTicket> ticket([](DialogoTicket* d) {
            EXPECT_FALSE(d->imagen().isNull());
            d->reject();
        });
        auto silencio = dialogos_qt::silenciar(true);
        t->boton_ticket->click();
    }
    {
        AlMostrarse<DialogoTicket> ticket([](DialogoTicket* d) { d->reject(); });
        auto silencio = dialogos_qt::silenciar(true);
        // The row's rectangle is used as a mouse target below, so the screen needs a real size and
        // layout first.
        t->resize(1200, 600);
        t->show();
        const QModelIndex fila = t->tabla->selectionModel()->selectedRows().value(0);
        ASSERT_TRUE(fila.isValid());
        const QPoint punto = t->tabla->visualRect(fila).center();
        // Mouse events go to the viewport, since visualRect() gives its coordinates and that is
        // where an item view receives them. The double click on the row opens the ticket just as
        // the button does.
        QTest::mouseClick(t->tabla->viewport(), Qt::LeftButton, {}, punto);
        QTest::mouseDClick(t->tabla->viewport(), Qt::LeftButton, {}, punto);
    }
    {
        AlMostrarse<DialogoGenerarFactura> factura([](DialogoGenerarFactura* d) { d->reject(); });
        auto silencio = dialogos_qt::silenciar(true);
        t->boton_factura->click();
    }
    // Purged by maintenance while listed.
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM ventas WHERE id = 42"));
    conexion_de(*db).commit();
    // Each button gets the same situation: sale 201 is chosen and then deleted behind the screen's
    // back.
    for (QPushButton* b : {t->boton_ticket, t->boton_factura}) {
        elegir(*t, "000201");
        conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM ventas WHERE id = 201"));
        conexion_de(*db).commit();
        auto silencio = dialogos_qt::silenciar(true);
        // The deletion alone changes nothing on screen. Without this check the click could run
        // with no row chosen and give the other notice.
        ASSERT_EQ(elegido(*t), QStringLiteral("000201"));
        b->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{{"info", "Aviso", "Esa venta ya no existe."}}));
        EXPECT_FALSE(columna(*t, 0).contains("000201"));  // the list was read again
        // Written back and read again so that the second button finds the sale in the list; the
        // deletion above left its id free.
        venta(201, "2024-03-04 17:00:00", "Rosa Méndez", "Beto42", "CON_RECETA", 1250, 700);
        t->refrescar();
    }
}

// In the real main window, under "🧾 Tickets".
class HistorialEnLaVentana : public EnLaVentana<Historial> {};

// Goes through the window's own navigation instead of calling refrescar(), so it also checks that
// the window refreshes the screen whenever it is shown.
TEST_F(HistorialEnLaVentana, LaCajeraEncuentraLaVentaPorNumeroClienteYEmpleado) {
    ventas_de_ejemplo();
    const Fila cajera = *db->obtener_empleado(db->crear_empleado("luz", "clave1", "Luz Pérez Díaz", false));
    ventana = std::make_unique<VentanaPrincipal>(*db, cajera, false);
    ventana->resize(1366, 768);
    ventana->show();
    ventana->mostrar("tickets");
    auto* t = qobject_cast<TabHistorial*>(ventana->pantalla("tickets"));
    // The cast gives null if the window holds another kind of screen under that name, and the test
    // must stop before using it.
    ASSERT_TRUE(t);
    venta(300, "2024-03-04 17:30:00", "Ana Gil", "luz", "SIN_RECETA", 10, 5);  // after the window was built
    // Leaving and coming back is what triggers the new read. The sale of 17:30 then has to stand
    // above sale 201, made at 17:00.
    ventana->mostrar("productos");
    ventana->mostrar("tickets");  // each showing reads again
    EXPECT_EQ(columna(*t, 0).first(), QStringLiteral("000300"));
    // Three ways to the same sale: its number 000042, its client Carlos Ruiz and its employee ana,
    // the last typed in capitals.
    for (const char* buscado : {"42", "carlos", "ANA"}) {
        t->busqueda->setText(buscado);
        EXPECT_TRUE(columna(*t, 0).contains("000042")) << buscado;
    }
    t->busqueda->setText("42");
    elegir(*t, "000042");
    t->boton_exportar->click();
    ASSERT_EQ(exportados.size(), 1);
    // The window's screen uses the same export hook, so the fixture's recorder catches this export
    // too. The line describes the filter; the chosen row plays no part in it.
    EXPECT_EQ(exportados[0].first, QStringLiteral("Todo el historial  |  Tipo: Todos  |  Búsqueda: \"42\""));
}

TEST_F(HistorialEnLaVentana, CapturasDelHistorialConSusFiltros) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    ventas_de_ejemplo();
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    // The theme is passed to the window's constructor, so each picture needs a new window. The
    // employee is created once, outside the loop, and used for both.
    for (const bool oscuro : {false, true}) {
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, oscuro);
        ventana->resize(1366, 768);
        ventana->show();
        ventana->mostrar("tickets");
        auto* t = qobject_cast<TabHistorial*>(ventana->pantalla("tickets"));
        ASSERT_TRUE(t);
        t->tipo->setCurrentText("Sin receta");
        // Sale 142 is the one sold at a loss, so the pictures show a negative profit in the
        // selected row.
        elegir(*t, "000142");
        // Runs the event loop for a moment so that pending layout and painting finish before the
        // picture is taken.
        QTest::qWait(80);
        // save() returns false when the file cannot be written, for example if the folder does not
        // exist, and that fails the test.
        ASSERT_TRUE(ventana->grab().save(QDir(capturas::carpeta()).filePath(oscuro ? "historial_oscuro.png" : "historial_claro.png")));
        // Closes this window before the next one is built, so the two never exist at the same
        // time.
        ventana.reset();
    }
}

}  // namespace
