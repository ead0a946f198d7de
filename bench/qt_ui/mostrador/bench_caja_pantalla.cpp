// The cash register on the five-year file: Enter on a scanned code until its line and the total are
// drawn, a whole 13-digit scan typed at reader speed, the 15 rows of a hand keystroke, and the checkout
// opened and typed into (15,000 clients, 20,000 pets). Keys are delivered as events, back to back.
#include "comun/cinco_anios.h"
#include "comun/pantalla.h"
#include "comun/recolector.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using bench_pantalla::bd;
using bench_pantalla::en_pantalla;
using bench_pantalla::esperar_expuesta;
using bench_pantalla::tecla;
using bench_pantalla::teclear_y_borrar;

// A counted product with plenty of stock, and the list price: known codes of the generated file.
const QString CODIGO = QStringLiteral("7501000000004");

// One register screen shared by the benchmarks, built on the first call. The cart and search text
// left by one are still there for the next, so each sets what it depends on before timing.
TabVentas& caja() {
    static TabVentas& c = en_pantalla(new TabVentas(bd(), [] { return QStringLiteral("admin"); }), 1366, 768);
    return c;
}

void BM_enter_sobre_un_codigo_escaneado(benchmark::State& state) {
    TabVentas& c = caja();
    for (auto _ : state) {
        // Emptying the cart and placing the code are not timed. The cart has to start empty
        // because the check below expects exactly one line after Enter.
        state.PauseTiming();
        c.carrito.clear();
        c.busqueda->setText(CODIGO);
        state.ResumeTiming();
        c.al_pulsar_enter();
        if (c.carrito.size() != 1) state.SkipWithError("the scan added nothing");
    }
    benchmark::DoNotOptimize(c.total->text());
}
BENCHMARK(BM_enter_sobre_un_codigo_escaneado)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_escaneo_entero_de_13_digitos(benchmark::State& state) {
    TabVentas& c = caja();
    for (auto _ : state) {
        state.PauseTiming();
        c.carrito.clear();
        c.busqueda->clear();
        // Handles what clear() left queued while the clock is stopped, so it is not charged to the
        // first digit.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        // Qt numbers the digit keys in sequence, so adding 7 to Key_0 gives Key_7. Each key
        // carries its character as well, since that is what the line edit inserts.
        for (const QChar d : CODIGO) tecla(c.busqueda, Qt::Key_0 + d.digitValue(), QString(d));
        tecla(c.busqueda, Qt::Key_Return, QStringLiteral("\r"));
        if (c.carrito.size() != 1) state.SkipWithError("the scan added nothing");
    }
}
BENCHMARK(BM_escaneo_entero_de_13_digitos)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_quince_filas_de_una_tecla(benchmark::State& state) {
    TabVentas& c = caja();
    // Each text has to match enough products to fill the result table, or the row check below
    // stops the benchmark.
    const QStringList textos{QStringLiteral("sh"), QStringLiteral("col"), QStringLiteral("ar"), QStringLiteral("pip")};
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // With signals blocked, setText cannot start a search of its own, so the call to
            // buscar() is the one measured. The inner braces release the block before the clock
            // starts again.
            const QSignalBlocker quieto(c.busqueda);
            c.busqueda->setText(textos[i++ % textos.size()]);
        }
        state.ResumeTiming();
        c.buscar();
        if (c.tabla_resultados->model()->rowCount() != caja_qt::FILAS_DE_BUSQUEDA) state.SkipWithError("not 15 rows");
    }
}
BENCHMARK(BM_quince_filas_de_una_tecla)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Builds a cart from products of the generated file. The result of each lookup is dereferenced
// directly, so the three codes must exist there.
Carrito carrito_de_tres() {
    Carrito carrito;
    for (const QString& codigo : {CODIGO, QStringLiteral("7501000000001"), QStringLiteral("7501000000002")}) {
        const Fila p = *bd().producto_por_codigo(codigo);
        Renglon r;
        r.producto_id = p.entero(QStringLiteral("id"));
        r.nombre = p.texto(QStringLiteral("nombre"));
        r.precio_unitario = p.real(QStringLiteral("precio_venta"));
        r.costo_unitario = p.real(QStringLiteral("precio_costo"));
        r.categoria = p.texto_opt(QStringLiteral("categoria"));
        carrito.append(r);
    }
    return carrito;
}

