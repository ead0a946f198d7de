/*
 * Draws the shop's reports as tall pictures. A generator adds up a height in 64 bits from its row
 * counts, makes a Lienzo of that size, draws downwards with a row cursor `y`, and ends in
 * recortado, which crops the picture and attaches the height of its repeating header. Drawing goes
 * through Lienzo, which hands a record of the stroke to the thread's active Grabadora before
 * painting it. Tabla and the text helpers measure with the same metrics Lienzo uses, so alignment
 * and cutting agree with what is painted. A required field missing from a row stops the report
 * with an exception.
 */
#include "documents/reporte.h"

#include "documents/paginado.h"
#include "documents/paleta.h"
#include "documents/ticket.h"
#include "plataforma/fuentes.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace reporte {

namespace {

// The recorder most recently built on this thread, or null. Being thread-local, a recorder sees
// the strokes of its own thread and not those of a report drawn on another one at the same time.
thread_local Grabadora* grabadora_activa = nullptr;

void grabar(Trazo t) {
    if (grabadora_activa) grabadora_activa->trazos.append(std::move(t));
}

// Text is measured as it would be drawn on an image, whatever the screen.
const QPaintDevice* lienzo_de_medir() {
    // One pixel is enough, because the metrics take the device's resolution and not its size. It
    // has the canvas's own format, and being per thread it needs no lock.
    thread_local QImage borrador(1, 1, QImage::Format_RGB32);
    return &borrador;
}

QFontMetricsF metricas(const QFont& f) { return QFontMetricsF(f, lienzo_de_medir()); }

// Each font file is handed to the font database once; the faces themselves are made per image.
std::optional<QString> familia_del_archivo(const QString& ruta) {
    // The lock is held through the loading too, so two threads asking for the same file at once
    // cannot register it twice. The map lives as long as the process.
    static std::mutex candado;
    static QHash<QString, QString> familias;
    std::lock_guard<std::mutex> g(candado);
    const auto it = familias.constFind(ruta);
    // An empty family in the map records an earlier failure. A file that could not be loaded is
    // therefore not tried again for later texts, and the caller goes on to its fallback font.
    if (it != familias.constEnd()) return it->isEmpty() ? std::nullopt : std::optional<QString>(*it);
    // A negative id means the file was refused. `nombres` is then empty and value(0) gives an
    // empty string instead of failing, which is what gets stored as the failure mark.
    const int id = QFontDatabase::addApplicationFont(ruta);
    const QStringList nombres = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    const QString familia = nombres.value(0);
    familias.insert(ruta, familia);
    if (familia.isEmpty()) return std::nullopt;
    return familia;
}

// Rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. It relies on the default
// floating-point rounding mode, unlike lround, which sends halves away from zero.
int redondear_par(double v) { return static_cast<int>(std::nearbyint(v)); }

// A field the caller must give; a missing one is the caller's fault and says which.
QVariant campo(const Fila& f, const QString& nombre) {
    if (!f.contiene(nombre)) throw std::invalid_argument("falta el campo " + nombre.toStdString() + " del renglón");
    return f.valor(nombre);
}
QString texto(const Fila& f, const QString& nombre) {
    // A field that is present but null becomes empty text, which callers can pass to o_guion. A
    // field that is absent throws inside campo, so the two cases stay apart.
    const QVariant v = campo(f, nombre);
    return v.isNull() ? QString() : v.toString();
}
// A null value, or text that is not a number, converts to 0 here. Code that has to tell null from
// zero must look at campo's QVariant itself.
double real(const Fila& f, const QString& nombre) { return campo(f, nombre).toDouble(); }

const QString GUION = QStringLiteral("—");
const QString GRIS_VACIO = QStringLiteral("#888888");
const QString GRIS_REGLA = QStringLiteral("#cccccc");

// Tabla::celda draws nothing for empty text, so optional values pass through here first to leave a
// visible dash in the cell. Apply it after any cutting, as the callers do.
QString o_guion(const QString& t) { return t.isEmpty() ? GUION : t; }
QString moneda(double v) { return utilidades::formatear_moneda(v); }
QString cifra(double v) { return utilidades::formato_numero(v, 2); }

// ---- tables ----
struct Columna {
    QString titulo;
    // Width in pixels, including the gap that separates the column from the next one.
    int ancho = 0;
    bool derecha = false;
};

struct Tabla {
    QList<Columna> columnas;
    QList<int> inicio;  // x where each column starts

    explicit Tabla(QList<Columna> cols, int x0 = 40) : columnas(std::move(cols)) {
        // Running sum of the widths: columns of 90, 290 and 150 from x0 = 40 start at 40, 130 and
        // 420. The widths are fixed and do not stretch with the canvas, so a report's width has to
        // leave room for their sum.
        int x = x0;
        for (const Columna& c : columnas) {
            inicio.append(x);
            x += c.ancho;
        }
    }
    // A cell never draws over the next one: a text wider than its column ends in "…", leaving at
    // least HUECO px before the next column's text.
    static constexpr int HUECO = 6;
    void celda(Lienzo& l, int i, double y, const QString& t, const QFont& f,
               const QString& color = QStringLiteral("black")) const {
        if (t.isEmpty()) return;
        const Columna& c = columnas[i];
        // Right-aligned text ends 10 px inside its column, so those 10 px are not available to it;
        // left-aligned text gives up HUECO instead. In a 90 px column that leaves 80 px or 84 px.
        const double lugar = c.derecha ? c.ancho - 10 : c.ancho - HUECO;
        // The cut is by ink; the pen may move a pixel or two further, and that must fit too.
        QString cabe = _recortar(t, f, lugar);
        // Each pass cuts the full text `t` again with a limit one pixel smaller. Cutting `cabe`
        // instead could leave two ellipses in a row.
        for (double limite = lugar - 1; limite > 0 && _avance(cabe, f) > lugar; limite -= 1) cabe = _recortar(t, f, limite);
        if (c.derecha)
            _texto_der(l, cabe, inicio[i] + c.ancho - 10, y, f, color);
        else
            l.texto(inicio[i], y, cabe, f, color);
    }
    // Captions at y, the black rule 4 px above the first row; returns the first row's y.
    double encabezado(Lienzo& l, double y, const QFont& f, int x_izq, int x_der) const {
        // Captions go through celda like the rows, so they share the column's alignment and are
        // cut to its width in the same way.
        for (int i = 0; i < columnas.size(); ++i) celda(l, i, y, columnas[i].titulo, f);
        // With captions at 148 the first row is at 178, the rule at 174 and the header mark at
        // 176. The mark falls between the rule and the first row, so the header taken from it
        // holds the whole rule and no part of a row.
        const double primera = y + 30;
        l.linea(x_izq, primera - 4, x_der, primera - 4, QStringLiteral("black"));
        // Letterhead, captions and their rule head every printed sheet.
        l.marcar_encabezado(static_cast<int>(primera) - 2);
        return primera;
    }
};

// Adds up to 164. The running sums 30, 70, 94, 116 and 138 are the heights at which membrete puts
// its name, subtitle, filter, time and rule, so moving a line there means changing this sum as
// well. The last 26 px are slack before the captions.
constexpr int ALTO_MEMBRETE = 30 + 40 + 24 + 22 + 22 + 16 + 10;

// Logo, business name, subtitle, filter line, time of drawing and the rule; returns the rule's y.
double membrete(Lienzo& l, const QString& nombre, const QString& subtitulo, const QString& filtro,
                const std::optional<QString>& logo_path) {
    // The logo goes first, so a wide one ends up under the centred texts and not over them.
    pegar_logo_negocio(l, logo_path);
    const double centro = l.ancho() / 2.0;
    _texto_centro(l, nombre, centro, 30, _fuente(30, true), paleta::COLOR_PRIMARIO);
    const QFont f15 = _fuente(15);
    _texto_centro(l, subtitulo, centro, 70, f15);
    _texto_centro(l, filtro, centro, 94, f15);
    _texto_centro(l, QStringLiteral("Generado el ") + reloj::ahora().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                  centro, 116, f15);
    l.linea(30, 138, l.ancho() - 30, 138, QStringLiteral("black"));
    // The value is fixed, whatever the logo's size, so the heights computed before drawing remain
    // valid. Callers add their own gap: 10 px before table captions, 16 px before the balance
    // title.
    return 138;
}

// Light rule at the row cursor and the total lines 8 px below it, 22 px apart.
void totales(Lienzo& l, double y, const QStringList& lineas) {
    l.linea(30, y, l.ancho() - 30, y, GRIS_REGLA);
    const QFont f15 = _fuente(15);
    // Two lines land at y + 8 and y + 30. The cursor is not handed back, so a caller that draws
    // below the totals has to work out the position itself. The lines are not cut or wrapped to
    // the canvas width.
    double yy = y + 8;
    for (const QString& t : lineas) {
        l.texto(40, yy, t, f15);
        yy += 22;
    }
}

// A report whose height does not even fit the canvas's coordinates.
QString error_de_tamano(qsizetype renglones) {
    Q_UNUSED(renglones);
    return paginado::demasiadas_hojas(std::numeric_limits<int>::max() / 1000);
}

}  // namespace

