// The tabular reports and the vaccination card.
#include "documents/reporte.h"
#include "ayuda_reportes.h"
#include "plataforma/fuentes.h"

#include <QFileInfo>

using namespace reporte;
using Tipo = Trazo::Tipo;

namespace {

// Further rows follow every 26 px in the tables and every 30 px in the shopping list.
constexpr double PRIMER_RENGLON = 178;  // rule 138, captions 148, first row 30 px lower

// Category, type and prices are the same for all products, so only the stock, the minimum, the
// control flag and the expiry date tell the rows apart. Without vence the date is a null value,
// which is printed as a dash.
Fila producto(qint64 id, const QString& nombre, int stock, int minimo, bool controla,
              const QVariant& vence = QVariant()) {
    return fila({{"id", id}, {"codigo", QString("P%1").arg(id)}, {"nombre", nombre}, {"categoria", "Alimento"},
                 {"tipo_producto", "Producto"}, {"precio_costo", 80.0}, {"precio_venta", 120.5}, {"stock", stock},
                 {"stock_minimo", minimo}, {"controla_stock", controla ? 1 : 0}, {"fecha_vencimiento", vence}});
}

// The text drawn in a row (top y) starting at a column's x.
std::optional<Trazo> en(const Grabadora& g, double x, double y) {
    // Compares the left edge, so it finds left-aligned cells. Right-aligned ones start at an x
    // that depends on their text and are checked by their right edge instead. If nothing starts
    // there the result is empty.
    for (const auto& t : textos_en(g, y))
        if (qAbs(t.caja.x() - x) < 0.01) return t;
    return std::nullopt;
}

}  // namespace

TEST_F(Reportes, InventarioTineLosRenglones) {
    // A row is pink when the product controls stock and its stock is at or below the minimum: 2 of
    // 5 and 5 of 5 qualify, 9 of 5 does not. Products 3 and 4 have 0 of 0, which would qualify too
    // if the control flag were ignored.
    const Filas productos{
        producto(1, "Bajo de stock", 2, 5, true),                  // pink
        producto(2, "En el mínimo y por vencer", 5, 5, true, "2026-09-10"),  // pink wins over amber
        producto(3, "Sin control, por vencer", 0, 0, false, "2026-09-01"),    // amber, never pink
        producto(4, "Sin control", 0, 0, false),                   // white
        producto(5, "Con existencia", 9, 5, true),                 // white
        producto(6, QString(41, 'n'), 9, 5, true),
    };
    // The set holds the ids of the products about to expire. Product 2 is in it as well but must
    // stay pink.
    const QImage img = generar_inventario_imagen("V", "", productos, {2, 3});
    const QString esperado[] = {"#ffe0e0", "#ffe0e0", "#fff3cd", "#ffffff", "#ffffff", "#ffffff"};
    // Each row is sampled near both ends, at x 33 and 1110, to see that the tint spans the table,
    // and near its upper and lower limits. For row 0, with its text at y 178, these samples fall
    // on y 176, 186 and 200.
    for (int i = 0; i < 6; ++i) {
        const int y = static_cast<int>(PRIMER_RENGLON) + 26 * i;
        EXPECT_EQ(pixel(img, 33, y + 8), esperado[i]) << i;
        EXPECT_EQ(pixel(img, 1110, y - 2), esperado[i]) << i;  // 2 px above the text line
        EXPECT_EQ(pixel(img, 1110, y + 22), esperado[i]) << i;  // 4 px above the next row
    }
    // One pixel below the last tinted line of the amber row the page is white again. The next
    // row's band starts at its own text line less 2, so a white line separates neighbouring bands.
    EXPECT_EQ(pixel(img, 33, static_cast<int>(PRIMER_RENGLON) + 26 * 2 + 23), "#ffffff");
    // 41 characters are one too many for the name: 37 remain and three dots bring it to 40.
    EXPECT_TRUE(grabadora.texto(QString(37, 'n') + "..."));
    // Row 3: stock and minimum 0 of a product that does not count stock; right-aligned money.
    const double y3 = PRIMER_RENGLON + 52;
    EXPECT_EQ(en(grabadora, 40, y3)->texto, "P3");
    const auto costo = grabadora.texto("$80.00");
    // The first column starts at 40; adding the widths 90, 290, 150, 130 and 90 gives 790, and
    // money ends 10 px before that edge, at 780.
    EXPECT_NEAR(costo->caja.right(), 40 + 90 + 290 + 150 + 130 + 90 - 10, 0.01);
    EXPECT_NEAR(grabadora.texto("Vencimiento")->caja.right(), 1140, 0.01);
    EXPECT_EQ(grabadora.texto("—")->caja.y(), PRIMER_RENGLON);  // no expiry date
    EXPECT_EQ(grabadora.textos().last(), "Total de productos listados: 6");
}

