/*
 * Tests the table kit from the sort key up to a whole list screen. A Columna turns a Fila into
 * text, key and colour, ModeloTabla serves these through Qt's item roles, and armar_tabla puts a
 * sorting proxy and a view on top; PantallaTabla adds search box, buttons and footer. Row order is
 * read through the view's model, which is the proxy, and mapped back when the model row matters.
 * The view points at a model it does not own, so each test declares the model first and holds the
 * view in a unique_ptr that is destroyed before it.
 */
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include "comun/bd_temporal.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>

#include <tuple>

namespace {

// One row with the three columns the tests use. Leaving out the value gives an invalid QVariant,
// which stands for a missing value.
Fila fila(qint64 id, const QString& nombre, QVariant valor = QVariant()) {
    return Fila({"id", "nombre", "valor"}, {id, nombre, valor});
}

// The null in "Valor" is the place of the sort-key function; without one a column sorts by what it
// draws. The true after it centres the text.
QList<Columna> columnas_simples() {
    return {
        {"Nombre", [](const Fila& f) { return f["nombre"]; }, 200},
        {"Valor", [](const Fila& f) { return f["valor"]; }, 100, nullptr, true},
    };
}

// The model's rows in the order the view shows them.
QStringList orden(QTableView* tabla, int columna = 0) {
    QStringList r;
    for (int i = 0; i < tabla->model()->rowCount(); ++i) r << tabla->model()->index(i, columna).data().toString();
    return r;
}

}  // namespace

TEST(ClavesDeOrden, ComparacionNativaYPorTexto) {
    using tablas_qt::comparar_claves;
    // Numbers and booleans compare by value, texts by character code, and lists item by item,
    // where the first difference decides: {1, 0} beats {0, -730000} because 1 > 0, whatever
    // follows. Kinds that do not match fall back to their text forms, also inside a list: in {1,
    // "x"} against {1, 2} the ones tie and "x" comes after "2".
    struct Caso {
        QVariant a, b;
        int esperado;
    } casos[] = {
        {5, 10, -1},
        {5.5, 5, 1},
        {true, 0, 1},
        {QString("b"), QString("a"), 1},
        {QString("B"), QString("a"), -1},  // character code, case-sensitive
        {QVariantList{1, 0}, QVariantList{0, -730000}, 1},
        {QVariantList{0, -5}, QVariantList{0, -3}, -1},
        {QVariantList{1}, QVariantList{1, 0}, -1},  // a prefix first
        {QVariant(), 3, -1},                       // missing vs number: by text forms
        {QString("abc"), 7, 1},                    // "abc" > "7"
        {QVariantList{1, QString("x")}, QVariantList{1, 2}, 1},
        {QVariant(), QVariant(), 0},
        {qlonglong(5), qlonglong(-3), 1},  // same-type keys, read in place
        {2.5, 2.5, 0},
        {QString("a"), QString("a"), 0},
        {qQNaN(), 1.0, 1},  // no native order: "nan" > "1"
    };
    for (const auto& c : casos)
        EXPECT_EQ(comparar_claves(c.a, c.b), c.esperado) << tablas_qt::texto_de_clave(c.a).toStdString() << " vs "
                                                         << tablas_qt::texto_de_clave(c.b).toStdString();
    // In the text form of a list a missing item is empty but keeps its place, hence the separator
    // before the closing bracket.
    EXPECT_EQ(tablas_qt::texto_de_clave(QVariantList{1, QString("a"), QVariant()}), "(1, a, )");
}