// ---- recorder ----
Grabadora::Grabadora() { grabadora_activa = this; }
// The comparison matters when a second recorder was built on the same thread before this one
// ended: the newer one stays active instead of being switched off by the older one's end.
Grabadora::~Grabadora() {
    if (grabadora_activa == this) grabadora_activa = nullptr;
}
// Texts come back in the order they were drawn, which within a table row is column by column. A
// text cut by Tabla appears as cut, with its ellipsis.
QStringList Grabadora::textos() const {
    QStringList t;
    for (const Trazo& x : trazos)
        if (x.tipo == Trazo::Tipo::texto) t.append(x.texto);
    return t;
}
// Exact match on the text as drawn; when it was drawn several times, the first one is returned.
// The result is a copy, so it remains valid if more strokes are recorded afterwards.
std::optional<Trazo> Grabadora::texto(const QString& buscado) const {
    for (const Trazo& x : trazos)
        if (x.tipo == Trazo::Tipo::texto && x.texto == buscado) return x;
    return std::nullopt;
}
// Useful for lines whose ending varies, such as the one with the time of drawing. An empty
// `inicio` matches the first text recorded.
std::optional<Trazo> Grabadora::texto_que_empieza(const QString& inicio) const {
    for (const Trazo& x : trazos)
        if (x.tipo == Trazo::Tipo::texto && x.texto.startsWith(inicio)) return x;
    return std::nullopt;
}

// ---- canvas ----
Lienzo::Lienzo(int ancho, int alto, qsizetype renglones) {
    // A zero or negative size becomes one pixel before the sheet estimate and the allocation, so
    // both work with a real canvas.
    ancho = std::max(1, ancho);
    alto = std::max(1, alto);
    // Refused before anything is drawn: past the sheets anyone prints, and so past any sane canvas.
    if (const qint64 hojas = paginado::hojas_estimadas(ancho, alto, 0); hojas > paginado::LIMITE_HOJAS)
        throw ErrorValidacion(paginado::demasiadas_hojas(hojas));
    // The format is opaque at four bytes per pixel: 1000 x 50000 pixels take about 200 MB. QImage
    // reports a failed allocation by being null, not by throwing, hence the test that follows.
    imagen_ = QImage(ancho, alto, QImage::Format_RGB32);
    if (imagen_.isNull())
        throw ErrorValidacion(QStringLiteral("No hay memoria suficiente para dibujar el reporte (%1 renglones).").arg(renglones));
    // A new QImage has undefined pixels, so without this the areas that no stroke covers would
    // show whatever was in memory.
    imagen_.fill(Qt::white);
    pintor_ = std::make_unique<QPainter>(&imagen_);
    // A painter that could not start would ignore the strokes and leave a blank report. Raising
    // the error here makes that visible to the user.
    if (!pintor_->isActive())
        throw ErrorValidacion(QStringLiteral("No hay memoria suficiente para dibujar el reporte (%1 renglones).").arg(renglones));
    // Rules and boxes keep hard pixel edges while letters are smoothed. figura turns smoothing on
    // for its own path alone.
    pintor_->setRenderHint(QPainter::Antialiasing, false);
    pintor_->setRenderHint(QPainter::TextAntialiasing, true);
}

Lienzo::~Lienzo() = default;

void Lienzo::texto(double x, double y, const QString& t, const QFont& fuente, const QString& color) {
    // (x, y) is the top left corner of the line of text, while drawText expects the baseline,
    // hence the ascent added below. The recorded box uses the advance and the line height, not the
    // ink.
    const QFontMetricsF m = metricas(fuente);
    // Recording comes before the test for a painter, so strokes sent after terminar are still
    // recorded although nothing is painted. The other drawing methods keep the same order.
    grabar({.tipo = Trazo::Tipo::texto,
            .texto = t,
            .caja = QRectF(x, y, m.horizontalAdvance(t), m.height()),
            .tamano = fuente.pixelSize(),
            .negrita = fuente.bold(),
            .color = color});
    if (!pintor_) return;
    pintor_->setFont(fuente);
    pintor_->setPen(QColor(color));
    pintor_->drawText(QPointF(x, y + m.ascent()), t);
}

