// The balance report and its profit chart.
#include "documents/reporte.h"
#include "ayuda_reportes.h"

using namespace reporte;
using Tipo = Trazo::Tipo;

namespace {

// Builds consecutive days from desde, one per amount. A gain is booked wholly as ingresos and a
// loss wholly as costos, so ingresos - costos equals ganancia on each day: {100, -50} gives 100/0
// on 2026-01-01 and 0/50 on 2026-01-02. num_ventas is 1 per day, so the sum over a grouped bar
// tells how many days went into it.
QList<GananciaDia> serie(const QList<double>& ganancias, QDate desde = QDate(2026, 1, 1)) {
    QList<GananciaDia> s;
    for (int i = 0; i < ganancias.size(); ++i)
        s.append({.dia = desde.addDays(i).toString("yyyy-MM-dd"),
                  .ingresos = ganancias[i] > 0 ? ganancias[i] : 0,
                  .costos = ganancias[i] < 0 ? -ganancias[i] : 0,
                  .ganancia = ganancias[i],
                  .num_ventas = 1});
    return s;
}

// With ganancia 0 the days still carry num_ventas 1 but no money at all, which is the input for
// the "Sin ventas" notice.
QList<GananciaDia> dias(int n, double ganancia = 10) { return serie(QList<double>(n, ganancia)); }

// The chart drawn alone at (0, 0), 500 x 210, on its own canvas.
struct Grafica {
    // Nothing hands the recorder to the canvas, yet its trazos are read after drawing. Members are
    // initialised in declaration order, so keeping it first means it already exists when the
    // canvas is built and the chart is drawn.
    Grabadora g;
    Lienzo lienzo{600, 260};
    int alto = 0;
    QImage img;
    // Draws first and finishes the canvas afterwards, so img holds the whole chart. alto keeps the
    // height the drawing function reports, 0 when it drew nothing.
    explicit Grafica(const QList<GananciaDia>& s, int ancho = 500) {
        alto = dibujar_grafica_ganancias(lienzo, s, 0, 0, ancho, ALTO_GRAFICA, _fuente(14), _fuente(14, true));
        img = lienzo.terminar();
    }
    // Plot area of a 500 x 210 chart at the origin.
    static constexpr double ARRIBA = 26, ALTO = 166, IZQ = 62, ANCHO = 438;
    // Takes the rectangles in drawing order, so index i is the bar of group i. This holds while
    // the chart draws bars as its only rectangles; a rectangular frame or background would shift
    // the indexes and break the counts below.
    QList<Trazo> barras() const {
        QList<Trazo> r;
        for (const auto& t : g.trazos)
            if (t.tipo == Tipo::rectangulo) r << t;
        return r;
    }
};

// The optional parts (shortfalls, movements, cash) stay unset, so the summary yields just its six
// basic lines. Tests that need more fill in their own copy.
ResumenBalance resumen_basico() {
    return {.ingresos = 1234.5, .costos = 600, .ganancia = 634.5, .num_ventas = 12, .valor_inventario = 9000,
            .caja_inicial = 500};
}

}  // namespace

