// The hand-written one-image PDF: the stream deflated in pieces inflates back whole, and a picture
// with transparency keeps it as a soft mask.
#include "documents/pdf_imagen.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <random>

namespace {

// Puts the length prefix that qUncompress wants in front of a bare zlib stream. A damaged stream
// comes back empty, so the caller's comparison fails for any case with data.
QByteArray inflar(const QByteArray& zlib, qsizetype largo) {
    // qUncompress takes the expected length first, big-endian, then checks the stream's Adler-32.
    QByteArray con_largo(4, '\0');
    // The shifts are 24, 16, 8 and 0, highest byte first: a length of 0x200001 becomes 00 20 00
    // 01.
    for (int i = 0; i < 4; ++i) con_largo[i] = static_cast<char>(static_cast<quint32>(largo) >> (24 - 8 * i));
    return qUncompress(con_largo + zlib);
}

QString correr(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    // A program that is missing or takes over a minute is recorded as a failure, but the function
    // still returns what was printed, perhaps nothing.
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PdfImagen, LasPiezasComprimidasSonUnSoloFlujo) {
    // A fixed seed gives the same bytes on every run. The cases draw from this one generator in
    // order, so a new case changes the noise of those after it.
    std::mt19937 azar(7);
    // White runs broken by noise, as a report's rows are.
    auto mezcla = [&](qsizetype n) {
        QByteArray b(n, '\xff');
        for (qsizetype i = 0; i < n; i += 97) b[i] = static_cast<char>(azar());
        return b;
    };
    // This is 2,097,152 bytes. The boundary cases test a boundary only while it equals the piece
    // size used by comprimir.
    const qsizetype pieza = qsizetype{1} << 21;
    struct Caso {
        const char* nombre;
        QByteArray datos;
    };
    const Caso casos[] = {
        {"vacío", QByteArray()},
        {"un byte", QByteArray("x")},
        {"una pieza justa", mezcla(pieza)},
        {"una pieza y un byte", mezcla(pieza + 1)},
        {"varias piezas", mezcla(5 * pieza + 12345)},
        {"ruido", [&] { QByteArray b(3 * pieza, '\0'); for (char& c : b) c = static_cast<char>(azar()); return b; }()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QByteArray z = pdf_imagen::comprimir(c.datos);
        // A zlib stream starts with 0x78 when it uses deflate with a 32 KB window.
        EXPECT_EQ(static_cast<uchar>(z[0]), 0x78);
        EXPECT_EQ(inflar(z, c.datos.size()), c.datos);
        EXPECT_EQ(pdf_imagen::comprimir(c.datos), z);  // the same bytes every time, whatever the threads did
    }
}

TEST(PdfImagen, LaTransparenciaVaEnUnaMascara) {
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 30; ++x) img.setPixel(x, y, qRgba(200, 0, 0, 255));
    QTemporaryDir dir;
    const QString ruta = dir.filePath("m.pdf");
    {
        // Leaving the block closes the file, so the external programs read it complete.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf_imagen::una_pagina(img, QSizeF(40, 30), "Prueba (1)"));
    }
    const QString info = correr("pdfinfo", {ruta});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+40 x 30 pts"))) << info.toStdString();
    const QStringList filas = correr("pdfimages", {"-list", ruta}).split('\n', Qt::SkipEmptyParts);
    // Two heading lines come first, then one row for the picture and one for its mask.
    ASSERT_EQ(filas.size(), 4);
    EXPECT_EQ(filas[2].simplified().split(' ')[2], "image");
    EXPECT_EQ(filas[3].simplified().split(' ')[2], "smask");
    // At 72 dots per inch a point is one pixel, so the 40 x 30 page can be compared with the
    // source pixel by pixel.
    correr("pdftoppm", {"-r", "72", "-png", "-singlefile", ruta, dir.filePath("m")});
    const QImage pagina(dir.filePath("m.png"));
    ASSERT_EQ(pagina.size(), QSize(40, 30));
    EXPECT_EQ(pagina.pixel(2, 2) & 0xffffff, 0xffffffu);  // the page shows through
    EXPECT_EQ(pagina.pixel(20, 15) & 0xffffff, 0xc80000u);
}

}  // namespace