void Lienzo::linea(double x1, double y1, double x2, double y2, const QString& color, int grosor) {
    grabar({.tipo = Trazo::Tipo::linea,
            .caja = QRectF(QPointF(x1, y1), QPointF(x2, y2)),
            .color = color});
    if (!pintor_) return;
    // The two heights are compared exactly, so a rule has to be given the same `y` twice, as the
    // callers do. Slanted, vertical or thicker lines go to the pen below.
    if (y1 == y2 && grosor == 1) {
        // A horizontal rule covers exactly its pixel row, both ends included.
        const int a = static_cast<int>(std::lround(std::min(x1, x2))), b = static_cast<int>(std::lround(std::max(x1, x2)));
        // From x = 30 to x = 870 this fills 841 pixels. A fractional height such as 120.4 goes to
        // row 120 and keeps full strength instead of being spread over two rows.
        pintor_->fillRect(QRect(a, static_cast<int>(std::lround(y1)), b - a + 1, 1), QColor(color));
        return;
    }
    QPen pluma{QColor(color)};
    pluma.setWidth(grosor);
    pintor_->setPen(pluma);
    pintor_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Lienzo::rectangulo(double x1, double y1, double x2, double y2, const QString& relleno, const QString& borde,
                        int grosor) {
    // Corners may come in either order. Both edges belong to the box, so 40 to 55 covers 16
    // pixels, and equal coordinates still give a box one pixel thick.
    const int a = static_cast<int>(std::lround(std::min(x1, x2))), b = static_cast<int>(std::lround(std::max(x1, x2)));
    const int c = static_cast<int>(std::lround(std::min(y1, y2))), d = static_cast<int>(std::lround(std::max(y1, y2)));
    grabar({.tipo = Trazo::Tipo::rectangulo,
            .caja = QRectF(a, c, b - a + 1, d - c + 1),
            .color = relleno,
            .borde = borde});
    if (!pintor_) return;
    const QRect caja(a, c, b - a + 1, d - c + 1);
    // An empty colour name means no fill, which leaves what is underneath visible; an empty border
    // name likewise means no frame. The shopping list's tick boxes are drawn with a frame alone.
    if (!relleno.isEmpty()) pintor_->fillRect(caja, QColor(relleno));
    if (!borde.isEmpty() && grosor > 0) {
        const QColor cb(borde);
        // The frame is painted inside the box as four strips, so a thicker one does not grow
        // outwards. A strip is no thicker than the box itself: in a box 3 px high, a thickness of
        // 5 becomes 3.
        const int g = std::min({grosor, caja.width(), caja.height()});
        pintor_->fillRect(QRect(a, c, caja.width(), g), cb);
        pintor_->fillRect(QRect(a, d - g + 1, caja.width(), g), cb);
        pintor_->fillRect(QRect(a, c, g, caja.height()), cb);
        pintor_->fillRect(QRect(b - g + 1, c, g, caja.height()), cb);
    }
}

void Lienzo::imagen(int x, int y, const QImage& img) {
    grabar({.tipo = Trazo::Tipo::imagen, .caja = QRectF(x, y, img.width(), img.height())});
    if (!pintor_) return;
    pintor_->drawImage(QPoint(x, y), img);
}

void Lienzo::figura(const QPainterPath& camino, const QString& relleno, const QString& borde, double grosor) {
    // The recorded box is the bounds of the bare path. Half the width of the outline lies outside
    // it.
    grabar({.tipo = Trazo::Tipo::figura, .caja = camino.boundingRect(), .color = relleno, .borde = borde});
    if (!pintor_) return;
    // The saved state brings the old render hints back at the end. Without the pair, the smoothing
    // turned on for this path would blur later slanted lines too.
    pintor_->save();
    // Icons and dots are curves: smoothed, unlike the kit's crisp rules and boxes.
    pintor_->setRenderHint(QPainter::Antialiasing, true);
    if (!relleno.isEmpty()) pintor_->fillPath(camino, QColor(relleno));
    if (!borde.isEmpty() && grosor > 0) {
        QPen pluma{QColor(borde)};
        pluma.setWidthF(grosor);
        // Round ends and joins keep sharp corners of a path from growing long points beyond the
        // outline's width.
        pluma.setCapStyle(Qt::RoundCap);
        pluma.setJoinStyle(Qt::RoundJoin);
        pintor_->strokePath(camino, pluma);
    }
    pintor_->restore();
}

QImage Lienzo::terminar() {
    // The painter has to release the image before it is handed out. After this `pintor_` is null,
    // so a second call skips the block and returns the same picture.
    if (pintor_) {
        pintor_->end();
        pintor_.reset();
    }
    return imagen_;
}

QImage Lienzo::recortado() {
    // This uses the canvas up: `imagen_` is emptied afterwards, so a later terminar or recortado
    // works on a null picture. Generators call it as their last step.
    QImage img = terminar();
    imagen_ = QImage();  // the canvas held once, so the note below does not copy its pixels
    // Set before the crop, which keeps it.
    if (encabezado_ > 0) img.setText(paginado::CLAVE_ENCABEZADO, QString::number(encabezado_));
    // The heights reserved by the generators are estimates on the generous side, and this crop
    // removes what they left over at the bottom.
    return ticket::recortar_al_contenido(img);
}

// ---- kit ----
QFont _fuente(int tamano, bool negrita) {
    // Weight is chosen by file as well as by setWeight, since the bold face lives in a file of its
    // own. A path that is not found and a file that does not load lead to the same fallback.
    const auto ruta = fuentes::ruta_de_fuente(negrita ? QStringLiteral("segoeuib.ttf") : QStringLiteral("segoeui.ttf"));
    const auto familia = ruta ? familia_del_archivo(*ruta) : std::nullopt;
    if (!familia) return QFont();  // the library's own face at its own size: plainer, but the report is drawn
    QFont f(*familia);
    // Size in pixels, not points: row heights and columns are fixed in pixels, and a point size
    // would change with the resolution of the device.
    f.setPixelSize(tamano);
    f.setWeight(negrita ? QFont::Bold : QFont::Normal);
    return f;
}

int _ancho(const QString& t, const QFont& fuente) {
    if (t.isEmpty()) return 0;
    // Measures the ink, from the leftmost to the rightmost painted edge. That can be less or more
    // than the pen's travel given by _avance, for instance with slanted or overhanging letters, so
    // the two are not interchangeable.
    const QRectF r = metricas(fuente).boundingRect(t);
    return static_cast<int>(std::lround(r.right() - r.left()));
}

// Distance the pen moves, side bearings and trailing spaces included. Alignment and word spacing
// use this one, because the next text starts where the pen stops.
double _avance(const QString& t, const QFont& fuente) { return metricas(fuente).horizontalAdvance(t); }

void _texto_der(Lienzo& draw, const QString& t, double x_derecha, double y, const QFont& fuente, const QString& fill) {
    // The pen ends at `x_derecha`, so figures of the same font line up on their last digit. Long
    // text grows to the left without limit unless it was cut before.
    draw.texto(x_derecha - _avance(t, fuente), y, t, fuente, fill);
}

void _texto_centro(Lienzo& draw, const QString& t, double x_centro, double y, const QFont& fuente, const QString& fill) {
    draw.texto(x_centro - _avance(t, fuente) / 2.0, y, t, fuente, fill);
}

QList<Linea> _partir_lineas(const QString& t, const QFont& fuente, double ancho_max_px) {
    QList<Linea> lineas;
    Linea actual;
    // Greedy filling: a word joins the current line while the joined text still fits. Two spaces
    // in a row give an empty word, which is kept. Empty text gives one line holding one empty
    // word, so the result has at least one line.
    for (const QString& palabra : t.split(QLatin1Char(' '))) {
        // The test for an empty line lets a word wider than the limit have a line to itself.
        // Without it such a word would first push an empty line into the result.
        if (actual.isEmpty() || _avance((actual + QStringList{palabra}).join(QLatin1Char(' ')), fuente) <= ancho_max_px) {
            actual.append(palabra);
        } else {
            lineas.append(actual);
            actual = Linea{palabra};
        }
    }
    lineas.append(actual);
    return lineas;
}

double _dibujar_lineas_justificadas(Lienzo& draw, const QList<Linea>& lineas, const QFont& fuente, double x_izq,
                                    double ancho_max_px, double y, double alto_linea, const QString& fill) {
    for (int i = 0; i < lineas.size(); ++i) {
        const Linea& palabras = lineas[i];
        // The last line of a paragraph stays left-aligned, as does a line of a single word. The
        // second case also keeps the division below from having a zero divisor.
        if (i == lineas.size() - 1 || palabras.size() <= 1) {
            draw.texto(x_izq, y, palabras.join(QLatin1Char(' ')), fuente, fill);
        } else {
            double suma = 0;
            for (const QString& p : palabras) suma += _avance(p, fuente);
            // The space left by the words is shared among the gaps: four words that add up to 170
            // px in a width of 200 px get (200 - 170) / 3 = 10 px between them. `ancho_max_px`
            // must be the width the lines were split with; a smaller one could make the words
            // overlap.
            const double hueco = (ancho_max_px - suma) / (palabras.size() - 1);
            double x = x_izq;
            for (const QString& p : palabras) {
                draw.texto(x, y, p, fuente, fill);
                x += _avance(p, fuente) + hueco;
            }
        }
        y += alto_linea;
    }
    return y;
}

double _dibujar_bullets_justificados(Lienzo& draw, const QStringList& items, const QFont& fuente, double x_izq,
                                     double x_der, double y, double alto_linea, double indent,
                                     double espacio_entre_items, const QString& fill) {
    // This width is used both to split the item and to justify it, which keeps the right edge at
    // `x_der`. The bullet hangs in the `indent` pixels to the left.
    const double cuerpo = x_der - x_izq - indent;
    for (const QString& item : items) {
        const QList<Linea> lineas = _partir_lineas(item, fuente, cuerpo);
        draw.texto(x_izq, y, QStringLiteral("•"), fuente, fill);
        y = _dibujar_lineas_justificadas(draw, lineas, fuente, x_izq + indent, cuerpo, y, alto_linea, fill);
        // The gap is added after the last item too, so the returned height already includes it.
        y += espacio_entre_items;
    }
    return y;
}

double _dibujar_caja_destacada(Lienzo& draw, double x_izq, double x_der, double y, const QString& titulo,
                               const QList<Linea>& lineas_cuerpo, const QFont& f_titulo, const QFont& f_texto,
                               const QString& color_barra, const QString& color_fondo, double alto_linea) {
    // Top padding, title, body lines and bottom padding: three lines of 20 px give 16 + 26 + 60 +
    // 16 = 118. The lines come already split, and should have been split for x_der - x_izq - 48,
    // the inner width used below.
    const double alto = 16 + 26 + alto_linea * lineas_cuerpo.size() + 16;
    draw.rectangulo(x_izq, y, x_der, y + alto, color_fondo);
    // Painted after the background, which would otherwise cover it. The same colour is then used
    // for the title.
    draw.rectangulo(x_izq, y, x_izq + 5, y + alto, color_barra);
    draw.texto(x_izq + 24, y + 16, titulo, f_titulo, color_barra);
    _dibujar_lineas_justificadas(draw, lineas_cuerpo, f_texto, x_izq + 24, (x_der - 24) - (x_izq + 24), y + 16 + 26,
                                 alto_linea, QStringLiteral("#333333"));
    return y + alto;
}

QString _recortar(const QString& t, const QFont& fuente, double ancho_max_px) {
    // A limit of zero or less returns the text whole, not empty. Callers that shrink the limit
    // step by step therefore have to stop above zero, as Tabla::celda does.
    if (t.isEmpty() || ancho_max_px <= 0 || _ancho(t, fuente) <= ancho_max_px) return t;
    const QString puntos = QStringLiteral("…");
    const int ancho_puntos = _ancho(puntos, fuente);
    // When not even the ellipsis fits, nothing is returned, so a very narrow column stays blank
    // and does not run into its neighbour.
    if (ancho_puntos > ancho_max_px) return QString();
    qsizetype bajo = 0, alto = t.size();  // bajo always fits, alto never does
    // Halving the range takes few measurements even for long text. With 8 characters of which 5
    // fit, the middles are 4 (fits), 6 (too wide) and 5 (fits); `alto` is then 6 and the search
    // ends with 5.
    while (alto - bajo > 1) {
        const qsizetype medio = (bajo + alto) / 2;
        if (_ancho(t.left(medio), fuente) + ancho_puntos <= ancho_max_px)
            bajo = medio;
        else
            alto = medio;
    }
    QString inicio = t.left(bajo);
    // Characters outside the basic plane, such as emoji, take two units in a QString. If the cut
    // fell between them, the lone first half is dropped, since it would be drawn as a broken
    // character.
    if (!inicio.isEmpty() && inicio.back().isHighSurrogate()) inicio.chop(1);
    while (!inicio.isEmpty() && inicio.back().isSpace()) inicio.chop(1);
    return inicio + puntos;
}

QSize pegar_logo_negocio(Lienzo& img, const std::optional<QString>& logo_path, int x, int y, int alto_px) {
    // The logo is optional: a missing path, a missing file or an unreadable picture gives a size
    // of 0 x 0 and the report goes on without it.
    if (!logo_path || logo_path->isEmpty() || !QFileInfo(*logo_path).isFile()) return {0, 0};
    QImageReader lector(*logo_path);
    // Must be set before read. It applies the orientation stored in the file, so a photo taken
    // sideways comes out upright and its width and height below are the ones seen.
    lector.setAutoTransform(true);
    const QImage original = lector.read();
    if (original.isNull() || original.width() <= 0 || original.height() <= 0) return {0, 0};
    const double w0 = original.width(), h0 = original.height();
    // The height is fixed and the width follows the picture's proportions: 400 x 200 at a height
    // of 50 gives 100 x 50. The lower limit of 1 keeps a very narrow picture from vanishing.
    int ancho = std::max(1, redondear_par(w0 * alto_px / h0));
    int alto = alto_px;
    if (ancho > ANCHO_MAX_LOGO_REPORTE) {
        ancho = ANCHO_MAX_LOGO_REPORTE;
        // When the width hits its limit, the height is worked out again from the original size and
        // not from the rounded width, which keeps the proportions.
        alto = std::max(1, redondear_par(h0 * ANCHO_MAX_LOGO_REPORTE / w0));
    }
    // With premultiplied alpha the smooth scaling averages edge pixels by their opacity, so the
    // hidden colour of transparent pixels does not show as a fringe around the logo.
    const QImage logo = original.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(ancho, alto, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (logo.isNull()) return {0, 0};
    img.imagen(x, y, logo);
    return {ancho, alto};
}

QString _cortar(const QString& t, int limite) {
    if (t.size() <= limite) return t;
    // Cuts by character count, while _recortar cuts by pixels. The dots count towards the limit: a
    // limit of 45 keeps 42 characters and adds three dots. A limit under 3 leaves the dots alone.
    return t.left(std::max(0, limite - 3)) + QStringLiteral("...");
}

// ---- balance report ----
QStringList lineas_del_balance(const ResumenBalance& r) {
    // Six lines are fixed and up to six more depend on what the summary holds. Their number sets
    // the height of the balance block, and the widest one decides where the chart may start.
    QStringList l;
    l << QStringLiteral("Ingresos: ") + moneda(r.ingresos) << QStringLiteral("Costos: ") + moneda(r.costos);
    // Both an absent amount and a zero one leave the line out. The plural follows the count: "1
    // corte sin cuadrar", "2 cortes sin cuadrar".
    if (r.faltantes_monto && std::abs(*r.faltantes_monto) > 0) {
        l << QStringLiteral("Faltantes de caja: -$%1 (%2 corte%3 sin cuadrar)")
                 .arg(cifra(*r.faltantes_monto))
                 .arg(r.faltantes_num)
                 .arg(r.faltantes_num == 1 ? QString() : QStringLiteral("s"));
    }
    l << QStringLiteral("Ganancia: ") + moneda(r.ganancia) << QStringLiteral("No. de ventas: %1").arg(r.num_ventas)
      << QStringLiteral("Valor inventario (costo): ") + moneda(r.valor_inventario)
      << QStringLiteral("Caja inicial: ") + moneda(r.caja_inicial);
    // An absent group leaves its lines out altogether, which is different from a group present
    // with zeros, whose lines are shown.
    if (r.movimientos) {
        const auto& m = *r.movimientos;
        l << QStringLiteral("Entradas de inventario: %1 (%2 unidades)").arg(m.entradas_num).arg(m.entradas_cantidad)
          << QStringLiteral("Salidas de inventario: %1 (%2 unidades)").arg(m.salidas_num).arg(m.salidas_cantidad)
          << QStringLiteral("Servicios realizados: %1 (%2)").arg(m.servicios_num).arg(moneda(m.servicios_total));
    }
    if (r.caja) {
        l << QStringLiteral("Entradas de caja: ") + moneda(r.caja->caja_entradas)
          << QStringLiteral("Salidas de caja: ") + moneda(r.caja->caja_salidas);
    }
    return l;
}

bool hay_algo_que_graficar(const QList<GananciaDia>& serie) {
    // Looks at profit alone, so days whose income equals their cost count as nothing to plot.
    // Losses count. An empty series gives false.
    return std::any_of(serie.begin(), serie.end(), [](const GananciaDia& d) { return d.ganancia != 0.0; });
}

SitioGrafica sitio_para_la_grafica(const QStringList& lineas_resumen, const QFont& fuente, int x_izq, int x_der,
                                   const std::optional<QList<GananciaDia>>& serie) {
    // A result without `x` tells the caller to leave the chart out; it is tested before `x` or
    // `alto` is used.
    if (!serie || serie->isEmpty()) return {};
    int mayor = 0;
    for (const QString& l : lineas_resumen) mayor = std::max(mayor, _ancho(l, fuente));
    // The summary lines start 10 px inside the margin and the chart keeps 30 px away from the
    // widest one. With x_izq = 30 and a widest line of 260 px it starts at 330. The width that
    // remains decides whether there is a chart.
    const int x = x_izq + 10 + mayor + 30;
    if (x_der - x < ANCHO_MINIMO_GRAFICA) return {};
    return {x, hay_algo_que_graficar(*serie) ? ALTO_GRAFICA : ALTO_AVISO_SIN_VENTAS};
}

SerieAgrupada _agrupar_serie(const QList<GananciaDia>& serie) {
    if (serie.size() <= MAX_BARRAS) return {serie, QStringLiteral("día")};
    // The unit grows with the length of the series so that the bars stay wide enough to see. Up to
    // MAX_BARRAS entries are shown as they are, up to seven times that in sevens, and beyond that
    // in groups of 30.
    const bool semanas = serie.size() <= MAX_BARRAS * 7;
    const qsizetype tramo = semanas ? 7 : 30;
    SerieAgrupada g{{}, semanas ? QStringLiteral("semana") : QStringLiteral("mes")};
    // Groups are counted by position from the first entry, not by calendar week or month. Grouped
    // by 7, 31 entries give 5 bars, the last holding 3. A bar takes the date of its first entry.
    for (qsizetype i = 0; i < serie.size(); i += tramo) {
        GananciaDia barra{.dia = serie[i].dia};
        for (qsizetype j = i; j < std::min(serie.size(), i + tramo); ++j) {
            barra.ingresos += serie[j].ingresos;
            barra.costos += serie[j].costos;
            barra.ganancia += serie[j].ganancia;
            barra.num_ventas += serie[j].num_ventas;
        }
        g.barras.append(barra);
    }
    return g;
}

QString _rotulo_dia(const QString& dia, const QString&) {
    // Puts the day before the month and drops the year: the parts "03" and "15" after the year
    // become "15/03". Text with fewer than three parts is returned untouched.
    const QStringList partes = dia.split(QLatin1Char('-'));
    if (partes.size() < 3) return dia;
    return partes[2] + QLatin1Char('/') + partes[1];
}

QString _monto_corto(double valor) {
    const QString signo = valor < 0 ? QStringLiteral("-") : QString();
    const double a = std::abs(valor);
    // 1530 gives "$1.5k" and -250 gives "$-250", the sign after the currency symbol. The limit is
    // tested before rounding, so 999.6 is written "$1000" and not "$1.0k".
    if (a >= 1000) return QStringLiteral("$") + signo + QString::asprintf("%.1f", a / 1000.0) + QStringLiteral("k");
    return QStringLiteral("$") + signo + QString::number(static_cast<qint64>(std::nearbyint(a)));
}

int dibujar_grafica_ganancias(Lienzo& draw, const QList<GananciaDia>& serie, int x, int y, int ancho, int alto,
                              const QFont& fuente, const QFont& fuente_titulo) {
    if (serie.isEmpty() || ancho < ANCHO_MINIMO_GRAFICA) return 0;
    const SerieAgrupada g = _agrupar_serie(serie);
    draw.texto(x, y, QStringLiteral("Ganancia por %1").arg(g.unidad), fuente_titulo);
    // Tests the ungrouped series. Days that cancel out inside a group still count as something to
    // plot, so the bars can all be zero past this point.
    if (!hay_algo_que_graficar(serie)) {
        draw.texto(x, y + 26, QStringLiteral("Sin ventas en el periodo."), fuente, GRIS_ROTULO);
        return ALTO_AVISO_SIN_VENTAS;
    }
    // The title takes 26 px at the top, the dates 18 px at the bottom and the amounts 62 px on the
    // left; the bars share the rest. A height of 200 leaves 156 px for them.
    const double arriba = y + 26, alto_area = alto - 26 - 18, izq = x + 62, ancho_area = ancho - 62;
    double mayor = g.barras[0].ganancia, menor = g.barras[0].ganancia;
    for (const GananciaDia& b : g.barras) {
        mayor = std::max(mayor, b.ganancia);
        menor = std::min(menor, b.ganancia);
    }
    // Zero is brought into the scale even when all profits have the same sign, so bars grow from a
    // zero line inside the plot and their lengths can be compared.
    const double techo = std::max(0.0, mayor), piso = std::min(0.0, menor);
    // The range is zero when the groups all add up to zero, for example +5 and -5 in the same
    // week. Using 1 avoids dividing by zero below.
    const double rango = techo - piso == 0 ? 1.0 : techo - piso;
    // Heights grow downwards, so the distance is measured from the top. With a highest bar of 300,
    // a lowest of -100 and 160 px of plot, the zero line is 160 * 300 / 400 = 120 px down.
    const double y_cero = arriba + alto_area * techo / rango;

    // Guide lines at the bottom, middle and top of the scale. In a scale from -100 to 300 they
    // read -100, 100 and 300. They are drawn before the bars, which cover them.
    for (double fraccion : {0.0, 0.5, 1.0}) {
        const double valor = piso + rango * fraccion;
        const double yy = arriba + alto_area * (techo - valor) / rango;
        draw.linea(izq, yy, izq + ancho_area, yy, GRIS_EJE);
        _texto_der(draw, _monto_corto(valor), izq - 6, yy - 7, fuente, GRIS_ROTULO);
    }

    const int n = static_cast<int>(g.barras.size());
    // A bar gets its share of the width less a gap of 3 px: 31 bars in 310 px give (310 - 93) / 31
    // = 7 px. The lower limit of 2 keeps it visible, and the upper one keeps a short series from
    // turning into wide blocks.
    const double barra = std::min<double>(ANCHO_MAX_BARRA, std::max(2.0, (ancho_area - 3.0 * n) / n));
    const double paso = barra + 3;
    // A series that does not fill the width is centred. If the minimum bar width makes the series
    // wider than the area, the start stays at the left edge instead of moving over the amounts.
    const double primera = izq + std::max(0.0, (ancho_area - paso * n) / 2.0);
    for (int i = 0; i < n; ++i) {
        const double v = g.barras[i].ganancia;
        const double bx = primera + i * paso;
        double largo = std::abs(v) / rango * alto_area;
        // A small profit or loss next to a very large one would round to nothing, so it gets at
        // least one pixel. True zeros are left out of this rule.
        if (v != 0.0 && largo < 1) largo = 1;
        // Right edge exclusive, so a bar is `barra` pixels wide.
        const double x1 = bx, x2 = bx + barra - 1;
        if (v >= 0)
            draw.rectangulo(x1, y_cero - largo, x2, y_cero, VERDE_GANANCIA);
        else
            draw.rectangulo(x1, y_cero, x2, y_cero + largo, ROJO_PERDIDA);
    }
    // Drawn after the bars so that the zero line runs unbroken across their bases. It also covers
    // the one-pixel row that a bar of zero length leaves.
    draw.linea(izq, y_cero, izq + ancho_area, y_cero, QStringLiteral("#555555"));

    const double y_rotulo = arriba + alto_area + 4;
    auto centro = [&](int i) { return primera + i * paso + barra / 2.0; };
    auto medio_ancho = [&](const QString& t) { return _ancho(t, fuente) / 2.0; };
    const QString primero = _rotulo_dia(g.barras.first().dia, g.unidad);
    _texto_centro(draw, primero, centro(0), y_rotulo, fuente, GRIS_ROTULO);
    if (n > 1) {
        const QString ultimo = _rotulo_dia(g.barras.last().dia, g.unidad);
        _texto_centro(draw, ultimo, centro(n - 1), y_rotulo, fuente, GRIS_ROTULO);
        // The first and last dates are placed before the ones between them. An inner date is drawn
        // when it keeps AIRE_ROTULO from the last one drawn on its left and from the final date,
        // so crowded dates are skipped and do not overlap.
        const double izq_ultimo = centro(n - 1) - medio_ancho(ultimo);
        double der_dibujado = centro(0) + medio_ancho(primero);
        for (int i = 1; i < n - 1; ++i) {
            const QString r = _rotulo_dia(g.barras[i].dia, g.unidad);
            const double a = centro(i) - medio_ancho(r), b = centro(i) + medio_ancho(r);
            if (a >= der_dibujado + AIRE_ROTULO && b <= izq_ultimo - AIRE_ROTULO) {
                _texto_centro(draw, r, centro(i), y_rotulo, fuente, GRIS_ROTULO);
                der_dibujado = b;
            }
        }
    }
    return alto;
}

QImage generar_reporte_imagen(const QString& nombre_farmacia, const QString& periodo_texto, const ResumenBalance& resumen,
                              const Filas& top_vendidos, const Filas& stock_bajo, const Filas& por_vencer,
                              const OpcionesBalance& op) {
    const int ancho = op.ancho_px, x_izq = 30, x_der = ancho - 30;
    const QFont f_titulo = _fuente(17, true), f_texto = _fuente(14), f_col = _fuente(14, true);
    const QStringList lineas = lineas_del_balance(resumen);
    const SitioGrafica sitio = sitio_para_la_grafica(lineas, f_texto, x_izq, x_der, op.ganancia_diaria);
    // The text and the chart stand side by side from the same top, so the block is as high as the
    // taller one: six lines take 144 px.
    const int bloque = std::max(24 * static_cast<int>(lineas.size()), sitio.x ? sitio.alto : 0);
    // An empty section still uses one row, for its notice.
    auto filas = [](const Filas& f) { return std::max<qsizetype>(1, f.size()); };
    const bool con_faltantes = !op.faltantes_caja.isEmpty();
    // Follows the drawing below step by step: 30 + 124 is the letterhead and its gap, 20 a
    // separator, 26 a section title, 22 a caption row or a data row. A new line in the drawing
    // needs its pixels here, or the end of the report falls off the canvas. The sum is kept in 64
    // bits so it can be compared with the int limit before narrowing.
    const qint64 alto = 30 + 124 + (26 + bloque + 20) +
                        (26 + 22 + 22 * filas(top_vendidos) + 20) + (26 + 22 + 22 * filas(op.menos_vendidos) + 20) +
                        (26 + 22 + 22 * filas(stock_bajo) + 20) + (26 + 22 + 22 * filas(por_vencer)) +
                        (con_faltantes ? 46 + 22 + 22 * op.faltantes_caja.size() : 0) + 30;
    const qsizetype renglones =
        top_vendidos.size() + op.menos_vendidos.size() + stock_bajo.size() + por_vencer.size() + op.faltantes_caja.size();
    if (alto > std::numeric_limits<int>::max()) throw ErrorValidacion(error_de_tamano(renglones));
    Lienzo l(ancho, static_cast<int>(alto), renglones);

    double y = membrete(l, nombre_farmacia, QStringLiteral("Reporte de Ventas y Balance"), periodo_texto, op.logo_path) + 16;
    // The rule is at 138, so the header repeated on the sheets ends just below it. The sections
    // have captions of their own and do not use Tabla, so nothing else sets this mark.
    l.marcar_encabezado(140);  // the letterhead and its rule
    l.texto(x_izq, y, QStringLiteral("Balance del periodo"), f_titulo);
    y += 26;
    // The cursor stays where it is while the lines are written, since the chart starts from the
    // same height. It moves past both afterwards.
    for (int i = 0; i < lineas.size(); ++i) l.texto(40, y + 24 * i, lineas[i], f_texto);
    if (sitio.x) dibujar_grafica_ganancias(l, *op.ganancia_diaria, *sitio.x, y, x_der - *sitio.x, sitio.alto, f_texto, f_col);
    y += bloque;

    // Takes 20 px in total. The lambdas below share `y` by reference, so a section starts where
    // the previous one ended and their order is the order on paper.
    auto separar = [&] {
        y += 10;
        l.linea(x_izq, y, x_der, y, GRIS_REGLA);
        y += 10;
    };
    // Right edge of the quantity column, at 70% of the usable width: a canvas of 900 px gives 30 +
    // 840 * 0.7 = 618.
    const double x_cant = x_izq + (x_der - x_izq) * 0.7;
    auto vendidos = [&](const QString& titulo, const Filas& filas_, const QString& vacio) {
        separar();
        l.texto(x_izq, y, titulo, f_titulo);
        y += 26;
        l.texto(40, y, QStringLiteral("Producto"), f_col);
        _texto_der(l, QStringLiteral("Cant."), x_cant, y, f_col);
        _texto_der(l, QStringLiteral("Total"), x_der, y, f_col);
        y += 22;
        if (filas_.isEmpty()) {
            l.texto(40, y, vacio, f_texto, GRIS_VACIO);
            y += 22;
        }
        for (int i = 0; i < filas_.size(); ++i) {
            const Fila& f = filas_[i];
            // The position is filled in first and the name last, so a "%1" or "%2" inside a
            // product name is not mistaken for a placeholder.
            l.texto(40, y, QStringLiteral("%1. %2").arg(i + 1).arg(_cortar(texto(f, QStringLiteral("nombre_producto")), 45)),
                    f_texto);
            _texto_der(l, texto(f, QStringLiteral("cantidad_total")), x_cant, y, f_texto);
            _texto_der(l, moneda(real(f, QStringLiteral("total_vendido"))), x_der, y, f_texto);
            y += 22;
        }
    };
    // The same layout serves both alerts: `campo_valor` names the field shown on the right, which
    // can be a number or a date because it is written as text.
    auto alerta = [&](const QString& titulo, const QString& columna, const Filas& filas_, const QString& campo_valor,
                      const QString& vacio) {
        separar();
        l.texto(x_izq, y, titulo, f_titulo);
        y += 26;
        l.texto(40, y, QStringLiteral("Producto"), f_col);
        _texto_der(l, columna, x_der, y, f_col);
        y += 22;
        if (filas_.isEmpty()) {
            l.texto(40, y, vacio, f_texto, GRIS_VACIO);
            y += 22;
        }
        for (const Fila& f : filas_) {
            l.texto(40, y, texto(f, QStringLiteral("nombre")), f_texto);
            _texto_der(l, texto(f, campo_valor), x_der, y, f_texto);
            y += 22;
        }
    };
    vendidos(QStringLiteral("Top 10 productos más vendidos"), top_vendidos,
             QStringLiteral("Sin ventas registradas en este periodo."));
    vendidos(QStringLiteral("Top 10 que casi no se venden"), op.menos_vendidos,
             QStringLiteral("No hay productos activos para mostrar."));
    alerta(QStringLiteral("Alerta: stock bajo"), QStringLiteral("Stock"), stock_bajo, QStringLiteral("stock"),
           QStringLiteral("Sin productos con stock bajo."));
    alerta(QStringLiteral("Alerta: productos por vencer (60 días)"), QStringLiteral("Vence"), por_vencer,
           QStringLiteral("fecha_vencimiento"), QStringLiteral("Sin productos próximos a vencer."));
    // Without shortages the section is left out whole, with no notice, and the height above adds
    // nothing for it. Its 46 there is the separator plus the title.
    if (con_faltantes) {
        separar();
        l.texto(x_izq, y, QStringLiteral("Faltantes de caja del periodo"), f_titulo, paleta::COLOR_PELIGRO);
        y += 26;
        const double x_cajero = x_cant - 120;
        l.texto(40, y, QStringLiteral("Cierre"), f_col);
        l.texto(x_cajero, y, QStringLiteral("Cajero"), f_col);
        _texto_der(l, QStringLiteral("Faltó"), x_der, y, f_col);
        y += 22;
        for (const Fila& f : op.faltantes_caja) {
            l.texto(40, y, o_guion(texto(f, QStringLiteral("fecha_cierre"))), f_texto);
            l.texto(x_cajero, y, texto(f, QStringLiteral("empleado_usuario")), f_texto);
            // The sign is written by hand and the amount is taken as absolute, so the row reads
            // the same however the difference was signed in the data.
            _texto_der(l, QStringLiteral("-$") + cifra(std::abs(real(f, QStringLiteral("diferencia")))), x_der, y, f_texto,
                       paleta::COLOR_PELIGRO);
            y += 22;
        }
    }
    return l.recortado();
}

// ---- tabular reports ----
namespace {

// Canvas of a table report: letterhead, captions, the rows (at least one) and what the report adds.
int alto_de_tabla(qsizetype renglones, int alto_renglon, int extra) {
    // Ten rows of 26 px give 164 + 30 + 260 + 30 = 484. The last 30 px hold one line of totals; a
    // report with more lines below its table asks for them in `extra`. The row height is widened
    // first so that the product cannot overflow.
    const qint64 alto = ALTO_MEMBRETE + 30 + static_cast<qint64>(alto_renglon) * std::max<qsizetype>(1, renglones) + 30 + extra;
    if (alto > std::numeric_limits<int>::max()) throw ErrorValidacion(error_de_tamano(renglones));
    return static_cast<int>(alto);
}

}  // namespace

QImage generar_inventario_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& productos,
                                 const QSet<qint64>& vencer_pronto_ids, int ancho_px,
                                 const std::optional<QString>& logo_path) {
    Lienzo l(ancho_px, alto_de_tabla(productos.size(), 26, 0), productos.size());
    // The columns add up to 1110 px from x = 40, so they end at 1150. They stay inside the right
    // margin when `ancho_px` is 1180 or more.
    const Tabla t({{QStringLiteral("Código"), 90},
                   {QStringLiteral("Nombre"), 290},
                   {QStringLiteral("Categoría"), 150},
                   {QStringLiteral("Tipo"), 130},
                   {QStringLiteral("Costo"), 90, true},
                   {QStringLiteral("P. Venta"), 90, true},
                   {QStringLiteral("Stock"), 70, true},
                   {QStringLiteral("Mín."), 70, true},
                   {QStringLiteral("Vencimiento"), 130, true}});
    const QFont f_col = _fuente(13, true), f = _fuente(13);
    // The letterhead is drawn while the argument is worked out, and its rule at 138 puts the
    // captions at 148. Nesting the calls keeps that order.
    double y = t.encabezado(l, membrete(l, nombre_farmacia, QStringLiteral("Inventario de productos"), filtro_texto, logo_path) + 10,
                            f_col, 30, ancho_px - 30);
    if (productos.isEmpty()) {
        l.texto(40, y, QStringLiteral("No hay productos que coincidan con el filtro aplicado."), f, GRIS_VACIO);
        y += 26;
    }
    for (const Fila& p : productos) {
        // Stock equal to the minimum already counts as low. Products that do not track stock are
        // left unmarked, whatever their figures say.
        const bool bajo = campo(p, QStringLiteral("controla_stock")).toLongLong() != 0 &&
                          real(p, QStringLiteral("stock")) <= real(p, QStringLiteral("stock_minimo"));
        const bool vence = vencer_pronto_ids.contains(campo(p, QStringLiteral("id")).toLongLong());
        // Painted before the cells, which would otherwise be hidden. It covers y - 2 to y + 22, 25
        // of the row's 26 px, so neighbouring marked rows keep a thin white line between them.
        // When both conditions hold, the low-stock colour wins.
        if (bajo || vence) l.rectangulo(30, y - 2, ancho_px - 30, y + 26 - 4, bajo ? QStringLiteral("#ffe0e0") : QStringLiteral("#fff3cd"));
        t.celda(l, 0, y, texto(p, QStringLiteral("codigo")), f);
        // Two cuts apply: first at 40 characters with three dots, then in celda by pixels with an
        // ellipsis if the result is still too wide.
        t.celda(l, 1, y, _cortar(texto(p, QStringLiteral("nombre")), 40), f);
        t.celda(l, 2, y, texto(p, QStringLiteral("categoria")), f);
        t.celda(l, 3, y, texto(p, QStringLiteral("tipo_producto")), f);
        t.celda(l, 4, y, moneda(real(p, QStringLiteral("precio_costo"))), f);
        t.celda(l, 5, y, moneda(real(p, QStringLiteral("precio_venta"))), f);
        t.celda(l, 6, y, texto(p, QStringLiteral("stock")), f);
        t.celda(l, 7, y, texto(p, QStringLiteral("stock_minimo")), f);
        t.celda(l, 8, y, o_guion(texto(p, QStringLiteral("fecha_vencimiento"))), f);
        y += 26;
    }
    totales(l, y, {QStringLiteral("Total de productos listados: %1").arg(productos.size())});
    return l.recortado();
}

QImage generar_compras_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& compras,
                              int ancho_px, const std::optional<QString>& logo_path) {
    // The extra 30 px are for the second line of totals, which sits 22 px below the first.
    Lienzo l(ancho_px, alto_de_tabla(compras.size(), 26, 30), compras.size());
    const Tabla t({{QStringLiteral("Fecha"), 150},
                   {QStringLiteral("Proveedor"), 250},
                   {QStringLiteral("Total"), 110},
                   {QStringLiteral("Notas"), 350},
                   {QStringLiteral("Registró"), 220}});
    const QFont f_col = _fuente(13, true), f = _fuente(13);
    double y = t.encabezado(
        l, membrete(l, nombre_farmacia, QStringLiteral("Historial de compras a proveedores"), filtro_texto, logo_path) + 10,
        f_col, 30, ancho_px - 30);
    if (compras.isEmpty()) {
        l.texto(40, y, QStringLiteral("No hay compras registradas en el filtro aplicado."), f, GRIS_VACIO);
        y += 26;
    }
    double total = 0;
    for (const Fila& c : compras) {
        // Adds the amounts as stored and formats the sum once, so rounding in the rows does not
        // build up in the total.
        total += real(c, QStringLiteral("total"));
        t.celda(l, 0, y, texto(c, QStringLiteral("fecha")), f);
        t.celda(l, 1, y, texto(c, QStringLiteral("nombre_proveedor")), f);
        t.celda(l, 2, y, moneda(real(c, QStringLiteral("total"))), f);
        t.celda(l, 3, y, o_guion(_cortar(texto(c, QStringLiteral("notas")), 55)), f);
        t.celda(l, 4, y, o_guion(texto(c, QStringLiteral("empleado_usuario"))), f);
        y += 26;
    }
    totales(l, y,
            {QStringLiteral("Total de compras listadas: %1").arg(compras.size()),
             QStringLiteral("Total comprado: $") + cifra(total)});
    return l.recortado();
}