TEST(Grafica, AgrupaPorDiaSemanaOMes) {
    struct Caso {
        int dias;
        QString unidad;
        QList<qint64> dias_por_barra;
    };
    // The cases sit on both sides of each limit. 31 days still get one bar each, while 32 become
    // weeks: 4 x 7 + 4. 217 days are exactly 31 weeks; 218 would need a 32nd bar, so they become
    // blocks of 30 days: 7 x 30 + 8. The last bar may therefore be short, and "mes" is a run of 30
    // days, not a calendar month.
    const Caso casos[] = {
        {31, "día", QList<qint64>(31, 1)},
        {32, "semana", {7, 7, 7, 7, 4}},
        {217, "semana", QList<qint64>(31, 7)},
        {218, "mes", {30, 30, 30, 30, 30, 30, 30, 8}},
    };
    for (const Caso& c : casos) {
        const QList<GananciaDia> s = dias(c.dias);
        const SerieAgrupada a = _agrupar_serie(s);
        EXPECT_EQ(a.unidad, c.unidad) << c.dias;
        QList<qint64> por_barra;
        // One sale per day makes this sum the number of days in the bar.
        for (const auto& b : a.barras) por_barra << b.num_ventas;
        EXPECT_EQ(por_barra, c.dias_por_barra) << c.dias;
        // A grouped bar carries its first day and the sums.
        if (c.dias > 31) {
            // The second bar begins where the first block ended, at index 7 for weeks and 30 for
            // months. At 10 a day, the first bar must add up to 70 or 300.
            EXPECT_EQ(a.barras[1].dia, s[c.unidad == "semana" ? 7 : 30].dia) << c.dias;
            EXPECT_DOUBLE_EQ(a.barras[0].ganancia, 10.0 * c.dias_por_barra[0]) << c.dias;
        }
        // The same series is now drawn, to check that the title and the number of bars follow the
        // grouping computed above.
        Grafica gr(s);
        EXPECT_TRUE(gr.g.texto("Ganancia por " + c.unidad)) << c.dias;
        EXPECT_EQ(gr.barras().size(), c.dias_por_barra.size()) << c.dias;
    }
}

TEST(Grafica, UnDiaQuePerdio500) {
    // With one negative day the scale runs from 0 down to -500, so zero falls on the top edge and
    // the bar fills the whole height of the plot.
    Grafica gr(serie({-500}));
    EXPECT_EQ(gr.alto, ALTO_GRAFICA);
    const auto barras = gr.barras();
    ASSERT_EQ(barras.size(), 1);
    EXPECT_EQ(barras[0].color, "#c62828");
    // From the zero line at the top edge down to the bottom edge, 46 px wide, centred.
    EXPECT_DOUBLE_EQ(barras[0].caja.top(), Grafica::ARRIBA);
    // The area ends at 26 + 166 = 192; the extra pixel and the tolerance of 1 allow for rounding
    // of the bar's lower edge.
    EXPECT_NEAR(barras[0].caja.bottom(), Grafica::ARRIBA + Grafica::ALTO + 1, 1);
    EXPECT_DOUBLE_EQ(barras[0].caja.width(), 46);
    EXPECT_NEAR(barras[0].caja.center().x(), Grafica::IZQ + Grafica::ANCHO / 2, 1.5);  // half the 3 px gap
    // The recorded box is checked against real pixels: row 109, half way down the area, must hold
    // exactly 46 red ones.
    EXPECT_EQ(cuenta_en_fila(gr.img, 26 + 83, "#c62828"), 46);
    EXPECT_EQ(pixel(gr.img, static_cast<int>(barras[0].caja.center().x()), 26 + 160), "#c62828");
    // Value labels end 6 px left of the area, their top 7 px above their grid line.
    struct Rotulo {
        const char* texto;
        double linea;
    };
    // Three grid lines split the scale in halves: 0 at y 26, -250 at 109 and -500 at 192. The
    // label tops are then 19, 102 and 185, and their right edges all lie at 62 - 6 = 56.
    for (const Rotulo& r : {Rotulo{"$0", 26}, Rotulo{"$-250", 26 + 83}, Rotulo{"$-500", 26 + 166}}) {
        const auto t = gr.g.texto(r.texto);
        ASSERT_TRUE(t) << r.texto;
        EXPECT_NEAR(t->caja.right(), Grafica::IZQ - 6, 0.01) << r.texto;
        EXPECT_DOUBLE_EQ(t->caja.y(), r.linea - 7) << r.texto;
        EXPECT_EQ(t->color, "#777777");
    }
}

