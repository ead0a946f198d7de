// The catalogue, the purchases screen and the shopping-list editor on the five-year file (20,000
// products). Targets: a keystroke in the catalogue < 50 ms, a column sort < 100 ms, its refrescar()
// after a sale < 50 ms, the product form opened < 100 ms, a keystroke in the purchase or list search
// < 20 ms. The catalogue's first showing is printed without a target. A screen reads on its showing
// (the window calls refrescar() then), so each one here is refreshed once it is shown.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/trastienda/listas_compra_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::unique_ptr<Database> base;

ContextoPantalla contexto() {
    return {.db = *base, .es_admin = true, .empleado_getter = [] { return QStringLiteral("admin"); },
            .permiso = [](const QString&) { return true; }};
}

// What a person types into a search box, letter by letter and back: every text is one keystroke.
const QStringList TECLEO{"a", "am", "amo", "amox", "amo", "am", "a", "", "c", "cr", "cro", "cr", "c", ""};

void BM_catalogo_mostrar(benchmark::State& state) {
    for (auto _ : state) {
        TabInventario p(contexto());
        p.resize(1146, 700);
        p.show();
        p.refrescar();
        QApplication::processEvents();
        benchmark::DoNotOptimize(p.modelo->rowCount());
    }
}
BENCHMARK(BM_catalogo_mostrar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

template <typename Pantalla, typename Campo, typename Cuenta>
void tecleo(benchmark::State& state, Pantalla& pantalla, Campo* campo, Cuenta cuenta) {
    pantalla.resize(1146, 700);
    pantalla.show();
    if constexpr (requires { pantalla.refrescar(); }) pantalla.refrescar();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        campo->setText(TECLEO[i++ % TECLEO.size()]);
        QApplication::processEvents();  // the rows are painted
        benchmark::DoNotOptimize(cuenta());
    }
}

void BM_catalogo_tecla(benchmark::State& state) {
    TabInventario p(contexto());
    tecleo(state, p, p.busqueda, [&] { return p.modelo->rowCount(); });
}
BENCHMARK(BM_catalogo_tecla)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_catalogo_ordenar(benchmark::State& state) {
    TabInventario p(contexto());
    p.resize(1146, 700);
    p.show();
    p.refrescar();
    QApplication::processEvents();
    // Name, stock, expiry and cost, each way: 20,000 rows every time.
    const QList<std::pair<int, Qt::SortOrder>> orden{{1, Qt::AscendingOrder}, {6, Qt::DescendingOrder},
                                                    {8, Qt::AscendingOrder},  {4, Qt::DescendingOrder},
                                                    {1, Qt::DescendingOrder}, {6, Qt::AscendingOrder}};
    int i = 0;
    for (auto _ : state) {
        const auto& [columna, sentido] = orden[i++ % orden.size()];
        p.tabla->sortByColumn(columna, sentido);
        QApplication::processEvents();
    }
    state.counters["filas"] = p.modelo->rowCount();
}
BENCHMARK(BM_catalogo_ordenar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// After each sale: `tras_vender` with the sale's id is what the window's _tras_vender runs; the full
// refrescar() (each showing, a return, the phone) is measured the same way as the reference.
void tras_venta(benchmark::State& state, bool completo) {
    TabInventario p(contexto());
    p.resize(1146, 700);
    p.show();
    p.refrescar();
    QApplication::processEvents();
    const Fila producto = base->buscar_productos(QStringLiteral("a"), {.limite = 1}).first();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 venta = base->registrar_venta(
            {Renglon{.producto_id = producto.entero(QStringLiteral("id")), .nombre = producto.texto(QStringLiteral("nombre")),
                     .cantidad = 1, .precio_unitario = producto.real(QStringLiteral("precio_venta"))}},
            QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt, {.permitir_sin_stock = true});
        state.ResumeTiming();
        if (completo)
            p.refrescar();
        else
            p.tras_vender(venta);
        QApplication::processEvents();
    }
    // The sold product's row shows the stock now stored.
    const auto stock = base->obtener_producto(producto.entero(QStringLiteral("id")))->entero(QStringLiteral("stock"));
    bool visto = false;
    for (const Fila& f : p.modelo->filas())
        if (f.entero(QStringLiteral("id")) == producto.entero(QStringLiteral("id")))
            visto = f.entero(QStringLiteral("stock")) == stock;
    if (!visto) state.SkipWithError("the sold product does not show its stock");
}
void BM_catalogo_tras_venta(benchmark::State& state) { tras_venta(state, false); }
BENCHMARK(BM_catalogo_tras_venta)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
void BM_catalogo_refrescar_completo(benchmark::State& state) { tras_venta(state, true); }
BENCHMARK(BM_catalogo_refrescar_completo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_formulario_producto(benchmark::State& state) {
    const Fila producto = base->buscar_productos(QStringLiteral("a"), {.limite = 1}).first();
    for (auto _ : state) {
        FormularioProducto f(nullptr, *base, producto);
        f.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(f.ui.categoria->count());
    }
}
BENCHMARK(BM_formulario_producto)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_compras_tecla(benchmark::State& state) {
    TabCompras p(contexto());
    tecleo(state, p, p.ui.busqueda, [&] { return p.ui.modelo_resultados->rowCount(); });
    state.counters["proveedores"] = p.ui.proveedor->count();
}
BENCHMARK(BM_compras_tecla)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_lista_tecla(benchmark::State& state) {
    DialogoEditarLista d(nullptr, *base);
    tecleo(state, d, d.ui.busqueda, [&] { return d.ui.modelo_resultados->rowCount(); });
}
BENCHMARK(BM_lista_tecla)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("inventario"));
    base = std::make_unique<Database>(copia->ruta());
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\ncatálogo mostrado (20,000 productos): %.1f ms\n", r.tiempo("BM_catalogo_mostrar"));
    std::printf("tecla en el catálogo: %.1f ms (meta 50)\n", r.tiempo("BM_catalogo_tecla"));
    std::printf("orden por columna: %.1f ms (meta 100)\n", r.tiempo("BM_catalogo_ordenar"));
    std::printf("refresco tras una venta (tras_vender): %.1f ms (meta 50); refrescar() completo: %.1f ms (%.1fx)\n",
                r.tiempo("BM_catalogo_tras_venta"), r.tiempo("BM_catalogo_refrescar_completo"),
                r.tiempo("BM_catalogo_refrescar_completo") / r.tiempo("BM_catalogo_tras_venta"));
    std::printf("formulario de producto abierto: %.1f ms (meta 100)\n", r.tiempo("BM_formulario_producto"));
    std::printf("tecla en compras / en la lista: %.2f / %.2f ms (meta 20)\n", r.tiempo("BM_compras_tecla"),
                r.tiempo("BM_lista_tecla"));
    benchmark::Shutdown();
    base.reset();
    copia.reset();
    return 0;
}
