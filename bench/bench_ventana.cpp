// Start-up to the main window on the five-year file: open the store, load the appearance, sign in
// (through the test hook instead of the dialog), find the open shift, build and show the maximised
// window, until it is exposed. Also reports the resident memory with the window shown.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"

#include "qt_ui/app_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/ventana_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

using bench_pantalla::esperar_expuesta;

double memoria_residente_mb() {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& linea : estado.readAll().split('\n'))
        if (linea.startsWith("VmRSS:")) return linea.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_ArranqueHastaLaVentana(benchmark::State& state) {
    cinco_anios::CopiaDeTrabajo copia(QStringLiteral("ventana"));
    {
        // The copy as a clinic leaves it overnight: a shift open, the backup reminder already given today.
        Database db(copia.ruta());
        if (!db.turno_abierto()) db.abrir_turno(QStringLiteral("admin"), 500.0);
        db.set_config(QStringLiteral("ultimo_aviso_respaldo_externo"), reloj::hoy_texto());
    }
    ventana_qt::ganchos().iniciar_sesion = [](Database& db) {
        return db.autenticar(QStringLiteral("admin"), QString::fromLatin1(cinco_anios::CONTRASENA));
    };
    double rss = 0;
    for (auto _ : state) {
        auto db = std::make_unique<Database>(copia.ruta());
        estilos_qt::cargar_apariencia(*db);
        if (!app_qt::estrenar(*db)) state.SkipWithError("first run on the five-year file");
        const std::optional<Fila> empleado = ventana_qt::ganchos().iniciar_sesion(*db);
        if (!empleado) {
            state.SkipWithError("sign-in failed");
            break;
        }
        if (!app_qt::resolver_turno(*db, *empleado)) state.SkipWithError("no shift");
        VentanaPrincipal* ventana = app_qt::abrir_ventana(*db, *empleado);
        esperar_expuesta(ventana);
        state.PauseTiming();
        rss = std::max(rss, memoria_residente_mb());
        delete ventana;
        QCoreApplication::processEvents();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_ArranqueHastaLaVentana)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer reloj_app;
    reloj_app.start();
    QApplication app(argc, argv);
    app_qt::preparar(app);
    std::printf("QApplication construida en %lld ms\n", static_cast<long long>(reloj_app.elapsed()));
    // The shared file is built before timing starts.
    cinco_anios::ruta();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