TEST(Grafica, TodosLosDiasPerdidosQuedanDentroDelArea) {
    // No day is positive, so the scale must still include zero as its maximum. If it ran from -10
    // to -200 instead, the zero line would lie above the plot area.
    Grafica gr(serie({-100, -50, -200, -10}));
    const auto lineas = de_tipo(gr.g, Tipo::linea);
    // The zero line, drawn last, lies on the top edge; every bar hangs from it inside the area.
    ASSERT_FALSE(lineas.isEmpty());
    EXPECT_DOUBLE_EQ(lineas.last().caja.top(), Grafica::ARRIBA);
    EXPECT_EQ(lineas.last().color, "#555555");
    for (const auto& b : gr.barras()) {
        EXPECT_EQ(b.color, "#c62828");
        EXPECT_GE(b.caja.top(), Grafica::ARRIBA);
        // The largest loss, -200, sets the scale and may reach the bottom edge; one pixel is
        // allowed for rounding.
        EXPECT_LE(b.caja.bottom(), Grafica::ARRIBA + Grafica::ALTO + 1);
    }
}

TEST(Grafica, GananciasYPerdidasAlrededorDelCero) {
    Grafica gr(serie({300, -100, 0, 0.001}));
    const auto b = gr.barras();
    ASSERT_EQ(b.size(), 4);
    // The scale spans 300 - (-100) = 400, and three quarters of it lie above zero: 26 + 166 x 0.75
    // = 150.5. The gain of 300 fills that upper part; the loss of 100 takes the lower quarter,
    // about 41.5 px plus one.
    const double cero = Grafica::ARRIBA + Grafica::ALTO * 300 / 400;
    EXPECT_EQ(b[0].color, "#2e7d32");
    EXPECT_NEAR(b[0].caja.top(), Grafica::ARRIBA, 1);
    EXPECT_NEAR(b[0].caja.bottom(), cero + 1, 1);
    EXPECT_EQ(b[1].color, "#c62828");
    EXPECT_NEAR(b[1].caja.height(), Grafica::ALTO / 4 + 1, 1);
    EXPECT_LE(b[2].caja.height(), 2);  // zero: a flat mark on the zero line
    // To scale, 0.001 would be far less than a pixel high, so the minimum height is what keeps the
    // day visible.
    EXPECT_GE(b[3].caja.height(), 1);  // tiny but not zero: still one pixel
}

TEST(Grafica, SinVentasONadaQueDibujar) {
    {
        // Each of these days has num_ventas 1, so the notice depends on the amounts being zero,
        // not on the sale count. The title stays and the returned height is the shorter one of the
        // notice.
        Grafica gr(dias(5, 0));
        EXPECT_EQ(gr.alto, ALTO_AVISO_SIN_VENTAS);
        EXPECT_EQ(gr.g.textos(), (QStringList{"Ganancia por día", "Sin ventas en el periodo."}));
        EXPECT_EQ(gr.g.texto("Sin ventas en el periodo.")->caja.topLeft(), QPointF(0, 26));
        EXPECT_EQ(gr.g.texto("Sin ventas en el periodo.")->color, "#777777");
    }
    // An empty series and a width under 300 px both draw nothing, not even the title, and return 0
    // so that the caller reserves no room.
    for (const auto& [s, ancho] : {std::pair{QList<GananciaDia>{}, 500}, std::pair{dias(3), 299}}) {
        Grafica gr(s, ancho);
        EXPECT_EQ(gr.alto, 0);
        EXPECT_TRUE(gr.g.trazos.isEmpty());
    }
}

