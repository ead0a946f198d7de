// Printing a ticket on a real CUPS queue that writes PDFs.
#include "documents/impresora.h"
#include "documents/ticket.h"

#include "comun/cups_privado.h"
#include "comun/texto_legible.h"
#include "venta_de_prueba.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

TEST(ImpresionCups, ElTicketSaleEnUnaColaRealComoUnaPaginaConTinta) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.iniciar()) << cups.error().toStdString();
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
}