QImage generar_historial_ventas_imagen(const QString& nombre_tienda, const QString& filtro_texto, const Filas& ventas,
                                       int ancho_px, const std::optional<QString>& logo_path) {
    Lienzo l(ancho_px, alto_de_tabla(ventas.size(), 26, 62), ventas.size());
    const Tabla t({{QStringLiteral("Venta"), 90},
                   {QStringLiteral("Fecha"), 150},
                   {QStringLiteral("Cliente"), 190},
                   {QStringLiteral("Atendió"), 130},
                   {QStringLiteral("Pago"), 110},
                   {QStringLiteral("Total"), 110},
                   {QStringLiteral("Costo"), 110},
                   {QStringLiteral("Ganancia"), 110}});
    const QFont f_col = _fuente(13, true), f = _fuente(13);
    double y = t.encabezado(l, membrete(l, nombre_tienda, QStringLiteral("Historial de ventas"), filtro_texto, logo_path) + 10,
                            f_col, 30, ancho_px - 30);
    if (ventas.isEmpty()) {
        l.texto(40, y, QStringLiteral("No hay ventas en el periodo seleccionado."), f, GRIS_VACIO);
        y += 26;
    }
    double vendido = 0, costo = 0;
    for (const Fila& v : ventas) {
        const double total = real(v, QStringLiteral("total")), costo_total = real(v, QStringLiteral("costo_total"));
        vendido += total;
        costo += costo_total;
        // Pads the number with zeros to six digits: 42 becomes "#000042". Longer numbers are shown
        // complete.
        t.celda(l, 0, y, QStringLiteral("#%1").arg(campo(v, QStringLiteral("id")).toLongLong(), 6, 10, QLatin1Char('0')), f);
        t.celda(l, 1, y, texto(v, QStringLiteral("fecha")), f);
        t.celda(l, 2, y, o_guion(_cortar(texto(v, QStringLiteral("cliente")), 20)), f);
        // The counter's history may leave the employee out of its rows.
        t.celda(l, 3, y, o_guion(_cortar(v.valor_si_hay(QStringLiteral("empleado_usuario")).toString(), 20)), f);
        t.celda(l, 4, y, o_guion(texto(v, QStringLiteral("metodo_pago"))), f);
        t.celda(l, 5, y, moneda(total), f);
        t.celda(l, 6, y, moneda(costo_total), f);
        // Profit is worked out from the two amounts in the row, here and in the totals, so the
        // report needs no profit field and its columns agree with each other.
        t.celda(l, 7, y, moneda(total - costo_total), f);
        y += 26;
    }
    totales(l, y,
            {QStringLiteral("Ventas listadas: %1   |   Total vendido: $%2").arg(ventas.size()).arg(cifra(vendido)),
             QStringLiteral("Costo: $%1   |   Ganancia: $%2").arg(cifra(costo), cifra(vendido - costo))});
    return l.recortado();
}

