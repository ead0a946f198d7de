// The ticket is checked by what it draws (the plan the painter follows) and by pixels only for
// colour, logo and crop.
#include "documents/ticket.h"

#include "comun/texto_legible.h"
#include "store/errores.h"
#include "venta_de_prueba.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using json = nlohmann::json;
using ticket::Alineacion;
using ticket::Letra;
using ticket::PlanTicket;
using ticket::Trazo;

namespace {

// Lays the given changes over a base of ticket settings, key by key, so a test names just what it
// varies. A value is replaced whole, not merged: passing campos_extra swaps the entire list. A
// null json has nothing to iterate, so calls that pass {} get the base unchanged.
json config(json cambios = json::object()) {
    json c = {{"fuente_familia", "Courier New"}, {"fuente_tamano", 20}, {"mostrar_logo", true}, {"negrita", false},
              {"campos_extra", json::array()},   {"ancho_papel_px", 576}, {"escala_contenido", 100}};
    for (auto it = cambios.begin(); it != cambios.end(); ++it) c[it.key()] = it.value();
    return c;
}

// Plans a ticket from the sample sale, settings, options and lines, with each part replaceable.
// Changes go through config() first, so a plan made here has a 576-pixel paper and size 20 unless
// the caller overrides them; a test that needs truly absent settings has to call planear_ticket
// itself.
PlanTicket plan(const Fila& venta = prueba::venta(), json cambios = json::object(), ticket::OpcionesTicket op = {},
                const Filas& detalle = prueba::lineas_de_muestra()) {
    return ticket::planear_ticket("Mi Veterinaria", venta, detalle, config(std::move(cambios)), op);
}

// Collects the drawn strings in drawing order and skips the rules, so a comparison with the result
// checks order as well as content.
QStringList textos(const PlanTicket& p) {
    QStringList t;
    for (const Trazo& tr : p.trazos)
        if (tr.tipo == Trazo::Tipo::Texto) t << tr.texto;
    return t;
}

// Returns the first text stroke whose whole string matches, or null when there is none. The
// pointer looks into p.trazos, so the plan must outlive it and its list must stay unchanged. A
// string drawn twice yields its earlier position, which is why tests look up strings that are
// unique on the ticket.
const Trazo* buscar(const PlanTicket& p, const QString& texto) {
    for (const Trazo& tr : p.trazos)
        if (tr.tipo == Trazo::Tipo::Texto && tr.texto == texto) return &tr;
    return nullptr;
}

// Measures against a one-pixel image instead of the screen, so that the metrics are those of an
// image paint device. The name-limit test compares this width with the plan's limit using ==, so a
// different device here could keep it from finding a match.
double ancho_en(const QFont& letra, const QString& texto) {
    const QImage lienzo(1, 1, QImage::Format_RGB888);
    return QFontMetricsF(letra, &lienzo).horizontalAdvance(texto);
}

// Writes a PNG whose top half is opaque blue and whose bottom half stays transparent, and returns
// its path. The file lives as long as the temporary folder, and a second call with the same folder
// overwrites it.
QString logo_de_prueba(const QTemporaryDir& carpeta, int ancho, int alto) {
    QImage img(ancho, alto, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(0, 0, ancho, alto / 2, QColor(0, 0, 200));
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString ruta = carpeta.filePath(QStringLiteral("logo.png"));
    img.save(ruta);
    return ruta;
}

}  // namespace

// Each row gives a letter size and a scale, then the sizes expected from them. For 30 at 75 %:
// 22.5 becomes 22, the small letter is 22 - 4 = 18, the row is 22 * 1.4 = 30.8 cut to 30, the
// margin is 16 * 0.75 = 12 and the logo is 160 * 0.75 = 120 wide. The small letter has the same
// floor of 8: at size 10 it is 8, not 6.
TEST(TicketMedidas, TamanosSegunLetraYEscala) {
    struct Caso {
        json tamano, escala;
        int t, chica, linea, margen, logo;
    };
    const Caso casos[] = {
        {20, 100, 20, 16, 28, 16, 160},
        {30, 150, 45, 41, 62, 24, 240},  // 45 * 1.4 is 62.99..., kept at 62
        {30, 75, 22, 18, 30, 12, 120},   // 22.5 rounds to the even 22
        {26, 75, 20, 16, 28, 12, 120},   // 19.5 rounds to the even 20
        {22, 125, 28, 24, 39, 20, 200},  // 27.5 rounds to the even 28
        {20, 40, 10, 8, 14, 8, 80},      // 40 % draws at 50 %
        {20, 250, 40, 36, 56, 32, 320},  // 250 % draws at 200 %
        {4, 50, 8, 8, 11, 8, 80},        // never below 8
        {"24", "110", 26, 22, 36, 18, 176},  // numbers written as text are numbers
    };
    QTemporaryDir carpeta;
    // The picture is twice as wide as it is high, so the height check below, half the width, shows
    // that scaling keeps its proportions.
    const QString logo = logo_de_prueba(carpeta, 300, 150);
    for (const Caso& c : casos) {
        const PlanTicket p = plan(prueba::venta(), {{"fuente_tamano", c.tamano}, {"escala_contenido", c.escala}},
                                  {.logo_path = logo});
        const auto& m = p.medidas;
        // Names the failing row by its inputs as written in JSON, so that the text "24" can be
        // told from the number 24.
        const std::string caso = c.tamano.dump() + " @ " + c.escala.dump();
        EXPECT_EQ(m.tamano, c.t) << caso;
        EXPECT_EQ(m.tamano_chica, c.chica) << caso;
        EXPECT_EQ(m.alto_linea, c.linea) << caso;
        EXPECT_EQ(m.margen, c.margen) << caso;
        EXPECT_EQ(p.logo.width(), c.logo) << caso;
        EXPECT_EQ(p.logo.height(), c.logo / 2) << caso;
        // The fonts must carry the same pixel sizes as the measures; otherwise the rows would be
        // spaced for one letter and drawn with another.
        EXPECT_EQ(p.letras[int(Letra::Principal)].pixelSize(), c.t) << caso;
        EXPECT_EQ(p.letras[int(Letra::Chica)].pixelSize(), c.chica) << caso;
    }
}

// With a 576-pixel paper and a 16-pixel margin the printable width is 576 - 32 = 544, running from
// 16 to 560 with its centre at 288. The quantity column then ends at 16 + 299.2 = 315.2 and the
// price column at 16 + 408 = 424.
TEST(TicketMedidas, ColumnasYBordes) {
    const PlanTicket p = plan();
    const auto& m = p.medidas;
    EXPECT_EQ(m.izquierda, 16);
    EXPECT_EQ(m.derecha, 560);
    EXPECT_EQ(m.centro, 288);
    EXPECT_DOUBLE_EQ(m.columna_cantidad, 16 + 544 * 0.55);
    EXPECT_DOUBLE_EQ(m.columna_precio, 16 + 544 * 0.75);
    ASSERT_NE(buscar(p, "Cant"), nullptr);
    // For right-aligned text x is the right edge, so the figures of a column line up at their last
    // digit, and "Subt." ends exactly at the printable border.
    EXPECT_EQ(buscar(p, "Cant")->alineacion, Alineacion::Derecha);
    EXPECT_EQ(buscar(p, "Cant")->x, m.columna_cantidad);
    EXPECT_EQ(buscar(p, "P.Unit")->x, m.columna_precio);
    EXPECT_EQ(buscar(p, "Subt.")->x, m.derecha);
    EXPECT_EQ(buscar(p, "Producto")->letra, Letra::ChicaNegrita);
    EXPECT_EQ(buscar(p, "TOTAL: 690.00")->letra, Letra::PrincipalNegrita);
    EXPECT_EQ(buscar(p, "TOTAL: 690.00")->x, m.derecha);
    EXPECT_EQ(buscar(p, "Mi Veterinaria")->alineacion, Alineacion::Centro);
    // The paper width given by the caller wins over the settings.
    EXPECT_EQ(plan(prueba::venta(), {}, {.ancho_px = 384}).medidas.ancho, 384);
}

TEST(TicketMedidas, LaAlturaContadaEsLaQueSeDibuja) {
    // Whatever the content, the last row drawn ends exactly one margin above the canvas's bottom.
    QTemporaryDir carpeta;
    const QString logo = logo_de_prueba(carpeta, 200, 100);
    // Two final lines make the last stroke one of the business lines instead of the closing words,
    // so the height must also count that block.
    const json finales = json::parse(R"([{"texto": "Síguenos", "posicion": "final"}, {"texto": "RFC X", "posicion": "final"}])");
    struct Caso {
        const char* nombre;
        json cambios;
        ticket::OpcionesTicket op;
        Fila venta;
    };
    const Caso casos[] = {
        {"simple", {}, {}, prueba::venta()},
        {"logo y finales", {{"campos_extra", finales}}, {.logo_path = logo}, prueba::venta()},
        {"30 al 100 % con final", {{"fuente_tamano", 30}, {"campos_extra", finales}}, {}, prueba::venta()},
        {"nota de copia y ahorro", {}, {.copia = "FARMACIA"},
         prueba::venta({{"tipo_venta", "CON_RECETA"}, {"doctor_nombre", "Dra. Ruiz"}, {"descuento_monto", 5.0}})},
        {"tarjeta", {{"escala_contenido", 150}}, {}, prueba::venta({{"recibido", QVariant()}, {"metodo_pago", "Tarjeta"}})},
    };
    for (const Caso& c : casos) {
        const PlanTicket p = plan(c.venta, c.cambios, c.op);
        ASSERT_FALSE(p.trazos.isEmpty());
        const Trazo& ultimo = p.trazos.last();
        // The height is counted from a full row even when the last text uses the small letter.
        // With the sample settings a row is 28 and the margin 16, so the last text must start 44
        // pixels above the bottom. Adding a kind of row without counting it in the height breaks
        // this equality.
        EXPECT_EQ(ultimo.y + p.medidas.alto_linea + p.medidas.margen, p.medidas.alto) << c.nombre;
    }
}

TEST(TicketMedidas, LasLineasFinalesNoSeCortan) {
    // 30 at 100 %: a 26-pixel small font over a 16-pixel margin. Drawn on a taller canvas, the
    // cropped ticket must be the same picture.
    const json finales = json::parse(R"([{"texto": "Síguenos en Facebook", "posicion": "final"}])");
    // The plan is not const because its height is raised below while the strokes stay as planned;
    // the two pictures can then differ only by what the canvas edge cuts off.
    PlanTicket p = plan(prueba::venta(), {{"fuente_tamano", 30}, {"campos_extra", finales}});
    const QImage normal = ticket::recortar_al_contenido(ticket::pintar_plan(p));
    // The extra 300 rows are blank paper, which the crop removes. If the normal canvas had clipped
    // the descenders of the last line, the taller one would show more ink and the comparison would
    // fail.
    p.medidas.alto += 300;
    const QImage alta = ticket::recortar_al_contenido(ticket::pintar_plan(p));
    EXPECT_EQ(normal.size(), alta.size());
    EXPECT_TRUE(normal == alta);
    // The one-call function must give the same picture as planning, painting and cropping by hand,
    // so the checks made on a plan also hold for the finished image.
    EXPECT_EQ(normal, ticket::generar_ticket_imagen("Mi Veterinaria", prueba::venta(), prueba::lineas_de_muestra(),
                                                    config({{"fuente_tamano", 30}, {"campos_extra", finales}})));
}

TEST(TicketRenglones, UnNombreJustoEnElLimiteCabeYUnoMasAnchoBaja) {
    // Find a paper on which n letters are exactly as wide as the limit, then check both sides of it.
    const PlanTicket base = plan();
    const QFont chica = base.letras[int(Letra::Chica)];
    // The name's room stops short of the quantity column by the widest quantity and a gap.
    const double hueco = base.medidas.columna_cantidad - base.medidas.izquierda - base.medidas.limite_nombre;
    // The room kept free must fit at least the column's own heading plus 8 pixels, even when the
    // quantities below it are narrower.
    EXPECT_GE(hueco, 8 + ancho_en(chica, "Cant"));
    QString nombre;
    int papel = 0;
    // Tries longer and longer names until one meets the limit exactly. Each pixel of paper moves
    // the quantity column by just 0.55, so most names have no paper whose limit equals their
    // width.
    for (int n = 1; n <= 120 && papel == 0; ++n) {
        const QString candidato(n, QLatin1Char('a'));
        const double w = ancho_en(chica, candidato);
        // limit = W * 0.55 - hueco with W = paper - 32.
        const int aprox = static_cast<int>(std::lround((w + hueco) / 0.55)) + 32;
        // The estimate inverts the limit formula: if w + hueco were 110, then 110 / 0.55 + 32
        // gives a paper of 232. Two pixels to either side absorb the rounding, and the bounds 100
        // and 4000 keep the search within the widths that planear_ticket accepts, since others
        // throw.
        for (int ancho = std::max(100, aprox - 2); ancho <= std::min(4000, aprox + 2); ++ancho)
            if (plan(prueba::venta(), {{"ancho_papel_px", ancho}}).medidas.limite_nombre == w) {
                papel = ancho;
                nombre = candidato;
                break;
            }
    }
    // Stops here when the search fails; the cases below would otherwise run with an empty name on
    // a paper of width 0.
    ASSERT_GT(papel, 0) << "no paper width puts the limit on a whole name";

    struct Caso {
        QString nombre;
        int papel;
        bool un_renglon;
    };
    const Caso casos[] = {
        {nombre, papel, true},
        {nombre + "a", papel, false},
        {nombre, papel - 2, false},  // the limit one pixel short of the name
        {"Croqueta", papel, true},
    };
    for (const Caso& c : casos) {
        // One product with quantity 3 keeps the search for "3" unambiguous: the price and the
        // amount are drawn with decimals, as "10.00" and "30.00", and the lookup matches whole
        // strings.
        const PlanTicket p = plan(prueba::venta(), {{"ancho_papel_px", c.papel}}, {},
                                  {prueba::linea(c.nombre, 3, 10, 30)});
        const Trazo* texto_nombre = buscar(p, c.nombre);
        const Trazo* cantidad = buscar(p, "3");
        ASSERT_TRUE(texto_nombre && cantidad);
        EXPECT_EQ(cantidad->y == texto_nombre->y, c.un_renglon) << c.nombre.size() << " @ " << c.papel;
        // A name that does not fit keeps its own row and its figures go exactly one row lower,
        // with no blank row between.
        if (!c.un_renglon) {
            EXPECT_EQ(cantidad->y, texto_nombre->y + p.medidas.alto_linea);
        }
    }
}

TEST(TicketRenglones, LineasDeInformacionYPie) {
    // Mixes both stored shapes in one list: the older label and value pair is joined as "RFC:
    // ABC", while the pair with an empty value leaves no line, not even its label.
    const json viejas = json::parse(R"([{"etiqueta": "RFC", "valor": "ABC"}, {"etiqueta": "Tel", "valor": ""},
                                        {"texto": "Dirección 1", "posicion": "arriba"}])");
    struct Caso {
        const char* nombre;
        Fila venta;
        json cambios;
        ticket::OpcionesTicket op;
        // Strings in estan must match a drawn text whole. Those in no_estan are prefixes, so a
        // label is caught whatever value follows it.
        QStringList estan;
        QStringList no_estan;  // prefixes
    };
    // The cases pin which data brings out which line. Doctor data is ignored unless the sale is
    // CON_RECETA, a null full name falls back to the user name, and an empty client or employee
    // drops its line. The note to attach the prescription does not appear on a prescription sale
    // without a copy name. A negative saving is still printed, with its sign.
    const Caso casos[] = {
        {"id y fecha", prueba::venta({{"id", 7}}), {}, {}, {"Ticket No: 000007", "Fecha: 2026-08-30 12:34:56"}, {"Copia: "}},
        {"sin receta", prueba::venta({{"tipo_venta", "SIN_RECETA"}, {"doctor_nombre", "Dr. X"}, {"doctor_cedula", "99"}}), {}, {},
         {"Tipo: Sin receta"}, {"Médico: ", "Cédula profesional: "}},
        {"con receta", prueba::venta({{"tipo_venta", "CON_RECETA"}, {"doctor_nombre", "Dr. X"}, {"doctor_cedula", "99"}}), {}, {},
         {"Tipo: Con receta", "Médico: Dr. X", "Cédula profesional: 99"}, {"*** ANEXAR"}},
        {"empleado borrado", prueba::venta({{"empleado_nombre_completo", QVariant()}, {"empleado_usuario", "ana"}}), {}, {},
         {"Atendido por: ana"}, {}},
        {"nombre completo", prueba::venta({{"empleado_nombre_completo", "Ana Ruiz"}}), {}, {}, {"Atendido por: Ana Ruiz"}, {}},
        {"sin empleado", prueba::venta({{"empleado_usuario", ""}}), {}, {}, {}, {"Atendido por: "}},
        {"mascota y copia", prueba::venta({{"mascota_nombre", "Firulais"}}), {}, {.copia = "CLIENTE"},
         {"Mascota: Firulais", "Copia: CLIENTE"}, {"*** ANEXAR"}},
        {"sin cliente", prueba::venta({{"cliente", ""}}), {}, {}, {}, {"Cliente: "}},
        {"tarjeta", prueba::venta({{"metodo_pago", "Tarjeta"}, {"recibido", QVariant()}, {"cambio", QVariant()}}), {}, {},
         {"Pago: Tarjeta"}, {"Recibido:", "Cambio:"}},
        {"efectivo", prueba::venta(), {}, {}, {"Recibido:", "700.00", "Cambio:", "10.00"}, {"Ahorraste"}},
        {"promoción redondeada", prueba::venta({{"descuento_monto", -0.5}}), {}, {}, {"Ahorraste (promoción):", "-0.50"}, {}},
        {"descuento 10 %", prueba::venta({{"descuento_monto", 69.0}, {"descuento_porcentaje", 10}}), {}, {},
         {"Ahorraste (10%):", "69.00"}, {"Ahorraste (promoción):"}},
        // The rate as stored, never rounded to a whole number.
        {"descuento 7.5 %", prueba::venta({{"descuento_monto", 51.75}, {"descuento_porcentaje", 7.5}}), {}, {},
         {"Ahorraste (7.5%):", "51.75"}, {"Ahorraste (8%)", "Ahorraste (promoción):"}},
        {"descuento 12.25 %", prueba::venta({{"descuento_monto", 84.53}, {"descuento_porcentaje", 12.25}}), {}, {},
         {"Ahorraste (12.25%):"}, {"Ahorraste (12%)"}},
        {"miles", prueba::venta({{"total", 1234.5}}), {}, {}, {"TOTAL: 1,234.50"}, {}},
        {"líneas antiguas", prueba::venta(), {{"campos_extra", viejas}}, {}, {"RFC: ABC", "Dirección 1"}, {"Tel"}},
    };
    for (const Caso& c : casos) {
        // Label and amount are separate strokes, so "Recibido:" and "700.00" are looked for as two
        // strings.
        const QStringList t = textos(plan(c.venta, c.cambios, c.op));
        for (const QString& e : c.estan) EXPECT_TRUE(t.contains(e)) << c.nombre << ": " << e.toStdString();
        for (const QString& n : c.no_estan)
            for (const QString& x : t) EXPECT_FALSE(x.startsWith(n)) << c.nombre << ": " << x.toStdString();
    }
}