TEST_F(Reportes, TablasVaciasTienenSuRenglonGris) {
    struct Caso {
        const char* nombre;
        // The drawing is wrapped in a function so that it runs inside the loop, after the recorder
        // has been cleared.
        std::function<QImage()> dibujar;
        QString vacio;
        QStringList totales;
    };
    // Tables that sum money show their totals as $0.00 when empty, rather than leaving them out.
    // Sales put two figures on each line, so their two lines hold four totals.
    const Caso casos[] = {
        {"inventario", [] { return generar_inventario_imagen("V", "", {}, {}); },
         "No hay productos que coincidan con el filtro aplicado.", {"Total de productos listados: 0"}},
        {"compras", [] { return generar_compras_imagen("V", "Proveedor: Todos", {}); },
         "No hay compras registradas en el filtro aplicado.", {"Total de compras listadas: 0", "Total comprado: $0.00"}},
        {"ventas", [] { return generar_historial_ventas_imagen("V", "Todo el historial", {}); },
         "No hay ventas en el periodo seleccionado.",
         {"Ventas listadas: 0   |   Total vendido: $0.00", "Costo: $0.00   |   Ganancia: $0.00"}},
        {"auditoría", [] { return generar_auditoria_imagen("V", "", {}, {}); },
         "No hay movimientos de auditoría en el filtro aplicado.", {"Total de movimientos listados: 0"}},
    };
    for (const Caso& c : casos) {
        // Without this, the strokes of the previous report would remain and the text and line
        // lookups could match them.
        grabadora.limpiar();
        const QImage img = c.dibujar();
        const auto vacio = grabadora.texto(c.vacio);
        ASSERT_TRUE(vacio) << c.nombre;
        EXPECT_EQ(vacio->caja.topLeft(), QPointF(40, PRIMER_RENGLON)) << c.nombre;
        EXPECT_EQ(vacio->color, "#888888") << c.nombre;
        // One row's height, the light rule, then the totals 8 px below it, 22 apart.
        const auto lineas = de_tipo(grabadora, Tipo::linea);
        // The empty message takes the place of one 26 px row, so the closing rule is at 204. The
        // totals then start at 212, with a second one at 234.
        EXPECT_DOUBLE_EQ(lineas.last().caja.y(), PRIMER_RENGLON + 26) << c.nombre;
        EXPECT_EQ(lineas.last().color, "#cccccc") << c.nombre;
        for (int i = 0; i < c.totales.size(); ++i) {
            const auto t = grabadora.texto(c.totales[i]);
            ASSERT_TRUE(t) << c.nombre << " " << c.totales[i].toStdString();
            EXPECT_EQ(t->caja.topLeft(), QPointF(40, PRIMER_RENGLON + 26 + 8 + 22 * i)) << c.nombre;
            EXPECT_EQ(t->tamano, 15);
        }
        // The image is cut close to its content: less than 10 px may remain after the last total.
        // With one total the height must be under 244, with two under 266.
        EXPECT_LT(img.height(), PRIMER_RENGLON + 26 + 8 + 22 * c.totales.size() + 10) << c.nombre;
    }
}