TEST(Grafica, RotulosQueNoSeEncimen) {
    const QFont f = _fuente(14);
    Grafica gr(dias(31));
    // The day labels share one top edge, 4 px under the plot area: 26 + 166 + 4 = 196. The list
    // comes back in drawing order, which the next checks rely on before it is sorted.
    QList<Trazo> rotulos = textos_en(gr.g, Grafica::ARRIBA + Grafica::ALTO + 4);
    ASSERT_GE(rotulos.size(), 3);
    EXPECT_EQ(rotulos[0].texto, "01/01");
    EXPECT_EQ(rotulos[1].texto, "31/01");  // the last bar's label comes right after the first
    EXPECT_LT(rotulos.size(), 31);         // 31 labels of 5 characters cannot fit 438 px
    // Left to right, each one at least 8 px clear of its neighbours (ink edges).
    std::sort(rotulos.begin(), rotulos.end(), [](const Trazo& a, const Trazo& b) { return a.caja.x() < b.caja.x(); });
    for (int i = 1; i < rotulos.size(); ++i) {
        // The edges are worked out from the centre of the box and the measured width of the text.
        // A label 36 px wide centred at 100 ends at 118, so with 8 px of air the next may start at
        // 126 or later.
        const double der_previo = rotulos[i - 1].caja.center().x() + _ancho(rotulos[i - 1].texto, f) / 2.0;
        const double izq = rotulos[i].caja.center().x() - _ancho(rotulos[i].texto, f) / 2.0;
        EXPECT_GE(izq - der_previo, AIRE_ROTULO) << rotulos[i].texto.toStdString();
    }
    // A single bar has one label.
    Grafica una(serie({5}));
    // The only bar is both the first and the last, and its label must not be drawn twice.
    EXPECT_EQ(textos_en(una.g, Grafica::ARRIBA + Grafica::ALTO + 4).size(), 1);
}

TEST(Grafica, MontosCortosYRotulos) {
    // From 1000 up, by absolute value, amounts are shown in thousands with one decimal: 28263
    // becomes $28.3k. Smaller ones are rounded to whole units, with halves going to the even
    // number, hence 2.5 gives $2 but 3.5 gives $4. The minus sign follows the currency sign.
    const std::pair<double, const char*> montos[] = {
        {28263, "$28.3k"}, {-1500, "$-1.5k"}, {1000, "$1.0k"}, {415.4, "$415"}, {-20, "$-20"}, {2.5, "$2"},
        {3.5, "$4"},       {0, "$0"},
    };
    for (const auto& [v, t] : montos) EXPECT_EQ(_monto_corto(v), t) << v;
    // A full yyyy-MM-dd date is shortened to day/month, also when the unit is "mes". Text that is
    // not a full date comes back unchanged.
    EXPECT_EQ(_rotulo_dia("2026-09-02"), "02/09");
    EXPECT_EQ(_rotulo_dia("2026-09-02", "mes"), "02/09");
    EXPECT_EQ(_rotulo_dia("2026-09"), "2026-09");
    EXPECT_EQ(_rotulo_dia("semana 3"), "semana 3");
}

TEST(Grafica, SitioJuntoALaLineaMasAncha) {
    const QFont f = _fuente(14);
    const QStringList lineas{"Ingresos: $1.00", "Valor inventario (costo): $123,456.00"};
    const SitioGrafica con = sitio_para_la_grafica(lineas, f, 30, 820, dias(3));
    ASSERT_TRUE(con.x);
    // Left margin 30, indent 10, the widest line, then a gap of 30. Measuring the first line
    // instead would put the chart on top of the inventory line.
    EXPECT_EQ(*con.x, 30 + 10 + _ancho(lineas[1], f) + 30);
    EXPECT_EQ(con.alto, ALTO_GRAFICA);
    // A series of zeros still gets a place, but only as tall as the notice.
    EXPECT_EQ(sitio_para_la_grafica(lineas, f, 30, 820, dias(3, 0)).alto, ALTO_AVISO_SIN_VENTAS);
    // A missing series and an empty one are treated alike: no x means no chart.
    EXPECT_FALSE(sitio_para_la_grafica(lineas, f, 30, 820, std::nullopt).x);
    EXPECT_FALSE(sitio_para_la_grafica(lineas, f, 30, 820, QList<GananciaDia>{}).x);
    // A line wide enough to leave under 300 px removes the chart instead of overlapping it.
    const QString ancha = QString("M").repeated(40);
    // At more than 450 px the chart would start beyond 30 + 10 + 450 + 30 = 520, leaving less than
    // 300 px up to the right edge at 820. This guard keeps the next check meaningful if the font's
    // metrics change.
    ASSERT_GT(_ancho(ancha, f), 450);
    EXPECT_FALSE(sitio_para_la_grafica({ancha}, f, 30, 820, dias(3)).x);
}