QImage generar_lista_compra_imagen(const QString& nombre_farmacia, const Fila& lista, const Filas& detalle, int ancho_px,
                                   const std::optional<QString>& logo_path) {
    Lienzo l(ancho_px, alto_de_tabla(detalle.size(), 30, 60), detalle.size());
    pegar_logo_negocio(l, logo_path);
    const double centro = ancho_px / 2.0;
    const QFont f15 = _fuente(15), f_col = _fuente(13, true), f = _fuente(13);
    // Same heights as membrete, drawn separately because this sheet shows the list's own date, not
    // the time of drawing, and puts the supplier where the others have their filter. The captions
    // at 148 below depend on the rule staying at 138.
    _texto_centro(l, nombre_farmacia, centro, 30, _fuente(30, true), paleta::COLOR_PRIMARIO);
    _texto_centro(l, QStringLiteral("Lista de compra: ") + texto(lista, QStringLiteral("nombre")), centro, 70, f15);
    const QString proveedor = texto(lista, QStringLiteral("nombre_proveedor"));
    _texto_centro(l, QStringLiteral("Proveedor: ") + (proveedor.isEmpty() ? QStringLiteral("Sin definir") : proveedor),
                  centro, 94, f15);
    _texto_centro(l, QStringLiteral("Generada el ") + texto(lista, QStringLiteral("fecha")), centro, 116, f15);
    l.linea(30, 138, ancho_px - 30, 138, QStringLiteral("black"));

    // The first column has no caption and holds the tick boxes. celda skips empty text, so an
    // empty title draws nothing.
    const Tabla t({{QString(), 40},
                   {QStringLiteral("Producto"), 420},
                   {QStringLiteral("Cantidad"), 120},
                   {QStringLiteral("Costo estimado"), 170},
                   {QStringLiteral("Subtotal"), 150}});
    double y = t.encabezado(l, 148, f_col, 30, ancho_px - 30);
    if (detalle.isEmpty()) {
        l.texto(40, y, QStringLiteral("La lista está vacía."), f, GRIS_VACIO);
        y += 30;
    }
    double total = 0;
    for (const Fila& d : detalle) {
        const QVariant costo_v = campo(d, QStringLiteral("costo_estimado"));
        // The estimate may be unknown. A null counts as zero, so the row shows dashes and adds
        // nothing to the total: 3 units at 10 plus 5 units without a price give 30.
        const double costo = costo_v.isNull() ? 0.0 : costo_v.toDouble();
        const double cantidad = real(d, QStringLiteral("cantidad"));
        total += costo * cantidad;
        // An empty square of 16 px to tick by hand, in line with the start of the first column.
        l.rectangulo(t.inicio[0], y + 2, t.inicio[0] + 15, y + 17, QString(), QStringLiteral("black"));
        t.celda(l, 1, y, _cortar(texto(d, QStringLiteral("nombre_producto")), 52), f);
        t.celda(l, 2, y, texto(d, QStringLiteral("cantidad")), f);
        t.celda(l, 3, y, costo == 0 ? GUION : moneda(costo), f);
        t.celda(l, 4, y, costo == 0 ? GUION : moneda(costo * cantidad), f);
        y += 30;
    }
    totales(l, y,
            {QStringLiteral("Renglones: %1").arg(detalle.size()), QStringLiteral("Costo estimado total: $") + cifra(total)});
    const QString notas = texto(lista, QStringLiteral("notas"));
    // Third line under the table, after the totals at y + 8 and y + 30, which is what the 60 px of
    // extra height pay for. The notes are drawn as a single line and not wrapped.
    if (!notas.isEmpty()) l.texto(40, y + 8 + 44, QStringLiteral("Notas: ") + notas, f);
    return l.recortado();
}