void BM_abrir_el_cobro(benchmark::State& state) {
    TabVentas& c = caja();
    const Carrito carrito = carrito_de_tres();
    for (auto _ : state) {
        // Timed from construction until the window is exposed. Hiding it is left out, but its
        // destruction at the end of the loop body is counted.
        DialogoFinalizarVenta d(&c, bd(), carrito, [] { return QStringLiteral("admin"); }, QStringLiteral("SIN_RECETA"));
        d.show();
        esperar_expuesta(&d);
        state.PauseTiming();
        d.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_abrir_el_cobro)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing a client's name, one key at a time (range(0) = 1: the keys that name a client and leave it).
void BM_tecla_en_el_cliente(benchmark::State& state) {
    TabVentas& c = caja();
    const Carrito carrito = carrito_de_tres();
    DialogoFinalizarVenta d(&c, bd(), carrito, [] { return QStringLiteral("admin"); }, QStringLiteral("SIN_RECETA"));
    d.show();
    esperar_expuesta(&d);
    QLineEdit* texto = d.cliente->lineEdit();
    // The name is read from the store before the timed loop starts, so listing the clients does
    // not count as typing.
    const QString nombre = bd().listar_clientes().value(7).texto(QStringLiteral("nombre"));
    texto->clear();
    QCoreApplication::processEvents();
    teclear_y_borrar(state, texto, nombre);
}
BENCHMARK(BM_tecla_en_el_cliente)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_qt::preparar(app);
    benchmark::Initialize(&argc, argv);
    // Opens the five-year file before any benchmark can be charged for it.
    bd();
    // Sets the clock to noon on the last day of the data before the register is built, so anything
    // that asks reloj for the time finds a date with sales behind it.
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    // Builds the screen now; otherwise the first benchmark to use it would include that work in
    // its run.
    caja();
    Recolector informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    auto ms = [&](const char* n) { return informe.tiempo(n); };
    std::printf("\nEnter sobre un código escaneado hasta el renglón y el total  %7.2f ms (objetivo < 5)\n",
                ms("BM_enter_sobre_un_codigo_escaneado"));
    std::printf("Escaneo entero de 13 dígitos y Enter, teclas seguidas        %7.2f ms (objetivo < 40)\n",
                ms("BM_escaneo_entero_de_13_digitos"));
    std::printf("Las 15 filas de una tecla a mano                            %7.2f ms (objetivo < 20)\n",
                ms("BM_quince_filas_de_una_tecla"));
    std::printf("Abrir el cobro (15k clientes, 20k mascotas)                  %7.2f ms (objetivo < 150)\n",
                ms("BM_abrir_el_cobro"));
    std::printf("Una tecla en el cliente del cobro                            %7.2f ms (objetivo < 50)\n",
                ms("BM_tecla_en_el_cliente"));
    benchmark::Shutdown();
    return 0;
}
namespace {
// Registration happens during static initialisation, so a benchmark placed after main still runs.
// Its time appears in the library's report but not in the summary main prints.
void BM_clientes_para_elegir(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bd().clientes_para_elegir());
}
BENCHMARK(BM_clientes_para_elegir)->Unit(benchmark::kMillisecond)->Iterations(5);
// Like the one above, it times the store call alone, with no window involved, which helps tell
// query time from widget time when the checkout opens slowly.
void BM_mascotas_para_elegir(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bd().mascotas_para_elegir());
}
BENCHMARK(BM_mascotas_para_elegir)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