TEST(Balance, LineasDelResumen) {
    ResumenBalance r = resumen_basico();
    EXPECT_EQ(lineas_del_balance(r),
              (QStringList{"Ingresos: $1,234.50", "Costos: $600.00", "Ganancia: $634.50", "No. de ventas: 12",
                           "Valor inventario (costo): $9,000.00", "Caja inicial: $500.00"}));
    struct Caso {
        std::optional<double> monto;
        qint64 num;
        QString linea;  // empty: no shortfall line
    };
    // The amount is stored positive and printed with a minus. Zero and a missing value both leave
    // the line out, and a single cut takes the singular "corte".
    const Caso casos[] = {
        {150, 2, "Faltantes de caja: -$150.00 (2 cortes sin cuadrar)"},
        {1500.25, 1, "Faltantes de caja: -$1,500.25 (1 corte sin cuadrar)"},
        {0.0, 0, ""},
        {std::nullopt, 0, ""},
    };
    for (const Caso& c : casos) {
        r.faltantes_monto = c.monto;
        r.faltantes_num = c.num;
        const QStringList l = lineas_del_balance(r);
        if (c.linea.isEmpty()) {
            EXPECT_EQ(l.size(), 6);
        } else {
            ASSERT_EQ(l.size(), 7);
            // The shortfall goes in after the costs, at index 2, and pushes the profit and the
            // lines after it down by one.
            EXPECT_EQ(l[2], c.linea);
        }
    }
    // Without a shortfall the basic lines are six again, so mid(6) below starts exactly at the
    // movement lines.
    r.faltantes_monto.reset();
    r.movimientos = ResumenMovimientosServicios{.entradas_num = 3, .entradas_cantidad = 40, .salidas_num = 1,
                                                .salidas_cantidad = 2, .servicios_num = 5, .servicios_total = 1750};
    r.caja = ResumenCajaServicios{.caja_entradas = 100, .caja_salidas = -20};
    // Movements come before cash. A negative cash amount prints as "$-20.00", unlike the shortfall
    // line, which puts the minus before the currency sign.
    EXPECT_EQ(lineas_del_balance(r).mid(6),
              (QStringList{"Entradas de inventario: 3 (40 unidades)", "Salidas de inventario: 1 (2 unidades)",
                           "Servicios realizados: 5 ($1,750.00)", "Entradas de caja: $100.00",
                           "Salidas de caja: $-20.00"}));
}

