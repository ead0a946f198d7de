// The pages of the view menu drawn with the report kit: the compatibility page, a plain text page,
// the about-us page with the maker's wordmark, and the tip cards with their 13 icons.
#include "documents/reporte.h"

#include "documents/paleta.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace reporte {

namespace {

// The ink shared by the pages of this file for business names, headings, icons and the band of the
// about-us page; sections that carry a meaning of their own take the green or amber of the score
// colours instead.
const QString PRIMARIO = paleta::COLOR_PRIMARIO;

// The lines of a text broken at a width, measured on no canvas.
int renglones(const QString& texto, const QFont& f, double ancho) { return static_cast<int>(_partir_lineas(texto, f, ancho).size()); }

QPainterPath circulo(double cx, double cy, double radio) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), radio, radio);
    return p;
}
QPainterPath caja_redonda(double x, double y, double w, double h, double radio) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), radio, radio);
    return p;
}
QPainterPath caja(double x, double y, double w, double h) {
    QPainterPath p;
    p.addRect(QRectF(x, y, w, h));
    return p;
}
// Joins the points with straight segments in the order given. With `cerrado` the last point is
// tied back to the first, so the outline gets a proper corner there instead of two loose ends. An
// empty list yields an empty path.
QPainterPath trazo(std::initializer_list<QPointF> puntos, bool cerrado = false) {
    QPainterPath p;
    bool primero = true;
    for (const QPointF& q : puntos) {
        if (primero) p.moveTo(q); else p.lineTo(q);
        primero = false;
    }
    if (cerrado) p.closeSubpath();
    return p;
}
// The empty QString stands for "no fill", so `figura` draws just the outline and whatever lies
// beneath shows through the shape.
void contorno(Lienzo& d, const QPainterPath& p, const QString& color, double grosor = 3) { d.figura(p, QString(), color, grosor); }
// Leaves the outline colour at its empty default, so the shape is painted at its exact size,
// without the extra width a pen would add around it.
void relleno(Lienzo& d, const QPainterPath& p, const QString& color) { d.figura(p, color); }

// A check mark as an open stroke of three points. For r = 100 around (0, 0) it runs from (-40, 0)
// down to (-10, 30) and up to (45, -35), because y grows downwards. The shield and the monitor
// share it.
QPainterPath palomita(double cx, double cy, double r) {
    return trazo({{cx - 0.4 * r, cy}, {cx - 0.1 * r, cy + 0.3 * r}, {cx + 0.45 * r, cy - 0.35 * r}});
}

// Eight points: four tips at the radius, and between each two an inner point on the diagonal at 0.28.
QPainterPath estrella(double cx, double cy, double radio) {
    // A straight edge between two neighbouring tips would pass at half the radius on both axes.
    // Any factor under 0.5 pulls the sides inwards: for a radius of 100 the inner points sit at
    // (28, 28) from the centre, not at (50, 50), which gives the sparkle its thin arms.
    const double i = 0.28 * radio;
    return trazo({{cx, cy - radio}, {cx + i, cy - i}, {cx + radio, cy}, {cx + i, cy + i},
                  {cx, cy + radio}, {cx - i, cy + i}, {cx - radio, cy}, {cx - i, cy - i}},
                 true);
}

void _dibujar_icono_carrito(Lienzo& d, double cx, double cy, double r, const QString& c) {
    // The basket is a trapezoid, its bottom edge 0.15 r shorter at both ends. The handle (14 by
    // 20) and the wheels (7 in radius, 11 under the basket) are fixed pixels that do not follow r,
    // so the proportions suit the scale the tip card uses, about 25.
    const double x1 = cx - 0.9 * r, x2 = cx + 0.9 * r, arriba = cy - 0.5 * r, abajo = cy + 0.4 * r;
    contorno(d, trazo({{x1, arriba}, {x2, arriba}, {x2 - 0.15 * r, abajo}, {x1 + 0.15 * r, abajo}}, true), c);
    contorno(d, trazo({{x1, arriba}, {x1 - 14, arriba - 20}}), c);
    relleno(d, circulo(x1 + 0.15 * r, abajo + 11, 7), c);
    relleno(d, circulo(x2 - 0.15 * r, abajo + 11, 7), c);
}

