// Invoicing benchmarks:
//  - construir_cfdi of a 200-line sale, target under 5 ms;
//  - one stamping against the loopback provider double with both downloads and the row stored, from the
//    stored sale to the committed row, target under 150 ms;
//  - the longest gap of the GUI event loop while the invoice dialog waits on a 10 s stamping, target
//    under 50 ms.
#include "../../../tests/comun/doble_facturacion.h"
#include "../../../tests/comun/venta_facturable.h"
#include "comun/recolector.h"

#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "services/cfdi.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

double hueco_maximo_ms = 0;

const cfdi::Receptor RECEPTOR{QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez"), QStringLiteral("G03"),
                              QStringLiteral("612"), QStringLiteral("06700")};

void BM_Construir200Lineas(benchmark::State& state) {
    QList<cfdi::Concepto> items;
    for (int i = 0; i < 200; ++i)
        items << cfdi::Concepto{QStringLiteral("Producto número %1").arg(i), double(1 + i % 4), 37.5 + i,
                                (37.5 + i) * (1 + i % 4) * (i % 3 == 0 ? 0.9 : 1.0)};
    const cfdi::Emisor emisor{QStringLiteral("64000"), QStringLiteral("601")};
    for (auto _ : state) benchmark::DoNotOptimize(cfdi::construir_cfdi(emisor, RECEPTOR, items));
}
BENCHMARK(BM_Construir200Lineas)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_TimbrarDescargarYGuardar(benchmark::State& state) {
    QTemporaryDir carpeta;
    DobleFacturacion sandbox, produccion;
    Database db(carpeta.filePath(QStringLiteral("veterinaria.db")));
    configurar_facturacion(db, sandbox.url(), produccion.url());
    const qint64 venta = guardar_venta_facturable(db, lineas_de_mostrador());
    for (auto _ : state) {
        const auto pedido = cobros_qt::preparar_factura(db, venta, RECEPTOR);
        const auto& s = std::get<cobros_qt::SolicitudFactura>(pedido);
        const cfdi::Timbrado t = cfdi::timbrar_y_descargar(s.documento, s.cuenta);
        if (!t.exito || t.pdf.isEmpty() || t.xml.isEmpty()) {
            state.SkipWithError("the double refused the stamping");
            break;
        }
        db.registrar_cfdi(venta, QStringLiteral("timbrada"), s.receptor.rfc, s.receptor.nombre, s.total,
                          {.uuid = t.uuid, .serie = t.serie, .folio = t.folio, .xml = t.xml,
                           .pdf_base64 = QString::fromLatin1(t.pdf.toBase64())});
    }
}
BENCHMARK(BM_TimbrarDescargarYGuardar)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// The event loop's longest pause while the provider takes 10 s: a 1 ms timer notes every tick.
void BM_HuecoDelBucleAlTimbrarLento(benchmark::State& state) {
    QTemporaryDir carpeta;
    DobleFacturacion sandbox, produccion;
    sandbox.retrasar(std::chrono::seconds(10));
    Database db(carpeta.filePath(QStringLiteral("veterinaria.db")));
    configurar_facturacion(db, sandbox.url(), produccion.url());
    double peor_ms = 0;
    for (auto _ : state) {
        const qint64 venta = guardar_venta_facturable(db, lineas_de_mostrador());
        auto silencio = dialogos_qt::silenciar();
        DialogoGenerarFactura d(nullptr, db, venta);
        const QString pdf = carpeta.filePath(QStringLiteral("f.pdf"));
        d.elegir_archivo = [pdf](QWidget*, const QString&) { return std::optional<QString>(pdf); };
        // A sale to the general public is invoiced at the business's own postal code, as SAT asks.
        d.ui.codigo_postal->setText(QStringLiteral("64000"));
        d.show();
        QElapsedTimer reloj;
        qint64 anterior = 0;
        qint64 peor = 0;
        QTimer latido;
        latido.setInterval(1);
        QObject::connect(&latido, &QTimer::timeout, [&] {
            const qint64 ahora = reloj.nsecsElapsed();
            peor = std::max(peor, ahora - anterior);
            anterior = ahora;
        });
        reloj.start();
        latido.start();
        d.ui.generar->click();
        while (d.ocupado()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A little longer, so the pause spent storing the answer is seen by the next tick.
        const qint64 fin = reloj.elapsed() + 200;
        while (reloj.elapsed() < fin) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        latido.stop();
        if (!d.timbrada()) state.SkipWithError("the stamping did not finish as stamped");
        peor_ms = std::max(peor_ms, peor / 1e6);
    }
    state.counters["hueco_max_ms"] = peor_ms;
    hueco_maximo_ms = peor_ms;
}
BENCHMARK(BM_HuecoDelBucleAlTimbrarLento)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Recolector recolector;
    benchmark::RunSpecifiedBenchmarks(&recolector);
    if (const double t = recolector.tiempo("BM_Construir200Lineas"); t > 0)
        std::printf("construir_cfdi_200_lineas: %.3f ms (objetivo < 5 ms)\n", t);
    if (const double t = recolector.tiempo("BM_TimbrarDescargarYGuardar"); t > 0)
        std::printf("timbrar_descargar_guardar: %.3f ms (objetivo < 150 ms)\n", t);
    if (hueco_maximo_ms > 0)
        std::printf("hueco_maximo_bucle_gui_timbrado_10s: %.3f ms (objetivo < 50 ms)\n", hueco_maximo_ms);
    benchmark::Shutdown();
    return 0;
}