TEST_F(Reportes, BalanceConGraficaYSecciones) {
    // Product names may have 45 characters here. The first fits exactly; the second, with 46, is
    // cut to 42 plus three dots, which makes 45 again.
    const Filas top{fila({{"nombre_producto", QString(45, 'a')}, {"cantidad_total", 12}, {"total_vendido", 1500.0}}),
                    fila({{"nombre_producto", QString(46, 'b')}, {"cantidad_total", 3}, {"total_vendido", 30.0}})};
    const Filas stock{fila({{"nombre", "Croquetas"}, {"stock", 2}})};
    const QImage img = generar_reporte_imagen("Veterinaria Luna", "Del 2026-01-01 al 2026-01-03", resumen_basico(), top,
                                              stock, {}, {.ganancia_diaria = serie({100, -50, 20})});
    EXPECT_EQ(img.width(), 850);
    EXPECT_TRUE(grabadora.texto("Reporte de Ventas y Balance"));
    const auto titulo = grabadora.texto("Balance del periodo");
    EXPECT_EQ(titulo->caja.topLeft(), QPointF(30, 154));
    EXPECT_EQ(titulo->tamano, 17);
    // The first balance line lies 26 px below the heading and the others follow every 24 px. Their
    // x of 40 is the page margin of 30 plus an indent of 10.
    EXPECT_EQ(grabadora.texto("Ingresos: $1,234.50")->caja.topLeft(), QPointF(40, 180));
    EXPECT_EQ(grabadora.texto("Costos: $600.00")->caja.topLeft(), QPointF(40, 204));
    // The chart starts after the widest balance line, level with the first one.
    const auto grafica = grabadora.texto("Ganancia por día");
    ASSERT_TRUE(grafica);
    EXPECT_EQ(grafica->caja.topLeft(),
              QPointF(30 + 10 + _ancho("Valor inventario (costo): $9,000.00", _fuente(14)) + 30, 180));
    // The block is as tall as the chart (210 > 6 x 24): the first section follows 20 px lower.
    const auto top10 = grabadora.texto("Top 10 productos más vendidos");
    EXPECT_DOUBLE_EQ(top10->caja.y(), 180 + 210 + 20);
    EXPECT_TRUE(grabadora.texto("1. " + QString(45, 'a')));
    EXPECT_TRUE(grabadora.texto("2. " + QString(42, 'b') + "..."));
    // Numeric columns are right-aligned, so their right edge is checked; the left one moves with
    // the text.
    EXPECT_NEAR(grabadora.texto("Cant.")->caja.right(), 583, 0.01);
    EXPECT_NEAR(grabadora.texto("$1,500.00")->caja.right(), 820, 0.01);
    EXPECT_EQ(grabadora.texto("No hay productos activos para mostrar.")->color, "#888888");
    EXPECT_TRUE(grabadora.texto("Croquetas"));
    EXPECT_TRUE(grabadora.texto("Sin productos próximos a vencer."));
    // Without shortfalls the expiring list is the last section.
    EXPECT_EQ(grabadora.textos().last(), "Sin productos próximos a vencer.");
    EXPECT_FALSE(grabadora.texto("Faltantes de caja del periodo"));
}

TEST_F(Reportes, BalanceConFaltantesYSinSerie) {
    ResumenBalance r = resumen_basico();
    r.faltantes_monto = 150;
    r.faltantes_num = 1;
    // The summary says one cut while the table gets two rows. Neither is derived from the other:
    // the balance line prints the count from the summary and the section lists the rows it is
    // given. The null closing date must come out as a dash.
    const Filas faltantes{fila({{"fecha_cierre", "2026-01-02 20:00:00"}, {"empleado_usuario", "ana"}, {"diferencia", -100.0}}),
                          fila({{"fecha_cierre", QVariant()}, {"empleado_usuario", "beto"}, {"diferencia", -50.0}})};
    generar_reporte_imagen("V", "Todo el historial", r, {}, {}, {},
                           {.faltantes_caja = faltantes, .ganancia_diaria = QList<GananciaDia>{}});
    EXPECT_FALSE(grabadora.texto_que_empieza("Ganancia por"));  // whole history without sales: no chart
    EXPECT_TRUE(grabadora.texto("Faltantes de caja: -$150.00 (1 corte sin cuadrar)"));
    EXPECT_EQ(grabadora.texto("Faltantes de caja del periodo")->color, "#c62828");
    EXPECT_DOUBLE_EQ(grabadora.texto("Cajero")->caja.x(), 463);
    EXPECT_EQ(grabadora.texto("-$100.00")->color, "#c62828");
    EXPECT_TRUE(grabadora.texto("—"));
    // The shortfall section closes the report and its amount is the last column, so the second
    // row's amount is the last text drawn.
    EXPECT_EQ(grabadora.textos().last(), "-$50.00");
}
