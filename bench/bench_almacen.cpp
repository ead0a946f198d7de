// The store's figures on the five-year file: the three searches with a 15-row limit (target under 3 ms)
// and without one (the LIKE floor), the pets' limited one also right after a change to the file, the
// top-bar counts after a quiet tick (target under 1 ms), after a sale (under 5 ms) and after a new
// consultation or vaccination (under 40 ms), and the file check run after start-up. Medians over each
// benchmark's iterations, printed at the end.
#include "comun/cinco_anios.h"
#include "comun/mediana.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/respaldos.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The benchmarks share one working copy and one Database open on it, both created in main before
// the run. Each body appends its own stopwatch readings, in milliseconds, to tiempos under a fixed
// key, and main takes the medians from there, so the printed summary does not come from the
// library's timing. The weight changes, sales, consultations and vaccinations are written to that
// same file, so benchmarks that run later see the rows left by earlier ones.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::unique_ptr<Database> db;
// The keys are plain strings repeated in main and must match there. A benchmark left out by a
// filter leaves no entry, and operator[] in main then creates an empty list for it.
std::map<std::string, std::vector<double>> tiempos;

// Runs f once and returns its wall time in milliseconds: 2,500,000 ns divided by 1e6 gives 2.5.
template <typename F>
double cronometrar(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Three letters from the middle of real names, as the front desk would type them.
QStringList tres_letras(const char* tabla) {
    QStringList r;
    // A table name cannot be a bound parameter, so it is pasted into the SQL; the callers pass
    // only literals. The random order draws a different sample in each run.
    for (const Fila& f : conexion_de(*db).consultar(
             QStringLiteral("SELECT nombre FROM %1 WHERE length(nombre) >= 5 ORDER BY random() LIMIT 50").arg(QLatin1String(tabla)))) {
        const QString n = f.texto(QStringLiteral("nombre"));
        // The minimum length of 5 in the query keeps the start at 1 or more and leaves three
        // letters to take. A name of 5 starts at 5 / 2 - 1 = 1, one of 8 at 3.
        r << n.mid(n.size() / 2 - 1, 3);
    }
    return r;
}

// Shared body of the plain searches. The library may call a benchmark several times while it looks
// for an iteration count, and every call appends to the same list, so the median covers those
// trial calls too.
template <typename F>
void buscar(benchmark::State& state, const char* nombre, const char* tabla, F&& f) {
    const QStringList textos = tres_letras(tabla);
    qsizetype i = 0;
    for (auto _ : state) {
        // Goes round the sample: with 50 texts, iteration 51 uses the first again. The size is the
        // divisor, so the table must give at least one name.
        const QString& t = textos.at(i++ % textos.size());
        // Declared outside the timed lambda, so freeing the rows is not part of the measured time.
        Filas r;
        const double ms = cronometrar([&] { r = f(t); });
        tiempos[nombre].push_back(ms);
        benchmark::DoNotOptimize(r);
    }
}

void BM_buscar_productos_15(benchmark::State& s) {
    buscar(s, "productos_15", "productos", [](const QString& t) { return db->buscar_productos(t, {.limite = 15}); });
}
void BM_buscar_clientes_15(benchmark::State& s) {
    buscar(s, "clientes_15", "clientes", [](const QString& t) { return db->buscar_clientes(t, 15); });
}
void BM_buscar_mascotas_15(benchmark::State& s) {
    buscar(s, "mascotas_15", "mascotas", [](const QString& t) { return db->buscar_mascotas(t, 15); });
}
// The pet search keeps the species, breeds and microchips it saw until the file changes: the first search
// after a change reads them again.
void BM_buscar_mascotas_15_tras_un_cambio(benchmark::State& state) {
    const QStringList textos = tres_letras("mascotas");
    // One pet is enough, since any change to the file counts for the search. The lowest id gives
    // the same pet at each call.
    const qint64 mascota = conexion_de(*db).escalar(QStringLiteral("SELECT min(id) FROM mascotas")).toLongLong();
    qsizetype i = 0;
    for (auto _ : state) {
        // The weight runs from 10 to 16 and starts over, so consecutive writes never store the
        // same value. The write is outside the stopwatch but inside the library's timed loop, so
        // the library's own figure for this benchmark is higher than the median printed by main.
        db->actualizar_peso_mascota(mascota, 10.0 + static_cast<double>(i % 7));
        const QString& t = textos.at(i++ % textos.size());
        Filas r;
        tiempos["mascotas_15_cambio"].push_back(cronometrar([&] { r = db->buscar_mascotas(t, 15); }));
        benchmark::DoNotOptimize(r);
    }
}
void BM_buscar_productos_todo(benchmark::State& s) {
    buscar(s, "productos_todo", "productos", [](const QString& t) { return db->buscar_productos(t); });
}
void BM_buscar_clientes_todo(benchmark::State& s) {
    buscar(s, "clientes_todo", "clientes", [](const QString& t) { return db->buscar_clientes(t); });
}
void BM_buscar_mascotas_todo(benchmark::State& s) {
    buscar(s, "mascotas_todo", "mascotas", [](const QString& t) { return db->buscar_mascotas(t); });
}
BENCHMARK(BM_buscar_productos_15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buscar_clientes_15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buscar_mascotas_15)->Unit(benchmark::kMillisecond);
// The fixed count bounds the writes to 50 and yields 50 samples.
BENCHMARK(BM_buscar_mascotas_15_tras_un_cambio)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_buscar_productos_todo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buscar_clientes_todo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buscar_mascotas_todo)->Unit(benchmark::kMillisecond);

