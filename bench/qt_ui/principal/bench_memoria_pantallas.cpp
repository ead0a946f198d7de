// The memory each of the administrator's screens takes on the five-year file (or the ten-year one with
// VET_BENCH_ESCALA=2): the heap in use and the resident memory with the screen shown for the first time,
// and what it still holds once the cash register is shown again. Every figure is a difference against the
// window just before, so the table adds up to what the window holds after a day that opened every screen.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

struct Memoria {
    double heap_mb = 0;
    double rss_mb = 0;
};

// Freed heap is handed back first, so the resident figure is what is still in use, not what glibc keeps.
Memoria medir() {
    malloc_trim(0);
    Memoria m;
    m.heap_mb = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
    QFile estado(QStringLiteral("/proc/self/status"));
    if (estado.open(QIODevice::ReadOnly))
        for (const QByteArray& linea : estado.readAll().split('\n'))
            if (linea.startsWith("VmRSS:")) m.rss_mb = linea.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return m;
}

void vaciar_eventos() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_MemoriaDeCadaPantalla(benchmark::State& state) {
    cinco_anios::CopiaDeTrabajo copia(QStringLiteral("memoria"));
    auto db = std::make_unique<Database>(copia.ruta());
    if (!db->turno_abierto()) db->abrir_turno(QStringLiteral("admin"), 500.0);
    db->set_config(QStringLiteral("ultimo_aviso_respaldo_externo"), reloj::hoy_texto());
    const std::optional<Fila> admin = db->autenticar(QStringLiteral("admin"), QString::fromLatin1(cinco_anios::CONTRASENA));
    if (!admin) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto silencio = dialogos_qt::silenciar();
    ventana_qt::ganchos().crear_servidor = nullptr;  // no phone server on the machine's fixed port
    QStringList ids;
    for (const auto& grupo : ventana_qt::GRUPOS)
        for (const auto& item : grupo.items) ids.append(item.id);

    for (auto _ : state) {
        const Memoria antes_de_abrir = medir();
        VentanaPrincipal* ventana = app_qt::abrir_ventana(*db, *admin);
        bench_pantalla::esperar_expuesta(ventana);
        vaciar_eventos();
        const Memoria abierta = medir();
        std::printf("\n%-18s %12s %12s %14s %14s\n", "pantalla", "heap al ver", "RSS al ver", "heap oculta",
                    "RSS oculta");
        std::printf("%-18s %9.1f MB %9.1f MB %11s    %11s\n", "ventana y caja", abierta.heap_mb - antes_de_abrir.heap_mb,
                    abierta.rss_mb - antes_de_abrir.rss_mb, "", "");
        Memoria previa = abierta;
        for (const QString& id : ids) {
            ventana->mostrar(id);
            vaciar_eventos();
            const Memoria vista = medir();
            ventana->mostrar(ventana_qt::VENTAS.id);
            vaciar_eventos();
            const Memoria oculta = medir();
            std::printf("%-18s %9.1f MB %9.1f MB %11.1f MB %11.1f MB\n", qPrintable(id), vista.heap_mb - previa.heap_mb,
                        vista.rss_mb - previa.rss_mb, oculta.heap_mb - previa.heap_mb, oculta.rss_mb - previa.rss_mb);
            state.counters[("heap_MB_" + id).toStdString()] = oculta.heap_mb - previa.heap_mb;
            previa = oculta;
        }
        std::printf("%-18s %9.1f MB %9.1f MB (todas vistas una vez, desde antes de abrir la ventana)\n", "total",
                    previa.heap_mb - antes_de_abrir.heap_mb, previa.rss_mb - antes_de_abrir.rss_mb);
        state.counters["rss_MB"] = previa.rss_mb;
        delete ventana;
        vaciar_eventos();
    }
}
BENCHMARK(BM_MemoriaDeCadaPantalla)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    cinco_anios::ruta();  // the shared file is built before the window opens
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
