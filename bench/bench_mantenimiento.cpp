// The maintenance windows on the five-year file: opening the start-from-zero window (its counts and
// warnings), one keystroke in its confirmation field, exporting the database, and the repaint of every
// built screen that follows an appearance save.
#include "comun/cinco_anios.h"

#include "qt_ui/app_qt.h"
#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/mantenimiento_qt.h"
#include "qt_ui/ventana_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>

#include <cstdio>
#include <memory>

namespace {

// A working copy with no shift open: the erase button then asks the store at every completed word.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia_sin_turno() {
    auto copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("mantenimiento"));
    Database db(copia->ruta());
    if (const auto t = db.turno_abierto()) db.cerrar_turno(t->entero(QStringLiteral("id")), 0.0);
    return copia;
}

void BM_AbrirEmpezarDeCero(benchmark::State& state) {
    const auto copia = copia_sin_turno();
    Database db(copia->ruta());
    qint64 total = 0;
    for (auto _ : state) {
        DialogoBorrarHistorial d(nullptr, db);
        d.show();
        QCoreApplication::processEvents();
        total = d.total();
        state.PauseTiming();
        d.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filas_contadas"] = static_cast<double>(total);
}
BENCHMARK(BM_AbrirEmpezarDeCero)->Unit(benchmark::kMillisecond)->Iterations(10);

// The keystroke that completes the word: the one that also asks the store for an open shift.
void BM_TeclaEnLaConfirmacion(benchmark::State& state) {
    const auto copia = copia_sin_turno();
    Database db(copia->ruta());
    DialogoBorrarHistorial d(nullptr, db);
    d.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        d.ui.confirmacion->setText(QStringLiteral("BORRA"));
        state.ResumeTiming();
        // A key press as the keyboard delivers it (the field inserts the text and re-evaluates the button).
        QKeyEvent pulsada(QEvent::KeyPress, Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"));
        QCoreApplication::sendEvent(d.ui.confirmacion, &pulsada);
        QKeyEvent soltada(QEvent::KeyRelease, Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"));
        QCoreApplication::sendEvent(d.ui.confirmacion, &soltada);
    }
    if (!d.ui.borrar->isEnabled()) state.SkipWithError("the button did not come on");
}
BENCHMARK(BM_TeclaEnLaConfirmacion)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ExportarBd(benchmark::State& state) {
    Database db(cinco_anios::ruta());
    const QString destino = QFileInfo(cinco_anios::ruta()).absolutePath() + QStringLiteral("/exportada.db");
    mantenimiento_qt::elegir_para_guardar() = [destino](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>(destino);
    };
    auto silencio = dialogos_qt::silenciar();
    for (auto _ : state)
        if (!mantenimiento_qt::exportar_bd(nullptr, db)) state.SkipWithError("export failed");
    state.counters["MB"] = static_cast<double>(QFileInfo(destino).size()) / 1048576.0;
    QFile::remove(destino);
}
BENCHMARK(BM_ExportarBd)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every screen of an administrator built, then the appearance changed and the window repainted, as the
// menu does after "Guardar" in the appearance window.
void BM_RepintarTrasApariencia(benchmark::State& state) {
    const auto copia = copia_sin_turno();
    Database db(copia->ruta());
    db.abrir_turno(QStringLiteral("admin"), 500.0);
    const std::optional<Fila> admin = db.autenticar(QStringLiteral("admin"), QString::fromLatin1(cinco_anios::CONTRASENA));
    if (!admin) {
        state.SkipWithError("sign-in failed");
        return;
    }
    auto silencio = dialogos_qt::silenciar();
    ventana_qt::ganchos().crear_servidor = nullptr;  // no phone server on the machine's fixed port
    VentanaPrincipal* ventana = app_qt::abrir_ventana(db, *admin);
    QCoreApplication::processEvents();
    bool zebra = false;
    for (auto _ : state) {
        state.PauseTiming();
        zebra = !zebra;
        estilos_qt::aplicar_apariencia({.zebra = zebra ? QStringLiteral("#f3f7fb") : QStringLiteral("#fafafa")});
        state.ResumeTiming();
        ventana->repintar();
    }
    state.counters["pantallas"] = static_cast<double>(ventana->ids_de_pantallas().size());
    if (qEnvironmentVariableIsSet("VET_BENCH_DESGLOSE")) {
        const QString hoja = estilos_qt::hoja(ventana->oscuro);
        for (const QString& id : ventana->ids_de_pantallas()) {
            QElapsedTimer t;
            t.start();
            ventana->pantalla(id)->setStyleSheet(hoja);
            const qint64 hoja_ns = t.nsecsElapsed();
            std::printf("%-24s hoja %7.1f ms\n", qPrintable(id), hoja_ns / 1e6);
        }
        for (const QString& id : ventana->ids_de_pantallas()) {
            QElapsedTimer m;
            m.start();
            ventana->mostrar(id);
            std::printf("%-24s mostrar %7.1f ms\n", qPrintable(id), m.nsecsElapsed() / 1e6);
        }
        QElapsedTimer t;
        t.start();
        ventana->refrescar_pantallas();
        std::printf("refrescar_pantallas    %7.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    delete ventana;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RepintarTrasApariencia)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    // The shared file is built before timing starts.
    cinco_anios::ruta();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
