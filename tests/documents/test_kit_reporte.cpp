// The palette's colour rules and the drawing kit every report is made with.
#include "documents/paleta.h"
#include "documents/paginado.h"
#include "documents/reporte.h"
#include "ayuda_reportes.h"

#include "comun/mensajes.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>

using namespace reporte;
using Tipo = Trazo::Tipo;

// These literals pin the rounding, clamping and thresholds that every drawn colour depends on, so
// a change of rounding mode or of a comparison shows up here before it shifts colours in the
// reports.
TEST(Paleta, ReglasDeColor) {
    EXPECT_EQ(paleta::_rgb_a_hex({255.5, -3, 16.5}), "#ff0010");  // clamp high and low, 16.5 to the even 16
    // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 254.5 gives 254, which is fe.
    // Rounding halves up would give #0102ff instead.
    EXPECT_EQ(paleta::_rgb_a_hex({0.5, 1.5, 254.5}), "#0002fe");
    EXPECT_EQ(paleta::_hex_a_rgb("1565c0"), (std::array<int, 3>{21, 101, 192}));
    // The lightening moves each channel that fraction of the way to 255. From #1565c0 the red goes
    // 21 + 234 * 0.92 = 236.28, so 236, which is ec.
    EXPECT_EQ(paleta::_aclarar_color(paleta::COLOR_PRIMARIO, 0.92), "#ecf3fa");
    EXPECT_EQ(paleta::_aclarar_color("#000000", 0.0), "#000000");
    // Darkening multiplies each channel: 200 * 0.7 = 140, which is 8c.
    EXPECT_EQ(paleta::_oscurecer_color("#c8c8c8", 0.7), "#8c8c8c");
    EXPECT_EQ(paleta::_color_texto_contrastante("#1565c0"), "#ffffff");
    EXPECT_EQ(paleta::_color_texto_contrastante("#ffb74d"), "#1a1a1a");
    // The second argument comes back for a light background and the third for a dark one. Grey 128
    // already counts as light and 127 does not, so the comparison includes its limit.
    EXPECT_EQ(paleta::_color_texto_contrastante("#808080", "claro", "oscuro"), "claro");  // 128 exactly
    EXPECT_EQ(paleta::_color_texto_contrastante("#7f7f7f", "claro", "oscuro"), "oscuro");
    // A wrong length and a digit that is not hexadecimal must both end in the same exception type,
    // not in a partly read colour.
    EXPECT_THROW(paleta::_hex_a_rgb("#12345"), std::invalid_argument);
    EXPECT_THROW(paleta::_hex_a_rgb("#zzzzzz"), std::invalid_argument);
}

TEST_F(Reportes, ElMembreteVaEnSusLugares) {
    generar_inventario_imagen("Veterinaria Luna", "Búsqueda: collar", {}, {});
    struct Caso {
        const char* texto;
        double y;
        int tamano;
        bool negrita;
        const char* color;
    };
    // The timestamp is a literal, so the row that holds it matches only while the clock the
    // reports read stands still at that minute.
    const Caso casos[] = {
        {"Veterinaria Luna", 30, 30, true, "#1565c0"},
        {"Inventario de productos", 70, 15, false, "black"},
        {"Búsqueda: collar", 94, 15, false, "black"},
        {"Generado el 2026-08-30 12:34", 116, 15, false, "black"},
    };
    for (const Caso& c : casos) {
        const auto t = grabadora.texto(QString::fromUtf8(c.texto));
        // The check has to be fatal because the lines below dereference t.
        ASSERT_TRUE(t) << c.texto;
        EXPECT_DOUBLE_EQ(t->caja.y(), c.y) << c.texto;
        EXPECT_EQ(t->tamano, c.tamano) << c.texto;
        EXPECT_EQ(t->negrita, c.negrita) << c.texto;
        EXPECT_EQ(t->color, c.color) << c.texto;
        EXPECT_NEAR(t->caja.center().x(), 575, 0.01) << c.texto;  // centred on half of 1150
    }
    const auto lineas = de_tipo(grabadora, Tipo::linea);
    ASSERT_FALSE(lineas.isEmpty());
    // The rule runs from 30 to 1120, which leaves the same 30 px margin on both sides of the 1150
    // px page.
    EXPECT_EQ(lineas[0].caja, QRectF(QPointF(30, 138), QPointF(1120, 138)));
    EXPECT_EQ(lineas[0].color, "black");
    // Captions 10 px below the rule, the black rule 4 px above the first row.
    EXPECT_DOUBLE_EQ(grabadora.texto("Código")->caja.y(), 148);
    EXPECT_EQ(lineas[1].caja, QRectF(QPointF(30, 174), QPointF(1120, 174)));
}