QImage generar_registro_controlados_imagen(const QString& nombre_farmacia, const QString& filtro_texto,
                                           const Filas& registros, const Filas& resumen, int ancho_px,
                                           const std::optional<QString>& logo_path) {
    // Both tables count at least one row for their notice. With one row in each the canvas is 164
    // + 76 + 108 = 348 px high, while the drawing below ends its last row at 308.
    const qint64 alto = ALTO_MEMBRETE + (30 + 26LL * std::max<qsizetype>(1, registros.size()) + 20) +
                        (52 + 26LL * std::max<qsizetype>(1, resumen.size()) + 30);
    const qsizetype renglones = registros.size() + resumen.size();
    if (alto > std::numeric_limits<int>::max()) throw ErrorValidacion(error_de_tamano(renglones));
    Lienzo l(ancho_px, static_cast<int>(alto), renglones);
    const Tabla t({{QStringLiteral("Fecha"), 130},
                   {QStringLiteral("Medicamento"), 220},
                   {QStringLiteral("Cant."), 60, true},
                   {QStringLiteral("Folio receta"), 130},
                   {QStringLiteral("Paciente"), 200},
                   {QStringLiteral("Doctor"), 200},
                   {QStringLiteral("Cédula"), 110},
                   {QStringLiteral("Cajero"), 120}});
    const QFont f_col = _fuente(13, true), f = _fuente(13);
    const int x_der = ancho_px - 30;
    double y = t.encabezado(
        l,
        membrete(l, nombre_farmacia, QStringLiteral("Libro de registro de medicamentos controlados"), filtro_texto, logo_path) + 10,
        f_col, 30, x_der);
    if (registros.isEmpty()) {
        l.texto(40, y, QStringLiteral("No hay medicamentos controlados registrados en el filtro aplicado."), f, GRIS_VACIO);
        y += 26;
    }
    for (const Fila& r : registros) {
        t.celda(l, 0, y, texto(r, QStringLiteral("fecha")), f);
        t.celda(l, 1, y, _cortar(texto(r, QStringLiteral("nombre_producto")), 28), f);
        t.celda(l, 2, y, texto(r, QStringLiteral("cantidad")), f);
        t.celda(l, 3, y, o_guion(texto(r, QStringLiteral("folio_receta"))), f);
        t.celda(l, 4, y, o_guion(_cortar(texto(r, QStringLiteral("paciente_nombre")), 28)), f);
        t.celda(l, 5, y, o_guion(_cortar(texto(r, QStringLiteral("doctor_nombre")), 28)), f);
        t.celda(l, 6, y, o_guion(texto(r, QStringLiteral("doctor_cedula"))), f);
        t.celda(l, 7, y, o_guion(texto(r, QStringLiteral("empleado_usuario"))), f);
        y += 26;
    }
    y += 10;
    // The second table is drawn by hand and not with a Tabla, whose encabezado would move the
    // header mark down here and make the sheets repeat everything above it.
    l.linea(30, y, x_der, y, GRIS_REGLA);
    y += 16;
    l.texto(30, y, QStringLiteral("Cantidad acumulada surtida por medicamento (en el periodo)"), _fuente(17, true));
    y += 26;
    l.texto(40, y, QStringLiteral("Medicamento"), f_col);
    // The count column ends at a fixed x of 530, so names on its left have no cut and share the
    // space from 40 with it.
    _texto_der(l, QStringLiteral("No. de veces surtido"), 530, y, f_col);
    _texto_der(l, QStringLiteral("Cantidad total"), x_der, y, f_col);
    y += 26;
    // The cursor does not move after this notice because nothing is drawn below it.
    if (resumen.isEmpty()) l.texto(40, y, QStringLiteral("Sin datos en el periodo."), f, GRIS_VACIO);
    for (const Fila& r : resumen) {
        l.texto(40, y, texto(r, QStringLiteral("nombre_producto")), f);
        _texto_der(l, texto(r, QStringLiteral("num_surtidos")), 530, y, f);
        _texto_der(l, texto(r, QStringLiteral("cantidad_total")), x_der, y, f);
        y += 26;
    }
    return l.recortado();
}