void _dibujar_icono_reloj(Lienzo& d, double cx, double cy, double r, const QString& c) {
    // Both hands start at the centre and are measured on the dial's radius, not on r, so they keep
    // inside the circle if the dial is resized. One points straight up at 0.6 and the other right
    // and slightly down, about 0.52 long.
    const double radio = 0.95 * r;
    contorno(d, circulo(cx, cy, radio), c);
    contorno(d, trazo({{cx, cy}, {cx, cy - 0.6 * radio}}), c);
    contorno(d, trazo({{cx, cy}, {cx + 0.5 * radio, cy + 0.15 * radio}}), c);
}

void _dibujar_icono_teclado(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double w = 1.9 * r, h = 1.1 * r, x = cx - w / 2, y = cy - h / 2, hueco = 6;
    contorno(d, caja_redonda(x, y, w, h, 6), c);
    // Five keys across need six gaps and three rows need four, since a gap also lies along the
    // edges. At r = 25.3 the case is 48.07 by 27.83, leaving keys of about 2.4 by 1.3 pixels. The
    // gap is a fixed 6 pixels, so r must stay above about 21.8 or no height remains for the keys.
    const double kw = (w - 6 * hueco) / 5, kh = (h - 4 * hueco) / 3;
    for (int fila = 0; fila < 3; ++fila)
        for (int col = 0; col < 5; ++col)
            relleno(d, caja(x + hueco + col * (kw + hueco), y + hueco + fila * (kh + hueco), kw, kh), c);
}

void _dibujar_icono_alerta(Lienzo& d, double cx, double cy, double r, const QString& c) {
    // The triangle reaches 1.1 r above the centre but 0.85 r below it. The thicker bar ends at
    // 0.25 r and the dot sits at 0.55 r, which keeps a visible break between the two parts of the
    // exclamation mark.
    contorno(d, trazo({{cx, cy - 1.1 * r}, {cx + 1.1 * r, cy + 0.85 * r}, {cx - 1.1 * r, cy + 0.85 * r}}, true), c);
    contorno(d, trazo({{cx, cy - 0.45 * r}, {cx, cy + 0.25 * r}}), c, 4);
    relleno(d, circulo(cx, cy + 0.55 * r, 3), c);
}

void _dibujar_icono_caja(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double w = 1.7 * r, h = 1.1 * r;
    contorno(d, caja_redonda(cx - w / 2, cy - h / 2, w, h, 6), c);
    contorno(d, trazo({{cx - w / 2, cy}, {cx + w / 2, cy}}), c);
    contorno(d, circulo(cx, cy, 10), c);
}

void _dibujar_icono_respaldo(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double l = 1.6 * r, x = cx - l / 2, y = cy - l / 2;
    contorno(d, caja(x, y, l, l), c);
    // Positions inside the square are fractions of its side l, not of r. The lower box starts at
    // 0.18 and is 0.64 wide, which leaves 0.18 on the right too and keeps it centred.
    relleno(d, caja(x + 0.55 * l, y + 0.08 * l, 0.3 * l, 0.3 * l), c);
    contorno(d, caja(x + 0.18 * l, y + 0.55 * l, 0.64 * l, 0.35 * l), c);
}

void _dibujar_icono_escudo(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double w = 1.5 * r, h = 1.8 * r, arriba = cy - h / 2;
    // Six points clockwise from the top: the sides run straight from 0.18 to 0.55 of the height
    // and then close towards the bottom tip. The left points mirror the right ones, so a change on
    // one side needs the same on the other.
    contorno(d, trazo({{cx, arriba}, {cx + w / 2, arriba + 0.18 * h}, {cx + w / 2, arriba + 0.55 * h},
                       {cx, arriba + h}, {cx - w / 2, arriba + 0.55 * h}, {cx - w / 2, arriba + 0.18 * h}},
                      true),
             c);
    contorno(d, palomita(cx, cy, r), c);
}

