/*
 * Checks the look of the Qt interface: colours worked out from one primary colour, the style
 * sheets built from them, the font families and the arrows drawn on fields. The values live in
 * shared run-time variables that aplicar_color and aplicar_apariencia change, and hoja reads them
 * when called. A test therefore applies a look first and asks for the sheet afterwards. The
 * Fabrica fixture undoes such changes so that tests don't depend on their order. Most expectations
 * compare text, while the last test renders real widgets and counts pixels.
 */
#include "plataforma/fuentes.h"
#include "qt_ui/ajustes/apariencia_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QFileInfo>
#include <QFontInfo>
#include <QWidget>

using namespace estilos_qt;

namespace {
// Every test leaves the run-time values at the factory look.
struct Fabrica : ::testing::Test {
    // Both calls are needed: the blank colour resets the primary and its shade, the default
    // appearance resets header, zebra and font family. Without them a colour set in one test would
    // show up in the sheets of the next, as they share one process.
    void TearDown() override {
        aplicar_color(QString());
        aplicar_apariencia();
    }
};
}  // namespace

TEST_F(Fabrica, ColoresDerivados) {
    // Spaces alone count as no colour, so the factory primary comes back together with its own
    // fixed shade, which is not a computed one.
    EXPECT_EQ(aplicar_color("   "), "#1565c0");
    EXPECT_EQ(PRIMARIO_OSCURO, "#0d47a1");
    aplicar_color("#1565c0");
    // The shade takes three quarters of each channel and drops the fraction: 21, 101 and 192
    // become 15, 75 and 144, that is 0f, 4b and 90. It differs from the factory shade although the
    // primary is the same.
    EXPECT_EQ(PRIMARIO_OSCURO, "#0f4b90") << "an explicit colour has its shade computed";
    // Surrounding spaces go but the letter case stays. 171, 205 and 239 times 0.75 give 128, 153
    // and 179, hence #8099b3.
    aplicar_color(" #ABCDEF ");
    EXPECT_EQ(PRIMARIO, "#ABCDEF");
    EXPECT_EQ(PRIMARIO_OSCURO, "#8099b3");
    // With no channels to compute from, the shade falls back to the factory one, and _aclarar
    // falls back to white.
    aplicar_color("rojo");
    EXPECT_EQ(PRIMARIO, "rojo") << "an unusable colour is still used unchanged";
    EXPECT_EQ(PRIMARIO_OSCURO, "#0d47a1");
    EXPECT_EQ(_aclarar("verde"), "#ffffff");
    // Five digits and a digit outside hexadecimal both give an empty result; upper and lower case
    // digits may be mixed.
    EXPECT_FALSE(_canales("#12345"));
    EXPECT_FALSE(_canales("#12345g"));
    EXPECT_EQ(_canales("#0A0b0C"), (std::array<int, 3>{10, 11, 12}));
}

TEST_F(Fabrica, ColoresDeSeccionYRail) {
    // On dark, a section colour moves 55% of the way to white, fraction dropped: 0, 137 and 123
    // become 140, 201 and 195, which is #8cc9c3. On light it is returned as it is.
    EXPECT_EQ(color_de_seccion("#00897b", true), "#8cc9c3");
    EXPECT_EQ(color_de_seccion("#8d6e63", true), "#cbbdb8");
    EXPECT_EQ(color_de_seccion("#8d6e63", false), "#8d6e63");
    EXPECT_EQ(color_del_rail(true), "#2b2d30");
    EXPECT_EQ(color_del_rail(false), "#eeeeee");
}

