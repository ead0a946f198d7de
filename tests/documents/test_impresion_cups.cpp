// Printing tickets and reports on a real CUPS queue that writes PDFs, read back with poppler's tools.
#include "documents/impresora.h"
#include "documents/paginado.h"
#include "documents/reporte.h"
#include "documents/ticket.h"

#include "comun/cups_privado.h"
#include "comun/texto_legible.h"
#include "venta_de_prueba.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

TEST(ImpresionCups, ElTicketSaleEnUnaColaRealComoUnaPaginaConTinta) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.iniciar()) << cups.error().toStdString();
    // A scheduler without queues is a computer without printers, not a failure.
    EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty());
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "");
    ASSERT_TRUE(cups.agregar_cola_pdf("PDF_Prueba")) << cups.error().toStdString();

    EXPECT_TRUE(impresora::detectar_impresoras_sistema().contains("PDF_Prueba"));
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "");

    const QImage img = ticket::generar_ticket_imagen("Mi Veterinaria", prueba::venta(), prueba::lineas_de_muestra(),
                                                     nlohmann::json::object());
    const auto antes = CupsPrivado::pdfs_actuales();
    const impresora::ResultadoImpresion r = impresora::imprimir_imagen(img, "PDF_Prueba");
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    EXPECT_EQ(r.mensaje, "Ticket enviado a la impresora.");

    const auto pdf = cups.esperar_pdf_nuevo(antes);
    ASSERT_TRUE(pdf) << cups.error().toStdString();
    const QString info = CupsPrivado::correr("/usr/bin/pdfinfo", {*pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    const QString base = cups.ruta("pagina");
    CupsPrivado::correr("/usr/bin/pdftoppm", {"-r", "40", "-gray", "-png", "-singlefile", *pdf, base});
    const QImage pagina(base + ".png");
    ASSERT_FALSE(pagina.isNull());
    int oscuros = 0;
    for (int y = 0; y < pagina.height(); ++y)
        for (int x = 0; x < pagina.width(); ++x) oscuros += qGray(pagina.pixel(x, y)) < 128;
    EXPECT_GT(oscuros, 50);
    EXPECT_TRUE(QFile::remove(*pdf));

    // A queue that does not exist is refused by the scheduler with its own words.
    const impresora::ResultadoImpresion falta = impresora::imprimir_imagen(img, "No_Existe");
    EXPECT_FALSE(falta.exito);
    EXPECT_FALSE(falta.mensaje.isEmpty());
    cups.detener();

    // The scheduler gone: the listing says so, instead of reporting no printers.
    qputenv("CUPS_SERVER", cups.ruta("cups.sock").toLocal8Bit());
    EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty());
    EXPECT_EQ(impresora::motivo_de_no_detectar(),
              "No se pudo consultar el servidor de impresión: el servicio de impresión (CUPS) no está en marcha. "
              "Enciéndelo y vuelve a intentar.");
    qunsetenv("CUPS_SERVER");
}

namespace {
// The "Page size:" of a pdfinfo answer, in points; every page's when `-l` named them.
QList<QSizeF> tamanos_de_pagina(const QString& info) {
    QList<QSizeF> r;
    static const QRegularExpression patron("Page(?:\\s+\\d+)? size:\\s+([0-9.]+) x ([0-9.]+) pts");
    for (auto it = patron.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        r << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return r;
}
}  // namespace

// A 58 mm ticket asks the queue for a page of its own width and length, not the queue's A4 sheet.
TEST(ImpresionCups, ElTicketDeRolloPideSuPropiaPagina) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.iniciar()) << cups.error().toStdString();
    ASSERT_TRUE(cups.agregar_cola_pdf("Rollo")) << cups.error().toStdString();
    const QImage img = ticket::generar_ticket_imagen("Mi Veterinaria", prueba::venta(), prueba::lineas_de_muestra(),
                                                     {{"ancho_papel_px", 384}});
    ASSERT_EQ(img.width(), 384);
    const auto pagina = impresora::pagina_del_ticket(img);
    ASSERT_TRUE(pagina);
    EXPECT_DOUBLE_EQ(pagina->ancho, 58);
    EXPECT_NEAR(pagina->alto, 58.0 * img.height() / 384, 1e-9);
    const auto antes = CupsPrivado::pdfs_actuales();
    const auto r = impresora::imprimir_imagen(img, "Rollo", pagina);
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    const auto pdf = cups.esperar_pdf_nuevo(antes);
    ASSERT_TRUE(pdf) << cups.error().toStdString();
    const QString info = CupsPrivado::correr("/usr/bin/pdfinfo", {*pdf});
    const QList<QSizeF> tamanos = tamanos_de_pagina(info);
    ASSERT_EQ(tamanos.size(), 1) << info.toStdString();
    const double pt_por_mm = 72 / 25.4;
    EXPECT_NEAR(tamanos[0].width(), 58 * pt_por_mm, 1.5) << info.toStdString();
    EXPECT_NEAR(tamanos[0].height(), pagina->alto * pt_por_mm, 1.5) << info.toStdString();
    EXPECT_TRUE(QFile::remove(*pdf));
    cups.detener();
}