// A tick of the top bar: the counts behind the three buttons.
double tick() {
    return cronometrar([] { benchmark::DoNotOptimize(db->cuentas_de_la_barra(15)); });
}

void BM_tick_tranquilo(benchmark::State& state) {
    // This tick is not recorded, so the samples start with counts that were already computed once
    // on the unchanged file.
    tick();
    for (auto _ : state) tiempos["tick_tranquilo"].push_back(tick());
}
BENCHMARK(BM_tick_tranquilo)->Unit(benchmark::kMicrosecond);

void BM_tick_tras_una_venta(benchmark::State& state) {
    const auto fila = conexion_de(*db).consultar_uno(QStringLiteral("SELECT id, nombre FROM productos WHERE activo = 1 AND "
                                                                    "controla_stock = 1 AND es_controlado = 0 LIMIT 1"));
    if (!fila) {
        // After SkipWithError the function returns at once, before fila is dereferenced and before
        // the loop is entered.
        state.SkipWithError("no product to sell");
        return;
    }
    const qint64 producto = fila->entero(QStringLiteral("id"));
    const QString nombre = fila->texto(QStringLiteral("nombre"));
    // Each iteration sells one unit of this product; the huge stock keeps the 30 sales from using
    // it up.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = 100000000 WHERE id = ?"), {producto});
    conexion_de(*db).commit();
    // Takes in the stock change just committed, so the first recorded tick follows a sale and
    // nothing else.
    tick();
    for (auto _ : state) {
        // The pause keeps the sale out of the library's figure. The recorded sample would leave it
        // out anyway, because tick starts its own stopwatch.
        state.PauseTiming();
        db->registrar_venta({{.producto_id = producto, .nombre = nombre, .cantidad = 1, .precio_unitario = 10}},
                            QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt);
        state.ResumeTiming();
        tiempos["tick_venta"].push_back(tick());
    }
}
BENCHMARK(BM_tick_tras_una_venta)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_tick_tras_consulta_o_vacuna(benchmark::State& state) {
    const qint64 mascota = conexion_de(*db).escalar(QStringLiteral("SELECT id FROM mascotas WHERE activo = 1 LIMIT 1")).toLongLong();
    tick();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // n starts at 0, so the first write is a vaccination and the next a consultation; the 20
        // iterations make ten of each, and tick_clinica mixes both in one median.
        if (n++ % 2)
            db->registrar_consulta(mascota, {.motivo = QStringLiteral("revisión"), .proxima_revision = QStringLiteral("2030-01-01")});
        else
            db->registrar_aplicacion(mascota, QStringLiteral("vacuna"), QStringLiteral("Rabia"),
                                     {.fecha_refuerzo = QStringLiteral("2030-01-01")});
        state.ResumeTiming();
        tiempos["tick_clinica"].push_back(tick());
    }
}
BENCHMARK(BM_tick_tras_consulta_o_vacuna)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_revisar_archivo(benchmark::State& state) {
    for (auto _ : state) {
        QString problema;
        tiempos["quick_check"].push_back(cronometrar([&] { problema = respaldos::revisar_archivo(copia->ruta()); }));
        // An empty text means that the file passed. The check runs on the path while db still has
        // the same file open.
        if (!problema.isEmpty()) state.SkipWithError("the five-year file did not pass its check");
    }
}
BENCHMARK(BM_revisar_archivo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the flags it knows out of argc and argv, and must come before the
    // benchmarks run.
    benchmark::Initialize(&argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_almacen"));
    db = std::make_unique<Database>(copia->ruta());
    // With the clock fixed at noon on the last day of the data, lists that depend on today's date
    // do not change with the day on which the benchmark is run.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    benchmark::RunSpecifiedBenchmarks();
    auto m = [](const char* n) { return mediana(tiempos[n]); };
    std::printf("\nbuscar_productos, 15 filas     %.3f ms (objetivo < 3); sin límite %.3f ms\n", m("productos_15"),
                m("productos_todo"));
    std::printf("buscar_clientes, 15 filas      %.3f ms (objetivo < 3); sin límite %.3f ms\n", m("clientes_15"),
                m("clientes_todo"));
    std::printf("buscar_mascotas, 15 filas      %.3f ms (objetivo < 3); sin límite %.3f ms\n", m("mascotas_15"),
                m("mascotas_todo"));
    std::printf("buscar_mascotas, 15 filas, primera tras un cambio en el archivo %.3f ms (sin objetivo)\n",
                m("mascotas_15_cambio"));
    std::printf("contadores, tick tranquilo     %.4f ms (objetivo < 1)\n", m("tick_tranquilo"));
    std::printf("contadores, tras una venta     %.3f ms (objetivo < 5)\n", m("tick_venta"));
    std::printf("contadores, tras consulta/vacuna %.3f ms (objetivo < 40)\n", m("tick_clinica"));
    std::printf("quick_check del archivo        %.1f ms (cerca de 500 ms esperados)\n", m("quick_check"));
    // The database goes before the copy it has open, so the file is no longer in use when its
    // owner is destroyed.
    db.reset();
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
