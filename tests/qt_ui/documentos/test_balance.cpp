// The balance screen on a real store with the clock fixed: figures, rankings, shifts and exports.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "documents/reporte.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/filtro_fechas_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/documentos/reportes_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// Runs the balance screen TabReportes against a temporary store while the clock stands at noon on
// 2026-03-10. The fixture puts sales and shifts in the past by moving that clock and then setting
// it back, so the screen sees them as history. The tests store their data first, build the screen,
// call refrescar() once, and then read the figure labels, the tables and the text drawn by the
// exports. Later changes to the date filter reload the screen by themselves, which is why no
// second refrescar() follows them.
const QDateTime HOY(QDate(2026, 3, 10), QTime(12, 0));

// Goes through the view's own model and not the screen's modelo_* members, so the list comes out
// in the order on display, also after a sort by column.
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// Looks at column 0 only. A row without a colour of its own gives an empty string; otherwise
// QColor::name() gives lower-case "#rrggbb", so expected colours have to be lowered before
// comparing.
QString color_de_fila(QTableView* tabla, int fila) {
    const QVariant v = tabla->model()->index(fila, 0).data(Qt::ForegroundRole);
    return v.isNull() ? QString() : v.value<QBrush>().color().name();
}

class Balance : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(HOY);
        // Cost 300, price 500 and 50 in stock; the collar below costs 40, sells at 100 and has 10.
        // The inventory value expected further down is worked out from these.
        croquetas = db->agregar_producto("C1", "Croquetas", "", "Alimento", 300, 500, 50, 5, "", "", "");
        collar = db->agregar_producto("C2", "Collar", "", "Accesorios", 40, 100, 10, 2, "", "", "");
    }
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
    // The clock is set to `cuando` only while the sale is stored, which gives the sale its date,
    // and goes back to HOY so that the screen still opens on today. The returned id is what a
    // later return needs.
    qint64 vender(const QDateTime& cuando, qint64 producto, const QString& nombre, int cantidad, double precio,
                  double costo, const QString& cliente = "Cliente Mostrador") {
        reloj::fijar(cuando);
        const qint64 v = db->registrar_venta(
            {Renglon{.producto_id = producto, .nombre = nombre, .cantidad = cantidad, .precio_unitario = precio,
                     .costo_unitario = costo}},
            "Efectivo", cliente, 100000.0, {.empleado_usuario = "ana", .precios_fijos = true});
        reloj::fijar(HOY);
        return v;
    }
    // A shift opened yesterday with 100 and closed today with `contado` (no cash sale inside it).
    void turno(double contado, int hora) {
        // `hora` is used as minutes: turno(50.0, 1) opens yesterday at 12:01 and closes today at
        // 07:01. Different values keep the opening order known, and QTime needs them between 0 and
        // 59.
        reloj::fijar(HOY.addDays(-1).addSecs(hora * 60));
        const qint64 t = db->abrir_turno("ana", 100.0);
        reloj::fijar(QDateTime(HOY.date(), QTime(7, hora)));
        // With 100 at the opening and no cash sale, the difference is `contado` less 100: 50
        // counted gives -50.
        db->cerrar_turno(t, contado);
        reloj::fijar(HOY);
    }
    // The text holds the label as well as the amount, so a comparison also fails when two figures
    // change places.
    QString cifra(TabReportes& p, int n) { return p.ui.cifras[n]->text(); }

    qint64 croquetas = 0, collar = 0;
};

