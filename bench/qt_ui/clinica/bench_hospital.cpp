// The hospital on the five-year file: a refresh of the screen (the open stays, the summary and the
// selected stay's log) and the admission dialog opened and drawn over 20,000 pets, with the bare pet
// listing of the store as the reference.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"
#include "comun/recolector.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

using bench_pantalla::bd;
using bench_pantalla::en_pantalla;
using bench_pantalla::esperar_expuesta;

// The inner lambda runs once, with the static's initialisation, so the window is shown and its
// first row selected a single time. The selection matters because a refresh with a stay selected
// also has its log to read.
VentanaHospitalizacion& hospital() {
    static VentanaHospitalizacion& h = []() -> VentanaHospitalizacion& {
        auto& v = en_pantalla(new VentanaHospitalizacion(bd(), [] { return QStringLiteral("admin"); }), 1366, 768);
        v.ui.tabla->selectRow(0);
        return v;
    }();
    return h;
}

void BM_refrescar_hospital(benchmark::State& state) {
    VentanaHospitalizacion& h = hospital();
    for (auto _ : state) {
        // The refresh may leave repaints queued; processing events inside the loop counts them
        // too.
        h.refrescar();
        QCoreApplication::processEvents();
    }
    // Read after the loop, so the row count is reported without being timed.
    state.counters["internados"] = h.modelo->rowCount();
}
BENCHMARK(BM_refrescar_hospital)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_abrir_el_ingreso(benchmark::State& state) {
    // Fetching the parent before the loop keeps the building of the hospital window out of the
    // first opening.
    QWidget* padre = &hospital();
    double opciones = 0;
    for (auto _ : state) {
        // A new form for every pass, so its list is filled each time. Its closing and destruction
        // are timed along with the opening.
        FormularioIngreso f(padre, bd());
        f.show();
        esperar_expuesta(&f);
        opciones = f.ui.mascota->count();
        f.close();
    }
    state.counters["mascotas"] = opciones;
}
BENCHMARK(BM_abrir_el_ingreso)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_mascotas_para_elegir(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bd().mascotas_para_elegir());
}
// Same iterations and repetitions as the admission dialog, 10 by 3, so the two figures can be
// divided fairly.
BENCHMARK(BM_mascotas_para_elegir)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    benchmark::Initialize(&argc, argv);
    bd();
    // Set before any benchmark runs, since the first one to call hospital() builds the window
    // under this clock.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    Recolector informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    auto ms = [&](const char* n) { return informe.tiempo(n); };
    std::printf("\nRefrescar el hospital (estancias, resumen, bitácora)        %7.2f ms (objetivo < 20)\n",
                ms("BM_refrescar_hospital"));
    std::printf("Abrir el ingreso (20k mascotas, mostrado)                   %7.2f ms (objetivo < 200)\n",
                ms("BM_abrir_el_ingreso"));
    // The ratio tells how many times the bare listing the whole opening costs: 120 ms over 40 ms
    // prints 3.00. The 0.001 floor avoids dividing by zero when the listing has no time.
    std::printf("  de ello, la lista de mascotas del almacén                 %7.2f ms (razón %.2f)\n",
                ms("BM_mascotas_para_elegir"), ms("BM_abrir_el_ingreso") / std::max(0.001, ms("BM_mascotas_para_elegir")));
    benchmark::Shutdown();
    return 0;
}