TEST(TicketRenglones, OrdenYLugarDeCadaParte) {
    const json campos = json::parse(R"([{"texto": "RFC ABC", "posicion": "arriba"}, {"texto": "Síguenos", "posicion": "final"}])");
    // A negative price and a four-digit amount go through the same run, so the sign, the two
    // decimals and the thousands comma are checked inside the columns too.
    const PlanTicket p = plan(prueba::venta({{"mascota_nombre", "Luna"}, {"total", 1234.5}}), {{"campos_extra", campos}}, {},
                              {prueba::linea("Croqueta", 2, -12.5, 1234.5)});
    // The full sequence of texts. The "arriba" line comes after the sale data and before the table
    // heading, and the "final" line comes after the closing words. Moving a block in the planner
    // means moving it here.
    const QStringList esperado{"Mi Veterinaria", "Ticket No: 000001", "Fecha: 2026-08-30 12:34:56", "Cliente: Cliente Mostrador",
                               "Mascota: Luna", "Atendido por: mostrador", "RFC ABC", "Producto", "Cant", "P.Unit", "Subt.",
                               "Croqueta", "2", "-12.50", "1,234.50", "TOTAL: 1,234.50", "Pago: Efectivo", "Recibido:",
                               "700.00", "Cambio:", "10.00", "¡Gracias por su compra!", "Conserve su ticket", "Síguenos"};
    EXPECT_EQ(textos(p), esperado);
    const int h = p.medidas.alto_linea;
    int reglas = 0;
    for (const Trazo& t : p.trazos)
        if (t.tipo == Trazo::Tipo::Regla) {
            ++reglas;
            EXPECT_EQ(t.x, p.medidas.izquierda);
            EXPECT_EQ(t.x_fin, p.medidas.derecha);
            // A rule lies a quarter of a row below the start of its row, and rows start at the
            // margin plus whole rows. With h = 28 and a margin of 16, a rule in the fourth row is
            // at 16 + 84 + 7 = 107, and 107 - 7 - 16 = 84 is a multiple of 28. This holds because
            // the plan has no logo to shift the rows.
            EXPECT_EQ((t.y - h / 4 - p.medidas.margen) % h, 0);
        }
    EXPECT_EQ(reglas, 4);
    // The final line is one empty row below the closing lines, centred.
    EXPECT_EQ(buscar(p, "Síguenos")->y, buscar(p, "Conserve su ticket")->y + 2 * h);
    EXPECT_EQ(buscar(p, "Síguenos")->alineacion, Alineacion::Centro);
    EXPECT_EQ(buscar(p, "Recibido:")->alineacion, Alineacion::Izquierda);
    EXPECT_EQ(buscar(p, "700.00")->alineacion, Alineacion::Derecha);
    // Label and amount share one row, one at each border.
    EXPECT_EQ(buscar(p, "700.00")->y, buscar(p, "Recibido:")->y);
}