TEST(ModeloTabla, DatosColoresYFilas) {
    QList<Columna> cols{
        {"Nombre", [](const Fila& f) { return f["nombre"]; }},
        {"Estado", [](const Fila& f) { return f["valor"]; }, 120, nullptr, true,
         [](const Fila&) -> std::optional<QString> { return std::nullopt; }},
        {"Pct", [](const Fila& f) { return QString("%1%").arg(f.entero("valor")); }, 120,
         [](const Fila& f) { return f["valor"]; }, false, [](const Fila&) { return std::optional<QString>("#2e7d32"); }},
    };
    // The two functions after the rows apply to the whole row: red text for each row and a
    // background for id 2 alone. A column's own colour function takes the place of the row's text
    // colour, so the third column is green while the first, which has none, is red.
    ModeloTabla m(cols, {fila(1, "A", 5), fila(2, "B", 10)},
                  [](const Fila&) { return std::optional<QString>("#c62828"); },
                  [](const Fila& f) { return f.entero("id") == 2 ? std::optional<QString>("#ffe0e0") : std::nullopt; });
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "5%");
    // The display role carries the drawn text "5%" and the edit role the sort key 5. The sort can
    // thus follow the number while the user sees the text.
    EXPECT_EQ(m.data(m.index(0, 2), Qt::EditRole).toInt(), 5);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::EditRole).toString(), "A") << "no key: what it draws";
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor("#c62828"));
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::ForegroundRole).isValid()) << "own colour function wins even when empty";
    EXPECT_EQ(m.data(m.index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor("#2e7d32"));
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor("#ffe0e0"));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Pct");
    EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    // A row number outside 0 to 1 gives an empty result, not an error, so callers must check
    // before they use the row.
    EXPECT_FALSE(m.fila(-1));
    EXPECT_FALSE(m.fila(2));
    EXPECT_EQ(m.fila(1)->texto("nombre"), "B");
}

TEST(ArmarTabla, OrdenPorClaveYSinOrdenAlPrincipio) {
    QList<Columna> cols{
        {"Nombre", [](const Fila& f) { return f["nombre"]; }},
        {"Pct", [](const Fila& f) { return QString("%1%").arg(f.entero("valor")); }, 120,
         [](const Fila& f) { return f["valor"]; }},
        {"Mixta", [](const Fila& f) { return f["valor"]; }},
    };
    ModeloTabla m(cols, {fila(1, "c", 10), fila(2, "a", 5), fila(3, "b", QVariant()), fila(4, "d", 7)});
    int dobles = 0;
    // The callback given here runs on a double click on a row; the test counts its calls.
    auto [tabla, proxy] = tablas_qt::armar_tabla(&m, [&] { ++dobles; });
    std::unique_ptr<QTableView> dueno(tabla);
    EXPECT_EQ(orden(tabla), (QStringList{"c", "a", "b", "d"})) << "model order until a header is clicked";
    EXPECT_EQ(tabla->verticalHeader()->defaultSectionSize(), 30);
    EXPECT_FALSE(tabla->verticalHeader()->isVisible());
    EXPECT_FALSE(tabla->showGrid());
    EXPECT_TRUE(tabla->alternatingRowColors());
    EXPECT_EQ(tabla->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(tabla->selectionMode(), QAbstractItemView::SingleSelection);

    tabla->sortByColumn(1, Qt::AscendingOrder);
    // The missing value reads as 0 through entero, so the keys are 0, 5, 7 and 10. Sorted by the
    // drawn text, "10%" would come before "5%".
    EXPECT_EQ(orden(tabla, 1), (QStringList{"0%", "5%", "7%", "10%"})) << "5% before 10%";
    tabla->sortByColumn(2, Qt::AscendingOrder);  // a missing value among numbers
    // Here the key is the raw value. The missing one has an empty text form, which comes before
    // the text of any number, so "b" leads; 5, 7 and 10 then follow by value.
    EXPECT_EQ(orden(tabla), (QStringList{"b", "a", "d", "c"})) << "the missing value by text forms, numbers by value";
    tabla->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(orden(tabla), (QStringList{"d", "c", "b", "a"}));
    m.poner({fila(9, "z"), fila(8, "m")});
    EXPECT_EQ(orden(tabla), (QStringList{"z", "m"})) << "the chosen sort stays across reloads";
    EXPECT_EQ(proxy->mapToSource(proxy->index(0, 0)).row(), 0);

    tabla->resize(400, 300);
    tabla->show();
    // The clicks below are aimed at a cell's rectangle, so the view must be on screen with its
    // size settled before they are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabla));
    // Qt 6.4's mouseDClick sends only the double-click event; a real one starts with a click.
    const QPoint celda = tabla->visualRect(proxy->index(1, 0)).center();
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, celda);
    QTest::mouseDClick(tabla->viewport(), Qt::LeftButton, {}, celda);
    EXPECT_EQ(dobles, 1);
}

