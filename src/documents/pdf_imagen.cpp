#include "documents/pdf_imagen.h"

#include <zlib.h>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pdf_imagen {

namespace {

// Pieces of this size keep a few threads busy and cost little in ratio (each starts without the
// previous piece's history).
constexpr qsizetype PIEZA = qsizetype{1} << 21;
constexpr unsigned HILOS_MAXIMOS = 4;

// Raw deflate of one piece. Every piece but the last ends on a byte-aligned empty block (a sync
// flush), so the pieces joined are one stream; the last one carries the final block.
QByteArray desinflar(const char* datos, qsizetype n, int nivel, bool ultima) {
    z_stream z{};
    if (deflateInit2(&z, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("no se pudo iniciar la compresión");
    QByteArray salida(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(n))) + 16, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(salida.data());
    z.avail_out = static_cast<uInt>(salida.size());
    const int r = deflate(&z, ultima ? Z_FINISH : Z_SYNC_FLUSH);
    // Room left over means the flush is complete.
    const bool bien = ultima ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    salida.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    if (!bien) throw std::runtime_error("no se pudo comprimir la imagen");
    return salida;
}

void poner_be32(QByteArray& b, quint32 v) {
    b.append(static_cast<char>(v >> 24)).append(static_cast<char>(v >> 16)).append(static_cast<char>(v >> 8)).append(static_cast<char>(v));
}

// Points as the shortest plain decimal (no exponent: PDF numbers have none).
QByteArray numero(double v) {
    QByteArray t = QByteArray::number(v, 'f', 4);
    while (t.endsWith('0')) t.chop(1);
    if (t.endsWith('.')) t.chop(1);
    return t;
}

// One zlib stream of pieces made on demand: `pieza(i, destino)` fills piece i (on any thread).
QByteArray comprimir_en_piezas(qsizetype piezas, const std::function<void(qsizetype, QByteArray&)>& pieza, int nivel) {
    piezas = std::max<qsizetype>(1, piezas);
    std::vector<QByteArray> partes(static_cast<size_t>(piezas));
    std::vector<uLong> sumas(static_cast<size_t>(piezas));
    std::vector<qsizetype> largos(static_cast<size_t>(piezas));
    std::atomic<qsizetype> siguiente{0};
    std::atomic<bool> fallo{false};
    auto trabajar = [&] {
        QByteArray datos;
        for (qsizetype i; (i = siguiente.fetch_add(1)) < piezas;) {
            const auto k = static_cast<size_t>(i);
            try {
                pieza(i, datos);
                largos[k] = datos.size();
                sumas[k] = adler32(1, reinterpret_cast<const Bytef*>(datos.constData()), static_cast<uInt>(datos.size()));
                partes[k] = desinflar(datos.constData(), datos.size(), nivel, i == piezas - 1);
            } catch (...) {
                fallo = true;
            }
        }
    };
    const unsigned hilos = std::min<unsigned>({HILOS_MAXIMOS, std::max(1u, std::thread::hardware_concurrency()),
                                               static_cast<unsigned>(piezas)});
    std::vector<std::thread> ayudantes;
    for (unsigned h = 1; h < hilos; ++h) ayudantes.emplace_back(trabajar);
    trabajar();
    for (std::thread& t : ayudantes) t.join();
    if (fallo) throw std::runtime_error("no se pudo comprimir la imagen");

    qsizetype total = 6;
    for (const QByteArray& p : partes) total += p.size();
    QByteArray r;
    r.reserve(total);
    r.append('\x78').append('\x01');  // deflate, 32 KiB window, fastest level; the check bits hold
    uLong suma = sumas[0];
    for (size_t k = 0; k < partes.size(); ++k) {
        r.append(partes[k]);
        if (k > 0) suma = adler32_combine(suma, sumas[k], static_cast<z_off_t>(largos[k]));
    }
    poner_be32(r, static_cast<quint32>(suma));
    return r;
}

}  // namespace

QByteArray comprimir(const QByteArray& datos, int nivel) {
    const qsizetype n = datos.size();
    return comprimir_en_piezas(
        (n + PIEZA - 1) / PIEZA,
        [&](qsizetype i, QByteArray& destino) {
            const qsizetype desde = i * PIEZA;
            destino = QByteArray::fromRawData(datos.constData() + desde, std::min(PIEZA, n - desde));
        },
        nivel);
}

namespace {

// The picture's rows packed (8-bit RGB, or the alpha alone) and deflated piece by piece on the
// compressing threads.
template <typename Empacar>
QByteArray filas_comprimidas(const QImage& fuente, int bytes_por_pixel, Empacar&& empacar) {
    const int w = fuente.width(), h = fuente.height();
    const int filas = std::max(1, static_cast<int>(PIEZA / (qsizetype{w} * bytes_por_pixel)));
    return comprimir_en_piezas(
        (h + filas - 1) / filas,
        [&](qsizetype i, QByteArray& destino) {
            const int y0 = static_cast<int>(i) * filas, y1 = std::min(h, y0 + filas);
            destino.resize(qsizetype{y1 - y0} * w * bytes_por_pixel);
            auto* o = reinterpret_cast<uchar*>(destino.data());
            for (int y = y0; y < y1; ++y) {
                const auto* px = reinterpret_cast<const QRgb*>(fuente.constScanLine(y));
                for (int x = 0; x < w; ++x) o = empacar(o, px[x]);
            }
        },
        1);
}

// A PDF string in WinAnsi (Latin-1 covers every letter of Spanish), the delimiters escaped; other
// characters become "?".
QByteArray cadena(const QString& texto) {
    QByteArray r;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        const char b = (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff) ? static_cast<char>(u) : '?';
        if (b == '(' || b == ')' || b == '\\') r += '\\';
        r += b;
    }
    return r;
}

// Advance of a text in Helvetica, in thousandths of the size (the standard font's own widths for
// what page footers hold; other characters count as a digit).
double ancho_helvetica(const QString& texto) {
    double total = 0;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u == ' ') total += 278;
        else if (u == 'i' || u == 'l') total += 222;
        else if (u == 'P') total += 667;
        else if (u == 'M' || u == 'm') total += 833;
        else total += 556;
    }
    return total;
}

}  // namespace

