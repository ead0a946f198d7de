// Returns, the sales history and the promotions screen on the five-year file: the history opened on
// every sale, a keystroke and a filter change over those rows, a ticket loaded in the returns dialog,
// a keystroke in the promotions product search and the promotions refresh.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"
#include "comun/recolector.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/mostrador/historial_ventas_qt.h"
#include "qt_ui/mostrador/promociones_qt.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

using bench_pantalla::bd;
using bench_pantalla::en_pantalla;

ContextoPantalla contexto() { return ContextoPantalla{.db = bd(), .empleado_getter = [] { return QStringLiteral("admin"); }}; }

// Shown and refreshed once, as the window's first showing leaves it: the keystrokes below time the
// filter, not the first read of every sale.
TabHistorial& historial() {
    static TabHistorial& t = []() -> TabHistorial& {
        TabHistorial& h = en_pantalla(new TabHistorial(contexto()), 1126, 700);
        h.refrescar();
        QCoreApplication::processEvents();
        return h;
    }();
    return t;
}

// Built, shown and listing all 150k sales, as the window's first showing leaves it.
void BM_historial_abierto(benchmark::State& state) {
    qint64 filas = 0;
    for (auto _ : state) {
        auto* t = new TabHistorial(contexto());
        t->resize(1126, 700);
        t->show();
        t->refrescar();  // the window's refresh on showing
        QCoreApplication::processEvents();
        filas = t->modelo->rowCount();
        state.PauseTiming();
        delete t;
        state.ResumeTiming();
    }
    if (filas < cinco_anios::VENTAS * cinco_anios::escala()) state.SkipWithError("not every sale was listed");
    state.counters["filas"] = static_cast<double>(filas);
}
BENCHMARK(BM_historial_abierto)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke each, alternating a text that keeps about a tenth and one that keeps everything.
void teclas_alternas(benchmark::State& state, TabHistorial& t) {
    bool con_texto = false;
    for (auto _ : state) {
        con_texto = !con_texto;
        t.busqueda->setText(con_texto ? QStringLiteral("42") : QString());
        QCoreApplication::processEvents();
    }
    t.busqueda->clear();
}

void BM_tecla_en_historial(benchmark::State& state) {
    TabHistorial& t = historial();
    t.busqueda->clear();
    teclas_alternas(state, t);
}
BENCHMARK(BM_tecla_en_historial)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same keystrokes with the list sorted by its "Total" column.
void BM_tecla_en_historial_ordenado(benchmark::State& state) {
    TabHistorial& t = historial();
    t.busqueda->clear();
    t.tabla->sortByColumn(6, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    teclas_alternas(state, t);
    t.tabla->sortByColumn(-1, Qt::AscendingOrder);
}
BENCHMARK(BM_tecla_en_historial_ordenado)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_tipo_en_historial(benchmark::State& state) {
    TabHistorial& t = historial();
    int i = 0;
    for (auto _ : state) {
        t.tipo->setCurrentIndex(++i % 3);
        QCoreApplication::processEvents();
    }
    t.tipo->setCurrentIndex(0);
}
BENCHMARK(BM_tipo_en_historial)->Unit(benchmark::kMillisecond)->Iterations(21);

// A date touched: the store is read again for one month.
void BM_fecha_en_historial(benchmark::State& state) {
    TabHistorial& t = historial();
    const QDate ultimo = cinco_anios::ultimo_dia();
    int i = 0;
    for (auto _ : state) {
        t.desde->setDate(ultimo.addMonths(-1).addDays(++i % 2));
        QCoreApplication::processEvents();
    }
    state.counters["filas"] = static_cast<double>(t.modelo->rowCount());
    t.filtrar_fecha->setChecked(false);
}
BENCHMARK(BM_fecha_en_historial)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ticket_en_la_devolucion(benchmark::State& state) {
    DialogoDevolucion d(nullptr, bd());
    QRandomGenerator azar(7);
    for (auto _ : state) {
        d.ui.ticket->setText(QStringLiteral("#%1").arg(1 + azar.bounded(cinco_anios::VENTAS * cinco_anios::escala()), 6, 10, QLatin1Char('0')));
        d.buscar();
        if (d.modelo_venta->rowCount() == 0) state.SkipWithError("a sale of the file had no lines");
    }
}
BENCHMARK(BM_ticket_en_la_devolucion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

TabPromociones& promociones() {
    static TabPromociones& t = en_pantalla(new TabPromociones(bd(), [] { return QStringLiteral("admin"); }), 1126, 700);
    return t;
}

// What a person types: three letters of a word of the catalogue, one keystroke at a time.
void BM_tecla_en_promociones(benchmark::State& state) {
    TabPromociones& t = promociones();
    const QStringList textos{QStringLiteral("c"), QStringLiteral("cr"), QStringLiteral("cro"), QStringLiteral("a"),
                             QStringLiteral("am"), QStringLiteral("amo")};
    qsizetype i = 0;
    for (auto _ : state) {
        t.ui.buscar->setText(textos.at(i++ % textos.size()));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_tecla_en_promociones)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_refrescar_promociones(benchmark::State& state) {
    TabPromociones& t = promociones();
    for (auto _ : state) {
        t.refrescar();
        QCoreApplication::processEvents();
    }
    state.counters["promociones"] = static_cast<double>(t.modelo_lista->rowCount());
}
BENCHMARK(BM_refrescar_promociones)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    benchmark::Initialize(&argc, argv);
    bd();
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    Recolector informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    auto ms = [&](const char* n) { return informe.tiempo(n); };
    std::printf("\nHistorial abierto con las 150k ventas                   %8.2f ms (objetivo < 1000)\n", ms("BM_historial_abierto"));
    std::printf("Una tecla en la búsqueda del historial                  %8.2f ms (objetivo < 100)\n", ms("BM_tecla_en_historial"));
    std::printf("Una tecla con la lista ordenada por Total                %8.2f ms (objetivo < 100)\n", ms("BM_tecla_en_historial_ordenado"));
    std::printf("Cambio del tipo en el historial                         %8.2f ms (objetivo < 100)\n", ms("BM_tipo_en_historial"));
    std::printf("Cambio de una fecha en el historial (un mes)            %8.2f ms (objetivo < 100)\n", ms("BM_fecha_en_historial"));
    std::printf("Un ticket cargado en la devolución                      %8.2f ms (objetivo < 10)\n", ms("BM_ticket_en_la_devolucion"));
    std::printf("Una tecla en la búsqueda de producto de promociones     %8.2f ms (objetivo < 20)\n", ms("BM_tecla_en_promociones"));
    std::printf("refrescar() de promociones                              %8.2f ms (objetivo < 20)\n", ms("BM_refrescar_promociones"));
    benchmark::Shutdown();
    return 0;
}
