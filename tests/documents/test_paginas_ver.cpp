// The pages of the view menu: score colours, the compatibility page with and without a diagnosis,
// the wordmark, the plain text page and the tip cards with their icons.
#include "documents/contenido_ver.h"
#include "documents/reporte.h"

#include <gtest/gtest.h>

using namespace reporte;

namespace {

// Keeps the drawing order, which the tests rely on when they index the result: the first shape of
// a tip card is its disc, and the dots of the compatibility page follow its parts.
QList<Trazo> figuras(const Grabadora& g) {
    QList<Trazo> f;
    for (const Trazo& t : g.trazos)
        if (t.tipo == Trazo::Tipo::figura) f.append(t);
    return f;
}

// The score is given apart from the parts and is not their sum, so a test can choose the box's
// colour without touching the dots.
Diagnostico diagnostico(int puntaje, QList<ParteDiagnostico> partes = {}) { return {puntaje, "Veredicto.", partes}; }

}  // namespace

TEST(PaginasVer, ColorPorPuntaje) {
    // Reaching the maximum is green, zero or less is red and the rest is amber. The maximum is
    // tested first: 0 of 0 counts as complete and is green, not red.
    const struct {
        double pts, max;
        QString color;
    } casos[] = {{100, 100, "#2e7d32"}, {95, 100, "#f59e0b"}, {0, 100, "#c62828"}, {35, 35, "#2e7d32"},
                 {20, 35, "#f59e0b"},   {0, 0, "#2e7d32"},    {-3, 10, "#c62828"}, {12, 25, "#f59e0b"}};
    for (const auto& c : casos) EXPECT_EQ(_color_por_puntaje(c.pts, c.max), c.color) << c.pts << "/" << c.max;
    // The background is looked up by the very colour string the score function returns, so a new
    // score colour needs its own entry in this table.
    EXPECT_EQ(_FONDO_POR_COLOR.value("#2e7d32"), "#f0fdf4");
    EXPECT_EQ(_FONDO_POR_COLOR.value("#c62828"), "#fef2f2");
    EXPECT_EQ(_FONDO_POR_COLOR.value("#f59e0b"), "#fffbeb");
}

TEST(PaginasVer, CajaDelPuntajeYPuntosDeCadaParte) {
    const struct {
        int puntaje;
        QString barra, fondo;
    } casos[] = {{100, "#2e7d32", "#f0fdf4"}, {95, "#f59e0b", "#fffbeb"}, {0, "#c62828", "#fef2f2"}};
    for (const auto& c : casos) {
        Grabadora g;
        // The parts stay the same in all three cases and add up to 47 of 85, whatever the total
        // says. Only the box may change colour between cases.
        const QImage img = generar_compatibilidad_imagen(
            "Veterinaria Luna", 900,
            diagnostico(c.puntaje, {{"Sistema operativo", "Windows 11 (build 22631), 64 bits", 35, 35},
                                    {"Memoria RAM", "2.0 GB", 0, 25},
                                    {"Pantalla", "1366 x 768 px, escala de Windows al 125%", 12, 25}}));
        EXPECT_EQ(img.width(), 900);
        const auto titulo = g.texto(QStringLiteral("Puntaje de compatibilidad: %1/100").arg(c.puntaje));
        ASSERT_TRUE(titulo) << c.puntaje;
        EXPECT_EQ(titulo->color, c.barra);
        // The score box is the first filled box drawn after "Tu equipo" in the score's light colour.
        bool visto = false, fondo = false;
        // Boxes drawn before the heading are skipped, because one of them could share the light
        // tone and satisfy the check by accident.
        for (const Trazo& t : g.trazos) {
            visto = visto || (t.tipo == Trazo::Tipo::texto && t.texto == "Tu equipo");
            if (visto && t.tipo == Trazo::Tipo::rectangulo && t.color == c.fondo) fondo = true;
        }
        EXPECT_TRUE(fondo) << c.puntaje;
        // One dot per part, in the colour of its points: at its maximum, at 0, between.
        const QList<Trazo> puntos = figuras(g);
        // The count is fatal since the three dots are then read by index.
        ASSERT_EQ(puntos.size(), 3);
        EXPECT_EQ(puntos[0].color, "#2e7d32");
        EXPECT_EQ(puntos[1].color, "#c62828");
        EXPECT_EQ(puntos[2].color, "#f59e0b");
        EXPECT_DOUBLE_EQ(puntos[0].caja.left(), 32);
        EXPECT_DOUBLE_EQ(puntos[0].caja.width(), 10);
    }
}