void _dibujar_icono_paleta(Lienzo& d, double cx, double cy, double r, const QString& c) {
    QPainterPath e;
    e.addEllipse(QPointF(cx, cy), 1.0 * r, 0.8 * r);
    contorno(d, e, c);
    // The thumb hole is filled with plain white rather than left open, so it stands out against
    // the tinted disc of the tip card.
    d.figura(circulo(cx + 0.25 * r, cy + 0.4 * r, 0.18 * r), QStringLiteral("white"), c);
    // The pairs are offsets in units of r from the centre, not pixels; the radius of 7 is in
    // pixels and stays the same at any scale.
    for (const QPointF& q : {QPointF(-0.5, -0.25), QPointF(-0.1, -0.5), QPointF(0.35, -0.4), QPointF(0.6, -0.02)})
        relleno(d, circulo(cx + q.x() * r, cy + q.y() * r, 7), c);
}

void _dibujar_icono_impresora(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double w = 1.9 * r;
    // The three parts share their edges: the sheet above ends at -0.4 r where the body begins, and
    // the body ends at 0.4 r where the printed sheet starts. Moving one means moving its
    // neighbour.
    contorno(d, caja(cx - 0.55 * r, cy - 0.9 * r, 1.1 * r, 0.5 * r), c);
    contorno(d, caja_redonda(cx - w / 2, cy - 0.4 * r, w, 0.8 * r, 4), c);
    relleno(d, caja(cx - 0.55 * r, cy + 0.4 * r, 1.1 * r, 0.5 * r), c);
}

void _dibujar_icono_frasco(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double cuello = 0.5 * r, cuerpo = 1.3 * r;
    contorno(d, caja(cx - cuello / 2, cy - 1.0 * r, cuello, 0.35 * r), c);
    // The body starts at -0.65 r, exactly where the neck ends (-1.0 r plus 0.35 r), so the two
    // outlines meet without a gap.
    contorno(d, caja_redonda(cx - cuerpo / 2, cy - 0.65 * r, cuerpo, 1.6 * r, 10), c);
    contorno(d, trazo({{cx - cuerpo / 2, cy + 0.1 * r}, {cx + cuerpo / 2, cy + 0.1 * r}}), c, 2);
}

void _dibujar_icono_sobre(Lienzo& d, double cx, double cy, double r, const QString& c) {
    const double w = 1.9 * r, h = 1.3 * r, x = cx - w / 2, y = cy - h / 2;
    contorno(d, caja(x, y, w, h), c);
    contorno(d, trazo({{x, y}, {cx, cy + 0.1 * r}, {x + w, y}}), c);
}

void _dibujar_icono_destello(Lienzo& d, double cx, double cy, double r, const QString& c) {
    relleno(d, estrella(cx, cy, 1.15 * r), c);
    relleno(d, estrella(cx + 0.9 * r, cy - 0.9 * r, 0.4 * r), c);
}

void _dibujar_icono_monitor(Lienzo& d, double cx, double cy, double r, const QString& c) {
    // The screen is raised by 0.15 r to make room for the stand. Its top falls at -0.8 r, its
    // lower edge at 0.5 r and the foot at 0.8 r, so the whole figure stays centred on cy. The
    // check mark follows the screen's centre, not cy.
    const double w = 1.9 * r, h = 1.3 * r, centro = cy - 0.15 * r, abajo = centro + h / 2;
    contorno(d, caja_redonda(cx - w / 2, centro - h / 2, w, h, 6), c);
    contorno(d, trazo({{cx, abajo}, {cx, abajo + 0.3 * r}}), c);
    contorno(d, trazo({{cx - 0.45 * r, abajo + 0.3 * r}, {cx + 0.45 * r, abajo + 0.3 * r}}), c);
    contorno(d, palomita(cx, centro, r), c);
}

}  // namespace