TEST_F(Reportes, ComprasYVentasMuestranGuionesYTotales) {
    // The first purchase has empty notes and a null employee, the second has notes of 56
    // characters, one over the limit.
    generar_compras_imagen("V", "Proveedor: Todos",
                           {fila({{"fecha", "2026-08-01"}, {"nombre_proveedor", "Pet Foods"}, {"total", 1000.0},
                                  {"notas", ""}, {"empleado_usuario", QVariant()}}),
                            fila({{"fecha", "2026-08-02"}, {"nombre_proveedor", "Pet Foods"}, {"total", 234.5},
                                  {"notas", QString(56, 'i')}, {"empleado_usuario", "ana"}})});
    // An empty string and a null value are both shown as a dash. Notes start at 40 + 150 + 250 +
    // 110 = 550 and the employee 350 px further on.
    EXPECT_EQ(en(grabadora, 40 + 150 + 250 + 110, PRIMER_RENGLON)->texto, "—");
    EXPECT_EQ(en(grabadora, 40 + 150 + 250 + 110 + 350, PRIMER_RENGLON)->texto, "—");
    // The notes are cut by character count: 52 plus three dots make 55. The narrow "i" keeps the
    // text within the column, so its width does not shorten it further.
    EXPECT_EQ(en(grabadora, 40 + 150 + 250 + 110, PRIMER_RENGLON + 26)->texto, QString(52, 'i') + "...");
    EXPECT_EQ(en(grabadora, 40 + 150 + 250, PRIMER_RENGLON)->texto, "$1,000.00");
    // 1000.00 + 234.50, summed from the rows themselves.
    EXPECT_TRUE(grabadora.texto("Total comprado: $1,234.50"));

    // The second report is drawn with the same recorder at the same row positions, so the first
    // one's texts must go.
    grabadora.limpiar();
    generar_historial_ventas_imagen(
        "V", "Todo el historial",
        {fila({{"id", 7}, {"fecha", "2026-08-01 10:00:00"}, {"cliente", ""}, {"metodo_pago", "Efectivo"},
               {"total", 150.0}, {"costo_total", 100.0}}),
         fila({{"id", 1234567}, {"fecha", "2026-08-01 11:00:00"}, {"cliente", QString(21, 'c')},
               {"empleado_usuario", QString(20, 'i')}, {"metodo_pago", ""}, {"total", 1000.0}, {"costo_total", 1250.0}})});
    const double y1 = PRIMER_RENGLON, y2 = PRIMER_RENGLON + 26;
    // The sale number is padded with zeros to six digits. A longer one, as in the next check, is
    // printed whole.
    EXPECT_EQ(en(grabadora, 40, y1)->texto, "#000007");
    EXPECT_EQ(en(grabadora, 40, y2)->texto, "#1234567");
    EXPECT_EQ(en(grabadora, 280, y1)->texto, "—");  // no client
    EXPECT_EQ(en(grabadora, 470, y1)->texto, "—");  // the row has no employee field at all
    // The client column holds 20 characters, so 21 become 17 plus dots. The employee name of
    // exactly 20 characters stays as it is.
    EXPECT_EQ(en(grabadora, 280, y2)->texto, QString(17, 'c') + "...");
    EXPECT_EQ(en(grabadora, 470, y2)->texto, QString(20, 'i'));
    EXPECT_EQ(en(grabadora, 600, y2)->texto, "—");
    // The profit of a row is its total less its cost: 1000 - 1250 = -250. A sale at a loss is
    // shown as negative and lowers the total.
    EXPECT_EQ(en(grabadora, 930, y2)->texto, "$-250.00");
    EXPECT_TRUE(grabadora.texto("Ventas listadas: 2   |   Total vendido: $1,150.00"));
    // Costs add up to 100 + 1250 = 1350, and 1150 - 1350 = -200.
    EXPECT_TRUE(grabadora.texto("Costo: $1,350.00   |   Ganancia: $-200.00"));
}