TEST(PaginasVer, SinDiagnosticoTerminaEnLaLimitacionQueNoPrometeCandado) {
    Grabadora g;
    const QImage img = generar_compatibilidad_imagen("Veterinaria Luna");
    EXPECT_FALSE(g.texto("Tu equipo"));
    EXPECT_TRUE(g.texto("Una limitación a tener en cuenta"));
    EXPECT_TRUE(g.texto("Requisitos mínimos"));
    // The same green marks a full score, but this heading keeps it even when there is no
    // diagnosis.
    EXPECT_EQ(g.texto("Requisitos recomendados")->color, "#2e7d32");
    EXPECT_EQ(REQUISITOS_MINIMOS.size(), 8);
    EXPECT_EQ(REQUISITOS_RECOMENDADOS.size(), 7);
    // The text must not mention a lock; it asks the user not to open the same database from two
    // computers at once.
    EXPECT_FALSE(TEXTO_LIMITACION.contains("candado"));
    EXPECT_TRUE(TEXTO_LIMITACION.contains("No abras la misma base de datos desde dos equipos al mismo tiempo"));
    // Nothing is drawn below the limitation box's body.
    const Trazo& ultimo = g.trazos.last();
    EXPECT_EQ(ultimo.tipo, Trazo::Tipo::texto);
    // The last line of a paragraph is drawn as one joined string, so it can be compared with the
    // end of the whole text.
    EXPECT_TRUE(TEXTO_LIMITACION.endsWith(ultimo.texto)) << ultimo.texto.toStdString();
    // The picture may go on for at most 40 px under that line, which rules out an empty band where
    // the diagnosis would have been.
    EXPECT_LE(img.height(), static_cast<int>(ultimo.caja.bottom()) + 40);
}

TEST(PaginasVer, LogoDeLaMarcaConYSinGuion) {
    // The name is split at its first hyphen only, and the hyphen goes with the second piece. Later
    // hyphens stay inside it, and a name without one is drawn whole in white.
    const struct {
        QString marca;
        QStringList textos, colores;
    } casos[] = {{"Brivanto", {"Brivanto"}, {"white"}},
                 {"Bri-vanto-x", {"Bri", "-vanto-x"}, {"white", "#90caf9"}}};
    for (const auto& c : casos) {
        Grabadora g;
        Lienzo l(900, 130);
        _dibujar_logo_brivanto(l, 450, 22, c.marca, _fuente(36, true));
        QStringList textos, colores;
        for (const Trazo& t : g.trazos)
            if (t.tipo == Trazo::Tipo::texto) textos << t.texto, colores << t.color;
        EXPECT_EQ(textos, c.textos);
        EXPECT_EQ(colores, c.colores);
        // Centred on 450 by the whole text's advance.
        const double ancho = _avance(c.marca, _fuente(36, true));
        // This reads the first stroke, so the name has to be drawn before the dots.
        EXPECT_NEAR(g.trazos.first().caja.left(), 450 - ancho / 2, 0.01);
        const QList<Trazo> puntos = figuras(g);
        ASSERT_EQ(puntos.size(), 13);
        // White takes the even positions, so both ends and the two neighbours of the middle are
        // checked by the same rule: 0 and 12 are white, 5 and 7 are blue.
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(puntos[i].color, i % 2 == 0 ? "white" : "#90caf9") << i;
            EXPECT_NEAR(puntos[i].caja.center().y(), 22 + 46, 0.01);
        }
        EXPECT_NEAR(puntos[0].caja.width(), 6, 0.01);   // 3 px at the ends
        EXPECT_NEAR(puntos[6].caja.width(), 11, 0.01);  // 5.5 px in the middle
        // The row of dots spans 0.7 of the name's width from centre to centre, so it grows and
        // shrinks with the name.
        EXPECT_NEAR(puntos[12].caja.center().x() - puntos[0].caja.center().x(), 0.7 * ancho, 0.01);
    }
}

TEST(PaginasVer, PaginaDeTextoSinParrafosVacios) {
    Grabadora g;
    generar_pagina_texto_imagen("Veterinaria Luna", "Aviso", "  Uno.  \n\n\n\n\n\nDos.\n\n   \n\n");
    // Paragraphs are separated by blank lines, trimmed, and dropped when only blanks remain, so
    // the long gap and the trailing spaces leave no stroke.
    EXPECT_EQ(g.textos(), (QStringList{"Veterinaria Luna", "Aviso", "Uno.", "Dos."}));
    // One 22 px line and a 14 px gap make 36, however many blank lines stood between the
    // paragraphs.
    EXPECT_NEAR(g.texto("Dos.")->caja.top() - g.texto("Uno.")->caja.top(), 22 + 14, 0.01);
}

