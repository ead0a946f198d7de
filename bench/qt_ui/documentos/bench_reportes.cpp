// Report images and the output window: a 500-row table report drawn and cropped, its PDF bytes, the
// balance report of the last year of the five-year file (store queries and image), and the output
// window opened on it. References in the same process: a blank canvas of the same size filled and
// cropped, the same picture written as PNG, and the same page made by Qt's own PDF writer.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "documents/reporte.h"
#include "documents/ticket.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

// Working copy of the five-year file, read by the two balance benchmarks. They dereference it
// without a check, so main creates it before running them and resets it once they are done.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;

// Derives every value from the row number, so each run draws the same table. Row 14, for instance,
// has code 7501000014, cost 94.0, price 134.5 and stock 1 (14 % 13), which is under the minimum of
// 5. Rows whose number divides by 3 have a null expiry date, so both the dated and the empty cell
// are drawn.
Filas productos(int n) {
    Filas f;
    for (int i = 0; i < n; ++i)
        f.append(Fila({"id", "codigo", "nombre", "categoria", "tipo_producto", "precio_costo", "precio_venta", "stock",
                       "stock_minimo", "controla_stock", "fecha_vencimiento"},
                      {i, QStringLiteral("7501%1").arg(i, 6, 10, QLatin1Char('0')),
                       QStringLiteral("Producto de inventario número %1 con nombre largo de catálogo").arg(i), "Alimento",
                       "Producto", 80.0 + i, 120.5 + i, i % 13, 5, 1, i % 3 ? QVariant("2027-01-15") : QVariant()}));
    return f;
}

// The rows are built on the first call and kept for the whole process, so the timed loop that
// calls this pays for building them once at most.
const Filas& quinientos() {
    static const Filas f = productos(500);
    return f;
}

// Ids 0, 7, 14 up to 497, 72 in all. They refer to the "id" column of productos(), which is the
// row number, so changing the numbering there changes which rows are marked here.
QSet<qint64> vencen() {
    QSet<qint64> s;
    for (int i = 0; i < 500; i += 7) s.insert(i);
    return s;
}

// Input for the PDF and PNG benchmarks, which call it before their loops so that drawing the
// report stays out of their times.
QImage reporte_500() { return reporte::generar_inventario_imagen("Veterinaria Luna", "Todos los productos", quinientos(), vencen()); }