const QMap<QString, DibujoIcono>& ICONOS_CONSEJOS() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The drawing functions are local to this file and the map is how other code reaches
    // them; a new icon needs its entry here.
    static const QMap<QString, DibujoIcono> iconos{
        {QStringLiteral("ventas"), _dibujar_icono_carrito},     {QStringLiteral("espera"), _dibujar_icono_reloj},
        {QStringLiteral("atajos"), _dibujar_icono_teclado},     {QStringLiteral("alertas"), _dibujar_icono_alerta},
        {QStringLiteral("caja"), _dibujar_icono_caja},          {QStringLiteral("respaldo"), _dibujar_icono_respaldo},
        {QStringLiteral("permisos"), _dibujar_icono_escudo},    {QStringLiteral("estilo"), _dibujar_icono_paleta},
        {QStringLiteral("impresion"), _dibujar_icono_impresora}, {QStringLiteral("ejemplo"), _dibujar_icono_frasco},
        {QStringLiteral("correo"), _dibujar_icono_sobre},       {QStringLiteral("destello"), _dibujar_icono_destello},
        {QStringLiteral("monitor"), _dibujar_icono_monitor},
    };
    return iconos;
}

QString _color_por_puntaje(double pts, double pts_max) {
    // The test on the maximum comes first, so a part worth no points is green even with 0
    // obtained. Otherwise 10 of 10 is green, 0 of 10 red and 7 of 10 amber. Each result is a key
    // of `_FONDO_POR_COLOR`, and a new colour would need its background there.
    if (pts_max <= 0 || pts >= pts_max) return VERDE_PUNTAJE;
    if (pts <= 0) return ROJO_PUNTAJE;
    return AMBAR_PUNTAJE;
}

// One string is one bullet. The page measures these same lists before drawing them, so entries can
// be added or lengthened without touching the layout. The `extern` in the header is what makes
// these constants visible to other files.
const QStringList REQUISITOS_MINIMOS{
    QStringLiteral("Sistema operativo: Windows 10 de 64 bits; la base sobre la que está construido el programa ya no "
                   "funciona en Windows 8.1 ni en versiones anteriores."),
    QStringLiteral("Procesador: cualquier procesador x64 de los últimos 10 años aproximadamente."),
    QStringLiteral("Memoria RAM: 4 GB."),
    QStringLiteral("Espacio en disco: 200 MB libres (instalación, base de datos y primeros respaldos)."),
    QStringLiteral("Pantalla: resolución 1366 x 768."),
    QStringLiteral("Impresora: no es obligatoria — sin ninguna configurada, el sistema funciona igual, solo no podrá "
                   "imprimir tickets."),
    QStringLiteral("Conexión a internet: no es obligatoria para el uso diario (ventas, inventario, clientes, reportes, "
                   "etc.), pero si usas cobro con terminal física (Mercado Pago Point / Stripe) por API, se necesita "
                   "internet para esas funciones en particular."),
    QStringLiteral("Permisos: ninguno especial; no se necesita ser administrador de Windows para instalarlo ni para "
                   "usarlo."),
};

const QStringList REQUISITOS_RECOMENDADOS{
    QStringLiteral("Sistema operativo: Windows 11 de 64 bits."),
    QStringLiteral("Procesador: cualquier x64 reciente (de gama i3 / Ryzen 3 en adelante sobra)."),
    QStringLiteral("Memoria RAM: 8 GB."),
    QStringLiteral("Espacio en disco: 1 GB libre, para que los respaldos y reportes exportados no se queden sin espacio "
                   "con el tiempo."),
    QStringLiteral("Pantalla: 1920 x 1080, con el escalado de Windows al 100% (con escalados mayores el texto se puede "
                   "ver un poco borroso — una limitación normal de este tipo de programas de escritorio, no un error del "
                   "sistema)."),
    QStringLiteral("Impresora: térmica de tickets o una impresora normal, instalada y configurada desde Windows."),
    QStringLiteral("Antivirus: agrega una excepción para el programa; como se entrega en un solo archivo ejecutable, "
                   "Windows Defender o SmartScreen a veces lo marcan como sospechoso la primera vez que se abre, "
                   "aunque no lo sea."),
};

