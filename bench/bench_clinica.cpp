// The clinic on the five-year file: client and pet searches as typed, the busy day of the appointment
// book, and the call lists that the top-bar counters recompute every 30 seconds together with the
// products' stock and expiry alerts.
#include "comun/cinco_anios.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

namespace {

Database& bd() {
    static std::unique_ptr<Database> db = [] {
        auto d = std::make_unique<Database>(cinco_anios::ruta());
        reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
        return d;
    }();
    return *db;
}

// Three letters from the middle of real names, as the front desk would type them.
QStringList tres_letras_de(const QString& sql) {
    QStringList r;
    for (const Fila& f : conexion_de(bd()).consultar(sql)) {
        const QString n = f.texto(QStringLiteral("nombre"));
        r << n.mid(n.size() / 2 - 1, 3);
    }
    return r;
}

template <typename F>
void busqueda(benchmark::State& state, const QStringList& textos, F&& buscar) {
    qsizetype i = 0;
    double filas = 0;
    for (auto _ : state) {
        const Filas r = buscar(textos.at(i++ % textos.size()));
        filas += static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = benchmark::Counter(filas, benchmark::Counter::kAvgIterations);
}

void BM_buscar_clientes_tres_letras(benchmark::State& state) {
    const QStringList textos = tres_letras_de(
        QStringLiteral("SELECT nombre FROM clientes WHERE length(nombre) >= 6 ORDER BY random() LIMIT 50"));
    busqueda(state, textos, [](const QString& t) { return bd().buscar_clientes(t); });
}
BENCHMARK(BM_buscar_clientes_tres_letras)->Unit(benchmark::kMillisecond);

void BM_buscar_mascotas_tres_letras(benchmark::State& state) {
    // Half from pet names, half from owners' names: the pet search looks at both.
    QStringList textos = tres_letras_de(
        QStringLiteral("SELECT nombre FROM mascotas WHERE length(nombre) >= 4 ORDER BY random() LIMIT 25"));
    textos += tres_letras_de(
        QStringLiteral("SELECT nombre FROM clientes WHERE length(nombre) >= 6 ORDER BY random() LIMIT 25"));
    busqueda(state, textos, [](const QString& t) { return bd().buscar_mascotas(t); });
}
BENCHMARK(BM_buscar_mascotas_tres_letras)->Unit(benchmark::kMillisecond);

void BM_listar_citas_dia_ocupado(benchmark::State& state) {
    const QString dia = reloj::texto_de(cinco_anios::ultimo_dia());
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().listar_citas_dia(dia);
        filas = static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = filas;
}
BENCHMARK(BM_listar_citas_dia_ocupado)->Unit(benchmark::kMillisecond);

void BM_refuerzos_pendientes(benchmark::State& state) {
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().refuerzos_pendientes(15);
        filas = static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = filas;
}
BENCHMARK(BM_refuerzos_pendientes)->Unit(benchmark::kMillisecond);

void BM_revisiones_pendientes(benchmark::State& state) {
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().revisiones_pendientes();
        filas = static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = filas;
}
BENCHMARK(BM_revisiones_pendientes)->Unit(benchmark::kMillisecond);

// The four alert lists as the counters recompute them, one after the other; each list's own time is
// printed next to the total (milliseconds per round).
void BM_grupo_alertas(benchmark::State& state) {
    double ms[4] = {0, 0, 0, 0};
    QElapsedTimer t;
    auto medir = [&](int i, auto&& lista) {
        t.start();
        const Filas r = lista();
        ms[i] += static_cast<double>(t.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(r);
    };
    for (auto _ : state) {
        medir(0, [] { return bd().productos_stock_bajo(); });
        medir(1, [] { return bd().productos_por_vencer(); });
        medir(2, [] { return bd().refuerzos_pendientes(15); });
        medir(3, [] { return bd().revisiones_pendientes(); });
    }
    const char* nombres[4] = {"stock_bajo_ms", "por_vencer_ms", "refuerzos_ms", "revisiones_ms"};
    for (int i = 0; i < 4; ++i) state.counters[nombres[i]] = benchmark::Counter(ms[i], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_grupo_alertas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
