// Card terminals against loopback doubles of each provider: starting a charge (the provider calls and
// the store row, as the checkout's "Cobrar en terminal" runs them; target under 30 ms, medians), the
// longest gap of the GUI event loop while the waiting dialog's poll waits 5 s for the double (target
// under 50 ms), and the charge log opened with 20,000 rows in the file (target under 100 ms).
#include "../../../tests/comun/dobles_terminal.h"
#include "comun/recolector.h"

#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include "store/acceso_conexion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Shared by every benchmark here and created in main before they run. The folder must outlive the
// database whose file it holds, so main releases the database explicitly and leaves the folder to
// be removed at exit.
std::unique_ptr<QTemporaryDir> carpeta;
std::unique_ptr<Database> db;

// Common body of the two start-up benchmarks. Each caller passes the address of its own double and
// leaves the other empty; the double belongs to the caller, so it outlives the cobrador built
// here.
void iniciar(benchmark::State& state, dobles::Doble& doble, const QVariantMap& config, const std::string& base_mp,
             const std::string& base_st) {
    CobradorTerminal c(*db, config, [] { return QStringLiteral("cajera"); },
                       cobros_comun::AccesoApi{QString::fromStdString(base_mp), QString::fromStdString(base_st)});
    double total = 100;
    // The sum is raised before the call, so the first charge is for 101 and the fiftieth for 150.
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
    // There is no "proveedor" entry, unlike the Stripe case below, so this run depends on the
    // default provider.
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

// Kept outside the benchmark so main can print it: the benchmark's own time is the whole wait, not
// the gap.
double hueco_maximo_ms = 0;

// A 1 ms timer beats on the GUI thread while the dialog polls. Whatever blocks the loop delays the
// next beat, so the longest distance between two beats is the longest freeze: beats at 10 ms and
// 42 ms give 32.
void BM_HuecoDelBucleDuranteUnaConsultaDe5s(benchmark::State& state) {
    for (auto _ : state) {
        dobles::DobleMercadoPago d;
        const QVariantMap config{{"mp_access_token", "APP_USR-x"}, {"mp_terminal_id", "PAX1"}};
        CobradorTerminal c(*db, config, [] { return QStringLiteral("cajera"); },
                           cobros_comun::AccesoApi{QString::fromStdString(d.base()), QString()});
        const auto r = c.iniciar(321.0, QStringLiteral("Venta de 1 producto(s)"));
        if (!r) {
            state.SkipWithError(c.ultimo_error().toStdString().c_str());
            return;
        }
        const auto [credencial, seguir] = c.credencial_y_seguimiento(r->first);
        // Set only after the charge has been started, so the delay falls on the dialog's poll and
        // not on iniciar.
        d.demorar_todo(5000);
        DialogoEsperandoCobro espera(nullptr, c.proveedor(), credencial, seguir, 321.0);
        espera.poner_periodos(10, 10);
        QElapsedTimer reloj;
        // Both are in nanoseconds. Starting from 0, the same origin as the clock, makes the first
        // gap include the time show() takes.
        qint64 anterior = 0, peor = 0;
        QTimer latido;
        latido.setInterval(1);
        QObject::connect(&latido, &QTimer::timeout, [&] {
            const qint64 ahora = reloj.nsecsElapsed();
            peor = std::max(peor, ahora - anterior);
            anterior = ahora;
        });
        // The clock has to run before the first beat reads it.
        reloj.start();
        latido.start();
        espera.show();
        // Until one slow poll has gone out and come back.
        while (!espera.consultando() && reloj.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (espera.consultando() && reloj.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Another 100 ms of beats: a stall while the reply is handled is only recorded by the beat
        // that follows it.
        const qint64 fin = reloj.elapsed() + 100;
        while (reloj.elapsed() < fin) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Stopped before closing, so the cancellation does not count towards the gap.
        latido.stop();
        state.counters["espera_s"] = reloj.elapsed() / 1000.0;
        // Nanoseconds to milliseconds: 12,500,000 becomes 12.5.
        hueco_maximo_ms = std::max(hueco_maximo_ms, peor / 1e6);
        // Closing cancels at the double first; it answers at once now.
        d.demorar_todo(0);
        // The result may arrive after reject() returns, so events keep running until it is set or
        // the clock reaches 40 s.
        espera.reject();
        while (!espera.resultado && reloj.elapsed() < 40000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        d.olvidar();
    }
    state.counters["hueco_max_ms"] = hueco_maximo_ms;
}
BENCHMARK(BM_HuecoDelBucleDuranteUnaConsultaDe5s)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

// 20,000 charges, one in fifty approved without a sale.
void llenar_registro() {
    const qint64 venta = db->registrar_venta({{.nombre = QStringLiteral("Consulta"), .cantidad = 1, .precio_unitario = 100}},
                                             QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"), std::nullopt);
    Conexion& c = conexion_de(*db);
    // The remainders spread the values: i = 13 gives 2026-02-14 10:13:00, and days stop at 28 so
    // every month is valid. Multiples of 50 have no sale, but multiples of 7 are cancelled, so i =
    // 50 is approved without a sale and i = 350 is not.
    for (int i = 0; i < 20000; ++i)
        c.ejecutar(QStringLiteral("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, order_id, terminal_id, "
                                  "monto, respuesta_raw, error, empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {i % 50 ? QVariant(venta) : QVariant(), QStringLiteral("2026-%1-%2 10:%3:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                                            .arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                    i % 7 ? QStringLiteral("aprobado") : QStringLiteral("cancelado"),
                    i % 3 ? QStringLiteral("mercadopago") : QStringLiteral("stripe"), QStringLiteral("ORD%1").arg(i),
                    QStringLiteral("PAX1"), 100.0 + i % 900, QStringLiteral(R"({"status":"processed","id":"ORD%1"})").arg(i),
                    QVariant(), QStringLiteral("cajera")});
    c.commit();
}

// Each round times building, showing and destroying the dialog; the two counters show what it
// loaded.
void BM_RegistroDeCobrosCon20000(benchmark::State& state) {
    int filas = 0, huerfanos = 0;
    for (auto _ : state) {
        DialogoCobrosTerminal d(nullptr, *db);
        d.show();
        QCoreApplication::processEvents();
        filas = d.modelo->rowCount();
        huerfanos = d.huerfanos();
    }
    state.counters["filas"] = filas;
    state.counters["huerfanos"] = huerfanos;
}
BENCHMARK(BM_RegistroDeCobrosCon20000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform when constructed; a value already set is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    carpeta = std::make_unique<QTemporaryDir>();
    db = std::make_unique<Database>(carpeta->filePath(QStringLiteral("veterinaria.db")));
    // Filled once, outside any timed loop.
    llenar_registro();
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    for (const char* nombre : {"BM_IniciarMercadoPago", "BM_IniciarStripe"})
        std::printf("%s: %.2f ms (mediana; objetivo < 30 ms)\n", nombre, r.tiempo(nombre));
    std::printf("hueco máximo del bucle de la ventana durante una consulta de 5 s: %.2f ms (objetivo < 50 ms)\n",
                hueco_maximo_ms);
    std::printf("registro de cobros abierto con 20,000 filas: %.2f ms (mediana; objetivo < 100 ms)\n",
                r.tiempo("BM_RegistroDeCobrosCon20000"));
    db.reset();
    benchmark::Shutdown();
    return 0;
}