// Equal keys keep the model's order in both directions, and a row changed in place lands where a
// whole sort of the same rows puts it (with its new key, not the one worked out before); with integer
// keys, with real ones (compared as plain numbers until a key that is not one turns up) and with texts
// (ranked once, ranked again when a key changes).
TEST(ArmarTabla, LasClavesIgualesGuardanElOrdenDelModeloYUnaFilaCambiadaVaDondeIriaConTodo) {
    const QList<Columna> cols{{"Nombre", [](const Fila& f) { return f["nombre"]; }},
                              {"Valor", [](const Fila& f) { return f["valor"]; }}};
    for (const char* tipo : {"integers", "reals", "texts"}) {
        const bool reales = tipo == std::string("reals");
        // Gives the same ranking in three kinds of key: 2 becomes 2, 2.5 or "k2". One expected
        // order therefore serves all three.
        auto v = [tipo, reales](int n) {
            if (tipo == std::string("texts")) return QVariant(QString("k%1").arg(n));
            return reales ? QVariant(n + 0.5) : QVariant(n);
        };
        const Filas filas{fila(1, "a", v(2)), fila(2, "b", v(1)), fila(3, "c", v(2)), fila(4, "d", v(1)), fila(5, "e", v(3))};
        for (const Qt::SortOrder sentido : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(std::string(tipo) + (sentido == Qt::AscendingOrder ? ", ascending" : ", descending"));
            ModeloTabla m(cols, filas);
            auto [tabla, proxy] = tablas_qt::armar_tabla(&m);
            std::unique_ptr<QTableView> dueno(tabla);
            tabla->sortByColumn(1, sentido);
            // The values are 2, 1, 2, 1, 3 for a to e. Descending is not the ascending list
            // reversed: the groups swap places, but a stays before c and b before d.
            EXPECT_EQ(orden(tabla), sentido == Qt::AscendingOrder ? (QStringList{"b", "d", "a", "c", "e"})
                                                                  : (QStringList{"e", "a", "c", "b", "d"}));
            EXPECT_EQ(m.claves_reales(1) != nullptr, reales);
            // Selects the top row, which is "b" when ascending and "e" when descending. The check
            // after the changes expects that same row, wherever it has moved to.
            tabla->selectRow(0);
            // The changes are applied one on top of another. Row 1 gets a missing key and then a
            // number again, which takes a column of reals off the plain-number comparison in the
            // middle of the run.
            const QList<std::pair<int, QVariant>> cambios{{4, v(1)}, {0, v(1)}, {2, v(3)}, {3, v(2)}, {1, QVariant()}, {1, v(0)}};
            for (const auto& [n, valor] : cambios) {
                Filas cambiadas = m.filas();
                // Rebuilds the row with its own id and letter, so nothing but the key differs from
                // before.
                cambiadas[n] = fila(n + 1, QString(QChar(u'a' + n)), valor);
                m.cambiar_fila(n, cambiadas[n]);
                // The yardstick: a new model and view over the same rows, sorted in one go. After
                // each single change the view updated in place must show exactly this order.
                ModeloTabla fresco(cols, cambiadas);
                auto [otra, otro_proxy] = tablas_qt::armar_tabla(&fresco);
                std::unique_ptr<QTableView> otro_dueno(otra);
                otra->sortByColumn(1, sentido);
                EXPECT_EQ(orden(tabla), orden(otra)) << n;
                EXPECT_EQ(m.clave(n, 1), valor);
            }
            // Holds for the reals as well, although the last change gave row 1 a real number
            // again: the plain-number path does not come back on its own after a missing key.
            EXPECT_FALSE(m.claves_reales(1)) << "a key that is no number turned up";
            EXPECT_EQ(tablas_qt::fila_elegida(tabla, proxy, &m)->texto("nombre"),
                      sentido == Qt::AscendingOrder ? "b" : "e") << "the selection follows its row";
        }
    }
}