TEST(TicketFallos, AjustesMalosOVentaIncompletaDanUnaFraseEnEspanol) {
    struct Caso {
        json cambios;
        Fila venta;
        QString mensaje;
    };
    // The message quotes the rejected value: text appears without its JSON quotes, other values as
    // JSON writes them, such as null or []. A setting that is present but null is an error, unlike
    // an absent one, which takes a default. A sale lacking the key "recibido" is refused too,
    // whereas a card sale with that key set to null is planned normally.
    const Caso casos[] = {
        {{{"ancho_papel_px", "abc"}}, prueba::venta(), "El ancho de papel del ticket no es válido: «abc»."},
        {{{"ancho_papel_px", 99}}, prueba::venta(), "El ancho de papel del ticket no es válido: «99»."},
        {{{"ancho_papel_px", 4001}}, prueba::venta(), "El ancho de papel del ticket no es válido: «4001»."},
        {{{"fuente_tamano", "grande"}}, prueba::venta(), "El tamaño de letra del ticket no es válido: «grande»."},
        {{{"fuente_tamano", nullptr}}, prueba::venta(), "El tamaño de letra del ticket no es válido: «null»."},
        {{{"escala_contenido", json::array()}}, prueba::venta(), "La escala del contenido del ticket no es válida: «[]»."},
        {{}, prueba::venta({}, "fecha"), "A la venta le falta el dato «fecha»."},
        {{}, prueba::venta({}, "recibido"), "A la venta le falta el dato «recibido»."},
    };
    for (const Caso& c : casos) {
        // Reaching the line after the call means nothing was thrown; ADD_FAILURE records that and
        // lets the remaining cases run. Another exception type is not caught here and fails the
        // whole test.
        try {
            ticket::generar_ticket_imagen("X", c.venta, {}, config(c.cambios));
            ADD_FAILURE() << "no error for " << c.mensaje.toStdString();
        } catch (const ErrorValidacion& e) {
            EXPECT_EQ(e.mensaje(), c.mensaje);
        }
    }
    // The edges of the range are valid papers.
    EXPECT_EQ(ticket::generar_ticket_imagen("X", prueba::venta(), {}, config({{"ancho_papel_px", 100}})).width(), 100);
    EXPECT_EQ(ticket::generar_ticket_imagen("X", prueba::venta(), {}, config({{"ancho_papel_px", 4000}})).width(), 4000);
}

