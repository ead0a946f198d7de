// Clients, pets and the medical record on the five-year file: a three-letter keystroke in the clients
// and pets searches (target under 50 ms), the whole list again after clearing the box (under 300 ms),
// the pet form opened with its 15,000-client owner list (under 200 ms) and the record of the pet with
// the most consultations opened (under 100 ms). Medians of each benchmark's repetitions.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace {

// The working copy that base opens. It has to outlive base, which is why main creates it first and
// releases it last.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::unique_ptr<Database> base;

// Dereferences base, so it may be called only after main has opened the database. The context
// refers to that same database for each screen built.
ContextoPantalla contexto() {
    return {.db = *base, .es_admin = true, .empleado_getter = [] { return QStringLiteral("admin"); }};
}

// Three letters from the middle of real names, as the front desk would type them.
QStringList tres_letras(const char* tabla) {
    // The table name is spliced into the SQL because an identifier cannot be bound as a parameter;
    // callers pass literals. The order is random, so each call draws up to 40 different names.
    QStringList r;
    for (const Fila& f : conexion_de(*base).consultar(
             QStringLiteral("SELECT nombre FROM %1 WHERE length(nombre) >= 5 ORDER BY random() LIMIT 40").arg(QLatin1String(tabla)))) {
        const QString n = f.texto(QStringLiteral("nombre"));
        // For a five-letter name the start is 5 / 2 - 1 = 1, so "Laura" gives "aur". The minimum
        // length of five in the query guarantees three letters from that point.
        r << n.mid(n.size() / 2 - 1, 3);
    }
    return r;
}

// Works for a screen that has a busqueda box and a modelo. The function runs again for every
// repetition, so each one gets a new screen and a new sample of names; the table must hold at
// least one name of five letters, as the index is taken modulo the sample's size.
template <typename Pantalla>
void tecla(benchmark::State& state, const char* tabla) {
    Pantalla p(contexto());
    p.resize(1146, 700);
    p.show();
    QApplication::processEvents();
    const QStringList textos = tres_letras(tabla);
    qsizetype i = 0;
    for (auto _ : state) {
        // The third letter typed: the box held the first two.
        const QString t = textos.at(i++ % textos.size());
        // For "aur" the box is set to "au" off the clock and its events are processed, so only the
        // step from "au" to "aur" is timed.
        state.PauseTiming();
        p.busqueda->setText(t.left(2));
        QApplication::processEvents();
        state.ResumeTiming();
        p.busqueda->setText(t);
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.modelo->rowCount());
    }
}

// Times the way back from a filtered list to the full one, with the same kind of sample as tecla.
template <typename Pantalla>
void lista_completa(benchmark::State& state, const char* tabla) {
    Pantalla p(contexto());
    p.resize(1146, 700);
    p.show();
    QApplication::processEvents();
    const QStringList textos = tres_letras(tabla);
    qsizetype i = 0;
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The box needs text before each pass: clearing an empty one signals no change, and no
        // list would be read.
        p.busqueda->setText(textos.at(i++ % textos.size()));
        QApplication::processEvents();
        state.ResumeTiming();
        p.busqueda->clear();  // the box emptied: every row again
        QApplication::processEvents();
        filas = p.modelo->rowCount();
    }
    // Shows how many rows the cleared box brought back, to confirm that the time belongs to the
    // whole list.
    state.counters["filas"] = filas;
}

void BM_tecla_clientes(benchmark::State& s) { tecla<TabClientes>(s, "clientes"); }
void BM_tecla_mascotas(benchmark::State& s) { tecla<TabMascotas>(s, "mascotas"); }
void BM_lista_clientes(benchmark::State& s) { lista_completa<TabClientes>(s, "clientes"); }
void BM_lista_mascotas(benchmark::State& s) { lista_completa<TabMascotas>(s, "mascotas"); }
BENCHMARK(BM_tecla_clientes)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_tecla_mascotas)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_lista_clientes)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_lista_mascotas)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly();

void BM_formulario_mascota(benchmark::State& state) {
    int duenios = 0;
    for (auto _ : state) {
        // Built anew in each pass, so filling the owner list is part of the time, and so is
        // destroying the form.
        FormularioMascota f(nullptr, *base);
        f.show();
        QApplication::processEvents();
        duenios = f.ui.duenio->count();
    }
    state.counters["duenios"] = duenios;
}
BENCHMARK(BM_formulario_mascota)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly();

void BM_expediente(benchmark::State& state) {
    // Equal counts are settled by the lower mascota_id, so the same data always picks the same
    // pet. The file needs at least one consultation for there to be an id.
    const qint64 id = conexion_de(*base)
                          .escalar(QStringLiteral("SELECT mascota_id FROM consultas GROUP BY mascota_id "
                                                  "ORDER BY COUNT(*) DESC, mascota_id LIMIT 1"))
                          .toLongLong();
    // Read once before the loop: the time covers the dialog and what it loads, not the fetching of
    // the pet's row.
    const Fila mascota = *base->obtener_mascota(id);
    int consultas = 0;
    for (auto _ : state) {
        DialogoHistoriaClinica d(nullptr, *base, mascota);
        d.show();
        QApplication::processEvents();
        consultas = d.modelo_consultas->rowCount();
    }
    state.counters["consultas"] = consultas;
}
BENCHMARK(BM_expediente)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // Any display is ignored here: unless a platform is named, the windows are drawn offscreen.
    // QApplication reads the variable in its constructor, so it is set first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("personas"));
    base = std::make_unique<Database>(copia->ruta());
    // Fixes today at the last day of the data, before any screen is built.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    // The last argument is the target in milliseconds, and the name must match the registered
    // function.
    r.informe("tercera letra en la búsqueda de clientes", "BM_tecla_clientes", 50);
    r.informe("tercera letra en la búsqueda de mascotas", "BM_tecla_mascotas", 50);
    r.informe("lista completa de clientes (caja vacía)", "BM_lista_clientes", 300);
    r.informe("lista completa de mascotas (caja vacía)", "BM_lista_mascotas", 300);
    r.informe("formulario de mascota abierto (15 mil dueños)", "BM_formulario_mascota", 200);
    r.informe("expediente de la mascota con más consultas", "BM_expediente", 100);
    benchmark::Shutdown();
    // The database is closed before its copy is released, and both go while QApplication is still
    // alive; left to static destruction they would outlast it.
    base.reset();
    copia.reset();
    return 0;
}