// Captions show over an empty table; a header sort keeps the chosen row chosen and current, and no
// sort column gives the model's order back.
TEST(ArmarTabla, LaSeleccionSigueASuFilaAlOrdenarYSinColumnaVuelveElOrdenDelModelo) {
    // The model starts with no rows on purpose: the captions have to reach the header through the
    // proxy before any data is loaded.
    ModeloTabla m(columnas_simples());
    auto [tabla, proxy] = tablas_qt::armar_tabla(&m);
    std::unique_ptr<QTableView> dueno(tabla);
    EXPECT_EQ(proxy->headerData(0, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(proxy->headerData(1, Qt::Horizontal).toString(), "Valor");
    m.poner({fila(1, "c", 3), fila(2, "a", 1), fila(3, "d", 4), fila(4, "b", 2)});
    tabla->selectRow(3);  // "b"
    // Makes the second column of that row the current cell. The checks below expect the current
    // index to keep its column as well as its row after each sort.
    tabla->setCurrentIndex(proxy->index(3, 1));
    for (const auto& [columna, sentido, esperado] :
         {std::tuple{0, Qt::AscendingOrder, QStringList{"a", "b", "c", "d"}},
          std::tuple{1, Qt::DescendingOrder, QStringList{"d", "c", "b", "a"}},
          std::tuple{-1, Qt::AscendingOrder, QStringList{"c", "a", "d", "b"}}}) {
        // Column -1 is Qt's way of asking for no sort, and the order must then return to c, a, d,
        // b as loaded.
        tabla->sortByColumn(columna, sentido);
        EXPECT_EQ(orden(tabla), esperado) << columna;
        EXPECT_EQ(tablas_qt::fila_elegida(tabla, proxy, &m)->texto("nombre"), "b") << columna;
        EXPECT_EQ(proxy->mapToSource(tabla->currentIndex()), m.index(3, 1)) << columna;
        // Checks the mapping in the other direction: from model row 3 the proxy has to find the
        // position at which "b" is now shown.
        EXPECT_EQ(proxy->mapFromSource(m.index(3, 0)).row(), esperado.indexOf("b")) << columna;
    }
}

TEST(ArmarTabla, SeleccionadaEnBlancoAunqueElModeloDigaRojo) {
    ModeloTabla m(columnas_simples(), {fila(1, "Rojo"), fila(2, "Otro")},
                  [](const Fila&) { return std::optional<QString>("#c62828"); });
    auto [tabla, proxy] = tablas_qt::armar_tabla(&m);
    std::unique_ptr<QTableView> dueno(tabla);
    tabla->setStyleSheet(estilos_qt::hoja());
    tabla->resize(400, 200);
    tabla->show();
    tabla->selectRow(0);
    // Draws the viewport into an image, so the test can judge the colours that are really painted;
    // the model's colour role would say red for both rows.
    QImage img(tabla->viewport()->size(), QImage::Format_ARGB32);
    tabla->viewport()->render(&img);
    // Count red-ish and white text pixels inside the selected and unselected first cells.
    auto cuenta = [&](int fila_vista, auto cond) {
        const QRect r = tabla->visualRect(proxy->index(fila_vista, 0));
        int n = 0;
        // QRect's bottom and right are the last pixels inside the rectangle, so the loops include
        // them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += cond(img.pixelColor(x, y));
        return n;
    };
    // The model's red is (198, 40, 40). The limits leave room around it for the blended pixels at
    // the edges of letters, and so do those for white.
    auto rojo = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    auto blanco = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    EXPECT_EQ(cuenta(0, rojo), 0) << "no red text on the selected row";
    EXPECT_GT(cuenta(0, blanco), 5);
    // Also proves that the red test can find red text at all; without it, the zero for the
    // selected row could come from a wrong limit.
    EXPECT_GT(cuenta(1, rojo), 5) << "the unselected row keeps its red text";
}

TEST(ArmarTabla, UnNombreCortadoMuestraTodoSuTextoAlPasarEncima) {
    const QString largo = QStringLiteral("Hospitalización de <b>Firulais</b> del Valle de los Ríos, tres noches");
    ModeloTabla m(columnas_simples(), {fila(1, largo), fila(2, "Bola")});
    auto [tabla, proxy] = tablas_qt::armar_tabla(&m);
    std::unique_ptr<QTableView> dueno(tabla);
    tabla->setStyleSheet(estilos_qt::hoja());
    tabla->resize(260, 200);
    // Makes the column much narrower than the long name but wide enough for "Bola", so one cell is
    // cut and the other is not.
    tabla->horizontalHeader()->resizeSection(0, 120);
    tabla->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabla));
    auto pista_en = [&](int fila_vista) {
        const QRect r = tabla->visualRect(proxy->index(fila_vista, 0));
        // Sends the tooltip event straight to the viewport, so the test does not depend on a
        // resting pointer or on Qt's hover delay.
        QHelpEvent ev(QEvent::ToolTip, r.center(), tabla->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(tabla->viewport(), &ev);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name first: a hidden tooltip leaves the screen a moment later, not at once.
    EXPECT_EQ(pista_en(1), QString()) << "a name shown whole needs no tooltip";
    const QString pista = pista_en(0);
    // Shown as plain text: the markup in a stored name is escaped, never drawn bold.
    EXPECT_TRUE(pista.contains(largo.toHtmlEscaped())) << pista.toStdString();
}

TEST(TablaProporcional, RepartoDeAnchos) {
    auto col = [](int ancho) { return Columna{"c", [](const Fila&) { return QVariant(); }, ancho}; };
    // Each column gets its weight's share of the width, rounded to a pixel and never below 60, and
    // the last takes what is left. For 60, 240, 150 in 1000 px that is 133 and 533, then 1000 -
    // 666 = 334. With four equal weights in 200 px each share of 50 is raised to 60, so the
    // columns total 240 and go past the edge.
    struct Caso {
        QList<int> pesos;
        int ancho;
        QList<int> esperado;
    } casos[] = {
        {{60, 240, 150}, 1000, {133, 533, 334}},
        {{100, 100}, 1001, {500, 501}},
        {{1, 1, 1, 1}, 200, {60, 60, 60, 60}},
        {{0, 100}, 500, {60, 440}},  // a weight below 1 counts as 1 (5 px, raised to 60)
    };
    for (const auto& c : casos) {
        QList<Columna> cols;
        for (int p : c.pesos) cols << col(p);
        ModeloTabla m(cols);
        TablaProporcional t(cols);
        t.setModel(&m);
        // Without a frame or a vertical scroll bar the viewport is as wide as the widget, so the
        // expected widths add up to the width set here.
        t.setFrameShape(QFrame::NoFrame);
        t.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t.resize(c.ancho, 300);
        t.show();
        QList<int> anchos;
        for (int i = 0; i < cols.size(); ++i) anchos << t.columnWidth(i);
        EXPECT_EQ(anchos, c.esperado) << c.ancho;
    }
    // Hiding a column re-divides among the visible ones; width 0 is not divided.
    QList<Columna> cols{col(100), col(100), col(200)};
    ModeloTabla m(cols);
    TablaProporcional t(cols);
    t.setModel(&m);
    t.setFrameShape(QFrame::NoFrame);
    t.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t.resize(800, 300);
    t.show();
    // The visible weights are 100 and 200: 800 x 100 / 300 = 266.7 gives 267, and the last column
    // takes the remaining 533. Hiding the column is enough to set this off, with no resize.
    t.setColumnHidden(0, true);
    EXPECT_EQ(t.columnWidth(1), 267);
    EXPECT_EQ(t.columnWidth(2), 533);
    TablaProporcional sin_ancho(cols);
    sin_ancho.setModel(&m);
    sin_ancho.setColumnWidth(0, 77);
    sin_ancho.resize(0, 0);
    // With no width to share out, the call leaves columns as they are; the 77 set by hand would
    // otherwise be raised or cut.
    sin_ancho.repartir();
    EXPECT_EQ(sin_ancho.columnWidth(0), 77);
}

namespace {

// A small list screen over a fixed list, filtered by the search text.
class PantallaDePrueba : public PantallaTabla {
public:
    // armar runs in this constructor's body, after the title and search hint are set and this
    // class's members are initialised. Called from the base constructor, its virtual calls would
    // not reach the overrides below.
    explicit PantallaDePrueba(Database& db, Filas todas, bool oscuro = false)
        : PantallaTabla({.db = db, .oscuro = oscuro}), todas_(std::move(todas)) {
        titulo = "🐶  Mascotas";
        ayuda_busqueda = "Nombre o dueño";
        armar();
    }
    Filas todas_;
    int llamadas = 0;
    bool fallar = false;
    QPushButton* agregar = nullptr;
    int agregados = 0;

protected:
    QList<Columna> columnas() override { return columnas_simples(); }
    // Counts the call before it can fail, so failed searches are counted too. An empty text is
    // contained in any name, so an empty search box lists all the rows.
    Filas buscar(const QString& texto) override {
        ++llamadas;
        if (fallar) throw std::runtime_error("sin base");
        Filas r;
        for (const Fila& f : todas_)
            if (f.texto("nombre").contains(texto, Qt::CaseInsensitive)) r << f;
        return r;
    }
    void poner_botones(QHBoxLayout* b) override {
        agregar = boton("➕ Agregar", estilos_qt::EXITO, [this] { ++agregados; });
        b->addWidget(agregar);
    }
    QString texto_pie(const Filas& filas) override { return QString("%1 mascotas").arg(filas.size()); }
};

class PantallaTablaPrueba : public BdTemporal {};

}  // namespace

TEST_F(PantallaTablaPrueba, ArmadoBusquedaYSeleccionQueSigue) {
    PantallaDePrueba p(*db, {fila(1, "Rocky", 3), fila(2, "Luna", 1), fila(3, "Lola", 2), fila(4, "Max", 5)});
    p.resize(900, 500);
    p.show();
    EXPECT_EQ(p.llamadas, 0);  // built, nothing read: the window refreshes a screen when it shows it
    p.refrescar();
    EXPECT_EQ(p.llamadas, 1);
    EXPECT_EQ(p.pie->text(), "4 mascotas");
    EXPECT_EQ(p.styleSheet(), estilos_qt::hoja(false));
    EXPECT_EQ(p.busqueda->maximumWidth(), 320);
    EXPECT_EQ(p.focusWidget(), p.busqueda);
    EXPECT_EQ(p.findChild<QLabel*>("encabezado")->text(), "🐶  Mascotas");
    EXPECT_EQ(p.findChild<QLabel*>("ayuda")->text(), "Nombre o dueño");
    EXPECT_EQ(p.agregar->minimumHeight(), 34);
    EXPECT_EQ(p.agregar->cursor().shape(), Qt::PointingHandCursor);
    p.agregar->click();
    EXPECT_EQ(p.agregados, 1);
    EXPECT_EQ(orden(p.tabla), (QStringList{"Rocky", "Luna", "Lola", "Max"}));
    EXPECT_FALSE(p.fila_elegida());

    p.tabla->sortByColumn(1, Qt::DescendingOrder);  // Max, Rocky, Lola, Luna
    // By value descending the rows stand as Max 5, Rocky 3, Lola 2, Luna 1, so position 2 is Lola,
    // whose id is 3.
    p.tabla->selectRow(2);                           // Lola
    ASSERT_TRUE(p.fila_elegida());
    EXPECT_EQ(p.fila_elegida()->entero("id"), 3);
    QTest::keyClicks(p.busqueda, "l");  // Lola stays, now at another position
    EXPECT_EQ(orden(p.tabla), (QStringList{"Lola", "Luna"}));
    ASSERT_TRUE(p.fila_elegida());
    // The selection is kept by the row and not by its position: Lola was third and is now first,
    // because Max and Rocky have no "l".
    EXPECT_EQ(p.fila_elegida()->entero("id"), 3);
    EXPECT_EQ(p.tabla->currentIndex().row(), 0);
    EXPECT_EQ(p.pie->text(), "2 mascotas");
    QTest::keyClicks(p.busqueda, "u");  // "lu": Lola gone
    EXPECT_EQ(orden(p.tabla), (QStringList{"Luna"}));
    // When the chosen row drops out of the results nothing is chosen, and the selection does not
    // slide to Luna, which took its place. A button acting on the chosen row therefore cannot hit
    // another one by accident.
    EXPECT_FALSE(p.fila_elegida());
    EXPECT_FALSE(p.tabla->currentIndex().isValid());

    // A failing search leaves the table and footer as they were and reaches no further than the guard.
    auto silencio = dialogos_qt::silenciar();
    p.fallar = true;
    // Removing the "u" searches for "l", which would list two rows. Since the search throws, the
    // table still shows Luna alone, the footer still says one, and exactly one message with the
    // error's text is logged.
    QTest::keyClick(p.busqueda, Qt::Key_Backspace);
    EXPECT_EQ(orden(p.tabla), (QStringList{"Luna"}));
    EXPECT_EQ(p.pie->text(), "1 mascotas");
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_TRUE(silencio.registro()[0].mensaje.contains("sin base"));
}

TEST_F(PantallaTablaPrueba, SegundoRenglonBajoLaBusqueda) {
    PantallaDePrueba p(*db, {}, true);
    EXPECT_EQ(p.styleSheet(), estilos_qt::hoja(true));
    auto* fila2 = new QHBoxLayout;
    auto* filtro = new QLabel("Desde:");
    fila2->addWidget(filtro);
    // The extra row goes between the search bar and the table, so the table moves from position 1
    // to 2 in the body layout. The screen is not refreshed first: the layout exists as soon as it
    // is constructed.
    pantalla_qt::segundo_renglon(&p, fila2);
    ASSERT_GE(p.cuerpo->count(), 3);
    EXPECT_EQ(p.cuerpo->itemAt(0)->layout(), p.barra);
    EXPECT_EQ(p.cuerpo->itemAt(1)->layout(), fila2);
    EXPECT_EQ(p.cuerpo->itemAt(2)->widget(), p.tabla);
}