// Calls the planner with an empty object, not through plan(), because config() would fill in the
// settings. The drawing's own defaults, 480 and 16, differ from the 576 and 20 of the sample
// settings, so a mix-up would show.
TEST(TicketFallos, AjustesAusentesUsanLosValoresPropiosDelDibujo) {
    const PlanTicket p = ticket::planear_ticket("X", prueba::venta(), {}, json::object());
    EXPECT_EQ(p.medidas.ancho, 480);
    EXPECT_EQ(p.medidas.tamano, 16);
    // With bold off, the bold slot holds the very same font as the plain one; strokes can ask for
    // the bold letter without checking the setting.
    EXPECT_EQ(p.letras[int(Letra::PrincipalNegrita)], p.letras[int(Letra::Principal)]);
    // A family that is not offered uses the Courier New files; bold loads the bold file.
    const PlanTicket desconocida = plan(prueba::venta(), {{"fuente_familia", "Papyrus"}, {"negrita", true}});
    EXPECT_EQ(desconocida.letras[int(Letra::Chica)].family(), plan().letras[int(Letra::Chica)].family());
    // The setting affects just the bold slots: the plain small letter stays at normal weight on
    // the same ticket.
    EXPECT_EQ(desconocida.letras[int(Letra::ChicaNegrita)].weight(), QFont::Bold);
    EXPECT_EQ(desconocida.letras[int(Letra::Chica)].weight(), QFont::Normal);
}