// No lock keeps a second computer out, so the page says plainly not to try it.
const QString TEXTO_LIMITACION = QStringLiteral(
    "Este sistema está pensado para usarse en una sola computadora a la vez. No abras la misma base de datos desde "
    "dos equipos al mismo tiempo, aunque la carpeta esté compartida en red: el programa no lo impide, y lo que guarde "
    "uno puede chocar con lo que guarde el otro. Si en algún momento se necesitan varias cajas trabajando de forma "
    "simultánea, eso correspondería a una edición distinta del sistema (multi-caja), no a esta versión.");

namespace {
const QString INTRODUCCION = QStringLiteral(
    "Este programa ya trae consigo todo lo que necesita para funcionar: su motor, la interfaz gráfica y las demás "
    "bibliotecas vienen incluidas, así que no hay que instalar nada por separado.");
}

// Works in two passes: it breaks the texts and adds up their heights, then creates the canvas and
// draws from top to bottom. The canvas cannot grow, so a spacing changed in the drawing must
// change in the sum as well. Without a diagnosis the section on the user's computer is left out of
// both.
QImage generar_compatibilidad_imagen(const QString& nombre_farmacia, int ancho_px, const std::optional<Diagnostico>& diag) {
    const QFont f_nombre = _fuente(28, true), f_sub = _fuente(15), f_seccion = _fuente(16, true), f_texto = _fuente(13);
    const double izq = 30, der = ancho_px - 30, interior = der - izq, lh = 20;
    const auto alto_items = [&](const QStringList& items) {
        double h = 0;
        // The 18 and the 10 are the default indent and item spacing of
        // `_dibujar_bullets_justificados`, which draws these lists; they must change together. An
        // item of three lines counts 3 * 20 + 10 = 70 pixels.
        for (const QString& i : items) h += lh * renglones(i, f_texto, interior - 18) + 10;
        return h;
    };
    const QList<Linea> intro = _partir_lineas(INTRODUCCION, f_texto, interior);
    // Text for the highlighted box is broken 48 pixels narrower than the box, 792 at the default
    // width of 900. The box receives the lines already broken, so the width has to be settled
    // here.
    const QList<Linea> limitacion = _partir_lineas(TEXTO_LIMITACION, f_texto, interior - 48);
    // The terms follow the drawing order: head, introduction, the two lists with 28 for each
    // heading, and the box as 42 above its lines and 16 below. The first three add up to 120 while
    // drawing starts at 110, so a little height is spare, and the final crop removes what stays
    // blank.
    double alto = 30 + 80 + 10 + lh * intro.size() + 16 + 28 + alto_items(REQUISITOS_MINIMOS) + 16 + 28 +
                  alto_items(REQUISITOS_RECOMENDADOS) + 16 + (42 + lh * limitacion.size() + 16);
    QList<Linea> veredicto;
    QList<QList<Linea>> partes;
    if (diag) {
        veredicto = _partir_lineas(diag->veredicto, f_texto, interior - 48);
        alto += 16 + 20 + 8 + (42 + lh * veredicto.size() + 16) + 16;
        for (const ParteDiagnostico& p : diag->partes) {
            // Broken at interior - 26, 814 at the default width, and later drawn 818 wide from x =
            // 52. The slightly narrower break makes sure a line fits the width it is justified to.
            partes.append(_partir_lineas(p.etiqueta + QStringLiteral(": ") + p.detectado, f_texto, interior - 26));
            alto += lh * partes.last().size() + 6;
        }
    }
    alto += 30;

    Lienzo l(ancho_px, static_cast<int>(std::ceil(alto)));
    const double centro = ancho_px / 2.0;
    _texto_centro(l, nombre_farmacia, centro, 30, f_nombre, PRIMARIO);
    _texto_centro(l, QStringLiteral("Compatibilidad con el sistema"), centro, 66, f_sub, QStringLiteral("#555555"));
    l.linea(izq, 90, der, 90, QStringLiteral("black"));
    double y = 110;
    // The drawing helpers return the y below what they drew, and the next block starts from it.
    // Plain `texto` returns nothing, which is why the headings advance y by hand with 28.
    y = _dibujar_lineas_justificadas(l, intro, f_texto, izq, interior, y, lh, QStringLiteral("#555555"));
    y += 16;
    l.texto(izq, y, QStringLiteral("Requisitos mínimos"), f_seccion, PRIMARIO);
    y = _dibujar_bullets_justificados(l, REQUISITOS_MINIMOS, f_texto, izq, der, y + 28, lh);
    y += 16;
    l.texto(izq, y, QStringLiteral("Requisitos recomendados"), f_seccion, VERDE_PUNTAJE);
    y = _dibujar_bullets_justificados(l, REQUISITOS_RECOMENDADOS, f_texto, izq, der, y + 28, lh);
    y += 16;
    y = _dibujar_caja_destacada(l, izq, der, y, QStringLiteral("Una limitación a tener en cuenta"), limitacion, f_seccion,
                                f_texto, AMBAR_PUNTAJE, QStringLiteral("#fffbeb"), lh);
    if (diag) {
        y += 16;
        l.texto(izq, y, QStringLiteral("Tu equipo"), f_seccion, PRIMARIO);
        y += 28;
        // The total is judged against 100 like a part against its maximum: 100 gives green, 99
        // already amber, and 0 red. The same colour then picks the box's background.
        const QString color = _color_por_puntaje(diag->puntaje, 100);
        y = _dibujar_caja_destacada(l, izq, der, y, QStringLiteral("Puntaje de compatibilidad: %1/100").arg(diag->puntaje),
                                    veredicto, f_seccion, f_texto, color, _FONDO_POR_COLOR.value(color), lh);
        y += 16;
        for (int i = 0; i < diag->partes.size(); ++i) {
            // `partes` was filled in the measuring loop with one entry per part in the same order,
            // so the same index matches the broken text with its points.
            const ParteDiagnostico& p = diag->partes[i];
            // The dot covers x from 32 to 42, clear of the text that starts at 52, and sits level
            // with the first line however many lines the part takes. Its colour comes from this
            // part's own points, not from the total.
            l.figura(circulo(37, y + 11, 5), _color_por_puntaje(p.puntos, p.maximo));
            y = _dibujar_lineas_justificadas(l, partes[i], f_texto, 52, der - 52, y, lh, QStringLiteral("#333333"));
            y += 6;
        }
    }
    return l.recortado();
}