TEST_F(Fabrica, HojasClaraYOscura) {
    const QString clara = hoja(false), oscura = hoja(true);
    // These are literal pieces of the sheet, so changing the spacing or the order of the
    // declarations in a rule breaks them even when the look is the same.
    EXPECT_TRUE(clara.contains("QWidget { background: #f5f6fa; color: #1a1a1a;"));
    EXPECT_TRUE(oscura.contains("QWidget { background: #1e1f22; color: #e3e3e3;"));
    EXPECT_TRUE(clara.contains("QHeaderView::section { background: #e3e7ef; color: #222222;"));
    EXPECT_TRUE(oscura.contains("QHeaderView::section { background: #2f3236; color: #e3e3e3;"));
    EXPECT_TRUE(clara.contains("QLabel#cuenta { background: #e3f2fd; color: #0d47a1;"));
    EXPECT_TRUE(oscura.contains("QLabel#cuenta { background: #1c3a5e; color: #bbdefb;"));
    EXPECT_TRUE(clara.contains("border: 2px solid #8a9099"));
    EXPECT_TRUE(oscura.contains("border: 2px solid #6b7079"));
    EXPECT_FALSE(clara.contains("QPushButton")) << "plain buttons keep the platform look";
    aplicar_color("#2e7d32");
    EXPECT_TRUE(hoja().contains("QLabel#encabezado { background: #2e7d32;")) << "built from the values at call time";
}

// The chosen header colours reach the light sheet; the dark sheet keeps its own header whatever
// was chosen.
TEST_F(Fabrica, EncabezadoVerdeSoloEnElTemaClaro) {
    const auto [fondo, texto] = apariencia_qt::color_encabezado("verde");
    aplicar_apariencia({.encabezado = fondo, .texto_encabezado = texto, .zebra = QString(), .familia = std::nullopt});
    EXPECT_TRUE(hoja(false).contains("QHeaderView::section { background: #2e7d32; color: white;"));
    EXPECT_TRUE(hoja(true).contains("QHeaderView::section { background: #2f3236;"));
    EXPECT_EQ(ZEBRA, "#f2f4f8") << "an empty value takes the factory one";
    // The "azul" header follows the primary colour of the moment, here the violet just applied,
    // while a name such as "nada" gives the factory pair of the light sheet.
    aplicar_color("#6a1b9a");
    EXPECT_EQ(apariencia_qt::color_encabezado("azul").first, "#6a1b9a");
    EXPECT_EQ(apariencia_qt::color_encabezado("nada"), std::make_pair(QString("#e3e7ef"), QString("#222222")));
    EXPECT_EQ(apariencia_qt::familia_de("comic"), "Segoe UI");
    EXPECT_EQ(apariencia_qt::color_zebra("plano"), "#ffffff");
}

TEST_F(Fabrica, EstiloBoton) {
    // With just a background given, hover repeats that background and there is no border. The
    // third and fourth arguments below supply the hover and border colours.
    const QString s = estilo_boton("#2e7d32");
    EXPECT_TRUE(s.contains("QPushButton { background: #2e7d32; color: white; border: none; border-radius: 8px; "
                           "padding: 8px 16px; font-size: 11pt; font-weight: bold; }"));
    EXPECT_TRUE(s.contains("QPushButton:hover { background: #2e7d32; }"));
    EXPECT_TRUE(s.contains("QPushButton:disabled { background: #eeeeee; color: #888888; }"));
    const QString b = estilo_boton("#ffffff", "#333333", QString("#dcdcdc"), QString("#b9bfc7"));
    EXPECT_TRUE(b.contains("border: 1px solid #b9bfc7"));
    EXPECT_TRUE(b.contains("QPushButton:hover { background: #dcdcdc; }"));
}

TEST_F(Fabrica, HojaDeUnDialogo) {
    QWidget sin_hoja, con_hoja;
    con_hoja.setStyleSheet(hoja(true));
    // A dialog takes over its parent's own sheet, which keeps it dark over a dark window; with no
    // parent it gets the default sheet.
    EXPECT_EQ(hoja_de(nullptr), hoja());
    EXPECT_EQ(hoja_de(&sin_hoja), hoja(false)) << "a parent without its own sheet gives the light one";
    EXPECT_EQ(hoja_de(&con_hoja), hoja(true));
}

TEST_F(Fabrica, FuenteConEmojiDespuesDelTexto) {
    Apariencia arial;
    arial.familia = QString("Arial");
    aplicar_apariencia(arial);
    // Arial is replaced by its local twin and the emoji family goes second. With the order
    // reversed, characters present in both families, such as digits, would be drawn from the emoji
    // font.
    const QStringList familias = QApplication::font().families();
    ASSERT_EQ(familias.size(), 2);
    EXPECT_EQ(familias[0], "Liberation Sans");
    EXPECT_EQ(familias[1], fuentes::familia_emoji());
    EXPECT_TRUE(hoja().contains("font-family: \"Liberation Sans\", \"Noto Color Emoji\""));
    // The sheet's family list reaches a widget, emoji family included.
    QWidget w;
    w.setStyleSheet(hoja());
    // A widget that was never shown takes the font from its sheet when it is polished, so this
    // must come before reading font().
    w.ensurePolished();
    EXPECT_EQ(w.font().families(), familias);
}