TEST_F(Reportes, ListaDeCompra) {
    // The empty provider must come out as "Sin definir", and the list's own date goes into the
    // heading.
    const Fila lista = fila({{"nombre", "Pedido semanal"}, {"nombre_proveedor", ""}, {"fecha", "2026-08-01 09:15:00"},
                             {"notas", ""}});
    // One product with a cost, one with cost 0 and one with none. Only the first can add to the
    // estimate; the long name of the second also tests the 52-character limit: 49 plus three dots.
    const Filas detalle{fila({{"nombre_producto", "Croquetas"}, {"cantidad", 3}, {"costo_estimado", 120.5}}),
                        fila({{"nombre_producto", QString(53, 'p')}, {"cantidad", 2}, {"costo_estimado", 0.0}}),
                        fila({{"nombre_producto", "Collar"}, {"cantidad", 1}, {"costo_estimado", QVariant()}})};
    const QImage img = generar_lista_compra_imagen("Veterinaria Luna", lista, detalle);
    EXPECT_EQ(img.width(), 1000);
    EXPECT_EQ(grabadora.texto("Lista de compra: Pedido semanal")->caja.y(), 70);
    EXPECT_EQ(grabadora.texto("Proveedor: Sin definir")->caja.y(), 94);
    EXPECT_EQ(grabadora.texto("Generada el 2026-08-01 09:15:00")->caja.y(), 116);
    // This report states when the list was made, so the usual "Generado el" line must not appear
    // as well.
    EXPECT_FALSE(grabadora.texto_que_empieza("Generado el"));
    // Captions: the first column has none; rows 30 px high with an empty check box.
    EXPECT_EQ(grabadora.texto("Producto")->caja.topLeft(), QPointF(80, 148));
    const auto cajas = de_tipo(grabadora, Tipo::rectangulo);
    ASSERT_EQ(cajas.size(), 3);
    // The box of the second row: 30 px below the first row and 2 px under the top of its text, at
    // y 210.
    EXPECT_EQ(cajas[1].caja, QRectF(40, PRIMER_RENGLON + 30 + 2, 16, 16));
    EXPECT_EQ(cajas[1].borde, "black");
    EXPECT_TRUE(cajas[1].color.isEmpty());
    // At y 188 the pixel at x 40 lies on the left border of the first box. The one at x 47 is
    // inside it and must show the page, since the box has no fill.
    EXPECT_EQ(pixel(img, 40, static_cast<int>(PRIMER_RENGLON) + 10), "#000000");
    EXPECT_EQ(pixel(img, 47, static_cast<int>(PRIMER_RENGLON) + 10), "#ffffff");
    EXPECT_EQ(en(grabadora, 80, PRIMER_RENGLON + 30)->texto, QString(49, 'p') + "...");
    for (double y : {PRIMER_RENGLON + 30, PRIMER_RENGLON + 60}) {  // cost 0 or missing: dashes, nothing added
        EXPECT_EQ(en(grabadora, 620, y)->texto, "—");
        EXPECT_EQ(en(grabadora, 790, y)->texto, "—");
    }
    // Quantity times estimated cost: 3 x 120.5 = 361.5. It is also the total, because the other
    // two rows add nothing.
    EXPECT_EQ(en(grabadora, 790, PRIMER_RENGLON)->texto, "$361.50");
    // All three rows are counted, including those without a cost.
    EXPECT_EQ(grabadora.texto("Renglones: 3")->caja.y(), PRIMER_RENGLON + 90 + 8);
    // Without notes the list ends with its estimated total.
    EXPECT_EQ(grabadora.textos().last(), "Costo estimado total: $361.50");

    grabadora.limpiar();
    // Works on a copy, so the provider and the notes are the only differences from the first list.
    Fila con_notas = lista;
    con_notas.set("nombre_proveedor", "Pet Foods");
    con_notas.set("notas", "Pedir antes del viernes");
    generar_lista_compra_imagen("V", con_notas, {});
    EXPECT_TRUE(grabadora.texto("Proveedor: Pet Foods"));
    EXPECT_EQ(grabadora.texto("La lista está vacía.")->color, "#888888");
    const auto notas = grabadora.texto("Notas: Pedir antes del viernes");
    ASSERT_TRUE(notas);
    // The empty message uses one 30 px row. After the 8 px gap come two total lines of 22 px each,
    // so the notes start at 178 + 30 + 8 + 44 = 260.
    EXPECT_EQ(notas->caja.y(), PRIMER_RENGLON + 30 + 8 + 44);
    EXPECT_EQ(notas->tamano, 13);
}