QImage generar_pagina_texto_imagen(const QString& nombre_farmacia, const QString& titulo, const QString& texto,
                                   int ancho_px) {
    const QFont f_nombre = _fuente(28, true), f_titulo = _fuente(15), f_texto = _fuente(14);
    const double izq = 30, der = ancho_px - 30, interior = der - izq, lh = 22;
    QList<QList<Linea>> parrafos;
    // A blank line separates paragraphs. Trimming and skipping empty pieces absorbs extra blank
    // lines: "A", four line breaks and "B" split into "A", "" and "B", and two paragraphs remain.
    // A single line break does not start a new paragraph.
    for (const QString& p : texto.split(QStringLiteral("\n\n"))) {
        const QString limpio = p.trimmed();
        if (!limpio.isEmpty()) parrafos.append(_partir_lineas(limpio, f_texto, interior));
    }
    // The fixed part is 148 pixels, of which the text starts at 108, so about 40 remain below the
    // last paragraph until the crop. A paragraph of three lines adds 3 * 22 + 14 = 80, the same
    // step the drawing loop takes. An empty text still yields a page with its head.
    double alto = 30 + 78 + 10 + 30;
    for (const auto& p : parrafos) alto += lh * p.size() + 14;
    Lienzo l(ancho_px, static_cast<int>(std::ceil(alto)));
    _texto_centro(l, nombre_farmacia, ancho_px / 2.0, 30, f_nombre, PRIMARIO);
    _texto_centro(l, titulo, ancho_px / 2.0, 64, f_titulo);
    l.linea(izq, 88, der, 88, QStringLiteral("black"));
    double y = 108;
    for (const auto& p : parrafos) y = _dibujar_lineas_justificadas(l, p, f_texto, izq, interior, y, lh) + 14;
    return l.recortado();
}