TEST(PaginasVer, TarjetaConSuIconoYSuContador) {
    Grabadora alerta;
    generar_consejo_imagen("Veterinaria Luna", 1, 1, "T", "Texto.", "alertas");
    // Counted from a real card instead of written as a number, so the alert icon can be redrawn
    // without changing this test. An unknown key must give the same count, as it falls back to
    // that icon.
    const int trazos_alerta = static_cast<int>(figuras(alerta).size());
    const struct {
        QString clave;
        int figuras;  // the disc, then the icon's shapes
    } casos[] = {{"destello", 3}, {"no_existe", trazos_alerta}, {"alertas", trazos_alerta}};
    for (const auto& c : casos) {
        Grabadora g;
        // The last two arguments replace the card's heading and the singular word of its counter,
        // so the same drawing serves both tips and guidelines.
        const QImage img = generar_consejo_imagen("Veterinaria Luna", 3, 8, "Un título", "Un texto corto.", c.clave, 640,
                                                  "Lineamientos", "Lineamiento");
        EXPECT_EQ(img.width(), 640);
        EXPECT_EQ(figuras(g).size(), c.figuras) << c.clave.toStdString();
        EXPECT_EQ(figuras(g).first().color, "#eaf1fb");
        EXPECT_TRUE(g.texto("Lineamiento 3 de 8"));
        EXPECT_EQ(g.texto("Lineamientos")->color, "#666666");
        EXPECT_EQ(g.texto("Un título")->caja.top(), 216);
    }
    // Every key of the table draws something, and the two stars are filled at their own centres.
    for (const QString& clave : ICONOS_CONSEJOS().keys()) {
        Grabadora g;
        Lienzo l(200, 200);
        // The icon is called directly, without the card's disc, so a shape found here can only
        // come from the icon itself. The fractional size shows that whole pixels are not required.
        ICONOS_CONSEJOS().value(clave)(l, 100, 100, 25.3, "#1565c0");
        EXPECT_FALSE(figuras(g).isEmpty()) << clave.toStdString();
    }
    EXPECT_EQ(ICONOS_CONSEJOS().size(), 13);
    Grabadora g;
    Lienzo l(200, 200);
    ICONOS_CONSEJOS().value("destello")(l, 100, 100, 20, "#1565c0");
    const QList<Trazo> estrellas = figuras(g);
    ASSERT_EQ(estrellas.size(), 2);
    // With a size of 20 the big star is 46 px wide, and the small one is centred 18 px right and
    // 18 px up, at (118, 82).
    EXPECT_NEAR(estrellas[0].caja.width(), 2 * 1.15 * 20, 0.01);
    EXPECT_NEAR(estrellas[1].caja.center().x(), 100 + 0.9 * 20, 0.01);
    EXPECT_NEAR(estrellas[1].caja.center().y(), 100 - 0.9 * 20, 0.01);
}

TEST(PaginasVer, ElContenidoDeLasTarjetas) {
    EXPECT_EQ(contenido_ver::CONSEJOS_SISTEMA.size(), 27);
    EXPECT_EQ(contenido_ver::LINEAMIENTOS_SISTEMA.size(), 8);
    // Pointers let one loop walk both lists without copying them.
    for (const auto* lista : {&contenido_ver::CONSEJOS_SISTEMA, &contenido_ver::LINEAMIENTOS_SISTEMA})
        for (const auto& t : *lista) {
            // A misspelt key would not fail when drawn, since the card falls back to the alert
            // icon; this is where it gets noticed.
            EXPECT_TRUE(ICONOS_CONSEJOS().contains(t.icono)) << t.titulo.toStdString();
            // The limits keep each text between 170 and 650 characters, so no card is nearly empty
            // or overfull.
            EXPECT_GE(t.texto.size(), 170) << t.titulo.toStdString();
            EXPECT_LE(t.texto.size(), 650) << t.titulo.toStdString();
        }
    EXPECT_EQ(contenido_ver::CONSEJOS_SISTEMA[26].titulo, "Medicamento controlado: la receta se captura al cobrar");
    EXPECT_EQ(contenido_ver::NOSOTROS.marca, "Brivanto");
    EXPECT_EQ(contenido_ver::NOSOTROS.mision_titulo, "Nuestra misión");
    EXPECT_EQ(contenido_ver::NOSOTROS.parrafos.size(), 2);
    EXPECT_FALSE(contenido_ver::_ram_total_gb()) << "this system is not asked for its memory";
}
