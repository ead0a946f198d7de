// Catalogue and sign-in on the five-year file: barcode lookup, the counter's search, the two alert
// lists, and one sign-in measured against a bare PBKDF2 of the same cost.
#include "comun/cinco_anios.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Opens the shared five-year file on the first call and returns the same Database afterwards, with
// the clock fixed at noon on the last day of the data so that the expiry list does not depend on
// today's date. The benchmarks reach the store through this function, and main calls it once
// before the run so that opening the file is not timed. Informe then gathers one time per
// benchmark in milliseconds, and main prints those against their targets.
Database& bd() {
    static std::unique_ptr<Database> db = [] {
        auto d = std::make_unique<Database>(cinco_anios::ruta());
        reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
        return d;
    }();
    return *db;
}

// Up to 200 codes in random order, so the lookups do not follow the order of the table. Rows
// without a code are left out because every text must lead to a product in BM_producto_por_codigo.
QStringList codigos_activos() {
    QStringList r;
    for (const Fila& f : conexion_de(bd()).consultar(QStringLiteral(
             "SELECT codigo FROM productos WHERE activo = 1 AND codigo IS NOT NULL ORDER BY random() LIMIT 200")))
        r << f.texto(QStringLiteral("codigo"));
    return r;
}

// What a cashier types: the first three letters of a word of the catalogue. The generated names
// share a dozen words, so each text finds about one product in twelve.
QStringList textos_de_tres_letras() {
    QStringList r;
    // DISTINCT makes each beginning count once, however many products share it, and the ordering
    // makes the sequence of searches the same in every run.
    for (const Fila& f : conexion_de(bd()).consultar(QStringLiteral(
             "SELECT DISTINCT substr(nombre, 1, 3) AS t FROM productos WHERE length(nombre) >= 3 ORDER BY t")))
        r << f.texto(QStringLiteral("t"));
    return r;
}