void BM_Reporte500Renglones(benchmark::State& state) {
    const QSet<qint64> ids = vencen();
    int alto = 0;
    for (auto _ : state) {
        const QImage img = reporte::generar_inventario_imagen("Veterinaria Luna", "Todos los productos", quinientos(), ids);
        alto = img.height();
        // Handing over the pixel pointer keeps the compiler from treating the drawing as unused
        // work.
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["alto_px"] = alto;
}
BENCHMARK(BM_Reporte500Renglones)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LienzoEnBlancoDelMismoTamano(benchmark::State& state) {
    // Comes to 13,224 px: 26 for each of the 500 rows makes 13,000, and the fixed parts add 224.
    // The sum is written by hand and not read from the report, so it has to follow any change in
    // the report's layout or row count for the comparison to hold.
    const int alto = 164 + 30 + 26 * 500 + 30;
    for (auto _ : state) {
        QImage img(1150, alto, QImage::Format_RGB32);
        img.fill(Qt::white);
        // One black pixel 40 px from the bottom, at y = 13,184, gives the crop some content to
        // find on a canvas that is otherwise white.
        img.setPixel(10, alto - 40, qRgb(0, 0, 0));
        // The cropped image is a temporary that lives until the end of this statement, so the
        // pointer is still valid when it is passed on.
        benchmark::DoNotOptimize(ticket::recortar_al_contenido(img).constBits());
    }
}
BENCHMARK(BM_LienzoEnBlancoDelMismoTamano)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BytesPdf500Renglones(benchmark::State& state) {
    const QImage img = reporte_500();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = reporte_salida_qt::pdf_de(img);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    // The size of the last PDF, to be read beside the same counter of the QPdfWriter benchmark: a
    // time gained by compressing less shows up here.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BytesPdf500Renglones)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same page as Qt's own PDF writer makes it (lossless image, one thread, its deflate level): what
// the PDF bytes cost before the one-image writer.
QByteArray pdf_con_qpdfwriter(const QImage& imagen) {
    QByteArray datos;
    QBuffer b(&datos);
    b.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&b);
    // At 72 dots per inch one painter unit is one point, so an image 1150 px wide fills a page
    // 1150 points wide with no scaling. ExactMatch keeps Qt from swapping the page for a standard
    // size that is merely close.
    pdf.setResolution(72);
    const QPageSize pagina(QSizeF(imagen.width(), imagen.height()), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // Zero margins put the painter's origin at the corner of the page; with margins the image
    // would be shifted and run over the edge.
    pdf.setPageLayout(QPageLayout(pagina, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter p(&pdf);
    // Without this hint the PDF engine may store the picture as JPEG, which would compare a lossy
    // encoding with a lossless one.
    p.setRenderHint(QPainter::LosslessImageRendering, true);
    p.drawImage(QRectF(0, 0, imagen.width(), imagen.height()), imagen);
    // The end of the document is written when painting ends, so this has to come before datos is
    // returned.
    p.end();
    return datos;
}

void BM_BytesPdfConQPdfWriter(benchmark::State& state) {
    const QImage img = reporte_500();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = pdf_con_qpdfwriter(img);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BytesPdfConQPdfWriter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PngDelMismoReporte(benchmark::State& state) {
    const QImage img = reporte_500();
    for (auto _ : state) {
        // A new memory buffer for each pass: the encoder starts from empty and no disk time is
        // counted.
        QByteArray datos;
        QBuffer b(&datos);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        benchmark::DoNotOptimize(datos.constData());
    }
}
BENCHMARK(BM_PngDelMismoReporte)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Runs the store queries of one balance and draws it. BM_BalanceDeUnAnio times the whole of it,
// while BM_AbrirVentanaDeSalida calls it once before its loop just to have an image.
QImage balance_de_un_anio(Database& db) {
    const QDate fin = cinco_anios::ultimo_dia();
    // The added day keeps the same date from being counted twice: a period ending on 2026-08-30
    // starts on 2025-08-31, which is 365 days with both ends included.
    const QString desde = reloj::texto_de(fin.addYears(-1).addDays(1)), hasta = reloj::texto_de(fin);
    const ResumenPeriodo r = db.resumen_periodo(desde, hasta);
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new field goes in its declared place. The inventory value and the opening cash are asked for
    // without the period's dates.
    reporte::ResumenBalance b{.ingresos = r.ingresos, .costos = r.costos, .faltantes_monto = r.faltantes_monto,
                              .faltantes_num = r.faltantes_num, .ganancia = r.ganancia, .num_ventas = r.num_ventas,
                              .valor_inventario = db.valor_inventario().costo,
                              .caja_inicial = db.get_config("monto_caja_inicial").toDouble(),
                              .movimientos = db.resumen_movimientos_servicios_periodo(desde, hasta),
                              .caja = db.resumen_caja_servicios_periodo(desde, hasta)};
    // The best and worst sellers, cash shortages and daily profit receive the period; the
    // low-stock and expiry lists do not.
    return reporte::generar_reporte_imagen(
        "Veterinaria Luna", QStringLiteral("Del %1 al %2").arg(desde, hasta), b, db.productos_mas_vendidos(desde, hasta),
        db.productos_stock_bajo(), db.productos_por_vencer(60),
        {.menos_vendidos = db.productos_menos_vendidos(desde, hasta),
         .faltantes_caja = db.listar_faltantes_caja(desde, hasta),
         .ganancia_diaria = db.ganancia_por_dia(desde, hasta)});
}

void BM_BalanceDeUnAnio(benchmark::State& state) {
    // Opened once before the loop, so the time covers queries and drawing but not opening the
    // file.
    Database db(copia->ruta());
    int alto = 0;
    for (auto _ : state) {
        const QImage img = balance_de_un_anio(db);
        alto = img.height();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["alto_px"] = alto;
}
BENCHMARK(BM_BalanceDeUnAnio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AbrirVentanaDeSalida(benchmark::State& state) {
    Database db(copia->ruta());
    const QImage img = balance_de_un_anio(db);
    for (auto _ : state) {
        // The dialog is local to the loop body, so each pass times building it, showing it,
        // painting it and destroying it.
        DialogoReporte d(nullptr, db, img, "reporte_20260830_1234.pdf");
        d.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(d.grab().width());  // the first paint
        d.hide();
    }
}
BENCHMARK(BM_AbrirVentanaDeSalida)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The comparison is strict: 250.0 ms against a target of 250 prints NO CUMPLE.
void informe(const char* que, double ms, double objetivo) {
    std::printf("%s: %.1f ms (objetivo < %.0f ms) %s\n", que, ms, objetivo, ms < objetivo ? "CUMPLE" : "NO CUMPLE");
}

}  // namespace

int main(int argc, char** argv) {
    // Falls back to drawing without a screen only when neither a platform nor a display is set. It
    // must run before QApplication is constructed, because that is when Qt loads its platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_reportes"));
    // QApplication has already taken its own options out of argc and argv, so the benchmark
    // library parses what is left.
    benchmark::Initialize(&argc, argv);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    benchmark::Shutdown();
    // Each Database opened on the copy was local to its benchmark and is gone by now, so nothing
    // is still using the file.
    copia.reset();
    std::printf("\n");
    informe("Reporte de 500 renglones a 1150 px, dibujado y recortado", r.tiempo("BM_Reporte500Renglones"), 250);
    // The check avoids a division by zero and drops the line when there is no reference time. With
    // 120 ms for the report and 40 ms for the canvas it prints 3.0x.
    if (const double base = r.tiempo("BM_LienzoEnBlancoDelMismoTamano"); base > 0)
        std::printf("  respecto a un lienzo en blanco del mismo tamaño llenado y recortado: %.1fx\n",
                    r.tiempo("BM_Reporte500Renglones") / base);
    informe("Bytes del PDF de ese reporte", r.tiempo("BM_BytesPdf500Renglones"), 200);
    if (const double base = r.tiempo("BM_PngDelMismoReporte"); base > 0)
        std::printf("  respecto al PNG de la misma imagen: %.2fx\n", r.tiempo("BM_BytesPdf500Renglones") / base);
    // A ratio under 1 means pdf_de took less time than QPdfWriter for the same image.
    if (const double base = r.tiempo("BM_BytesPdfConQPdfWriter"); base > 0)
        std::printf("  respecto a QPdfWriter con la misma imagen (%.1f ms): %.2fx\n", base,
                    r.tiempo("BM_BytesPdf500Renglones") / base);
    informe("Balance de un año del archivo de cinco años (consultas e imagen)", r.tiempo("BM_BalanceDeUnAnio"), 1000);
    informe("Ventana de salida abierta con ese balance", r.tiempo("BM_AbrirVentanaDeSalida"), 300);
    return 0;
}