QImage generar_auditoria_imagen(const QString& nombre_farmacia, const QString& filtro_texto, const Filas& registros,
                                const QMap<QString, QString>& etiquetas_acciones, int ancho_px,
                                const std::optional<QString>& logo_path) {
    Lienzo l(ancho_px, alto_de_tabla(registros.size(), 26, 0), registros.size());
    const Tabla t({{QStringLiteral("Fecha"), 150},
                   {QStringLiteral("Empleado"), 140},
                   {QStringLiteral("Acción"), 170},
                   {QStringLiteral("Detalle"), 620}});
    const QFont f_col = _fuente(13, true), f = _fuente(13);
    double y = t.encabezado(
        l, membrete(l, nombre_farmacia, QStringLiteral("Auditoría — quién hizo qué"), filtro_texto, logo_path) + 10, f_col,
        30, ancho_px - 30);
    if (registros.isEmpty()) {
        l.texto(40, y, QStringLiteral("No hay movimientos de auditoría en el filtro aplicado."), f, GRIS_VACIO);
        y += 26;
    }
    for (const Fila& r : registros) {
        const QString accion = texto(r, QStringLiteral("accion"));
        t.celda(l, 0, y, texto(r, QStringLiteral("fecha")), f);
        t.celda(l, 1, y, o_guion(texto(r, QStringLiteral("empleado_usuario"))), f);
        // An action without a label is shown by its own code, so a new kind of action still
        // appears in the report.
        t.celda(l, 2, y, etiquetas_acciones.value(accion, accion), f);
        t.celda(l, 3, y, o_guion(_cortar(texto(r, QStringLiteral("detalle")), 95)), f);
        y += 26;
    }
    totales(l, y, {QStringLiteral("Total de movimientos listados: %1").arg(registros.size())});
    return l.recortado();
}