namespace {
// Writes a one-colour PNG into the test's temporary folder and returns its path, which stays valid
// only as long as dir lives. With medio_transparente the left half is cleared, so a test can tell
// blending from plain copying.
QString guardar_logo(const QTemporaryDir& dir, const char* nombre, int w, int h, bool medio_transparente = false) {
    QImage logo(w, h, QImage::Format_ARGB32);
    logo.fill(QColor("#2040a0"));
    if (medio_transparente) {
        QPainter p(&logo);
        // Source mode replaces the pixels, alpha included. In the default mode, painting with a
        // transparent colour would leave the blue as it was.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, w / 2, h), Qt::transparent);
    }
    const QString ruta = dir.filePath(QString::fromUtf8(nombre));
    // A fatal assertion cannot be used in a function that returns a value, so a failed save is
    // only recorded here and the path is returned anyway.
    EXPECT_TRUE(logo.save(ruta));
    return ruta;
}
}  // namespace

TEST(Logo, SeEscalaAlAltoYAlAnchoMaximo) {
    QTemporaryDir dir;
    const QString basura = dir.filePath("logo.png");
    {
        // The file closes at the end of this block, which puts its bytes on disk before any case
        // tries to load it as a logo.
        QFile f(basura);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no soy una imagen");
    }
    struct Caso {
        const char* nombre;
        std::optional<QString> ruta;
        QSize esperado;
    };
    // The expected sizes follow from one scale, the smaller of 190 / width and 92 / height. For
    // 400 x 100 that is 0.475, giving 190 x 47.5; for 100 x 400 it is 0.23, giving 23 x 92. A
    // small logo is enlarged too, so 50 x 50 becomes 92 x 92. Where there is no usable picture the
    // result is 0 x 0.
    const Caso casos[] = {
        {"ancho", guardar_logo(dir, "ancho.png", 400, 100), {190, 48}},  // 47.5 goes to the even 48
        {"alto", guardar_logo(dir, "alto.png", 100, 400), {23, 92}},
        {"cuadrado", guardar_logo(dir, "cuadrado.png", 50, 50), {92, 92}},
        {"borrado", dir.filePath("no_existe.png"), {0, 0}},
        {"no es imagen", basura, {0, 0}},
        {"vacío", QString(), {0, 0}},
        {"sin logo", std::nullopt, {0, 0}},
    };
    for (const Caso& c : casos) {
        // The recorder is not passed to the canvas; it is created before anything is drawn. A new
        // one for each case keeps the strokes of one logo out of the next count.
        Grabadora g;
        Lienzo l(400, 200);
        EXPECT_EQ(pegar_logo_negocio(l, c.ruta), c.esperado) << c.nombre;
        const auto imagenes = de_tipo(g, Tipo::imagen);
        if (c.esperado.isEmpty()) {
            EXPECT_TRUE(imagenes.isEmpty()) << c.nombre;
        } else {
            ASSERT_EQ(imagenes.size(), 1) << c.nombre;
            EXPECT_EQ(imagenes[0].caja, QRectF(QPointF(30, 22), c.esperado)) << c.nombre;
        }
    }
}

TEST(Logo, LoTransparenteDejaElReporteBlanco) {
    QTemporaryDir dir;
    Lienzo l(400, 200);
    ASSERT_EQ(pegar_logo_negocio(l, guardar_logo(dir, "medio.png", 200, 100, true)), QSize(184, 92));
    const QImage img = l.terminar();
    // The logo covers x from 30 to 213, and its clear half ends at 122. So x = 50 shows the paper
    // through the logo, 190 hits the solid half and 220 lies outside it.
    EXPECT_EQ(pixel(img, 30 + 20, 60), "#ffffff");
    EXPECT_EQ(pixel(img, 30 + 160, 60), "#2040a0");
    EXPECT_EQ(pixel(img, 30 + 190, 60), "#ffffff");  // right of the logo
}