TEST_F(Reportes, LibroDeControlados) {
    // The first record leaves all its optional fields empty, some as empty strings and some as
    // null, to show that both become dashes. The second fills them, with a patient name one
    // character over the limit of 28.
    const Filas registros{
        fila({{"fecha", "2026-08-01 10:00:00"}, {"nombre_producto", "Ketamina 50 ml"}, {"cantidad", 2},
              {"folio_receta", ""}, {"paciente_nombre", ""}, {"doctor_nombre", QVariant()}, {"doctor_cedula", ""},
              {"empleado_usuario", QVariant()}}),
        fila({{"fecha", "2026-08-02 10:00:00"}, {"nombre_producto", "Tramadol"}, {"cantidad", 1},
              {"folio_receta", "R-1"}, {"paciente_nombre", QString(29, 'q')}, {"doctor_nombre", "Dra. Ruiz"},
              {"doctor_cedula", "123"}, {"empleado_usuario", "ana"}})};
    const QImage img = generar_registro_controlados_imagen("V", "Todo el historial", registros, {});
    EXPECT_EQ(img.width(), 1300);
    // Left edges of prescription, patient, doctor, licence and employee: 450, 580, 780, 980 and
    // 1090.
    const double xs[] = {40 + 130 + 220 + 60, 40 + 130 + 220 + 60 + 130, 40 + 130 + 220 + 60 + 330,
                         40 + 130 + 220 + 60 + 530, 40 + 130 + 220 + 60 + 640};
    for (double x : xs) EXPECT_EQ(en(grabadora, x, PRIMER_RENGLON)->texto, "—") << x;
    EXPECT_EQ(en(grabadora, xs[1], PRIMER_RENGLON + 26)->texto, QString(25, 'q') + "...");
    // The quantity is the third cell drawn in the row and is right-aligned, so it is picked by
    // index. It ends 10 px before its column's edge, at 440.
    EXPECT_NEAR(textos_en(grabadora, PRIMER_RENGLON)[2].caja.right(), 40 + 130 + 220 + 60 - 10, 0.01);  // "2"
    // The summary follows even when empty.
    const double y_titulo = PRIMER_RENGLON + 52 + 10 + 16;
    // Two rows of 26 px end at 230; a gap of 10 + 16 puts the summary title at 256.
    EXPECT_EQ(grabadora.texto("Cantidad acumulada surtida por medicamento (en el periodo)")->caja.topLeft(),
              QPointF(30, y_titulo));
    EXPECT_NEAR(grabadora.texto("No. de veces surtido")->caja.right(), 530, 0.01);
    EXPECT_NEAR(grabadora.texto("Cantidad total")->caja.right(), 1270, 0.01);
    // The summary's first row begins 52 px below its title, which leaves room for the column
    // captions between them.
    EXPECT_EQ(grabadora.texto("Sin datos en el periodo.")->caja.topLeft(), QPointF(40, y_titulo + 52));
    EXPECT_FALSE(grabadora.texto_que_empieza("Total"));

    grabadora.limpiar();
    // Here the records are empty but the summary is not. The summary is printed as passed and is
    // not computed from the records.
    generar_registro_controlados_imagen(
        "V", "", {}, {fila({{"nombre_producto", "Tramadol"}, {"num_surtidos", 4}, {"cantidad_total", 9}})});
    EXPECT_TRUE(grabadora.texto("No hay medicamentos controlados registrados en el filtro aplicado."));
    EXPECT_NEAR(grabadora.texto("9")->caja.right(), 1270, 0.01);
    EXPECT_NEAR(grabadora.texto("4")->caja.right(), 530, 0.01);
}

// Every cell of a row keeps to its column, with the metric twin the reports ship with and with the
// wider DejaVu face: what does not fit ends in "…" instead of running into the next cell.
TEST_F(Reportes, LibroDeControladosNoEncimaSusColumnas) {
    // The first record fills its cells with long values, the second with short ones, so that both
    // cut and whole texts are compared with their neighbours.
    const Filas registros{
        fila({{"fecha", "2026-12-27 09:41:07"}, {"nombre_producto", "Ketamina 1000 mg/10 ml solución inyectable"},
              {"cantidad", 120}, {"folio_receta", "RX-2026-000123456789"}, {"paciente_nombre", "Maximiliano Wolfgang Ñúñez"},
              {"doctor_nombre", "Dra. María Fernanda Villaseñor"}, {"doctor_cedula", "MVZ-12345678901"},
              {"empleado_usuario", "administrador_general"}}),
        fila({{"fecha", "2026-12-28 23:59:59"}, {"nombre_producto", "Tramadol"}, {"cantidad", 1},
              {"folio_receta", "R-1"}, {"paciente_nombre", "Luna"}, {"doctor_nombre", "Dr. Paz"},
              {"doctor_cedula", "123"}, {"empleado_usuario", "ana"}})};
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString dejavu_negrita = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    // The wide face is read from the system. Stopping here if it is missing avoids running the
    // second pass with some other font.
    ASSERT_TRUE(QFileInfo::exists(dejavu) && QFileInfo::exists(dejavu_negrita));
    for (const bool ancha : {false, true}) {
        // The regular and the bold file are replaced together, since captions and cells may use
        // different weights. An empty path goes back to the default file.
        fuentes::pruebas::usar_archivo("segoeui.ttf", ancha ? dejavu : QString());
        fuentes::pruebas::usar_archivo("segoeuib.ttf", ancha ? dejavu_negrita : QString());
        grabadora.limpiar();
        generar_registro_controlados_imagen("V", "Todo el historial", registros, {});
        const char* letra = ancha ? "DejaVu" : "la gemela métrica";
        // Proves that the replacement took effect. If the font did not change, the second pass
        // would just repeat the first and prove nothing about the wide face.
        EXPECT_EQ(ancha, reporte::_fuente(13).family() != QStringLiteral("Liberation Sans")) << letra;
        // The default files come back before the cells are checked. A failing ASSERT leaves the
        // test at once, and the replaced fonts would otherwise stay in place for the tests that
        // run after it.
        fuentes::pruebas::usar_archivo("segoeui.ttf", QString());
        fuentes::pruebas::usar_archivo("segoeuib.ttf", QString());
        // The captions, 30 px above the first row, must keep to their columns as well as the two
        // records.
        for (const double y : {PRIMER_RENGLON - 30, PRIMER_RENGLON, PRIMER_RENGLON + 26}) {
            const QList<Trazo> celdas = textos_en(grabadora, y);
            // One text for each of the eight columns; a missing or split cell would make the
            // comparison of neighbours meaningless.
            ASSERT_EQ(celdas.size(), 8) << letra << " @ " << y;
            for (int i = 0; i < celdas.size(); ++i) {
                EXPECT_GE(celdas[i].caja.left(), 40) << letra;
                EXPECT_LE(celdas[i].caja.right(), 1210) << letra << " «" << celdas[i].texto.toStdString() << "»";
                // Cells are compared in drawing order, which has to run from left to right. At
                // least 4 px must remain between the end of one and the start of the next.
                if (i > 0)
                    EXPECT_LE(celdas[i - 1].caja.right() + 4, celdas[i].caja.left())
                        << letra << " «" << celdas[i - 1].texto.toStdString() << "» / «" << celdas[i].texto.toStdString() << "»";
            }
        }
        // With the metric twin the dates fit their column whole; the wider face cuts them visibly.
        const QString fecha = en(grabadora, 40, PRIMER_RENGLON)->texto;
        if (!ancha) EXPECT_EQ(fecha, "2026-12-27 09:41:07");
        else EXPECT_TRUE(fecha.endsWith(QStringLiteral("…"))) << fecha.toStdString();
        // Even when cut, the date keeps its first nine characters, so the year and the month can
        // still be read.
        EXPECT_TRUE(fecha.startsWith("2026-12-2")) << fecha.toStdString();
    }
}

