#pragma once
// A one-page PDF holding one picture, written by hand: the page is `pagina_pt` (points), the picture
// fills it, stored lossless (8-bit RGB, an 8-bit soft mask when it has alpha) and deflated in pieces
// on several threads at the fastest level. A general PDF writer compresses one stream on one thread
// at a level it chooses: on a tall report that was most of the time.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QSizeF>

namespace pdf_imagen {

// The bytes of the file. Throws std::invalid_argument for a null image or an empty page.
QByteArray una_pagina(const QImage& imagen, QSizeF pagina_pt, const QString& creador);

// One page of a document of several: its picture placed in `caja_pt` (from the page's top-left
// corner; empty fills the page) and, when given, one line of real text (Helvetica) centred on
// `pie_centro_pt` (its baseline), such as the page number.
struct Pagina {
    QImage imagen;
    QSizeF pagina_pt;
    QRectF caja_pt{};
    QString pie{};
    QPointF pie_centro_pt{};
    double pie_tamano_pt = 9;
};
// The bytes of a file of those pages, in order. Throws std::invalid_argument as una_pagina does.
QByteArray varias_paginas(const QList<Pagina>& paginas, const QString& creador);

// One zlib stream of `datos` (RFC 1950), equal when inflated whatever the number of threads; the
// pieces are deflated apart and joined at byte-aligned block ends. Exposed for its tests.
QByteArray comprimir(const QByteArray& datos, int nivel = 1);

}  // namespace pdf_imagen