TEST(Kit, PartirLineas) {
    const QFont f = _fuente(14);
    // Measuring the first two words with the same font gives a limit they fill exactly. The cases
    // then show that an exact fit stays on the line and that one pixel less breaks it.
    const double dos = _avance("uno dos", f);
    struct Caso {
        const char* nombre;
        QString texto;
        double ancho;
        QList<Linea> esperado;
    };
    const Caso casos[] = {
        {"cabe", "uno dos tres", 1000, {{"uno", "dos", "tres"}}},
        {"justo", "uno dos tres", dos, {{"uno", "dos"}, {"tres"}}},
        {"un pixel menos", "uno dos tres", dos - 1, {{"uno"}, {"dos"}, {"tres"}}},
        // Two blanks give an empty word that takes part like any other.
        {"doble blanco", "a  b", 1000, {{"a", "", "b"}}},
        // A word wider than the limit stands alone and is never split.
        {"palabra larga", "x supercalifragilistico y", 30, {{"x"}, {"supercalifragilistico"}, {"y"}}},
        {"salto de línea", "uno\ndos tres", 1000, {{"uno\ndos", "tres"}}},
        {"vacío", "", 100, {{""}}},
    };
    // Only blanks separate words, so a line break stays inside its word. An empty text still gives
    // one line holding one empty word, so callers that count lines get 1 and not 0.
    for (const Caso& c : casos) EXPECT_EQ(_partir_lineas(c.texto, f, c.ancho), c.esperado) << c.nombre;
}

TEST(Kit, LineasJustificadas) {
    const QFont f = _fuente(14);
    Grabadora g;
    Lienzo l(600, 300);
    const QList<Linea> lineas{{"uno", "dos", "tres"}, {"solitaria"}, {"al", "final"}};
    // The return value is the y just below the last line, 10 + 3 * 20 = 70, from which a caller
    // can go on drawing.
    EXPECT_DOUBLE_EQ(_dibujar_lineas_justificadas(l, lineas, f, 50, 400, 10, 20), 70);
    const QStringList textos = g.textos();
    // A stretched line is drawn word by word, while the last line goes out as one joined string.
    // That is why three lines make five strokes here, and the indices below rely on it.
    EXPECT_EQ(textos, (QStringList{"uno", "dos", "tres", "solitaria", "al final"}));
    // The stretched line starts at the left edge and its last word ends at the width.
    EXPECT_DOUBLE_EQ(g.trazos[0].caja.x(), 50);
    EXPECT_NEAR(g.trazos[2].caja.x() + g.trazos[2].caja.width(), 450, 0.01);
    const double hueco1 = g.trazos[1].caja.x() - g.trazos[0].caja.right();
    const double hueco2 = g.trazos[2].caja.x() - g.trazos[1].caja.right();
    EXPECT_NEAR(hueco1, hueco2, 0.01);
    // Equal gaps alone would also hold for unstretched text; a gap wider than a normal blank shows
    // that the spare width was shared out.
    EXPECT_GT(hueco1, _avance(" ", f));
    // One word and the last line are drawn unstretched, one line lower each.
    EXPECT_DOUBLE_EQ(g.trazos[3].caja.x(), 50);
    EXPECT_DOUBLE_EQ(g.trazos[3].caja.y(), 30);
    EXPECT_DOUBLE_EQ(g.trazos[4].caja.x(), 50);
    EXPECT_DOUBLE_EQ(g.trazos[4].caja.y(), 50);
}