TEST_F(Reportes, Auditoria) {
    // Details of 96 and 95 characters sit on both sides of the limit: the first is cut to 92 plus
    // three dots, the second stays whole.
    const Filas registros{
        fila({{"fecha", "2026-08-01 10:00:00"}, {"empleado_usuario", "ana"}, {"accion", "VENTA"},
              {"detalle", QString(96, 'i')}}),
        fila({{"fecha", "2026-08-01 11:00:00"}, {"empleado_usuario", ""}, {"accion", "RARO"},
              {"detalle", QString(95, 'i')}})};
    // Only VENTA has a label in the map. An action without one is printed with its own code, so
    // RARO still shows up in the report.
    generar_auditoria_imagen("V", "", registros, {{"VENTA", "Venta registrada"}});
    EXPECT_TRUE(grabadora.texto("Auditoría — quién hizo qué"));
    EXPECT_EQ(en(grabadora, 330, PRIMER_RENGLON)->texto, "Venta registrada");
    EXPECT_EQ(en(grabadora, 330, PRIMER_RENGLON + 26)->texto, "RARO");
    EXPECT_EQ(en(grabadora, 190, PRIMER_RENGLON + 26)->texto, "—");
    EXPECT_EQ(en(grabadora, 500, PRIMER_RENGLON)->texto, QString(92, 'i') + "...");
    EXPECT_EQ(en(grabadora, 500, PRIMER_RENGLON + 26)->texto, QString(95, 'i'));
    EXPECT_EQ(grabadora.textos().last(), "Total de movimientos listados: 2");
}

TEST(ReportesCampos, UnCampoQueFaltaSeDice) {
    // The row lacks fields that the inventory needs, such as the stock. A null value is drawn as a
    // dash, but an absent field here throws instead of giving a report with wrong data.
    Fila p = fila({{"id", 1}, {"codigo", "A"}, {"nombre", "x"}});
    EXPECT_THROW(generar_inventario_imagen("V", "", {p}, {}), std::invalid_argument);
}

// ---- vaccination card ----
namespace {
// An empty refuerzo is stored as null, meaning that no booster is due. The batch and the doctor
// are stored as strings even when empty.
Fila aplicacion(const QString& nombre, const QString& fecha, const QString& refuerzo = QString(),
                const QString& tipo = "vacuna", const QString& lote = QString(), const QString& doctor = QString()) {
    return fila({{"nombre", nombre}, {"tipo", tipo}, {"lote", lote}, {"fecha_aplicacion", fecha},
                 {"fecha_refuerzo", refuerzo.isEmpty() ? QVariant() : QVariant(refuerzo)}, {"doctor", doctor}});
}
Fila mascota_completa() {
    return fila({{"nombre", "Don Gato"}, {"especie", "Gato"}, {"raza", "Siamés"}, {"sexo", "Macho"},
                 {"fecha_nacimiento", "2024-08-30"}, {"peso_kg", 4.25}, {"microchip", "9851"}, {"duenio", "Ana Pérez"}});
}
}  // namespace

