// The pick boxes on the five-year file filter as the user types (target: the booking dialog's 150 ms):
// the first letter in a freshly opened box (it folds every entry once) and each later key, in the pet
// form's owner box (15,000 clients) and the admission dialog's pet box (20,000 pets). The openings are
// measured too, against the forms' own targets, to show the filter costs them nothing.
#include "comun/pantalla.h"
#include "comun/recolector.h"

#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

#include <cstdio>

namespace {

using bench_pantalla::bd;
using bench_pantalla::tecla;

QComboBox* caja_de(FormularioMascota& f) { return f.ui.duenio; }
QComboBox* caja_de(FormularioIngreso& f) { return f.ui.mascota; }

template <typename Formulario>
void abrir(benchmark::State& state) {
    for (auto _ : state) {
        Formulario f(nullptr, bd());
        f.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(caja_de(f)->count());
    }
}

// "a" typed into a box just opened: the first filtering folds every entry.
template <typename Formulario>
void primera_letra(benchmark::State& state) {
    int quedan = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Formulario>(nullptr, bd());
        f->show();
        bench_pantalla::esperar_expuesta(f.get());
        QLineEdit* linea = caja_de(*f)->lineEdit();
        linea->setFocus();
        QApplication::processEvents();
        linea->selectAll();  // as reaching the box leaves it: the first key replaces the chosen entry
        state.ResumeTiming();
        tecla(linea, Qt::Key_A, QStringLiteral("a"));
        QApplication::processEvents();
        state.PauseTiming();
        quedan = caja_de(*f)->completer()->completionModel()->rowCount();
        f.reset();
        state.ResumeTiming();
    }
    state.counters["quedan"] = quedan;
}

// Each key of a name typed through and erased again in a box kept open.
template <typename Formulario>
void cada_tecla(benchmark::State& state, const QString& nombre) {
    Formulario f(nullptr, bd());
    f.show();
    bench_pantalla::esperar_expuesta(&f);
    QLineEdit* linea = caja_de(f)->lineEdit();
    linea->setFocus();
    linea->clear();
    bench_pantalla::teclear_y_borrar(state, linea, nombre);
}

void BM_abrir_formulario_mascota(benchmark::State& s) { abrir<FormularioMascota>(s); }
void BM_abrir_ingreso(benchmark::State& s) { abrir<FormularioIngreso>(s); }
void BM_primera_letra_duenio(benchmark::State& s) { primera_letra<FormularioMascota>(s); }
void BM_primera_letra_mascota(benchmark::State& s) { primera_letra<FormularioIngreso>(s); }
void BM_tecla_duenio(benchmark::State& s) { cada_tecla<FormularioMascota>(s, QStringLiteral("ramirez")); }
void BM_tecla_mascota(benchmark::State& s) { cada_tecla<FormularioIngreso>(s, QStringLiteral("canela")); }
BENCHMARK(BM_abrir_formulario_mascota)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_abrir_ingreso)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_primera_letra_duenio)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_primera_letra_mascota)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_tecla_duenio)->Unit(benchmark::kMillisecond)->Iterations(28)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_tecla_mascota)->Unit(benchmark::kMillisecond)->Iterations(24)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    r.informe("formulario de mascota abierto (15 mil dueños)", "BM_abrir_formulario_mascota", 200, 58);
    r.informe("ingreso abierto (20 mil mascotas)", "BM_abrir_ingreso", 200, 58);
    r.informe("primera letra en la caja de dueños", "BM_primera_letra_duenio", 150, 58);
    r.informe("primera letra en la caja de mascotas", "BM_primera_letra_mascota", 150, 58);
    r.informe("cada tecla en la caja de dueños", "BM_tecla_duenio", 150, 58);
    r.informe("cada tecla en la caja de mascotas", "BM_tecla_mascota", 150, 58);
    benchmark::Shutdown();
    return 0;
}
