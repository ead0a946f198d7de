// Starting a card charge against a loopback double of each provider: the provider calls and the
// store row, as the checkout's "Cobrar en terminal" runs them. Target: under 30 ms (medians).
#include "../tests/comun/dobles_terminal.h"
#include "comun/recolector.h"

#include "qt_ui/cobros_qt.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> carpeta;
std::unique_ptr<Database> db;

void iniciar(benchmark::State& state, dobles::Doble& doble, const QVariantMap& config, const std::string& base_mp,
             const std::string& base_st) {
    CobradorTerminal c(*db, config, [] { return QStringLiteral("cajera"); },
                       cobros_comun::AccesoApi{QString::fromStdString(base_mp), QString::fromStdString(base_st)});
    double total = 100;
    for (auto _ : state) {
        // A new total each time: a new key, so every round really creates a charge.
        const auto r = c.iniciar(total += 1, QStringLiteral("Venta de 3 producto(s)"));
        if (!r) state.SkipWithError(c.ultimo_error().toStdString().c_str());
        benchmark::DoNotOptimize(r);
    }
    doble.olvidar();
}

void BM_IniciarMercadoPago(benchmark::State& state) {
    dobles::DobleMercadoPago d;
    iniciar(state, d, {{"mp_access_token", "APP_USR-x"}, {"mp_terminal_id", "PAX1"}}, d.base(), "");
}
BENCHMARK(BM_IniciarMercadoPago)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

void BM_IniciarStripe(benchmark::State& state) {
    dobles::DobleStripe d;
    iniciar(state, d,
            {{"proveedor", "stripe"}, {"stripe_secret_key", "sk_test_x"}, {"stripe_location_id", "tml_1"},
             {"stripe_reader_id", "tmr_caja"}},
            "", d.base());
}
BENCHMARK(BM_IniciarStripe)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    carpeta = std::make_unique<QTemporaryDir>();
    db = std::make_unique<Database>(carpeta->filePath(QStringLiteral("veterinaria.db")));
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    for (const char* nombre : {"BM_IniciarMercadoPago", "BM_IniciarStripe"})
        std::printf("%s: %.2f ms (mediana; objetivo < 30 ms)\n", nombre, r.tiempo(nombre));
    db.reset();
    benchmark::Shutdown();
    return 0;
}
