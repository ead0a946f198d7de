// Start-up to the main window on the five-year file: open the store, load the appearance, sign in
// (through the test hook instead of the dialog), find the open shift, build and show the maximised
// window, until it is exposed. Also reports the resident memory with the window shown, a user switch
// (old window retired, new one built and on screen) with the memory after one and after ten switches,
// and the repaint after an appearance change with each screen shown.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/ventana_qt.h"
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

// The five-year copy with a shift open, signed in as the administrator; shared by the benchmarks below.
struct ConTurno {
    cinco_anios::CopiaDeTrabajo copia{QStringLiteral("ventana_turno")};
    std::unique_ptr<Database> db;
    std::optional<Fila> admin;
    ConTurno() {
        db = std::make_unique<Database>(copia.ruta());
        if (!db->turno_abierto()) db->abrir_turno(QStringLiteral("admin"), 500.0);
        db->set_config(QStringLiteral("ultimo_aviso_respaldo_externo"), reloj::hoy_texto());
        admin = db->autenticar(QStringLiteral("admin"), QString::fromLatin1(cinco_anios::CONTRASENA));
    }
};
ConTurno& con_turno() {
    static ConTurno c;
    return c;
}

// Runs what the event loop would after a click: the retired window's deferred deletion.
void vaciar_eventos() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// "Cambiar de usuario" with the shift kept open ("Solo cambiar de usuario"): from the click to the new
// window on screen, the old one released. The resident memory after the first switch and after the
// tenth; "crece" is their ratio (1.10 at most).
void BM_CambioDeUsuario(benchmark::State& state) {
    ConTurno& c = con_turno();
    if (!c.admin) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto silencio = dialogos_qt::silenciar();
    ventana_qt::ganchos().crear_servidor = nullptr;  // no phone server on the machine's fixed port
    ventana_qt::ganchos().iniciar_sesion = [&c](Database&) { return c.admin; };
    ventana_qt::ganchos().elegir_con_turno_abierto = [](QWidget*) { return std::optional<QString>(QStringLiteral("cambiar")); };
    VentanaPrincipal* ventana = app_qt::abrir_ventana(*c.db, *c.admin);
    esperar_expuesta(ventana);
    vaciar_eventos();
    int cambios = 0;
    double rss_uno = 0, rss_diez = 0;
    for (auto _ : state) {
        VentanaPrincipal::viva()->_cambiar_usuario();
        esperar_expuesta(VentanaPrincipal::viva());
        vaciar_eventos();
        state.PauseTiming();
        ++cambios;
        if (cambios == 1) rss_uno = memoria_residente_mb();
        if (cambios == 10) rss_diez = memoria_residente_mb();
        state.ResumeTiming();
    }
    state.counters["rss_1_MB"] = rss_uno;
    state.counters["rss_10_MB"] = rss_diez;
    if (rss_uno > 0 && rss_diez > 0) state.counters["crece"] = rss_diez / rss_uno;
    std::printf("cambio de usuario: memoria tras 1 cambio %.1f MB, tras 10 cambios %.1f MB (x%.3f)\n", rss_uno,
                rss_diez, rss_uno > 0 ? rss_diez / rss_uno : 0.0);
    delete VentanaPrincipal::viva();
    vaciar_eventos();
}
BENCHMARK(BM_CambioDeUsuario)->Unit(benchmark::kMillisecond)->Iterations(10);

// The administrator's screens, in sidebar order (every one the window builds for them).
QStringList pantallas_del_admin() {
    QStringList ids{ventana_qt::VENTAS.id};
    for (const auto& grupo : ventana_qt::GRUPOS)
        for (const auto& item : grupo.items) ids.append(item.id);
    return ids;
}

// `repintar` after an appearance change with the screen of the argument shown (first shown before
// timing, so its own first reading is not counted).
void BM_RepintarConLaPantalla(benchmark::State& state) {
    ConTurno& c = con_turno();
    const QString id = pantallas_del_admin().value(static_cast<int>(state.range(0)));
    state.SetLabel(id.toStdString());
    if (!c.admin) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto silencio = dialogos_qt::silenciar();
    ventana_qt::ganchos().crear_servidor = nullptr;
    static VentanaPrincipal* ventana = nullptr;
    if (!ventana) {
        ventana = app_qt::abrir_ventana(*c.db, *c.admin);
        esperar_expuesta(ventana);
    }
    ventana->mostrar(id);
    vaciar_eventos();
    bool zebra = false;
    for (auto _ : state) {
        state.PauseTiming();
        zebra = !zebra;
        estilos_qt::aplicar_apariencia({.zebra = zebra ? QStringLiteral("#f3f7fb") : QStringLiteral("#fafafa")});
        state.ResumeTiming();
        ventana->repintar();
        QCoreApplication::processEvents();
    }
    if (state.range(0) + 1 == pantallas_del_admin().size()) {
        delete ventana;
        ventana = nullptr;
        estilos_qt::aplicar_apariencia();
    }
}
BENCHMARK(BM_RepintarConLaPantalla)->DenseRange(0, 17)->Unit(benchmark::kMillisecond)->Iterations(3);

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
