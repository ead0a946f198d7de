// The back-office screens on the five-year file: the movements screen shown and refreshed after a
// registration, and one keystroke in the suppliers, services and employees searches.
// Targets: shown < 150 ms, back after a registration < 100 ms, a keystroke < 20 ms.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/trastienda/proveedores_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace {

// Both live at namespace scope because each benchmark builds its screen from them. The database is
// opened on the path the copy gives, so the copy has to exist first and go last.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::unique_ptr<Database> base;

// Dereferences base, so it may be called only between the creation of the database in main and its
// reset. The screen keeps using that same database.
ContextoPantalla contexto() { return {.db = *base, .es_admin = true, .empleado_getter = [] { return QStringLiteral("admin"); }}; }

// The screen is built inside the loop, so construction, first layout and destruction all count in
// each timed pass.
void BM_movimientos_mostrar(benchmark::State& state) {
    for (auto _ : state) {
        TabMovimientos p(contexto());
        p.resize(1146, 700);
        p.show();
        // show() leaves work queued as events; running them here puts it inside the measured time.
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.ui.modelo_caja->rowCount());
    }
}
BENCHMARK(BM_movimientos_mostrar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// What the screen does after "Registrar movimiento": both lists and the balance read again.
void BM_movimientos_tras_registrar(benchmark::State& state) {
    // Built once outside the loop, so only the refresh is timed and not the construction.
    TabMovimientos p(contexto());
    p.resize(1146, 700);
    p.show();
    for (auto _ : state) {
        // The registration is needed to give the refresh something new, but its own cost must stay
        // out of the figure.
        state.PauseTiming();
        base->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 10.0, QStringLiteral("Prueba"),
                                        QStringLiteral("admin"));
        state.ResumeTiming();
        p.refrescar();
        QApplication::processEvents();
    }
    state.counters["caja"] = p.ui.modelo_caja->rowCount();
    state.counters["inventario"] = p.ui.modelo_inventario->rowCount();
}
BENCHMARK(BM_movimientos_tras_registrar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// Serves any screen with a busqueda field and a modelo. The list of texts must not be empty, since
// its size is the divisor that picks the next one.
template <typename Pantalla>
void tecleo(benchmark::State& state, Pantalla& p, const QStringList& textos) {
    p.resize(1146, 700);
    p.show();
    int i = 0;
    for (auto _ : state) {
        // With six texts, i = 6 wraps to index 0. Neighbouring texts differ, also across the wrap,
        // because setText with an unchanged text emits no textChanged.
        p.busqueda->setText(textos[i++ % textos.size()]);  // one keystroke re-reads the list
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.modelo->rowCount());
    }
}
void BM_tecla_proveedores(benchmark::State& state) {
    TabProveedores p(contexto());
    tecleo(state, p, {"d", "di", "dis", "di", "d", ""});
}
BENCHMARK(BM_tecla_proveedores)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
void BM_tecla_servicios(benchmark::State& state) {
    TabServicios p(contexto(), true);
    tecleo(state, p, {"c", "co", "con", "co", "c", ""});
}
BENCHMARK(BM_tecla_servicios)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
void BM_tecla_empleados(benchmark::State& state) {
    TabEmpleados p(contexto());
    tecleo(state, p, {"c", "ca", "caj", "ca", "c", ""});
}
BENCHMARK(BM_tecla_empleados)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("trastienda"));
    base = std::make_unique<Database>(copia->ruta());
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    // The lookup is by function name, so renaming a benchmark means changing its string here too.
    std::printf("\nmovimientos mostrada: %.1f ms (meta 150)\n", r.tiempo("BM_movimientos_mostrar"));
    std::printf("movimientos tras registrar: %.1f ms (meta 100)\n", r.tiempo("BM_movimientos_tras_registrar"));
    std::printf("tecla en proveedores / servicios / empleados: %.2f / %.2f / %.2f ms (meta 20)\n",
                r.tiempo("BM_tecla_proveedores"), r.tiempo("BM_tecla_servicios"), r.tiempo("BM_tecla_empleados"));
    benchmark::Shutdown();
    // Reverse order of creation: the database is closed before its working copy goes.
    base.reset();
    copia.reset();
    return 0;
}