TEST(Carnet, ProximoRefuerzo) {
    struct Caso {
        const char* nombre;
        Filas aplicaciones;
        std::optional<ProximaAplicacion> esperado;
    };
    // The rules these cases fix: a booster is met by a later-dated application with exactly the
    // same name, where case and accents count. One on the same day does not meet it. Of the
    // boosters still pending the earliest wins, and the name decides between equal dates. Today's
    // date plays no part, so a booster due in 2020 is still reported.
    const Caso casos[] = {
        {"cumplido por la siguiente",
         {aplicacion("Rabia", "2026-01-12", "2027-01-12"), aplicacion("Rabia", "2025-01-10", "2026-01-10")},
         ProximaAplicacion{"2027-01-12", "Rabia"}},
        {"vencido sigue pendiente", {aplicacion("Parvovirus", "2020-01-01", "2020-02-01")},
         ProximaAplicacion{"2020-02-01", "Parvovirus"}},
        // Its own date does not meet it, however it compares.
        {"refuerzo el mismo día", {aplicacion("Triple", "2026-03-01", "2026-03-01")},
         ProximaAplicacion{"2026-03-01", "Triple"}},
        {"otra del mismo día no cuenta",
         {aplicacion("Triple", "2026-03-01", "2026-03-01"), aplicacion("Triple", "2026-03-01")},
         ProximaAplicacion{"2026-03-01", "Triple"}},
        {"misma fecha: el nombre primero",
         {aplicacion("Rabia", "2026-01-01", "2026-06-01"), aplicacion("Moquillo", "2026-01-01", "2026-06-01")},
         ProximaAplicacion{"2026-06-01", "Moquillo"}},
        {"mayúsculas y acentos cuentan",
         {aplicacion("rabia", "2026-07-01"), aplicacion("Rabía", "2026-07-01"), aplicacion("Rabia", "2026-01-01", "2026-06-01")},
         ProximaAplicacion{"2026-06-01", "Rabia"}},
        {"la más cercana",
         {aplicacion("A", "2026-01-01", "2026-09-01"), aplicacion("B", "2026-01-01", "2026-08-01")},
         ProximaAplicacion{"2026-08-01", "B"}},
        {"sin refuerzos", {aplicacion("Desparasitante", "2026-01-01")}, std::nullopt},
        {"nada", {}, std::nullopt},
    };
    // No pending booster is an empty optional, not a record with blank fields.
    for (const Caso& c : casos) EXPECT_EQ(_proxima_aplicacion(c.aplicaciones), c.esperado) << c.nombre;
}