QByteArray varias_paginas(const QList<Pagina>& paginas, const QString& creador) {
    if (paginas.isEmpty()) throw std::invalid_argument("sin páginas");
    for (const Pagina& p : paginas) {
        if (p.imagen.isNull()) throw std::invalid_argument("imagen vacía");
        if (!(p.pagina_pt.width() > 0 && p.pagina_pt.height() > 0)) throw std::invalid_argument("página vacía");
    }
    // Objects: 1 catalog, 2 page tree, 3 the footer font, 4 the document's information; then for each
    // page its page, picture, contents and, with alpha, the picture's mask.
    QList<int> primero;
    int n = 5;
    for (const Pagina& p : paginas) {
        primero.append(n);
        n += p.imagen.hasAlphaChannel() ? 4 : 3;
    }
    QByteArray pdf;
    QList<qsizetype> posiciones;
    auto objeto = [&](const QByteArray& cuerpo) {
        posiciones.append(pdf.size());
        pdf += QByteArray::number(posiciones.size()) + " 0 obj\n" + cuerpo + "\nendobj\n";
    };
    auto flujo = [&](const QByteArray& diccionario, const QByteArray& datos) {
        posiciones.append(pdf.size());
        pdf += QByteArray::number(posiciones.size()) + " 0 obj\n<< " + diccionario + " /Length " +
               QByteArray::number(datos.size()) + " >>\nstream\n";
        pdf += datos;
        pdf += "\nendstream\nendobj\n";
    };
    QByteArray hijos;
    for (const int k : primero) hijos += QByteArray::number(k) + " 0 R ";
    pdf += "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    objeto("<< /Type /Catalog /Pages 2 0 R >>");
    objeto("<< /Type /Pages /Kids [" + hijos.trimmed() + "] /Count " + QByteArray::number(paginas.size()) + " >>");
    objeto("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray texto_creador;
    for (const QChar c : creador)  // a plain string: only printable ASCII, the delimiters escaped
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            if (c == u'(' || c == u')' || c == u'\\') texto_creador += '\\';
            texto_creador += static_cast<char>(c.unicode());
        }
    objeto("<< /Creator (" + texto_creador + ") >>");

    for (qsizetype i = 0; i < paginas.size(); ++i) {
        const Pagina& p = paginas[i];
        const int k = primero[i];
        const bool alfa = p.imagen.hasAlphaChannel();
        const QImage fuente = p.imagen.convertToFormat(alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QByteArray imagen_z = filas_comprimidas(fuente, 3, [](uchar* o, QRgb px) {
            *o++ = static_cast<uchar>(qRed(px));
            *o++ = static_cast<uchar>(qGreen(px));
            *o++ = static_cast<uchar>(qBlue(px));
            return o;
        });
        const QByteArray ancho = numero(p.pagina_pt.width()), alto = numero(p.pagina_pt.height());
        objeto("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + ancho + " " + alto +
               "] /Resources << /XObject << /Im0 " + QByteArray::number(k + 1) + " 0 R >> /Font << /F1 3 0 R >> >> /Contents " +
               QByteArray::number(k + 2) + " 0 R >>");
        const QByteArray imagen_dic = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(fuente.width()) +
                                      " /Height " + QByteArray::number(fuente.height()) +
                                      " /BitsPerComponent 8 /Filter /FlateDecode";
        flujo(imagen_dic + " /ColorSpace /DeviceRGB" +
                  (alfa ? " /SMask " + QByteArray::number(k + 3) + " 0 R" : QByteArray()),
              imagen_z);
        // The image space is the unit square, placed by its box (given from the page's top).
        const QRectF caja = p.caja_pt.isEmpty() ? QRectF(QPointF(0, 0), p.pagina_pt) : p.caja_pt;
        QByteArray contenido = "q " + numero(caja.width()) + " 0 0 " + numero(caja.height()) + " " + numero(caja.left()) +
                               " " + numero(p.pagina_pt.height() - caja.bottom()) + " cm /Im0 Do Q";
        if (!p.pie.isEmpty()) {
            const double x = p.pie_centro_pt.x() - ancho_helvetica(p.pie) * p.pie_tamano_pt / 2000.0;
            contenido += "\nBT /F1 " + numero(p.pie_tamano_pt) + " Tf 0 g " + numero(x) + " " +
                         numero(p.pagina_pt.height() - p.pie_centro_pt.y()) + " Td (" + cadena(p.pie) + ") Tj ET";
        }
        flujo(QByteArray(), contenido);
        if (alfa)
            flujo(imagen_dic + " /ColorSpace /DeviceGray", filas_comprimidas(fuente, 1, [](uchar* o, QRgb px) {
                      *o++ = static_cast<uchar>(qAlpha(px));
                      return o;
                  }));
    }

    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(posiciones.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype q : posiciones) pdf += QByteArray::number(q).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(posiciones.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray una_pagina(const QImage& imagen, QSizeF pagina_pt, const QString& creador) {
    return varias_paginas({Pagina{.imagen = imagen, .pagina_pt = pagina_pt}}, creador);
}

}  // namespace pdf_imagen
