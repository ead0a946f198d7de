/*
 * Cuts a tall report image into letter sheets and lays them out as PDF pages or as finished
 * pictures. The report's width fixes a scale and a number of usable rows, and the later steps all
 * work from that geometry. Cutting is done in report pixels; the pieces are then placed in points
 * for the PDF or in dots for a picture, with the same margins and foot. No state is kept between
 * calls: the head's height travels inside the image as a text key.
 */
#include "documents/paginado.h"

#include "store/errores.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace paginado {

namespace {

// 8.5 by 11 inches at 72 points each, upright; hoja_para swaps the sides for landscape.
constexpr QSizeF CARTA_PT{612, 792};
// Reports at least this wide go on a landscape sheet.
constexpr int ANCHO_APAISADO_PX = 1000;
// How far above the ideal cut a blank row is looked for.
constexpr int BUSQUEDA_CORTE_PX = 120;

// A missing or non-numeric text means no head, and a number outside the image is brought back
// within its height.
int encabezado_de(const QImage& reporte) {
    bool ok = false;
    const int n = reporte.text(CLAVE_ENCABEZADO).toInt(&ok);
    return ok ? std::clamp(n, 0, reporte.height()) : 0;
}

bool fila_en_blanco(const QImage& img, int y) {
    // The row is read as 32-bit pixels, so the image must be RGB32 or ARGB32; paginas converts
    // other formats first. The mask below ignores alpha, and only pure white counts as blank.
    const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
        if ((px[x] & 0xffffff) != 0xffffff) return false;
    return true;
}

QString pie_de(int numero, int total) { return QStringLiteral("Página %1 de %2").arg(numero).arg(total); }

}  // namespace

Hoja hoja_para(int ancho_px) {
    Hoja h;
    h.papel_pt = ancho_px >= ANCHO_APAISADO_PX ? CARTA_PT.transposed() : CARTA_PT;
    // A report 564 px wide gives (612 - 48) / 564 = 1 point per pixel and 792 - 48 - 18 = 726
    // rows. One of 1000 px turns the sheet: 744 / 1000 = 0.744 and 546 / 0.744, cut to 733 rows.
    // The max calls keep a zero width from dividing by zero and the row count from reaching zero.
    h.escala = (h.papel_pt.width() - 2 * h.margen_pt) / std::max(1, ancho_px);
    h.alto_util_px = std::max(1, static_cast<int>((h.papel_pt.height() - 2 * h.margen_pt - h.pie_pt) / h.escala));
    return h;
}

qint64 hojas_estimadas(int ancho_px, qint64 alto_px, int encabezado_px) {
    const Hoja h = hoja_para(ancho_px);
    if (alto_px <= h.alto_util_px) return 1;
    // Every later sheet gives up the head's rows, and a cut may come a little early.
    const qint64 por_hoja =
        std::max<qint64>(1, h.alto_util_px - encabezado_px - std::min(BUSQUEDA_CORTE_PX / 4, h.alto_util_px / 8));
    // Rounds up. At 564 px wide with a head of 36 rows, por_hoja is 726 - 36 - 30 = 660, so 2000
    // rows need 1 + (1274 + 659) / 660 = 3 sheets.
    return 1 + (alto_px - h.alto_util_px + por_hoja - 1) / por_hoja;
}

QString demasiadas_hojas(qint64 hojas) {
    return QStringLiteral("El reporte ocuparía unas %1 hojas y el máximo es %2. Acota el periodo o la búsqueda (por "
                          "ejemplo, un mes a la vez) y genéralo por partes.")
        .arg(hojas)
        .arg(LIMITE_HOJAS);
}

