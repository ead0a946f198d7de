// The fixed business lines and the crop to content.
#include "documents/ticket.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using json = nlohmann::json;
using ticket::CampoExtra;

// Checks how stored lines of either shape become text and position pairs. Text is trimmed, and
// lines left empty are dropped without disturbing the order of the rest. The position must be
// exactly "arriba": "ARRIBA", "arriba " with a space, a number or no value at all give "final". A
// value without a label stands alone, with no colon. Entries that are not objects are skipped, and
// a setting that is not a list gives no lines.
TEST(CamposExtra, NormalizaLasLineasGuardadasEnSuOrden) {
    struct Caso {
        const char* nombre;
        json guardado;
        QList<CampoExtra> esperado;
    };
    const Caso casos[] = {
        {"forma actual, recortada", json::parse(R"([{"texto": "  Tel 555  ", "posicion": "arriba"}])"),
         {{"Tel 555", "arriba"}}},
        {"forma antigua completa", json::parse(R"([{"etiqueta": "RFC", "valor": "ABC"}])"), {{"RFC: ABC", "final"}}},
        {"antigua sin valor", json::parse(R"([{"etiqueta": "RFC", "valor": " "}])"), {}},
        {"antigua solo valor", json::parse(R"([{"valor": " ABC "}])"), {{"ABC", "final"}}},
        // The new text wins over the older pair when both are there.
        {"texto y par", json::parse(R"([{"texto": "Hola", "etiqueta": "RFC", "valor": "ABC"}])"), {{"Hola", "final"}}},
        {"posiciones", json::parse(R"([{"texto": "a", "posicion": "ARRIBA"}, {"texto": "b", "posicion": "arriba "},
                                       {"texto": "c", "posicion": 1}, {"texto": "d", "posicion": "arriba"}])"),
         {{"a", "final"}, {"b", "final"}, {"c", "final"}, {"d", "arriba"}}},
        {"vacías y basura", json::parse(R"([{"texto": "   "}, 7, "x", null, {"texto": "ok"}])"), {{"ok", "final"}}},
        {"ausente", json(), {}},
        {"no es lista", json::parse(R"({"texto": "a"})"), {}},
    };
    for (const Caso& c : casos) EXPECT_EQ(ticket::campos_extra_activos(c.guardado), c.esperado) << c.nombre;
}

// Writing and reading back must return the same lines, so saving the settings again does not alter
// them.
TEST(CamposExtra, SeGuardanEnLaFormaNueva) {
    const json lista = ticket::campos_extra_a_json({{"RFC: ABC", "final"}, {"Tel", "arriba"}});
    EXPECT_EQ(lista, json::parse(R"([{"texto": "RFC: ABC", "posicion": "final"}, {"texto": "Tel", "posicion": "arriba"}])"));
    EXPECT_EQ(ticket::campos_extra_activos(lista), (QList<CampoExtra>{{"RFC: ABC", "final"}, {"Tel", "arriba"}}));
}

namespace {
QImage blanca(int ancho, int alto, QImage::Format formato) {
    QImage img(ancho, alto, formato);
    // A new QImage has undefined pixels, so without this fill stray values could count as ink.
    img.fill(Qt::white);
    return img;
}
}  // namespace

TEST(Recorte, CortaDosFilasDebajoDeLaUltimaConTinta) {
    struct Caso {
        const char* nombre;
        int fila_tinta;  // -1: none
        QRgb color;
        int respiro;
        int alto;
    };
    // The expected height is the ink row + 1 + respiro, capped at the image: 40 + 1 + 2 = 43,
    // while 98 + 1 + 2 = 101 stays at 100. An image without ink keeps its full height instead of
    // shrinking to nothing.
    const Caso casos[] = {
        {"toda blanca", -1, 0, 2, 100},
        {"tinta a media altura", 40, qRgb(0, 0, 0), 2, 43},
        {"respiro propio", 40, qRgb(0, 0, 0), 0, 41},
        {"tinta en la última fila", 99, qRgb(0, 0, 0), 2, 100},
        {"tinta en la penúltima", 98, qRgb(0, 0, 0), 2, 100},
        // BT.601 gives 249 for this yellow: it is ink, although Qt's grey would call it 252.
        {"amarillo pálido", 10, qRgb(255, 255, 200), 2, 13},
        {"gris 250 no es tinta", 10, qRgb(250, 250, 250), 2, 100},
        {"gris 249 sí", 10, qRgb(249, 249, 249), 2, 13},
    };
    // Ticket images are RGB; report images may come in any format.
    for (const QImage::Format formato : {QImage::Format_RGB888, QImage::Format_ARGB32}) {
        for (const Caso& c : casos) {
            QImage img = blanca(30, 100, formato);
            // One pixel is enough to make its row count as ink. The case with -1 paints nothing.
            if (c.fila_tinta >= 0) img.setPixel(17, c.fila_tinta, c.color);
            const QImage r = ticket::recortar_al_contenido(img, c.respiro);
            EXPECT_EQ(r.height(), c.alto) << c.nombre;
            EXPECT_EQ(r.width(), 30) << c.nombre;
            EXPECT_EQ(r.format(), img.format()) << c.nombre;
            if (c.fila_tinta >= 0) {
                // The rows kept must stay in place: the crop removes from the bottom and does not
                // shift the picture.
                EXPECT_EQ(r.pixel(17, c.fila_tinta), img.pixel(17, c.fila_tinta)) << c.nombre;
            }
        }
    }
}
