// The appointment book on the five-year file: changing the shown day between two busy days (40 of 25,000
// appointments) until the table is drawn, the booking dialog opened and shown (15,000 clients), and one
// key typed into its owner box. Keys are delivered as events, back to back.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"
#include "comun/recolector.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/principal/app_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

using bench_pantalla::bd;
using bench_pantalla::en_pantalla;
using bench_pantalla::esperar_expuesta;
using bench_pantalla::teclear_y_borrar;

// Built on the first call and shared by the three benchmarks here, so creating the window stays
// out of their loops. Being a function-local static, it is constructed after QApplication exists,
// as widgets require.
VentanaAgenda& agenda() {
    static VentanaAgenda& a = en_pantalla(new VentanaAgenda(bd(), [] { return QStringLiteral("admin"); }, [](const Fila&) {}, false, true), 1366, 768);
    return a;
}

void BM_cambiar_el_dia(benchmark::State& state) {
    VentanaAgenda& a = agenda();
    const QDate hoy = reloj::hoy();
    int i = 0;
    for (auto _ : state) {
        // ++i % 2 runs 1, 0, 1, 0: tomorrow, today, tomorrow. Each pass sets a different date from
        // the pass before, because the date edit signals nothing when given the date it already
        // holds.
        a.ui.fecha->setDate(hoy.addDays(++i % 2));
        // repaint() paints at once instead of queueing an event, so the drawing is counted in this
        // pass.
        a.ui.tabla->viewport()->repaint();
        // Keeps a thin day from passing as a fast one: with 40 appointments on a busy day, 40 * 9
        // / 10 asks for at least 36 rows.
        if (a.ui.tabla->model()->rowCount() < cinco_anios::CITAS_DIA_OCUPADO * 9 / 10)
            state.SkipWithError("not a busy day");
    }
}
BENCHMARK(BM_cambiar_el_dia)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_abrir_nueva_cita(benchmark::State& state) {
    VentanaAgenda& a = agenda();
    for (auto _ : state) {
        FormularioCita f(&a, bd(), a.fecha_mostrada(), [] { return QStringLiteral("admin"); });
        f.show();
        esperar_expuesta(&f);
        // Hiding is kept off the clock; the form's destructor runs after the clock resumes.
        state.PauseTiming();
        f.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_abrir_nueva_cita)->Unit(benchmark::kMillisecond)->Iterations(5);

// A client's name typed through and erased again, one key at a time: every key re-reads the owner.
void BM_tecla_en_el_dueno(benchmark::State& state) {
    VentanaAgenda& a = agenda();
    FormularioCita f(&a, bd(), a.fecha_mostrada(), [] { return QStringLiteral("admin"); });
    f.show();
    esperar_expuesta(&f);
    QLineEdit* texto = f.ui.dueno->lineEdit();
    const QString nombre = bd().listar_clientes().value(7).texto(QStringLiteral("nombre"));
    // Emptied and settled before the loop, so the reaction to the clearing is not charged to the
    // first key.
    texto->clear();
    QCoreApplication::processEvents();
    teclear_y_borrar(state, texto, nombre);
}
BENCHMARK(BM_tecla_en_el_dueno)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin. A platform or
    // display already set in the environment is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    benchmark::Initialize(&argc, argv);
    bd();
    // Noon of the data's last day becomes the current time, so reloj::hoy() falls inside the file
    // whatever the real date. It has to precede agenda(), which builds its window from then on.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    agenda();
    Recolector informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    // Looks a time up by name: the string must match the registered function's name exactly.
    auto ms = [&](const char* n) { return informe.tiempo(n); };
    std::printf("\nCambiar el día mostrado (40 de 25k citas) hasta la tabla    %7.2f ms (objetivo < 20)\n",
                ms("BM_cambiar_el_dia"));
    std::printf("Abrir \"Nueva cita\" (15k clientes)                          %7.2f ms (objetivo < 150)\n",
                ms("BM_abrir_nueva_cita"));
    std::printf("Una tecla en el dueño de la cita                             %7.2f ms (objetivo < 30)\n",
                ms("BM_tecla_en_el_dueno"));
    benchmark::Shutdown();
    // The targets are only printed; missing one does not change the exit status.
    return 0;
}