TEST(Kit, BulletsYCajaDestacada) {
    const QFont f = _fuente(14), ft = _fuente(16, true);
    Grabadora g;
    Lienzo l(600, 400);
    const QString largo = "palabra " + QString("palabra ").repeated(20) + "fin";
    const double y = _dibujar_bullets_justificados(l, {"corto", largo}, f, 30, 570, 100, 20);
    // The text starts 18 px right of the bullet, so the wrapping width is 570 - 30 - 18 = 522. A
    // different width here could predict another number of lines than the one drawn.
    const int lineas_largo = static_cast<int>(_partir_lineas(largo, f, 570 - 30 - 18).size());
    // Without a wrapped item the height formula below would not test the extra lines.
    ASSERT_GT(lineas_largo, 1);
    // Each item takes 20 px a line plus a gap of 10, and the gap follows the last item too. The
    // second bullet therefore starts at 100 + 20 + 10 = 130.
    EXPECT_DOUBLE_EQ(y, 100 + 20 + 10 + 20 * lineas_largo + 10);
    const auto bullets = [&] {
        QList<Trazo> r;
        for (const auto& t : g.trazos)
            if (t.texto == "•") r << t;
        return r;
    }();
    ASSERT_EQ(bullets.size(), 2);
    EXPECT_EQ(bullets[0].caja.topLeft(), QPointF(30, 100));
    EXPECT_EQ(bullets[1].caja.topLeft(), QPointF(30, 130));
    EXPECT_EQ(bullets[0].color, "#333333");
    EXPECT_EQ(g.texto("corto")->caja.topLeft(), QPointF(48, 100));

    // Dropping the bullets' strokes lets the searches and counts below see the box alone.
    g.limpiar();
    // The caller wraps the body before the box is drawn, using the width left by 24 px of padding
    // on each side: 546 - 54 = 492.
    const QList<Linea> cuerpo = _partir_lineas("dos lineas de texto para la caja", f, (570 - 24) - (30 + 24));
    const double fondo = _dibujar_caja_destacada(l, 30, 570, 50, "Aviso", cuerpo, ft, f, "#2e7d32", "#eafaf0");
    // The height is 16 of padding, 26 for the title, 20 for each body line and 16 of padding
    // again. With one body line the bottom would be 128.
    EXPECT_DOUBLE_EQ(fondo, 50 + 16 + 26 + 20.0 * cuerpo.size() + 16);
    const auto cajas = de_tipo(g, Tipo::rectangulo);
    ASSERT_EQ(cajas.size(), 2);
    // The background must come before the side bar, or it would paint over it.
    EXPECT_EQ(cajas[0].color, "#eafaf0");
    EXPECT_EQ(cajas[1].color, "#2e7d32");
    EXPECT_DOUBLE_EQ(cajas[1].caja.width(), 6);  // x_izq to x_izq + 5, both included
    const auto titulo = g.texto("Aviso");
    EXPECT_EQ(titulo->caja.topLeft(), QPointF(54, 66));
    EXPECT_EQ(titulo->color, "#2e7d32");
    ASSERT_TRUE(g.texto_que_empieza("dos"));
    EXPECT_EQ(g.texto_que_empieza("dos")->color, "#333333");
    EXPECT_EQ(g.texto_que_empieza("dos")->caja.topLeft(), QPointF(54, 92));
    const QImage img = l.terminar();
    // The bar covers x from 30 to 35, so 32 falls on it and 40 on the background. Row 60 lies
    // above the title, which starts at 66, so no letter can touch either pixel.
    EXPECT_EQ(pixel(img, 32, 60), "#2e7d32");
    EXPECT_EQ(pixel(img, 40, 60), "#eafaf0");
}

TEST(Kit, Recortar) {
    const QFont f = _fuente(14);
    const QString frase = "Consulta general de rutina";
    EXPECT_EQ(_recortar(frase, f, 1000), frase);
    EXPECT_EQ(_recortar("", f, 10), "");
    // A width of 0 means no limit, unlike a small positive width, where even the ellipsis does not
    // fit and nothing is left.
    EXPECT_EQ(_recortar(frase, f, 0), frase);
    EXPECT_EQ(_recortar(frase, f, _ancho("…", f) - 1), "");
    for (double ancho : {40.0, 75.0, 120.0}) {
        const QString r = _recortar(frase, f, ancho);
        ASSERT_TRUE(r.endsWith("…")) << ancho;
        const QString inicio = r.chopped(1);
        EXPECT_TRUE(frase.startsWith(inicio)) << ancho;
        EXPECT_FALSE(inicio.endsWith(' ')) << ancho;
        // The two pieces are measured apart and added, the same sum the check for the longest
        // beginning uses, so both sides of the limit are compared alike.
        EXPECT_LE(_ancho(inicio, f) + _ancho("…", f), ancho) << ancho;
        // The longest beginning: past the blanks it dropped, one more character would not fit.
        qsizetype largo = inicio.size();
        while (frase.at(largo) == ' ') ++largo;
        // If "Consulta" was kept, largo moves from 8 over the blank to 9, and "Consulta g" plus
        // the ellipsis must be too wide.
        EXPECT_GT(_ancho(frase.left(largo + 1), f) + _ancho("…", f), ancho) << ancho;
    }
}

TEST(Kit, CortarPorCaracteres) {
    EXPECT_EQ(_cortar(QString(45, 'a'), 45), QString(45, 'a'));
    // The limit counts the three dots: 42 letters and 3 dots make 45 again.
    EXPECT_EQ(_cortar(QString(46, 'a'), 45), QString(42, 'a') + "...");
}

