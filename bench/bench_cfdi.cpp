// Invoicing benchmarks:
//  - construir_cfdi of a 200-line sale, target under 5 ms;
//  - one stamping against the loopback provider double with both downloads and the row stored, from the
//    stored sale to the committed row, target under 150 ms.
#include "../tests/comun/doble_facturacion.h"
#include "../tests/comun/venta_facturable.h"
#include "comun/recolector.h"

#include "qt_ui/cobros_qt.h"
#include "services/cfdi.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Both benchmarks invoice this same receiver. The first only builds the document in memory; the
// second goes from a stored sale through the two provider doubles to the stored row, in a
// temporary database made anew at each call. Recolector keeps the times that main prints at the
// end.
const cfdi::Receptor RECEPTOR{QStringLiteral("GOMJ8001015X3"), QStringLiteral("Juana Gómez"), QStringLiteral("G03"),
                              QStringLiteral("612"), QStringLiteral("06700")};

void BM_Construir200Lineas(benchmark::State& state) {
    QList<cfdi::Concepto> items;
    // Quantities rotate from 1 to 4, and every third line has a tenth taken off its amount: i = 3
    // gives 40.5 x 4 x 0.9 = 145.8.
    for (int i = 0; i < 200; ++i)
        items << cfdi::Concepto{QStringLiteral("Producto número %1").arg(i), double(1 + i % 4), 37.5 + i,
                                (37.5 + i) * (1 + i % 4) * (i % 3 == 0 ? 0.9 : 1.0)};
    const cfdi::Emisor emisor{QStringLiteral("64000"), QStringLiteral("601")};
    for (auto _ : state) benchmark::DoNotOptimize(cfdi::construir_cfdi(emisor, RECEPTOR, items));
}
BENCHMARK(BM_Construir200Lineas)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_TimbrarDescargarYGuardar(benchmark::State& state) {
    // Declared first and so destroyed last: the database is closed and the doubles are gone before
    // the folder is removed.
    QTemporaryDir carpeta;
    DobleFacturacion sandbox, produccion;
    Database db(carpeta.filePath(QStringLiteral("veterinaria.db")));
    // The store is given the addresses of both doubles before the first invoice is prepared.
    configurar_facturacion(db, sandbox.url(), produccion.url());
    // The sale is stored once, outside the loop; every iteration stamps that same sale and
    // registers the result again.
    const qint64 venta = guardar_venta_facturable(db, lineas_de_mostrador());
    for (auto _ : state) {
        const auto pedido = cobros_qt::preparar_factura(db, venta, RECEPTOR);
        // std::get throws if preparar_factura returned anything other than a request. The
        // reference points into pedido, which therefore has to live until the row is registered.
        const auto& s = std::get<cobros_qt::SolicitudFactura>(pedido);
        const cfdi::Timbrado t = cfdi::timbrar_y_descargar(s.documento, s.cuenta);
        // Success alone is not enough: an empty PDF or XML means that a download is missing, and
        // the time would be too short. The break leaves the loop before an incomplete result is
        // stored.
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Recolector recolector;
    benchmark::RunSpecifiedBenchmarks(&recolector);
    // The line is printed only with a positive time, so a run filtered to one benchmark shows just
    // that one.
    if (const double t = recolector.tiempo("BM_Construir200Lineas"); t > 0)
        std::printf("construir_cfdi_200_lineas: %.3f ms (objetivo < 5 ms)\n", t);
    if (const double t = recolector.tiempo("BM_TimbrarDescargarYGuardar"); t > 0)
        std::printf("timbrar_descargar_guardar: %.3f ms (objetivo < 150 ms)\n", t);
    benchmark::Shutdown();
    return 0;
}