void _dibujar_logo_brivanto(Lienzo& draw, double x_centro, double y, const QString& texto, const QFont& f_marca,
                            const QString& color_principal, const QString& color_acento) {
    // The advance width is used, not the ink width, because the second colour must begin where the
    // pen stops after the first. Measuring the whole text first keeps both pieces centred as one
    // word.
    const double ancho = _avance(texto, f_marca);
    const double x0 = x_centro - ancho / 2;
    const qsizetype guion = texto.indexOf(QLatin1Char('-'));
    if (guion < 0) {
        draw.texto(x0, y, texto, f_marca, color_principal);
    } else {
        // The hyphen goes with the second piece: "AB-CD" is drawn as "AB" in the main colour and
        // "-CD" in the accent. Later hyphens do not change the colour again.
        const QString antes = texto.left(guion);
        draw.texto(x0, y, antes, f_marca, color_principal);
        draw.texto(x0 + _avance(antes, f_marca), y, texto.mid(guion), f_marca, color_acento);
    }
    // The wave spans 70 % of the word, centred under it: a word 240 wide gives 168, with a dot
    // every 14 pixels. The sine over half a turn takes the radius from 3 at the ends to 5.5 at the
    // seventh dot. Even positions take the main colour, so both ends match.
    const double tramo = 0.7 * ancho;
    for (int i = 0; i <= 12; ++i) {
        const double radio = 3 + 2.5 * std::sin(i / 12.0 * std::numbers::pi);
        draw.figura(circulo(x_centro - tramo / 2 + tramo * i / 12.0, y + 46, radio),
                    i % 2 == 0 ? color_principal : color_acento);
    }
}

QImage generar_nosotros_imagen(const QString& marca, const QString& subtitulo_marca, const QString& nombre_farmacia,
                               const QStringList& parrafos, const QString& mision_titulo, const QString& mision_texto,
                               const QString& cierre, int ancho_px) {
    const QFont f_marca = _fuente(36, true), f_sub = _fuente(15), f_linea = _fuente(14), f_texto = _fuente(14),
                f_mision = _fuente(17, true), f_cierre = _fuente(19, true);
    const double izq = 30, der = ancho_px - 30, interior = der - izq, lh = 22;
    QList<QList<Linea>> bloques;
    // Paragraphs come already separated and are taken as given; unlike the plain text page, none
    // is trimmed or dropped here.
    for (const QString& p : parrafos) bloques.append(_partir_lineas(p, f_texto, interior));
    const QList<Linea> mision = _partir_lineas(mision_texto, f_texto, interior - 48);
    // The closing is broken with its own larger bold font, the one it is drawn with, and its lines
    // count 26 pixels instead of 22. Measuring it with the body font would let lines run past the
    // margins.
    const QList<Linea> final_ = _partir_lineas(cierre, f_cierre, interior);
    // 130 + 20 + 36 is the 186 where the paragraphs start; the rest follows the drawing step by
    // step, with 30 of margin at the end.
    double alto = 130 + 20 + 36 + 10 + (42 + lh * mision.size() + 16) + 30 + 26 * final_.size() + 30;
    for (const auto& b : bloques) alto += lh * b.size() + 14;

    Lienzo l(ancho_px, static_cast<int>(std::ceil(alto)));
    const double centro = ancho_px / 2.0;
    // The band has to be painted before the wordmark, whose default main colour is white and would
    // vanish on the bare canvas.
    l.rectangulo(0, 0, ancho_px, 130, PRIMARIO);
    _dibujar_logo_brivanto(l, centro, 22, marca, f_marca);
    _texto_centro(l, subtitulo_marca, centro, 88, f_sub, QStringLiteral("#e3f0fd"));
    _texto_centro(l, QStringLiteral("Nosotros — ") + nombre_farmacia, centro, 150, f_linea, QStringLiteral("#666666"));
    l.linea(izq, 170, der, 170, QStringLiteral("#dddddd"));
    double y = 186;
    for (const auto& b : bloques) y = _dibujar_lineas_justificadas(l, b, f_texto, izq, interior, y, lh) + 14;
    y += 10;
    y = _dibujar_caja_destacada(l, izq, der, y, mision_titulo, mision, f_mision, f_texto, PRIMARIO,
                                QStringLiteral("#ecf3fa"), lh);
    y += 30;
    for (const Linea& linea : final_) {
        // A line is a list of words, so it is joined before being centred; centred text has no
        // need of the stretched spaces of justified lines.
        _texto_centro(l, linea.join(QLatin1Char(' ')), centro, y, f_cierre, PRIMARIO);
        y += 26;
    }
    return l.recortado();
}

