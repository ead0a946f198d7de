// The balance, book and log screens and the "&Ver" pages on the five-year file.
// Targets: TabReportes::refrescar on today < 100 ms, on a year < 1 s, on the whole history < 2 s;
// one search keystroke in the book or the log < 50 ms; a card image < 30 ms; the compatibility page < 100 ms.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "documents/contenido_ver.h"
#include "documents/reporte.h"
#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/kit/filtro_fechas_qt.h"
#include "qt_ui/documentos/reportes_qt.h"
#include "qt_ui/documentos/ver_qt.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<Database> base;  // read only: the screens here write nothing

// Refers to *base, so it is valid only between the opening and the reset in main.
ContextoPantalla contexto() {
    return {.db = *base, .es_admin = true, .empleado_getter = [] { return QStringLiteral("admin"); }};
}

// dias is how many days before the last one the range starts: 0 is that day alone, 364 makes 365
// days counting both ends (a range ending on 31 December of a common year starts on 1 January),
// and no value means the whole history.
void balance(benchmark::State& state, std::optional<int> dias) {
    TabReportes p(contexto());
    p.resize(1146, 700);
    p.show();
    const QDate hoy = cinco_anios::ultimo_dia();
    if (dias) {
        // The range is set before the loop, so any refresh that changing the dates sets off is not
        // timed.
        p.ui.filtro->desde->setDate(hoy.addDays(-*dias));
        p.ui.filtro->hasta->setDate(hoy);
    } else {
        p.ui.filtro->ver_todo();
    }
    for (auto _ : state) {
        // Called directly, because the dates do not change between passes. The events processed
        // next bring the pending repaints into the time.
        p.refrescar();
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.ui.modelo_ventas->rowCount());
    }
    state.counters["ventas"] = p.ui.modelo_ventas->rowCount();
}
void BM_balance_hoy(benchmark::State& state) { balance(state, 0); }
// No iteration count is given, so the library chooses how many passes each repetition needs; the
// fast case gets more of them than the whole history.
BENCHMARK(BM_balance_hoy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
void BM_balance_anio(benchmark::State& state) { balance(state, 364); }
BENCHMARK(BM_balance_anio)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
void BM_balance_todo(benchmark::State& state) { balance(state, std::nullopt); }
BENCHMARK(BM_balance_todo)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// Where the whole-history refresh goes: the store calls it makes, each alone, and the least-sold
// grouping as it was read before (through the product index, the lines in random order) as reference.
void BM_todo_mas_vendidos(benchmark::State& state) {
    // Called without arguments, so the store's own defaults apply. Taking the size and handing it
    // to DoNotOptimize keeps the result in use.
    for (auto _ : state) benchmark::DoNotOptimize(base->productos_mas_vendidos().size());
}
BENCHMARK(BM_todo_mas_vendidos)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
void BM_todo_menos_vendidos(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(base->productos_menos_vendidos().size());
}
BENCHMARK(BM_todo_menos_vendidos)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
void BM_todo_menos_vendidos_por_indice(benchmark::State& state) {
    // The inner query adds up units and money per product, skipping lines with no product. The
    // LEFT JOIN keeps active products that never sold, and COALESCE turns their missing sums into
    // 0, so a product with no sales comes ahead of one with 3 units sold. Ties go by name ignoring
    // case, then by id, which makes the ten rows repeatable. The bare 1 in the WHERE stands where
    // a date condition could go and filters nothing.
    const QString sql = QStringLiteral(
        "SELECT pr.nombre AS nombre_producto, COALESCE(s.cantidad, 0) AS cantidad_total, "
        "COALESCE(s.total, 0) AS total_vendido FROM productos pr "
        "LEFT JOIN (SELECT vd.producto_id, SUM(vd.cantidad) AS cantidad, SUM(vd.subtotal) AS total "
        "           FROM ventas v JOIN venta_detalle vd ON vd.venta_id = v.id "
        "           WHERE vd.producto_id IS NOT NULL AND 1 GROUP BY vd.producto_id) s "
        "  ON s.producto_id = pr.id "
        "WHERE pr.activo = 1 ORDER BY cantidad_total ASC, pr.nombre COLLATE NOCASE, pr.id LIMIT ?");
    // The text is built once outside the loop; the bound 10 is the row limit.
    for (auto _ : state) benchmark::DoNotOptimize(conexion_de(*base).consultar(sql, {10}).size());
}
BENCHMARK(BM_todo_menos_vendidos_por_indice)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
void BM_todo_historial_ventas(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(base->historial_ventas().size());
}
BENCHMARK(BM_todo_historial_ventas)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// Types into a screen's busqueda box by replacing its whole text, going round the list of texts
// for as many passes as the library asks. The screen is built and shown before the loop.
template <typename Pantalla>
void tecleo(benchmark::State& state, const QStringList& textos) {
    Pantalla p(contexto());
    p.resize(1146, 700);
    p.show();
    int i = 0;
    for (auto _ : state) {
        p.busqueda->setText(textos[i++ % textos.size()]);  // one keystroke re-reads the list and its footer
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.modelo->rowCount());
    }
    // Counts the rows for whichever text came last, so it depends on where in the cycle the loop
    // stopped.
    state.counters["filas"] = p.modelo->rowCount();
}
// Three letters typed and erased again. Neighbouring texts differ, also when "" wraps round to
// "a", so every pass changes the box and triggers a search; two equal texts in a row would time an
// idle pass.
void BM_tecla_controlados(benchmark::State& state) { tecleo<TabControlados>(state, {"a", "am", "amo", "am", "a", ""}); }
BENCHMARK(BM_tecla_controlados)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
void BM_tecla_auditoria(benchmark::State& state) { tecleo<TabAuditoria>(state, {"e", "ed", "edi", "ed", "e", ""}); }
BENCHMARK(BM_tecla_auditoria)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_tarjeta(benchmark::State& state) {
    int i = 0;
    // Cycles through the cards, so the figure averages over short and long ones instead of resting
    // on one.
    const auto& tarjetas = contenido_ver::CONSEJOS_SISTEMA;
    for (auto _ : state) {
        const auto& t = tarjetas[i % tarjetas.size()];
        // The index runs from 0 but the card number passed on starts at 1: the first pass asks for
        // card 1, and the pass after the last card returns to it.
        const QImage img = reporte::generar_consejo_imagen("Veterinaria Luna", i % tarjetas.size() + 1,
                                                           tarjetas.size(), t.titulo, t.texto, t.icono);
        benchmark::DoNotOptimize(img.height());
        ++i;
    }
}
BENCHMARK(BM_tarjeta)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The page as the menu draws it: this computer measured, then the page drawn.
void BM_compatibilidad(benchmark::State& state) {
    for (auto _ : state) {
        // diagnostico_equipo() is called inside the loop on purpose: each pass measures the
        // computer afresh, as opening the page does.
        const QImage img = reporte::generar_compatibilidad_imagen("Veterinaria Luna", 900, ver_qt::diagnostico_equipo());
        benchmark::DoNotOptimize(img.height());
    }
}
BENCHMARK(BM_compatibilidad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Opens the five-year file itself, not a working copy, so a benchmark added here must not
    // write to it.
    base = std::make_unique<Database>(cinco_anios::ruta());
    // Today becomes the last day of the data, the same day balance() uses as the end of its
    // ranges.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\nbalance de hoy / de un año / de todo: %.1f / %.1f / %.1f ms (metas 100 / 1000 / 2000)\n",
                r.tiempo("BM_balance_hoy"), r.tiempo("BM_balance_anio"), r.tiempo("BM_balance_todo"));
    // The factor divides the time through the product index by the store's current one: 300 ms
    // against 100 ms prints 3.0x, and above 1 means the current reading is faster.
    std::printf("de todo: más vendidos %.1f, menos vendidos %.1f (por el índice de producto %.1f: %.1fx), ventas %.1f ms\n",
                r.tiempo("BM_todo_mas_vendidos"), r.tiempo("BM_todo_menos_vendidos"),
                r.tiempo("BM_todo_menos_vendidos_por_indice"),
                r.tiempo("BM_todo_menos_vendidos_por_indice") / r.tiempo("BM_todo_menos_vendidos"),
                r.tiempo("BM_todo_historial_ventas"));
    std::printf("tecla en controlados / auditoría: %.2f / %.2f ms (meta 50)\n", r.tiempo("BM_tecla_controlados"),
                r.tiempo("BM_tecla_auditoria"));
    std::printf("tarjeta: %.2f ms (meta 30); compatibilidad: %.2f ms (meta 100)\n", r.tiempo("BM_tarjeta"),
                r.tiempo("BM_compatibilidad"));
    benchmark::Shutdown();
    // Closed here while QApplication still exists, since a namespace-scope pointer would otherwise
    // be destroyed after main returns.
    base.reset();
    // A missed target shows only in the printed lines; the exit status stays 0.
    return 0;
}