TEST(TicketImagen, LogoNotaRojaYRecorte) {
    QTemporaryDir carpeta;
    const QString logo = logo_de_prueba(carpeta, 200, 100);
    const Fila con_receta = prueba::venta({{"tipo_venta", "CON_RECETA"}});
    struct Caso {
        const char* nombre;
        json cambios;
        ticket::OpcionesTicket op;
        bool hay_logo;
    };
    // A switched-off logo and a missing file both give a ticket without a logo instead of an
    // error. The three cases use the FARMACIA copy of a prescription sale, which brings out the
    // red note examined below.
    const Caso casos[] = {
        {"con logo", {}, {.logo_path = logo, .copia = "FARMACIA"}, true},
        {"logo apagado", {{"mostrar_logo", false}}, {.logo_path = logo, .copia = "FARMACIA"}, false},
        {"archivo que no existe", {}, {.logo_path = carpeta.filePath("no.png"), .copia = "FARMACIA"}, false},
    };
    QFile basura(carpeta.filePath("roto.png"));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    basura.write("no es una imagen");
    // Closing flushes the bytes to disk, so the planner reads a file that exists but holds no
    // picture.
    basura.close();
    for (const Caso& c : casos) {
        // The plan supplies the positions and the image the pixels, both from the same inputs.
        // Cropping takes rows from the bottom alone, so a y from the plan still points at the same
        // row in the cropped image.
        const PlanTicket p = plan(con_receta, c.cambios, c.op);
        EXPECT_EQ(!p.logo.isNull(), c.hay_logo) << c.nombre;
        const QImage img = ticket::generar_ticket_imagen("Mi Veterinaria", con_receta, prueba::lineas_de_muestra(),
                                                         config(c.cambios), c.op);
        EXPECT_EQ(img.format(), QImage::Format_RGB888);
        EXPECT_EQ(img.width(), 576);
        // Cropped two rows below the closing lines' ink.
        EXPECT_LT(img.height(), p.medidas.alto) << c.nombre;
        // Cropping a cropped ticket must change nothing: its last ink already has exactly two rows
        // below it.
        EXPECT_EQ(img, ticket::recortar_al_contenido(img)) << c.nombre;
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
        // The logo's blue top half sits centred at the top margin.
        const QColor centro_logo = img.pixelColor(288, 16 + 10);
        // Without a logo the same pixel must not be this blue, so the comparison checks both
        // presence and absence.
        EXPECT_EQ(centro_logo == QColor(0, 0, 200), c.hay_logo) << c.nombre;
        // The prescription note is red.
        const Trazo* nota = buscar(p, "*** ANEXAR RECETA MÉDICA ***");
        ASSERT_NE(nota, nullptr);
        bool rojo = false;
        // Searches just the rows of the note, over the full width, and stops at the first red
        // pixel.
        for (int y = nota->y; y < nota->y + p.medidas.alto_linea && !rojo; ++y)
            for (int x = 0; x < img.width() && !rojo; ++x) {
                const QColor px = img.pixelColor(x, y);
                // Smoothed letter edges blend with the paper, so the test asks for one clearly red
                // pixel, not an exact colour. White fails on its green and blue, black on its red.
                rojo = px.red() > 200 && px.green() < 80 && px.blue() < 80;
            }
        EXPECT_TRUE(rojo) << c.nombre;
    }
    // A file that cannot be read as an image counts as no logo.
    EXPECT_TRUE(plan(con_receta, {}, {.logo_path = basura.fileName()}).logo.isNull());
}