void BM_producto_por_codigo(benchmark::State& state) {
    const QStringList codigos = codigos_activos();
    qsizetype i = 0;
    for (auto _ : state) {
        // Goes round the codes, so the list must not be empty: its size is the divisor.
        auto p = bd().producto_por_codigo(codigos.at(i++ % codigos.size()));
        // A miss would time a different path from the one intended, so it turns the result into an
        // error.
        if (!p) state.SkipWithError("a code of the file was not found");
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_producto_por_codigo)->Unit(benchmark::kMicrosecond);

void BM_buscar_productos_tres_letras(benchmark::State& state) {
    const QStringList textos = textos_de_tres_letras();
    qsizetype i = 0;
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().buscar_productos(textos.at(i++ % textos.size()));
        filas += static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    // The sum over all iterations is divided by their number: searches returning 10, 20 and 30
    // rows show 20.
    state.counters["filas"] = benchmark::Counter(filas, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_buscar_productos_tres_letras)->Unit(benchmark::kMillisecond);

// The scan alone: three letters found nowhere.
void BM_buscar_productos_sin_resultados(benchmark::State& state) {
    for (auto _ : state) {
        const Filas r = bd().buscar_productos(QStringLiteral("qzx"));
        // The figure stands for a search that builds no rows; a single hit would make it something
        // else.
        if (!r.isEmpty()) state.SkipWithError("the text was found");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_buscar_productos_sin_resultados)->Unit(benchmark::kMillisecond);

void BM_productos_stock_bajo(benchmark::State& state) {
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().productos_stock_bajo();
        filas = static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    // Nothing changes the products between iterations, so the size of the last list stands for all
    // of them.
    state.counters["filas"] = filas;
}
BENCHMARK(BM_productos_stock_bajo)->Unit(benchmark::kMillisecond);

void BM_productos_por_vencer(benchmark::State& state) {
    double filas = 0;
    for (auto _ : state) {
        const Filas r = bd().productos_por_vencer();
        filas = static_cast<double>(r.size());
        benchmark::DoNotOptimize(r);
    }
    state.counters["filas"] = filas;
}
BENCHMARK(BM_productos_por_vencer)->Unit(benchmark::kMillisecond);

// The baseline for BM_autenticar: one derivation with HMAC-SHA256, 100,000 rounds, a 16-byte salt
// and 32 bytes of output, on the same password constant. The values in the salt do not matter,
// since they do not change the amount of work. The rounds must equal those of the store's sign-in,
// or the ratio printed by main loses its meaning.
void BM_pbkdf2_100000(benchmark::State& state) {
    const QByteArray clave(cinco_anios::CONTRASENA);
    const unsigned char sal[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char salida[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(clave.constData(), static_cast<int>(clave.size()), sal, sizeof sal, 100000, EVP_sha256(),
                          sizeof salida, salida);
        benchmark::DoNotOptimize(salida);
    }
}
BENCHMARK(BM_pbkdf2_100000)->Unit(benchmark::kMillisecond);

void BM_autenticar(benchmark::State& state) {
    const QString contrasena = QString::fromLatin1(cinco_anios::CONTRASENA);
    for (auto _ : state) {
        auto e = bd().autenticar(QStringLiteral("cajero1"), contrasena);
        // A refused sign-in is reported as an error, so its time cannot enter the ratio.
        if (!e) state.SkipWithError("cajero1 did not sign in");
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_autenticar)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's time per iteration (the median when repeated).
class Informe : public benchmark::ConsoleReporter {
public:
    // Keyed by the bare function name, as main looks it up, and already converted to milliseconds
    // whatever unit the benchmark reports in.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A failed run leaves no entry, so main shows -1 for it.
            if (r.error_occurred) continue;
            // The function name alone, without the suffixes that the library adds to the full name
            // for settings such as repetitions or a minimum time.
            const std::string& nombre = r.run_name.function_name;
            // The adjusted time is per iteration and in the benchmark's own unit: 85 in
            // microseconds becomes 0.085.
            const double t = r.GetAdjustedRealTime() * multiplicador(r.time_unit);
            // A median replaces any single run noted before it, and its presence in medianas_
            // stops later single runs from overwriting it. Without repetitions there is no median,
            // and the last single run stays.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianas_[nombre] = ms[nombre] = t;
            else if (r.run_type == Run::RT_Iteration && !medianas_.count(nombre))
                ms[nombre] = t;
        }
        // The base class still does the printing; without this call the usual table would not
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // The factor that turns a time in the given unit into milliseconds. Milliseconds themselves
    // fall to the default, 1.
    static double multiplicador(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kSecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, double> medianas_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bd();  // builds the shared file first, outside every timing
    Informe informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    // Returns -1 for a benchmark that was filtered out or failed. The plain lines print that value
    // as it is, so a negative time means there was no measurement, and the sum of the two lists is
    // only meaningful when both ran.
    auto valor = [&](const char* n) {
        const auto it = informe.ms.find(n);
        return it == informe.ms.end() ? -1.0 : it->second;
    };
    std::printf("\nproducto_por_codigo            %.4f ms (objetivo < 0.1)\n", valor("BM_producto_por_codigo"));
    std::printf("buscar_productos, tres letras  %.3f ms (objetivo < 10)\n", valor("BM_buscar_productos_tres_letras"));
    std::printf("buscar_productos, sin hallazgos %.3f ms\n", valor("BM_buscar_productos_sin_resultados"));
    std::printf("productos_stock_bajo           %.3f ms\n", valor("BM_productos_stock_bajo"));
    std::printf("productos_por_vencer           %.3f ms\n", valor("BM_productos_por_vencer"));
    std::printf("  las dos listas de inventario %.3f ms (del grupo de 30 ms con las dos de la clínica)\n",
                valor("BM_productos_stock_bajo") + valor("BM_productos_por_vencer"));
    const double pbkdf2 = valor("BM_pbkdf2_100000");
    const double autenticar = valor("BM_autenticar");
    // Both must be positive, which rules out the -1 of a missing benchmark as well as a division
    // by it.
    if (pbkdf2 > 0 && autenticar > 0)
        std::printf("autenticar / PBKDF2 puro       %.3f (%.1f ms / %.1f ms, objetivo <= 1.2)\n", autenticar / pbkdf2,
                    autenticar, pbkdf2);
    benchmark::Shutdown();
    return 0;
}