QImage generar_consejo_imagen(const QString& nombre_farmacia, int numero, int total, const QString& titulo,
                              const QString& texto, const QString& icono_clave, int ancho_px, const QString& categoria,
                              const QString& etiqueta) {
    const QFont f_nombre = _fuente(22, true), f_cat = _fuente(15), f_titulo = _fuente(19, true), f_texto = _fuente(17);
    const double izq = 30, der = ancho_px - 30, interior = der - izq, lh = 26, centro = ancho_px / 2.0;
    const QList<Linea> lineas = _partir_lineas(texto, f_texto, interior);
    // The fixed terms make 302 pixels and each line adds 26, so a text of three lines gets 380.
    // The text starts at the fixed y = 250, so the head, disc and title keep their places whatever
    // its length; the title is drawn as a single line.
    const double alto = 30 + 62 + 92 + 22 + 38 + lh * lineas.size() + 28 + 30;
    Lienzo l(ancho_px, static_cast<int>(std::ceil(alto)));
    _texto_centro(l, nombre_farmacia, centro, 30, f_nombre, PRIMARIO);
    _texto_centro(l, categoria, centro, 58, f_cat, QStringLiteral("#666666"));
    l.linea(izq, 78, der, 78, QStringLiteral("#dddddd"));
    // Painted before the icon, which would otherwise be covered. With its centre at 148 and a
    // radius of 46 the disc spans 102 to 194, between the rule at 78 and the title at 216.
    l.figura(circulo(centro, 148, 46), QStringLiteral("#eaf1fb"));
    const auto& iconos = ICONOS_CONSEJOS();
    // The second argument keeps an unknown key from yielding a null function pointer, which the
    // next line would call. For that reason the "alertas" entry must stay in the map.
    const DibujoIcono dibujo = iconos.value(icono_clave, iconos.value(QStringLiteral("alertas")));
    // The scale is 25.3, so an icon 1.9 r wide measures about 48 pixels inside a disc of 92.
    dibujo(l, centro, 148, 46 * 0.55, PRIMARIO);
    _texto_centro(l, titulo, centro, 216, f_titulo, QStringLiteral("#222222"));
    double y = _dibujar_lineas_justificadas(l, lineas, f_texto, izq, interior, 250, lh, QStringLiteral("#333333"));
    // Gives, for example, "Consejo 3 de 20". The placeholders are filled one call after another,
    // so the label must not contain a marker such as %2 itself, or a later number would land in
    // it.
    _texto_centro(l, QStringLiteral("%1 %2 de %3").arg(etiqueta).arg(numero).arg(total), centro, y + 18, f_cat,
                  QStringLiteral("#999999"));
    return l.recortado();
}

}  // namespace reporte