QList<QImage> paginas(const QImage& original) {
    if (original.isNull()) return {};
    const QImage reporte = original.format() == QImage::Format_RGB32 || original.format() == QImage::Format_ARGB32
                               ? original
                               : original.convertToFormat(QImage::Format_RGB32);
    const Hoja h = hoja_para(reporte.width());
    int encabezado = encabezado_de(original);
    // A head that leaves no room for rows is not repeated.
    if (encabezado > h.alto_util_px / 2) encabezado = 0;
    const qint64 estimadas = hojas_estimadas(reporte.width(), reporte.height(), encabezado);
    // Refuses on the estimate, before any sheet is drawn. The check inside the loop covers a real
    // count that early cuts push past the limit.
    if (estimadas > LIMITE_HOJAS) throw ErrorValidacion(demasiadas_hojas(estimadas));

    QList<QImage> hojas;
    int desde = 0;
    while (desde < reporte.height()) {
        const int cabecera = hojas.isEmpty() ? 0 : encabezado;
        const int lugar = h.alto_util_px - cabecera;
        int hasta = std::min(reporte.height(), desde + lugar);
        if (hasta < reporte.height()) {
            // Cut on a blank row, so that no line of text is split between two sheets.
            // The cut goes in the middle of the blank run, so the next sheet's first line does not
            // touch the repeated head.
            const int tope = std::max(desde + lugar / 2, hasta - BUSQUEDA_CORTE_PX);
            // Searches upward from the ideal cut, at most BUSQUEDA_CORTE_PX rows and not beyond
            // half of the sheet's room, so a sheet is not left nearly empty. If no blank row turns
            // up, the cut stays at the ideal place.
            for (int y = hasta; y > tope; --y)
                if (fila_en_blanco(reporte, y - 1)) {
                    int arriba = y - 1;
                    while (arriba - 1 > tope && fila_en_blanco(reporte, arriba - 1)) --arriba;
                    // With rows 700 to 709 blank, y is 710 and arriba 700, so the cut falls at
                    // 705: row 704 ends this sheet and 705 starts the next.
                    hasta = (arriba + y) / 2;
                    break;
                }
        }
        QImage hoja(reporte.width(), cabecera + (hasta - desde), QImage::Format_RGB32);
        hoja.fill(Qt::white);
        QPainter p(&hoja);
        // The first sheet already has the head among its own rows, so cabecera is 0 there and
        // nothing is copied.
        if (cabecera > 0) p.drawImage(QPoint(0, 0), reporte, QRect(0, 0, reporte.width(), cabecera));
        p.drawImage(QPoint(0, cabecera), reporte, QRect(0, desde, reporte.width(), hasta - desde));
        p.end();
        hojas.append(hoja);
        if (hojas.size() > LIMITE_HOJAS) throw ErrorValidacion(demasiadas_hojas(hojas.size()));
        desde = hasta;
    }
    return hojas;
}

QList<pdf_imagen::Pagina> paginas_pdf(const QImage& reporte) {
    const Hoja h = hoja_para(reporte.width());
    // All sheets are cut before the first page is built, because each foot states the total.
    const QList<QImage> hojas = paginas(reporte);
    QList<pdf_imagen::Pagina> r;
    for (qsizetype i = 0; i < hojas.size(); ++i) {
        const QImage& img = hojas[i];
        // The box follows the piece's own height, so a short last sheet keeps the scale of the
        // others and is not stretched.
        r.append({.imagen = img,
                  .pagina_pt = h.papel_pt,
                  .caja_pt = QRectF(h.margen_pt, h.margen_pt, img.width() * h.escala, img.height() * h.escala),
                  .pie = pie_de(static_cast<int>(i) + 1, static_cast<int>(hojas.size())),
                  .pie_centro_pt = QPointF(h.papel_pt.width() / 2, h.papel_pt.height() - h.margen_pt - 5)});
    }
    return r;
}

QImage hoja_impresa(const QImage& pagina, int numero, int total, const Hoja& hoja, int ppp) {
    // At 150 dots per inch a point is about 2.08 dots, and a landscape letter sheet becomes 1650
    // by 1275.
    const double px_por_pt = ppp / 72.0;
    QImage img(qRound(hoja.papel_pt.width() * px_por_pt), qRound(hoja.papel_pt.height() * px_por_pt), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double m = hoja.margen_pt * px_por_pt;
    p.drawImage(QRectF(m, m, pagina.width() * hoja.escala * px_por_pt, pagina.height() * hoja.escala * px_por_pt), pagina);
    QFont f;
    // Set in pixels so that the text follows ppp and not the image's own resolution: 9 points at
    // 150 give 19 pixels.
    f.setPixelSize(qRound(9 * px_por_pt));
    p.setFont(f);
    p.setPen(Qt::black);
    const QString pie = pie_de(numero, total);
    const double ancho = QFontMetricsF(f, &img).horizontalAdvance(pie);
    p.drawText(QPointF(img.width() / 2.0 - ancho / 2, img.height() - m - 5 * px_por_pt), pie);
    p.end();
    return img;
}

QByteArray pdf(const QImage& reporte, const QString& creador) {
    // The sheets are cut even for a short report, since their count decides the form. A null
    // report yields none and also takes the one-page branch.
    const QList<pdf_imagen::Pagina> hojas = paginas_pdf(reporte);
    // What fits one sheet keeps the one page of its own size: nothing to page.
    if (hojas.size() <= 1) return pdf_imagen::una_pagina(reporte, QSizeF(reporte.width(), reporte.height()), creador);
    return pdf_imagen::varias_paginas(hojas, creador);
}

}  // namespace paginado
