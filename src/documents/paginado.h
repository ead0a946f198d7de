#pragma once
// A tall report image laid out on letter sheets: each sheet at the paper's width, the report's head
// (letterhead and column captions) repeated atop every sheet after the first, cuts made on blank
// rows between lines, and "Página N de M" at the foot. The preview keeps the whole image; printing
// and the saved PDF use the sheets.
#include "documents/pdf_imagen.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

namespace paginado {

// More sheets than this is no longer a report anyone prints: it is refused, saying how to narrow it.
constexpr int LIMITE_HOJAS = 500;
// The QImage text key under which a report keeps how many of its top rows are its head.
inline const QString CLAVE_ENCABEZADO = QStringLiteral("vet_encabezado");

// The sheet a report of this width is laid on: letter, portrait for narrow reports and landscape for
// wide ones (so 13 px text stays readable), with its margins and the room of its foot.
struct Hoja {
    QSizeF papel_pt;
    double margen_pt = 24;
    double pie_pt = 18;
    double escala = 1;     // points per report pixel
    int alto_util_px = 0;  // report rows that fit on one sheet
};
Hoja hoja_para(int ancho_px);

// The sheets a report of this size needs, counted before it is drawn (its head repeated on each).
qint64 hojas_estimadas(int ancho_px, qint64 alto_px, int encabezado_px);
// The Spanish sentence refusing a report of `hojas` sheets.
QString demasiadas_hojas(qint64 hojas);

// The report's sheets, each as the report rows it holds (head included from the second on), in
// order. Throws ErrorValidacion past LIMITE_HOJAS.
QList<QImage> paginas(const QImage& reporte);
// The sheets as PDF pages: the rows scaled into the margins, the foot as real text.
QList<pdf_imagen::Pagina> paginas_pdf(const QImage& reporte);
// One whole sheet as a picture (white paper, margins, foot), `puntos_por_pulgada` dots per inch; for
// printers that take pictures, not documents.
QImage hoja_impresa(const QImage& pagina, int numero, int total, const Hoja& hoja, int puntos_por_pulgada = 150);

// The saved document: the report on one page of its own size when it fits one sheet, as the sheets
// it needs otherwise. Throws ErrorValidacion past LIMITE_HOJAS.
QByteArray pdf(const QImage& reporte, const QString& creador);

}  // namespace paginado