// A tall report goes to the queue as the letter sheets it needs: every one at the sheet's width,
// numbered, the head repeated.
TEST(ImpresionCups, UnReporteLargoSaleEnVariasHojasNumeradas) {
    Filas registros;
    for (int i = 0; i < 3000; ++i)
        registros << Fila({"fecha", "empleado_usuario", "accion", "detalle"},
                          {QStringLiteral("2026-08-%1 10:%2:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                           "ana", "VENTA", QStringLiteral("Venta #%1 por $1,234.50").arg(i + 1, 6, 10, QLatin1Char('0'))});
    const QImage reporte = reporte::generar_auditoria_imagen("Mi Veterinaria", "Todo el historial", registros, {});
    const qsizetype hojas = paginado::paginas(reporte).size();
    ASSERT_GT(hojas, 50);

    CupsPrivado cups;
    ASSERT_TRUE(cups.iniciar()) << cups.error().toStdString();
    ASSERT_TRUE(cups.agregar_cola_pdf("Oficina")) << cups.error().toStdString();
    const auto antes = CupsPrivado::pdfs_actuales();
    const auto r = impresora::imprimir_reporte(reporte, "Oficina");
    ASSERT_TRUE(r.exito) << r.mensaje.toStdString();
    const auto pdf = cups.esperar_pdf_nuevo(antes, 300000);
    ASSERT_TRUE(pdf) << cups.error().toStdString();
    const QString info = CupsPrivado::correr("/usr/bin/pdfinfo", {"-f", "1", "-l", "3", *pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(hojas)))) << info.toStdString();
    // Each sheet comes out on the queue's own paper (A4 on this one), the letter page fitted to it.
    const QList<QSizeF> tamanos = tamanos_de_pagina(info);
    EXPECT_EQ(tamanos.size(), 3) << info.toStdString();
    for (const QSizeF& t : tamanos) {
        EXPECT_NEAR(std::min(t.width(), t.height()), 595, 1) << info.toStdString();
        EXPECT_NEAR(std::max(t.width(), t.height()), 842, 1) << info.toStdString();
    }
    const QString texto = CupsPrivado::correr("/usr/bin/pdftotext", {"-layout", *pdf, "-"});
    for (const QString& pie : {QStringLiteral("Página 1 de %1").arg(hojas), QStringLiteral("Página 2 de %1").arg(hojas),
                               QStringLiteral("Página %1 de %1").arg(hojas)})
        EXPECT_TRUE(texto.contains(pie)) << pie.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("Página %1 de").arg(hojas + 1)));
    // The second sheet starts with the report's head: rendered, its top holds ink where the first's does.
    const QString base = cups.ruta("hoja");
    CupsPrivado::correr("/usr/bin/pdftoppm", {"-r", "30", "-gray", "-png", "-f", "1", "-l", "2", *pdf, base});
    const QImage h1(base + QStringLiteral("-%1.png").arg(1, QString::number(hojas).size(), 10, QLatin1Char('0')));
    const QImage h2(base + QStringLiteral("-%1.png").arg(2, QString::number(hojas).size(), 10, QLatin1Char('0')));
    ASSERT_FALSE(h1.isNull());
    ASSERT_FALSE(h2.isNull());
    ASSERT_EQ(h1.size(), h2.size());
    int iguales = 0, oscuros = 0;
    const int alto_cabeza = h1.height() / 8;
    for (int y = 0; y < alto_cabeza; ++y)
        for (int x = 0; x < h1.width(); ++x) {
            const bool o1 = qGray(h1.pixel(x, y)) < 160, o2 = qGray(h2.pixel(x, y)) < 160;
            oscuros += o1;
            iguales += o1 && o2;
        }
    EXPECT_GT(oscuros, 100);
    EXPECT_GT(iguales, oscuros * 9 / 10);
    EXPECT_TRUE(QFile::remove(*pdf));
    cups.detener();
}