TEST(TicketTexto, MismoTicketEnCuarentaColumnas) {
    const Fila venta = prueba::venta({{"descuento_monto", 69.0}, {"descuento_porcentaje", 10}, {"total", 1234.5}});
    // The business lines are passed in the options as text and position pairs, not through
    // settings as for the drawn ticket.
    const QString texto = ticket::generar_ticket_texto(
        "Mi Veterinaria", venta, {prueba::linea("Croqueta adulto 10kg", 1, 480, 480), prueba::linea("Consulta", 2, 1000, 2000)},
        {.campos_extra = {{"RFC ABC", "arriba"}, {"Síguenos", "final"}}});
    // The figures end at columns 22, 31 and 40, so a product row is 22 + 9 + 9 characters.
    // "Croqueta adulto 10kg" takes 20 and leaves no room for the quantity, so its figures go to
    // the next line. In the totals the label ends at column 29 and the amount fills the other 11.
    // Centred text has spaces on the left alone: 14 letters get (40 - 14) / 2 = 13.
    const QStringList esperado{
        "========================================",
        "             Mi Veterinaria",
        "========================================",
        "Ticket No: 000001",
        "Fecha: 2026-08-30 12:34:56",
        "Cliente: Cliente Mostrador",
        "Atendido por: mostrador",
        "RFC ABC",
        "----------------------------------------",
        "Producto          Cant   P.Unit    Subt.",
        "----------------------------------------",
        "Croqueta adulto 10kg",
        "                     1   480.00   480.00",
        "Consulta             2 1,000.00 2,000.00",
        "----------------------------------------",
        "     Descuento cliente (10%):     -69.00",
        "                   Ahorraste:      69.00",
        "                       TOTAL:   1,234.50",
        "                        Pago:   Efectivo",
        "                    Recibido:     700.00",
        "                      Cambio:      10.00",
        "========================================",
        "        ¡Gracias por su compra!",
        "           Conserve su ticket",
        "----------------------------------------",
        "                Síguenos",
    };
    // Splitting keeps empty pieces, so a newline at the end of the text or a blank line inside it
    // would break the match.
    EXPECT_EQ(texto.split('\n'), esperado);
    // A discount without a percentage is labelled as a promotion; with one, the label names the
    // client discount and its rate.
    EXPECT_TRUE(ticket::generar_ticket_texto("X", prueba::venta({{"descuento_monto", 3.0}}), {})
                    .contains("         Promoción aplicada:      -3.00"));
    EXPECT_TRUE(ticket::generar_ticket_texto(
                    "X", prueba::venta({{"descuento_monto", 51.75}, {"descuento_porcentaje", 7.5}}), {})
                    .contains("    Descuento cliente (7.5%):     -51.75"));
}