TEST(Fuentes, GemelosDeLasFuentesDeWindows) {
    // Windows family names are turned into the families used in their place, and a name without
    // such a twin, like "Lato", passes unchanged.
    EXPECT_EQ(fuentes::familia_local("Courier New"), "Liberation Mono");
    EXPECT_EQ(fuentes::familia_local("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(fuentes::familia_local("Segoe UI"), "DejaVu Sans");
    EXPECT_EQ(fuentes::familia_local("Lato"), "Lato");
    EXPECT_EQ(fuentes::familia_local("Segoe UI Emoji"), "Noto Color Emoji");
    for (const char* archivo : {"cour.ttf", "courbd.ttf", "consola.ttf", "arial.ttf", "segoeui.ttf", "segoeuib.ttf",
                                "times.ttf", "timesbd.ttf", "verdana.ttf", "tahoma.ttf", "calibri.ttf"}) {
        const auto ruta = fuentes::ruta_de_fuente(archivo);
        // The assertion stops the test before an empty result is dereferenced. The check after it
        // needs the font files to be installed on the machine that runs the test.
        ASSERT_TRUE(ruta) << archivo;
        EXPECT_TRUE(QFileInfo(*ruta).isFile()) << archivo;
    }
    // File names are looked up without regard to case; an unknown or empty name gives an empty
    // result rather than a default font.
    EXPECT_TRUE(fuentes::ruta_de_fuente("COUR.TTF")->endsWith("LiberationMono-Regular.ttf"));
    EXPECT_FALSE(fuentes::ruta_de_fuente("wingdings.ttf"));
    EXPECT_FALSE(fuentes::ruta_de_fuente(""));
}

namespace {
// Pixels of the arrow colour in the rightmost `ancho` columns of the drawn control.
int pixeles_de_flecha(QWidget* w, const QString& color, int ancho) {
    // The fixed size keeps the arrow area comparable between runs, and the events are processed so
    // that the control is laid out before it is grabbed.
    w->resize(220, 38);
    w->show();
    QCoreApplication::processEvents();
    const QImage img = w->grab().toImage();
    const QColor buscado(color);
    int n = 0;
    // The columns are counted in image pixels, so `ancho` must not exceed the width of the grabbed
    // image.
    for (int x = img.width() - ancho; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y) {
            const QColor c = img.pixelColor(x, y);
            // The three channel differences are added and must stay under 40, which lets in
            // slightly blended edge pixels: 13 off in each channel makes 39 and counts, 14 makes
            // 42 and doesn't.
            if (std::abs(c.red() - buscado.red()) + std::abs(c.green() - buscado.green()) +
                    std::abs(c.blue() - buscado.blue()) < 40)
                ++n;
        }
    return n;
}
}  // namespace

TEST_F(Fabrica, LosCamposDeMontoYLasListasDibujanSusFlechas) {
    for (bool oscuro : {false, true}) {
        const QString flecha = oscuro ? O_TEXTO_TENUE : TEXTO_TENUE;
        QDoubleSpinBox monto;
        monto.setRange(0, 100);
        monto.setValue(50);  // both arrows live
        monto.setStyleSheet(hoja(oscuro));
        // A lower bound instead of an exact count leaves room for small drawing differences. The
        // spin box has two arrows to find, the list below a single one, hence its lower bound.
        EXPECT_GT(pixeles_de_flecha(&monto, flecha, 26), 20) << (oscuro ? "dark" : "light");
        QComboBox lista;
        lista.addItems({"Todo", "Solo vacunas"});
        lista.setStyleSheet(hoja(oscuro));
        EXPECT_GT(pixeles_de_flecha(&lista, flecha, 30), 10) << (oscuro ? "dark" : "light");
    }
}