// A return counts on the day it is made, not on the day of its sale, so today can end up negative
// while yesterday keeps its full income.
TEST_F(Balance, AbreEnHoyYUnaDevolucionDeAyerBajaLoDeHoy) {
    const qint64 ayer = vender(HOY.addDays(-1), croquetas, "Croquetas", 2, 500, 300);
    vender(HOY.addSecs(-3600), collar, "Collar", 1, 100, 40);
    db->registrar_devolucion(ayer, {{croquetas, "Croquetas", 1, 500.0}}, "Roto", "ana");
    TabReportes p(contexto());
    p.refrescar();
    EXPECT_TRUE(p.ui.filtro->filtrar->isChecked());
    EXPECT_EQ(p.rango(), (std::pair<QString, QString>{"2026-03-10", "2026-03-10"}));
    EXPECT_EQ(p.periodo_texto(), "Del 2026-03-10 al 2026-03-10");
    // Today: the collar sold (100 at 40) less yesterday's croqueta returned (500 at 300).
    EXPECT_EQ(cifra(p, 0), "Ingresos: $-400.00");
    // 40 for the collar less 300 for the returned croqueta.
    EXPECT_EQ(cifra(p, 1), "Costos: $-260.00");
    // Income less costs: -400 - (-260) = -140.
    EXPECT_EQ(cifra(p, 2), "Ganancia operativa: $-140.00");
    // The return does not take a sale away from the count: the collar is the one sale of today.
    EXPECT_EQ(cifra(p, 3), "No. de ventas: 1");
    EXPECT_EQ(cifra(p, 4), "Devoluciones: $500.00");
    EXPECT_EQ(cifra(p, 7), "Valor inventario (costo): $15,060.00");  // 49 x 300 + 9 x 40: the returned one is back
    EXPECT_EQ(cifra(p, 8), "Turnos abiertos: no");
    // Croquetas had a return today but no sale, so it stays out of the best sellers.
    EXPECT_EQ(columna_vista(p.ui.tabla_mas, 0), QStringList{"Collar"});
    EXPECT_EQ(p.ui.modelo_ventas->filas().size(), 1);

    // Yesterday holds the sale itself, and no return.
    p.ui.filtro->desde->setDate(HOY.date().addDays(-1));
    p.ui.filtro->hasta->setDate(HOY.date().addDays(-1));
    // Two at 500; the return made a day later does not lower it.
    EXPECT_EQ(cifra(p, 0), "Ingresos: $1,000.00");
    EXPECT_EQ(cifra(p, 4), "Devoluciones: $0.00");
    // The sale number is shown padded with zeros to six digits: id 1 reads "000001".
    EXPECT_EQ(columna_vista(p.ui.tabla_ventas, 0), QStringList{QStringLiteral("%1").arg(ayer, 6, 10, QLatin1Char('0'))});
}

// Three closed shifts, one on each side of the half-cent limit and one over, check that the
// shortage figure and the row colours agree.
TEST_F(Balance, FaltantesSoloBajoMenosMedioCentavoYColoresDeLosTurnos) {
    turno(50.0, 1);      // -50: a shortage
    turno(99.996, 2);    // -0.004: nothing
    turno(120.0, 3);     // +20: a surplus counts nothing
    reloj::fijar(HOY);
    // Opened at noon today, after the other three, and left open, so it heads the table and turns
    // the open-shifts figure to "sí".
    db->abrir_turno("luis", 200.0);
    vender(HOY.addSecs(-60), collar, "Collar", 1, 100, 40);
    TabReportes p(contexto());
    p.refrescar();
    // Only the -50 enters. The +20 does not make up for it, which would have left $30.00.
    EXPECT_EQ(cifra(p, 5), "Faltantes de caja: $50.00");
    // One collar, 100 less 40; the final profit below also takes off the shortage, 60 - 50 = 10.
    EXPECT_EQ(cifra(p, 2), "Ganancia operativa: $60.00");
    EXPECT_EQ(cifra(p, 6), "Ganancia final: $10.00");
    EXPECT_EQ(cifra(p, 8), "Turnos abiertos: sí");

    // Newest opening first: the open one, then +20, -0.004, -50.
    EXPECT_EQ(columna_vista(p.ui.tabla_turnos, 0), (QStringList{"luis", "ana", "ana", "ana"}));
    EXPECT_EQ(columna_vista(p.ui.tabla_turnos, 3).first(), "abierto");
    // The amount counted, rounded to cents: 99.996 reads $100.00, and its difference of -0.004
    // reads $0.00 with no minus sign. The open shift has neither yet.
    EXPECT_EQ(columna_vista(p.ui.tabla_turnos, 4), (QStringList{"—", "$120.00", "$100.00", "$50.00"}));
    EXPECT_EQ(columna_vista(p.ui.tabla_turnos, 5), (QStringList{"—", "$20.00", "$0.00", "$-50.00"}));
    // An empty colour means the row sets none: the open shift, and the one whose difference is
    // under half a cent.
    const struct {
        int fila;
        QString color;
    } colores[] = {{0, ""}, {1, estilos_qt::PRIMARIO}, {2, ""}, {3, estilos_qt::PELIGRO}};
    for (const auto& c : colores) EXPECT_EQ(color_de_fila(p.ui.tabla_turnos, c.fila), c.color.toLower()) << c.fila;
    // The shifts table does not follow the period.
    p.ui.filtro->desde->setDate(QDate(2020, 1, 1));
    p.ui.filtro->hasta->setDate(QDate(2020, 1, 1));
    // The four shifts stay listed for a day in 2020 that has none of them, while the shortage
    // figure does follow the period and drops to zero.
    EXPECT_EQ(p.ui.modelo_turnos->filas().size(), 4);
    EXPECT_EQ(cifra(p, 5), "Faltantes de caja: $0.00");
}

