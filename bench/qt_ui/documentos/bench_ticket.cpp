// The ticket drawing the settings preview repeats on every change: a ten-line sale with the logo at
// size 30 and 150 %, against the same sale without logo at the stored defaults.
#include "comun/recolector.h"

#include "documents/ticket.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using json = nlohmann::json;

// The amounts agree with each other, 5,200 received less a total of 5,125 leaving 75 in change,
// but they are literals: editing detalle() does not update them.
Fila venta() {
    return Fila({"id", "fecha", "cliente", "total", "metodo_pago", "recibido", "cambio", "empleado_usuario",
                 "empleado_nombre_completo", "mascota_nombre", "descuento_monto", "descuento_porcentaje"},
                {4521, "2026-08-30 12:34:56", "María Fernanda López", 5125.0, "Efectivo", 5200.0, 75.0, "mostrador",
                 "Ana Ruiz Pérez", "Firulais", 125.0, 5});
}

// Quantity and price both grow with the line, so the columns get numbers of different widths: the
// first line is 1 at 50.0, the last is 10 at 59.0 with a subtotal of 590.0.
Filas detalle() {
    Filas d;
    for (int i = 0; i < 10; ++i)
        d.append(Fila({"nombre_producto", "cantidad", "precio_unitario", "subtotal"},
                      {QStringLiteral("Producto de mostrador número %1 con nombre largo").arg(i + 1), i + 1, 50.0 + i,
                       (50.0 + i) * (i + 1)}));
    return d;
}

// The first call draws the logo and saves it; later calls return the same path. The folder is
// static too because the file has to outlive the call, and it is declared first because the lambda
// that fills ruta writes into it.
const QString& logo() {
    static QTemporaryDir carpeta;
    static const QString ruta = [] {
        QImage img(600, 300, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so the area around the ellipse has to be
        // cleared before painting.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setBrush(QColor(21, 101, 192));
        p.drawEllipse(20, 20, 560, 260);
        p.end();
        const QString r = carpeta.filePath(QStringLiteral("logo.png"));
        img.save(r);
        return r;
    }();
    return ruta;
}

// Parsed during static initialisation, before main: a syntax error in this text would throw there
// and end the program before any benchmark ran.
const json CAMPOS = json::parse(R"([{"texto": "RFC ABC123456T1A", "posicion": "arriba"},
                                     {"texto": "Síguenos en Facebook", "posicion": "final"}])");

void BM_TicketConLogo30al150(benchmark::State& state) {
    // Apart from the logo, this differs from the reference in font size, bold, extra fields and
    // scale. The ratio main prints therefore covers all of them together, on the same 576 px
    // paper.
    const json config = {{"fuente_familia", "Courier New"}, {"fuente_tamano", 30}, {"mostrar_logo", true},
                         {"negrita", true},               {"campos_extra", CAMPOS}, {"ancho_papel_px", 576},
                         {"escala_contenido", 150}};
    // The sale and its lines are built once outside the loop, so only the drawing repeats. The
    // logo's path is asked for inside it, and only the very first call has a file to create.
    const Fila v = venta();
    const Filas d = detalle();
    for (auto _ : state)
        benchmark::DoNotOptimize(ticket::generar_ticket_imagen("Mi Veterinaria", v, d, config, {.logo_path = logo()}));
}
BENCHMARK(BM_TicketConLogo30al150)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TicketSinLogoPredeterminado(benchmark::State& state) {
    const json config = {{"fuente_familia", "Courier New"}, {"fuente_tamano", 20}, {"mostrar_logo", false},
                         {"negrita", false},              {"campos_extra", json::array()}, {"ancho_papel_px", 576},
                         {"escala_contenido", 100}};
    const Fila v = venta();
    const Filas d = detalle();
    for (auto _ : state) benchmark::DoNotOptimize(ticket::generar_ticket_imagen("Mi Veterinaria", v, d, config));
}
BENCHMARK(BM_TicketSinLogoPredeterminado)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The ticket window of a stored-looking sale, from construction until it is exposed on screen.
void BM_DialogoTicketAbreYSeMuestra(benchmark::State& state) {
    // Declared before the database so that it is destroyed after it: the file is closed before its
    // folder is removed.
    QTemporaryDir carpeta;
    Database db(carpeta.filePath(QStringLiteral("veterinaria.db")));
    QWidget fondo;
    // A widget's style sheet also applies to its children, so each dialog takes its style from
    // this parent and the cost of styling is part of the time.
    fondo.setStyleSheet(estilos_qt::hoja(false));
    const Fila v = venta();
    const Filas d = detalle();
    for (auto _ : state) {
        DialogoTicket dialogo(&fondo, db, v, d);
        dialogo.show();
        QElapsedTimer limite;
        limite.start();
        // windowHandle() is null until the native window exists, hence the first test. The 5,000
        // ms limit keeps the benchmark from hanging on a platform that does not expose the window;
        // such a pass simply shows up as a very long one.
        while ((!dialogo.windowHandle() || !dialogo.windowHandle()->isExposed()) && limite.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // One more pass delivers events still queued once the window is exposed.
        QCoreApplication::processEvents();
        dialogo.close();
    }
}
// The fixed count gives ten openings per repetition instead of letting the library choose how many
// windows to open.
BENCHMARK(BM_DialogoTicketAbreYSeMuestra)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Recolector recolector;
    benchmark::RunSpecifiedBenchmarks(&recolector);
    benchmark::Shutdown();
    const double con_logo = recolector.tiempo("BM_TicketConLogo30al150");
    const double base = recolector.tiempo("BM_TicketSinLogoPredeterminado");
    // A time of zero or less is reported as not measured instead of as a met target. The limit
    // itself fails: 20.0 against 20 is NO CUMPLE.
    auto veredicto = [](double ms, double objetivo) { return ms <= 0 ? "no medido" : ms < objetivo ? "CUMPLE" : "NO CUMPLE"; };
    std::printf("\nTicket de 10 líneas con logo, 30 al 150 %%: %.2f ms, CPU %.2f ms (objetivo < 20 ms) %s\n", con_logo,
                recolector.cpu("BM_TicketConLogo30al150"), veredicto(con_logo, 20));
    if (base > 0) std::printf("Respecto al mismo ticket sin logo a 20 / 100 %%: %.2fx\n", con_logo / base);
    const double ventana = recolector.tiempo("BM_DialogoTicketAbreYSeMuestra");
    std::printf("DialogoTicket abre y se muestra: %.2f ms (objetivo < 150 ms) %s\n", ventana, veredicto(ventana, 150));
    return 0;
}
