// The maintenance windows on the five-year file: opening the start-from-zero window (its counts and
// warnings), one keystroke in its confirmation field, exporting the database, and the repaint of every
// built screen that follows an appearance save.
#include "comun/cinco_anios.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/ajustes/mantenimiento_qt.h"
#include "qt_ui/principal/ventana_qt.h"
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

// The two steps that run off the GUI thread, timed on the store itself: compacting the file, and the
// erase of the whole history (one working copy per erase).
void BM_OptimizarBd(benchmark::State& state) {
    const auto copia = copia_sin_turno();
    Database db(copia->ruta());
    for (auto _ : state) db.optimizar_bd(QStringLiteral("admin"));
}
BENCHMARK(BM_OptimizarBd)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BorrarHistorial(benchmark::State& state) {
    qint64 borradas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto copia = copia_sin_turno();
        auto db = std::make_unique<Database>(copia->ruta());
        state.ResumeTiming();
        borradas = db->borrar_historial({.empleado_usuario = QStringLiteral("admin")}).borradas;
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["filas_borradas"] = static_cast<double>(borradas);
}
BENCHMARK(BM_BorrarHistorial)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every screen of an administrator built, then the appearance changed and the window repainted, as the
// menu does after "Guardar" in the appearance window, with the screen of the argument shown: the cash
// register (what the window opens on) or one of the longest lists. Hidden screens take the new sheet
// when they are next shown: "mostrar tras repintar" is that showing, "mostrar" the same without it.
const QStringList PANTALLA_MOSTRADA = {QStringLiteral("ventas"), QStringLiteral("tickets"), QStringLiteral("productos")};

void BM_RepintarTrasApariencia(benchmark::State& state) {
    const QString mostrada = PANTALLA_MOSTRADA.at(state.range(0));
    state.SetLabel(mostrada.toStdString());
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
    ventana->mostrar(mostrada);
    QCoreApplication::processEvents();
    bool zebra = false;
    auto otra_apariencia = [&zebra] {
        zebra = !zebra;
        estilos_qt::aplicar_apariencia({.zebra = zebra ? QStringLiteral("#f3f7fb") : QStringLiteral("#fafafa")});
    };
    for (auto _ : state) {
        state.PauseTiming();
        otra_apariencia();
        state.ResumeTiming();
        ventana->repintar();
    }
    state.counters["pantallas"] = static_cast<double>(ventana->ids_de_pantallas().size());
    if (qEnvironmentVariableIsSet("VET_BENCH_DESGLOSE")) {
        otra_apariencia();
        QElapsedTimer t;
        t.start();
        ventana->repintar();
        std::printf("repintar (%s)          %7.1f ms\n", qPrintable(mostrada), t.nsecsElapsed() / 1e6);
        t.start();
        ventana->setStyleSheet(estilos_qt::hoja(ventana->oscuro));
        std::printf("hoja de la ventana      %7.1f ms\n", t.nsecsElapsed() / 1e6);
        // Each screen shown once after a repaint (it takes the sheet and refreshes), then once more.
        for (const QString& id : ventana->ids_de_pantallas()) {
            t.start();
            ventana->mostrar(id);
            const double tras = t.nsecsElapsed() / 1e6;
            t.start();
            ventana->mostrar(id);
            std::printf("%-24s mostrar tras repintar %7.1f ms, mostrar %7.1f ms\n", qPrintable(id), tras,
                        t.nsecsElapsed() / 1e6);
        }
        t.start();
        ventana->refrescar_pantallas();
        std::printf("refrescar_pantallas     %7.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    delete ventana;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RepintarTrasApariencia)->Unit(benchmark::kMillisecond)->Iterations(5)->DenseRange(0, 2);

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