// The paper's worst cases: narrow rolls, big letters, five-digit prices, long names. Every text is
// checked by the box the painter puts it in: none overlaps another, none leaves the printable width,
// and nothing is cut (every word of a long text is drawn somewhere).
TEST(TicketRenglones, NadaSeEnciamaNiSaleDelPapel) {
    const QString nombre60 = QStringLiteral("Alimento premium para perro adulto raza grande sabor pollo 15");
    ASSERT_GE(nombre60.size(), 60);
    const QString negocio = QStringLiteral("Clínica Veterinaria y Estética Canina Los Cuatro Caminos del Sur");
    // The figures vary from one to three digits in the quantity and from 0.50 to 99,999.99 in the
    // price, so the columns are sized by their widest entry and not by a typical one.
    const Filas caras{prueba::linea("Croqueta adulto 10kg", 12, 1234.5, 14814.0), prueba::linea(nombre60, 1, 99999.99, 99999.99),
                      prueba::linea("Jeringa", 100, 0.5, 50.0), prueba::linea("Consulta", 1, 210, 210)};
    const Fila venta = prueba::venta({{"total", 107543.52}, {"recibido", 110000.0}, {"cambio", 2456.48},
                                      {"descuento_monto", 7529.97}, {"descuento_porcentaje", 7.5},
                                      {"tipo_venta", "CON_RECETA"},
                                      {"doctor_nombre", "Dra. María Fernanda Villaseñor de la Garza"},
                                      {"mascota_nombre", "Firulais"}});
    // The account name is 35 characters without a space, so wrapping at spaces alone may not make
    // it fit. It is left out of the word check below, which expects words to stay whole, but it
    // must still stay inside the borders.
    const json finales = json::parse(R"([{"texto": "Síguenos en Facebook e Instagram como @clinicaveterinarialoscuatrocaminos", "posicion": "final"},
                                         {"texto": "RFC CVE123456T1A  Av. Insurgentes Sur 1234, Col. Del Valle", "posicion": "arriba"}])");
    int casos = 0, aparte = 0;
    // Crosses 2 papers, 3 sizes, 3 scales, 2 families and 2 weights: 72 plans in total.
    for (const int papel : {384, 576})
        for (const int tamano : {16, 20, 24})
            for (const int escala : {100, 90, 75})
                for (const char* familia : {"Courier New", "Arial"})
                    for (const bool negrita : {false, true}) {
                        const json cambios = {{"ancho_papel_px", papel}, {"fuente_tamano", tamano},
                                              {"escala_contenido", escala}, {"fuente_familia", familia},
                                              {"negrita", negrita}, {"campos_extra", finales}};
                        const PlanTicket p = ticket::planear_ticket(negocio, venta, caras, config(cambios),
                                                                    {.copia = "FARMACIA"});
                        const std::string caso = std::to_string(papel) + "/" + std::to_string(tamano) + "/" +
                                                 std::to_string(escala) + "/" + familia + (negrita ? "/b" : "");
                        ++casos;
                        // Counts the plans that put the figures on their own row; the checks after
                        // the loops need some but not all of the 72.
                        aparte += p.medidas.cifras_aparte;
                        QList<QRectF> cajas;
                        QStringList palabras;
                        for (const Trazo& t : p.trazos) {
                            if (t.tipo != Trazo::Tipo::Texto) continue;
                            const QRectF c = ticket::caja_de(p, t);
                            // The hundredth of a pixel absorbs floating-point error in the
                            // measured widths.
                            EXPECT_GE(c.left(), p.medidas.izquierda - 0.01) << caso << " «" << t.texto.toStdString() << "»";
                            EXPECT_LE(c.right(), p.medidas.derecha + 0.01) << caso << " «" << t.texto.toStdString() << "»";
                            EXPECT_LE(c.bottom(), p.medidas.alto) << caso;
                            // Compares each box with the ones before it, so every pair of texts is
                            // checked once. Boxes are shrunk by 0.01 on each side because
                            // neighbours may touch: one ending at 44 and one starting at 44 are
                            // not an overlap.
                            for (const QRectF& otra : cajas)
                                EXPECT_FALSE(c.adjusted(0.01, 0.01, -0.01, -0.01).intersects(otra))
                                    << caso << " «" << t.texto.toStdString() << "»";
                            cajas << c;
                            palabras << t.texto.split(' ', Qt::SkipEmptyParts);
                        }
                        // Words are compared instead of full strings because a long text may be
                        // spread over several rows; a word that was cut or shortened would be
                        // missing.
                        for (const QString& largo : {nombre60, negocio, QStringLiteral("Médico: Dra. María Fernanda Villaseñor de la Garza")})
                            for (const QString& w : largo.split(' '))
                                EXPECT_TRUE(palabras.contains(w)) << caso << " «" << w.toStdString() << "»";
                        // A figure must survive as one unbroken word, since an amount split across
                        // two rows could be misread.
                        for (const char* debe : {"99,999.99", "14,814.00", "0.50", "Ahorraste", "(7.5%):", "7,529.97"})
                            EXPECT_TRUE(palabras.contains(debe)) << caso << " " << debe;
                    }
    // The narrowest cases need the figures on a row of their own; the widest keep the columns.
    EXPECT_GT(aparte, 0);
    EXPECT_LT(aparte, casos);
}