TEST(Lienzo, ElTamanoTieneTopeEnHojas) {
    // The tallest canvas whose sheets stay within the limit, found on the estimate itself.
    qint64 bajo = 1, alto = 10'000'000;  // bajo is accepted, alto is not
    // The search below needs a refused upper end to start from; without it, alto could finish on a
    // height that was never refused.
    ASSERT_GT(paginado::hojas_estimadas(1150, alto, 0), paginado::LIMITE_HOJAS);
    // Each pass keeps bajo accepted and alto refused, so when they are neighbours alto is the
    // first height over the limit. This holds as long as the estimate does not fall when the
    // height grows.
    while (alto - bajo > 1) {
        const qint64 medio = (bajo + alto) / 2;
        (paginado::hojas_estimadas(1150, medio, 0) <= paginado::LIMITE_HOJAS ? bajo : alto) = medio;
    }
    // A month of sales on the five-year file (2,465 rows) is far inside it: 27 rows a sheet at least.
    EXPECT_GT(bajo, 164 + 30 + 26 * 2465 + 92);
    EXPECT_LT(paginado::hojas_estimadas(1150, 164 + 30 + 26 * 2465 + 92, 0), 100);
    // One pixel over the last accepted height is enough for the constructor to throw, and the
    // message then names exactly one sheet more than the limit.
    const QString refusal = mensaje_de([&] { Lienzo l(1150, static_cast<int>(alto), 1); });
    EXPECT_EQ(refusal, paginado::demasiadas_hojas(paginado::LIMITE_HOJAS + 1));
    EXPECT_EQ(refusal, "El reporte ocuparía unas 501 hojas y el máximo es 500. Acota el periodo o la búsqueda (por "
                       "ejemplo, un mes a la vez) y genéralo por partes.");
}

TEST_F(Reportes, UnReporteDemasiadoLargoSeRechazaAntesDeDibujar) {
    const Fila p = fila({{"id", 1}, {"codigo", "A"}, {"nombre", "x"}, {"categoria", ""}, {"tipo_producto", ""},
                         {"precio_costo", 1.0}, {"precio_venta", 2.0}, {"stock", 1}, {"stock_minimo", 0},
                         {"controla_stock", 1}, {"fecha_vencimiento", QVariant()}});
    const Filas muchas(20000, p);
    const QString refusal = mensaje_de([&] { generar_inventario_imagen("V", "", muchas, {}); });
    EXPECT_TRUE(refusal.startsWith("El reporte ocuparía unas ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(" hojas y el máximo es 500. Acota el periodo o la búsqueda (por ejemplo, un mes a la "
                                 "vez) y genéralo por partes."))
        << refusal.toStdString();
    // The refusal has to come before the first stroke, so no time is spent painting a report that
    // will be thrown away.
    EXPECT_TRUE(grabadora.trazos.isEmpty());
}

TEST(Lienzo, RectangulosYReglasIncluyenSusExtremos) {
    Lienzo l(50, 50);
    l.rectangulo(10, 10, 14, 12, "#ff0000");
    // An empty fill colour means outline only, and the thickness grows inwards: columns 20 and 21
    // are blue and 22 stays white.
    l.rectangulo(20, 20, 30, 30, QString(), "#0000ff", 2);
    l.linea(5, 40, 9, 40, "#00ff00");
    const QImage img = l.terminar();
    // Both ends are painted, so 10 to 14 is five pixels and not four. The rule from 5 to 9 counts
    // the same way.
    EXPECT_EQ(cuenta_en_fila(img, 11, "#ff0000"), 5);
    EXPECT_EQ(pixel(img, 10, 12), "#ff0000");
    EXPECT_EQ(pixel(img, 10, 13), "#ffffff");
    EXPECT_EQ(cuenta_en_fila(img, 40, "#00ff00"), 5);
    EXPECT_EQ(pixel(img, 21, 25), "#0000ff");  // outline two pixels thick
    EXPECT_EQ(pixel(img, 22, 25), "#ffffff");
    EXPECT_EQ(pixel(img, 30, 30), "#0000ff");
}

TEST_F(Reportes, LaImagenSeCortaDebajoDeSuUltimaTinta) {
    const QImage img = generar_auditoria_imagen("V", "Todo el historial", {}, {});
    // An empty log: one grey row and the total line, then the crop two rows below the last ink.
    EXPECT_EQ(img.width(), 1150);
    EXPECT_LT(img.height(), 164 + 30 + 26 + 30);
    // BT.601, as the crop measures it.
    auto luma = [](QRgb p) { return (qRed(p) * 19595 + qGreen(p) * 38470 + qBlue(p) * 7471 + 0x8000) >> 16; };
    // Ink is any pixel darker than 250, so faint shades close to white do not hold the crop back.
    auto tinta = [&](int y) {
        for (int x = 0; x < img.width(); ++x)
            if (luma(img.pixel(x, y)) < 250) return true;
        return false;
    };
    // The last inked row is the third from the bottom, which leaves exactly two blank rows under
    // it.
    EXPECT_TRUE(tinta(img.height() - 3));
    EXPECT_FALSE(tinta(img.height() - 2));
    EXPECT_FALSE(tinta(img.height() - 1));
}