// Covers the way out of the filter and back: the button shows the whole history, and touching a
// date brings the period back.
TEST_F(Balance, SinFiltroTodoCuentaYVerTodoLoApaga) {
    vender(HOY.addDays(-40), croquetas, "Croquetas", 1, 500, 300);
    vender(HOY.addDays(-1), collar, "Collar", 2, 100, 40);
    TabReportes p(contexto());
    p.refrescar();
    // The screen opens on today, and both sales are older.
    EXPECT_EQ(cifra(p, 3), "No. de ventas: 0");
    p.ui.filtro->boton_ver_todo->click();
    EXPECT_FALSE(p.ui.filtro->filtrar->isChecked());
    // Without a period both ends of the range are empty.
    EXPECT_EQ(p.rango(), (std::pair<QString, QString>{}));
    EXPECT_EQ(p.periodo_texto(), "Todo el historial");
    // 500 for the croquetas of forty days ago plus 2 x 100 for the collars.
    EXPECT_EQ(cifra(p, 0), "Ingresos: $700.00");
    EXPECT_EQ(cifra(p, 3), "No. de ventas: 2");
    // A date change turns the filter back on with the dates then shown.
    p.ui.filtro->desde->setDate(HOY.date().addDays(-1));
    EXPECT_TRUE(p.ui.filtro->filtrar->isChecked());
    // From yesterday to today only the two collars remain.
    EXPECT_EQ(cifra(p, 0), "Ingresos: $200.00");
}

// Dates in the wrong order are neither swapped nor corrected: today's sale of 200 exists, and the
// period still comes out empty.
TEST_F(Balance, DesdeDespuesDeHastaEsUnPeriodoVacio) {
    vender(HOY.addSecs(-60), collar, "Collar", 2, 100, 40);
    TabReportes p(contexto());
    p.refrescar();
    p.ui.filtro->desde->setDate(HOY.date().addDays(1));
    EXPECT_EQ(cifra(p, 0), "Ingresos: $0.00");
    EXPECT_EQ(cifra(p, 3), "No. de ventas: 0");
    EXPECT_EQ(p.ui.modelo_mas->filas().size(), 0);
    EXPECT_EQ(p.ui.modelo_ventas->filas().size(), 0);
    // Every active product with nothing sold, fewest first then by name.
    EXPECT_EQ(columna_vista(p.ui.tabla_menos, 0), (QStringList{"Collar", "Croquetas"}));
    // Both tie at zero, so the name decides the order.
    EXPECT_EQ(columna_vista(p.ui.tabla_menos, 1), (QStringList{"0", "0"}));
}

// As text "$1,200.00" would come before "$420.00", "$43.00" and "$5.00", so the ascending order
// below only holds if the cells compare as numbers.
TEST_F(Balance, LosMontosSeOrdenanPorNumeroNoPorTexto) {
    for (double precio : {420.0, 43.0, 1200.0, 5.0})  // totals are whole pesos
        vender(HOY.addSecs(-60), collar, "Collar", 1, precio, 1);
    TabReportes p(contexto());
    p.refrescar();
    p.ui.tabla_ventas->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(columna_vista(p.ui.tabla_ventas, 4), (QStringList{"$5.00", "$43.00", "$420.00", "$1,200.00"}));
    // Each collar was stored with a cost of 1, so this column reads one peso less than the total.
    p.ui.tabla_ventas->sortByColumn(5, Qt::DescendingOrder);
    EXPECT_EQ(columna_vista(p.ui.tabla_ventas, 5), (QStringList{"$1,199.00", "$419.00", "$42.00", "$4.00"}));
}