TEST_F(Reportes, CarnetCompleto) {
    // The two entries of 2025-06-01 have different types, so their order in the table can be told
    // apart.
    const Filas aplicaciones{  // newest first, as the store lists them
        aplicacion("Rabia", "2026-01-12", "2027-01-12", "vacuna", "L-9", "Dra. Laura Ruiz"),
        aplicacion("Drontal", "2025-06-01", "", "desparasitacion"),
        aplicacion("Otra cosa", "2025-06-01", "", "baño"),
        aplicacion("Rabia", "2025-01-10", "2026-01-10", "vacuna", "", QString(30, 'd'))};
    const QImage img = generar_carnet_imagen("Veterinaria Luna", mascota_completa(), aplicaciones);
    EXPECT_EQ(img.width(), 900);
    const auto nombre = grabadora.texto("Veterinaria Luna");
    EXPECT_EQ(nombre->tamano, 28);
    EXPECT_EQ(nombre->color, "#1565c0");
    // The clinic name is centred on the page: 900 / 2 = 450.
    EXPECT_NEAR(nombre->caja.center().x(), 450, 0.01);
    EXPECT_EQ(grabadora.texto("Carnet de vacunación y desparasitación")->caja.y(), 68);
    const auto linea = grabadora.texto("Don Gato  ·  Gato (Siamés)");
    ASSERT_TRUE(linea);
    EXPECT_EQ(linea->tamano, 22);
    EXPECT_EQ(linea->caja.y(), 98);
    EXPECT_EQ(grabadora.texto("Macho   ·   2 años   ·   4.25 kg   ·   Microchip 9851")->caja.y(), 128);
    EXPECT_EQ(grabadora.texto("Dueño: Ana Pérez")->caja.y(), 154);
    // The older rabies booster, due 2026-01-10, was met by the application of 2026-01-12. The one
    // due 2027-01-12 is the only one left.
    const auto aviso = grabadora.texto("Próxima aplicación:  2027-01-12  —  Rabia");
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->caja.y(), 193);
    EXPECT_EQ(aviso->tamano, 16);
    EXPECT_EQ(aviso->color, "#1565c0");
    const auto marco = de_tipo(grabadora, Tipo::rectangulo);
    ASSERT_EQ(marco.size(), 1);
    // The size counts both end pixels, so the frame covers x 30 to 870 and y 180 to 226, with the
    // same 30 px margin on either side of the page.
    EXPECT_EQ(marco[0].caja, QRectF(30, 180, 841, 47));
    EXPECT_EQ(pixel(img, 31, 200), "#1565c0");  // 2 px outline
    EXPECT_EQ(pixel(img, 32, 200), "#ffffff");
    // Captions 14 px below the frame, rows oldest first; same date keeps the order given.
    EXPECT_EQ(grabadora.texto("Fecha")->caja.topLeft(), QPointF(40, 240));
    QStringList fechas, tipos;
    // Rows are 26 px apart from y 270. Date and type are read together so that the order of
    // entries with equal dates shows.
    for (int i = 0; i < 4; ++i) {
        fechas << en(grabadora, 40, 270 + 26 * i)->texto;
        tipos << en(grabadora, 160, 270 + 26 * i)->texto;
    }
    // Simply reversing the list would give the right dates but put "baño" before
    // "Desparasitación". The order has to come from a sort that keeps equal dates as they were
    // given.
    EXPECT_EQ(fechas, (QStringList{"2025-01-10", "2025-06-01", "2025-06-01", "2026-01-12"}));
    // Known types get a proper label; an unknown one is printed as stored.
    EXPECT_EQ(tipos, (QStringList{"Vacuna", "Desparasitación", "baño", "Vacuna"}));
    // The oldest application is in the first row. Its doctor's name of 30 letters is cut at 28
    // without dots, unlike the long texts in the tables.
    EXPECT_EQ(en(grabadora, 660, 270)->texto, QString(28, 'd'));
    EXPECT_EQ(en(grabadora, 550, 270)->texto, "—");
    EXPECT_EQ(en(grabadora, 550, 270 + 78)->texto, "L-9");
    const auto pie = grabadora.texto("Conserve este carnet. Preséntelo en cada visita.");
    // Four rows of 26 px end at 374, and the footer follows 20 px lower, at 394.
    EXPECT_EQ(pie->caja.topLeft(), QPointF(40, 270 + 104 + 20));
    EXPECT_EQ(pie->color, "#888888");
}

TEST_F(Reportes, CarnetDeMascotaSinDatos) {
    // Empty strings, nulls and a weight of 0 all count as unknown, so no "0 kg" is printed and the
    // name stands without a species.
    Fila m = fila({{"nombre", "Firulais"}, {"especie", ""}, {"raza", QVariant()}, {"sexo", ""},
                   {"fecha_nacimiento", ""}, {"peso_kg", 0.0}, {"microchip", ""}, {"duenio", QVariant()}});
    generar_carnet_imagen("V", m, {aplicacion("Producto aplicado con un nombre larguísimo", "2026-01-01")});
    EXPECT_TRUE(grabadora.texto("Firulais"));
    EXPECT_TRUE(textos_en(grabadora, 128).isEmpty());  // the data line stays blank
    // The owner's label is drawn even when there is no owner to put after it.
    EXPECT_TRUE(grabadora.texto("Dueño: "));
    EXPECT_EQ(grabadora.texto("Sin refuerzos pendientes")->color, "#888888");
    // Without a pending booster the captions start at 214 instead of 240, so what follows the
    // notice moves up by 26 px.
    EXPECT_EQ(grabadora.texto("Fecha")->caja.y(), 214);
    // The product name is limited to 34 characters and, like the doctor's, is cut without dots.
    EXPECT_EQ(en(grabadora, 290, 244)->texto, QString("Producto aplicado con un nombre larguísimo").left(34));

    grabadora.limpiar();
    m.set("peso_kg", 3.5);
    generar_carnet_imagen("V", m, {});
    // With the weight as the only known value, no separators may appear around it. value(0) gives
    // an empty stroke if the line is missing, so the check fails normally instead of reading past
    // the end of the list.
    EXPECT_EQ(textos_en(grabadora, 128).value(0).texto, "3.5 kg");
    EXPECT_TRUE(grabadora.texto("Todavía no hay aplicaciones registradas."));
}