// ---- vaccination card ----
std::optional<ProximaAplicacion> _proxima_aplicacion(const Filas& aplicaciones) {
    // The dates are gathered in a first pass because a booster may have been given in a row that
    // comes before or after the one that asks for it.
    QHash<QString, QStringList> fechas_por_nombre;
    for (const Fila& a : aplicaciones)
        fechas_por_nombre[texto(a, QStringLiteral("nombre"))].append(texto(a, QStringLiteral("fecha_aplicacion")));
    std::optional<ProximaAplicacion> proxima;
    for (const Fila& a : aplicaciones) {
        const QString refuerzo = texto(a, QStringLiteral("fecha_refuerzo"));
        if (refuerzo.isEmpty()) continue;
        const QString nombre = texto(a, QStringLiteral("nombre")), propia = texto(a, QStringLiteral("fecha_aplicacion"));
        const QStringList& fechas = fechas_por_nombre[nombre];
        // A booster is done when the same name was applied on the due date or later. The row's own
        // date is left out so that it cannot fulfil its own booster. Dates are compared as text,
        // which works with zero-padded year-month-day, and names must match exactly.
        const bool cumplido = std::any_of(fechas.begin(), fechas.end(),
                                          [&](const QString& f) { return f >= refuerzo && f != propia; });
        if (cumplido) continue;
        const ProximaAplicacion p{refuerzo, nombre};
        // Keeps the earliest pending date, and the first name in order when dates tie, so the
        // result does not depend on the order of the rows. Nothing is compared with today: an
        // overdue booster is still the next one.
        if (!proxima || p.fecha < proxima->fecha || (p.fecha == proxima->fecha && p.nombre < proxima->nombre)) proxima = p;
    }
    return proxima;
}

QImage generar_carnet_imagen(const QString& nombre_negocio, const Fila& mascota, const Filas& aplicaciones, int ancho_px,
                             const std::optional<QString>& logo_path) {
    // Allows for the framed notice, the taller of the two variants at 60 px against 34. One
    // application gives 258 + 26 + 70 = 354 px.
    const qint64 alto = 30 + 38 + 30 + 26 + 26 + 20 + 54 + 34 + 26LL * std::max<qsizetype>(1, aplicaciones.size()) + 30 + 40;
    if (alto > std::numeric_limits<int>::max()) throw ErrorValidacion(error_de_tamano(aplicaciones.size()));
    Lienzo l(ancho_px, static_cast<int>(alto), aplicaciones.size());
    const double centro = ancho_px / 2.0;
    const int x_izq = 30, x_der = ancho_px - 30;
    const QFont f14 = _fuente(14), f13 = _fuente(13), f_col = _fuente(13, true);
    pegar_logo_negocio(l, logo_path, 30, 22);
    _texto_centro(l, nombre_negocio, centro, 30, _fuente(28, true), paleta::COLOR_PRIMARIO);
    _texto_centro(l, QStringLiteral("Carnet de vacunación y desparasitación"), centro, 68, f14);

    QString linea_mascota = texto(mascota, QStringLiteral("nombre"));
    const QString especie = texto(mascota, QStringLiteral("especie")), raza = texto(mascota, QStringLiteral("raza"));
    // Species and breed are optional and bring their own separators, so a missing one leaves no
    // loose dot or empty brackets.
    if (!especie.isEmpty()) linea_mascota += QStringLiteral("  ·  ") + especie;
    if (!raza.isEmpty()) linea_mascota += QStringLiteral(" (") + raza + QStringLiteral(")");
    _texto_centro(l, linea_mascota, centro, 98, _fuente(22, true));

    QStringList datos;
    if (const QString sexo = texto(mascota, QStringLiteral("sexo")); !sexo.isEmpty()) datos << sexo;
    if (const QString edad = utilidades::edad_en_palabras(texto(mascota, QStringLiteral("fecha_nacimiento")));
        !edad.isEmpty())
        datos << edad;
    const QVariant peso = campo(mascota, QStringLiteral("peso_kg"));
    // A weight of zero is treated like a missing one and left out.
    if (!peso.isNull() && peso.toDouble() != 0.0)
        if (const QString p = utilidades::formato_peso(peso); !p.isEmpty()) datos << p;
    if (const QString chip = texto(mascota, QStringLiteral("microchip")); !chip.isEmpty())
        datos << QStringLiteral("Microchip ") + chip;
    // The line disappears when there is no data at all, but the owner stays at 154, since the
    // heights in this heading are fixed.
    if (!datos.isEmpty()) _texto_centro(l, datos.join(QStringLiteral("   ·   ")), centro, 128, f14);
    _texto_centro(l, QStringLiteral("Dueño: ") + texto(mascota, QStringLiteral("duenio")), centro, 154, f14);

    double y = 180;
    if (const auto proxima = _proxima_aplicacion(aplicaciones)) {
        l.rectangulo(x_izq, y, x_der, y + 46, QString(), paleta::COLOR_PRIMARIO, 2);
        // Both values are filled in by one call, so a "%2" inside a name or a date is not replaced
        // in its turn.
        _texto_centro(l, QStringLiteral("Próxima aplicación:  %1  —  %2").arg(proxima->fecha, proxima->nombre), centro,
                      y + 13, _fuente(16, true), paleta::COLOR_PRIMARIO);
        y += 46 + 14;
    } else {
        _texto_centro(l, QStringLiteral("Sin refuerzos pendientes"), centro, y, f14, GRIS_VACIO);
        y += 34;
    }

    const Tabla t({{QStringLiteral("Fecha"), 120},
                   {QStringLiteral("Tipo"), 130},
                   {QStringLiteral("Producto aplicado"), 260},
                   {QStringLiteral("Lote"), 110},
                   {QStringLiteral("Aplicó"), 220}});
    // The captions start at 240 below the frame or at 214 below the plain notice. The header mark
    // follows them, so on further sheets the pet, the owner and the next application are repeated
    // too.
    y = t.encabezado(l, y, f_col, x_izq, x_der);
    Filas ordenadas = aplicaciones;
    // Sorts a copy, oldest first, and leaves the caller's rows as they were. Applications of the
    // same day keep the order in which they came.
    std::stable_sort(ordenadas.begin(), ordenadas.end(), [](const Fila& a, const Fila& b) {
        return texto(a, QStringLiteral("fecha_aplicacion")) < texto(b, QStringLiteral("fecha_aplicacion"));
    });
    if (ordenadas.isEmpty()) {
        l.texto(40, y, QStringLiteral("Todavía no hay aplicaciones registradas."), f13, GRIS_VACIO);
        y += 26;
    }
    for (const Fila& a : ordenadas) {
        const QString tipo = texto(a, QStringLiteral("tipo"));
        t.celda(l, 0, y, texto(a, QStringLiteral("fecha_aplicacion")), f13);
        t.celda(l, 1, y, utilidades::ETIQUETA_APLICACION.value(tipo, tipo), f13);
        // Cut at 34 characters without any dots, unlike the other reports; celda still adds an
        // ellipsis if the text is too wide for the column.
        t.celda(l, 2, y, texto(a, QStringLiteral("nombre")).left(34), f13);
        t.celda(l, 3, y, o_guion(texto(a, QStringLiteral("lote"))), f13);
        t.celda(l, 4, y, o_guion(texto(a, QStringLiteral("doctor")).left(28)), f13);
        y += 26;
    }
    y += 10;
    l.linea(x_izq, y, x_der, y, GRIS_REGLA);
    y += 10;
    l.texto(40, y, QStringLiteral("Conserve este carnet. Preséntelo en cada visita."), f13, GRIS_VACIO);
    return l.recortado();
}

}  // namespace reporte