TEST_F(Balance, LasExportacionesLlevanElPeriodoDeLaPantalla) {
    db->set_config("nombre_farmacia", "Veterinaria Luna");
    db->set_config("monto_caja_inicial", "250.0");
    vender(HOY.addSecs(-60), collar, "Collar", 3, 100, 40, "Rosa Díaz");
    // Outside today's period: it must be missing from the balance and come back once the filter is
    // off.
    vender(HOY.addDays(-3), croquetas, "Croquetas", 1, 500, 300);
    TabReportes p(contexto());
    p.refrescar();
    const DatosBalance datos = p.datos_del_balance("2026-03-10", "2026-03-10");
    EXPECT_DOUBLE_EQ(datos.caja_inicial, 250.0);
    EXPECT_DOUBLE_EQ(datos.periodo.ingresos, 300.0);
    EXPECT_EQ(datos.movimientos.salidas_num, 0);
    {
        // The recorder must be alive before the click, and its block ends before the next export
        // so that the two recordings do not mix.
        reporte::Grabadora g;
        // Set up before the click too: it checks the suggested file name when the output dialog
        // appears, then closes it.
        AlMostrarse<DialogoReporte> salida([](DialogoReporte* r) {
            EXPECT_TRUE(r->nombre_sugerido().startsWith("reporte_")) << r->nombre_sugerido().toStdString();
            EXPECT_TRUE(r->nombre_sugerido().endsWith(".pdf"));
            r->close();
        });
        p.ui.exportar_balance->click();
        EXPECT_TRUE(g.texto("Veterinaria Luna"));
        EXPECT_TRUE(g.texto_que_empieza("Del 2026-03-10 al 2026-03-10")) << g.textos().join("|").toStdString();
        EXPECT_TRUE(g.texto("Caja inicial: $250.00")) << g.textos().join("|").toStdString();
        EXPECT_TRUE(g.texto("Ingresos: $300.00"));
    }
    // From here the exports cover the whole history, which the heading of the next sheet has to
    // say.
    p.ui.filtro->boton_ver_todo->click();
    {
        reporte::Grabadora g;
        AlMostrarse<DialogoReporte> salida([](DialogoReporte* r) {
            EXPECT_TRUE(r->nombre_sugerido().startsWith("historial_ventas_"));
            r->close();
        });
        p.ui.exportar_ventas->click();
        EXPECT_TRUE(g.texto_que_empieza("Todo el historial")) << g.textos().join("|").toStdString();
        EXPECT_TRUE(g.texto("Rosa Díaz"));
    }
}

TEST_F(Balance, UnaCajaInicialQueNoEsNumeroDetieneSoloElBalance) {
    // The opening cash is kept as text, so a word can be in there; only the balance export needs
    // it as a number.
    db->set_config("monto_caja_inicial", "doscientos");
    vender(HOY.addSecs(-60), collar, "Collar", 1, 100, 40);
    TabReportes p(contexto());
    p.refrescar();  // the screen itself reads on
    EXPECT_EQ(cifra(p, 0), "Ingresos: $100.00");
    // Messages are caught from here on, so the click shows no box and the test can read what would
    // have been shown.
    auto silencio = dialogos_qt::silenciar();
    p.ui.exportar_balance->click();
    // An assertion that stops the test, because the lines below index the first message.
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo generar el balance");
    EXPECT_EQ(silencio.registro()[0].mensaje,
              "La caja inicial guardada («doscientos») no es un número; se corrige al abrir el siguiente turno.");
    // A failed export leaves the screen working.
    p.refrescar();
    EXPECT_EQ(cifra(p, 3), "No. de ventas: 1");
}

}  // namespace
