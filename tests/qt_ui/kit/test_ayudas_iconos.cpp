/*
 * Checks how button captions are matched to their help texts and how emojis become icons. A
 * caption is reduced to a plain key and looked up in a table, so the tests compare the result with
 * the table's own entry and not with a copy of the wording. Icons cannot be compared with a stored
 * picture, so they are turned into images and judged by the share of painted and coloured pixels.
 * Cache keys show whether two icons are the same one. The program's icon is tried with an empty
 * folder first and then with a logo file written into it.
 */
#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/iconos_qt.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

TEST(Ayudas, CaptionsFindTheirTexts) {
    using ayudas_qt::ayuda_de;
    // The emoji and the count in brackets are no part of the key, so "(0)" and "( 12 )" lead to
    // the same help while the number on the button changes.
    EXPECT_EQ(ayuda_de("📋 En espera (0)"), ayudas_qt::AYUDAS_BOTONES["en espera"]);
    EXPECT_EQ(ayuda_de("📋 En espera ( 12 )"), ayudas_qt::AYUDAS_BOTONES["en espera"]);
    EXPECT_EQ(ayuda_de("⏸ Venta en espera"), ayudas_qt::AYUDAS_BOTONES["venta en espera"]);
    EXPECT_NE(ayuda_de("📋 En espera (0)"), ayuda_de("⏸ Venta en espera"));
    EXPECT_EQ(ayuda_de("↩ Devolución"), ayudas_qt::AYUDAS_BOTONES["devolución"]);
    EXPECT_EQ(ayuda_de("💉 Servicio"), ayudas_qt::AYUDAS_BOTONES["servicio"]);
    EXPECT_EQ(ayuda_de("💳 Cobrar en terminal"), ayudas_qt::AYUDAS_BOTONES["cobrar en terminal"]);
    EXPECT_EQ(ayuda_de("Abrir turno"), ayudas_qt::AYUDAS_BOTONES["abrir turno"]);
    // A caption without an entry gives no value. Extra words are not forgiven either, as the next
    // line shows with "ahora".
    EXPECT_FALSE(ayuda_de("🩺 Consulta"));
    EXPECT_FALSE(ayuda_de("🔒 Cerrar turno ahora"));
    EXPECT_FALSE(ayuda_de(""));
    // Capitals become small, "¡", "," and "!" go, runs of spaces shrink to one and the final "(7)"
    // is cut. "/" and "-" stay.
    EXPECT_EQ(ayudas_qt::_normalizar("  ¡Hola,   Mundo! 3/4 - x (7)"), "hola mundo 3/4 - x");
    // A fixed count, so adding or removing a help text means changing this number too.
    EXPECT_EQ(ayudas_qt::AYUDAS.size(), 18);
    EXPECT_TRUE(ayudas_qt::AYUDAS["agenda"].startsWith("Las citas"));
}

namespace {
// Share of the icon's pixels that are painted and that carry colour (not grey).
std::pair<double, double> pintado_y_color(const QIcon& icono) {
    // Converted to a format with an alpha channel, because the count below tells painted from
    // empty by alpha.
    const QImage img = icono.pixmap(iconos_qt::_TAMANO, iconos_qt::_TAMANO).toImage().convertToFormat(QImage::Format_ARGB32);
    int pintados = 0, color = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0) {
                ++pintados;
                // Grey has three nearly equal channels. (200, 120, 110) differs by 80 between red
                // and green and counts as colour, while (120, 110, 100) does not.
                if (std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40) ++color;
            }
        }
    // Both shares are taken over the whole square and not over the painted part, so the second can
    // never exceed the first.
    const double total = img.width() * img.height();
    return {pintados / total, color / total};
}
}  // namespace

TEST(Iconos, DibujadosEnColorYGuardados) {
    const QIcon a = iconos_qt::icono_para_emoji("💰");
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.cacheKey(), iconos_qt::icono_para_emoji("💰").cacheKey()) << "same emoji, same cached icon";
    const auto [pintado, color] = pintado_y_color(a);
    EXPECT_GT(pintado, 0.2);
    EXPECT_GT(color, 0.1) << "drawn with the colour emoji font";
    const QImage img = a.pixmap(128, 128).toImage();
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "transparent corners";
    // A multi-code-point emoji (woman + ZWJ + doctor) draws as one glyph: about as wide as a single one.
    const auto [compuesto, _] = pintado_y_color(iconos_qt::icono_para_emoji("👩‍⚕️"));
    // The lower limit rules out an empty picture and the upper one a picture that fills nearly the
    // whole square.
    EXPECT_GT(compuesto, 0.15);
    EXPECT_LT(compuesto, 0.95);
}

TEST(Iconos, VentanasYElIconoDelPrograma) {
    QTemporaryDir vacia;
    QDialog d1, d2;
    iconos_qt::poner_icono_ventana(&d1, "🎨");
    iconos_qt::poner_icono_ventana(&d2, "🎨");
    EXPECT_EQ(d1.windowIcon().cacheKey(), d2.windowIcon().cacheKey());
    iconos_qt::poner_icono_ventana(nullptr, "🎨");  // swallowed

    // With no logo in the folder there is no value at all, and that is what makes the window fall
    // back to the paw.
    EXPECT_FALSE(iconos_qt::icono_del_sistema(vacia.path()));
    QDialog login;
    iconos_qt::poner_icono_del_sistema(&login, vacia.path());
    EXPECT_EQ(login.windowIcon().cacheKey(), iconos_qt::icono_para_emoji("🐾").cacheKey()) << "the paw without logo.ico";

    QImage ico(32, 32, QImage::Format_ARGB32);
    ico.fill(Qt::red);
    // Writing ICO depends on an image plugin that may not be installed. PNG bytes under the same
    // name do as well, since Qt can recognise an image by its content.
    ASSERT_TRUE(ico.save(vacia.filePath("logo.ico"), "ICO") || ico.save(vacia.filePath("logo.ico"), "PNG"));
    const auto sistema = iconos_qt::icono_del_sistema(vacia.path());
    ASSERT_TRUE(sistema);
    QDialog principal;
    iconos_qt::poner_icono_del_sistema(&principal, vacia.path());
    EXPECT_NE(principal.windowIcon().cacheKey(), iconos_qt::icono_para_emoji("🐾").cacheKey());
    // The logo is one flat red, so the centre pixel is red whatever size the icon was scaled to.
    EXPECT_EQ(principal.windowIcon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
}
