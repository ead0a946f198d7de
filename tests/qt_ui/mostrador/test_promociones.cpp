// The promotions screen: what it creates and refuses, the texts of its list and of today's notice, the
// special-price dialog's notice, the scope controls and the buttons by permission.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/mostrador/promociones_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace {

using dialogos_qt::Registro;

// Builds the expected entry of a silenced message box as kind, title and text. The tests compare
// whole entries, so a change in any of the three makes them fail.
Registro info(const QString& t, const QString& m) { return {QStringLiteral("info"), t, m}; }
Registro error(const QString& t, const QString& m) { return {QStringLiteral("error"), t, m}; }

// Days are numbered from Monday as 0 to Sunday as 6, so 4 is Friday and 5 is Saturday. An empty
// list means that the promotion runs every day.
const QList<int> VIERNES{4};
const QList<int> VIERNES_Y_SABADO{4, 5};

// Common ground of the tests: a temporary database, a clock stopped on a known day and helpers
// that drive the screen through its own widgets. Rows are prepared directly through db, and what
// the screen then does is read back from its controls, its list or the tables.
class Promociones : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The notice of today's discounts and the "empieza" text both depend on the current date.
        // With the clock fixed before any screen is built, the expected texts hold on whatever day
        // the tests run.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));  // a Monday
    }
    // Returns the id of the new product. The counter goes up before it is used, so the codes are
    // P-1, P-2 and so on and two products of one test never share a code.
    qint64 producto(const QString& nombre, double precio, double costo = 50, const QString& categoria = QStringLiteral("Alimento")) {
        return db->agregar_producto(QStringLiteral("P-%1").arg(++codigos_), nombre, QString(), categoria, costo, precio, 10, 0,
                                    QString(), QString(), QString());
    }
    // Refreshed once, as the window does when it first shows it.
    std::unique_ptr<TabPromociones> pantalla(bool gestiona = true) {
        // The function that returns "ana" tells the screen who is working. The audit checks look
        // for that user name, so both must change together.
        auto t = std::make_unique<TabPromociones>(*db, [] { return QStringLiteral("ana"); }, false, gestiona);
        t->refrescar();
        return t;
    }
    // Searches and takes the first result, so the text has to lead to the wanted product first. A
    // failed ASSERT here only leaves this helper, not the test that called it, which goes on with
    // nothing selected.
    static void elegir_producto(TabPromociones& t, const QString& nombre) {
        t.ui.buscar->setText(nombre);
        ASSERT_GE(t.ui.resultados->model()->rowCount(), 1);
        t.ui.resultados->selectRow(0);
    }
    // Sets all seven boxes, not just the wanted ones, so ticks left by an earlier step are
    // cleared. With {} every box ends up unticked, which the screen takes as every day.
    static void marcar(FilaDeDias* fila, const QList<int>& dias) {
        for (int i = 0; i < 7; ++i) fila->casillas[i]->setChecked(dias.contains(i));
    }
    // Joins the first two columns of each row as "kind | detail", in the order of the model, so
    // one comparison covers texts, order and number of rows.
    static QStringList lista(const TabPromociones& t) {
        QStringList r;
        const auto* m = t.ui.lista->model();
        for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, 0).data().toString() + " | " + m->index(i, 1).data().toString();
        return r;
    }
    // Number of products created so far through producto().
    int codigos_ = 0;
};

// Two product promotions clash when they belong to the same product and share at least one day.
// Friday against Saturday is accepted, while Friday against Friday and Saturday is refused, as is
// either one running every day.
TEST_F(Promociones, UnaPromocionDeProductoChocaSoloConOtraDelMismoProductoEnUnDiaComun) {
    struct Caso {
        QString nombre;
        std::function<void(qint64)> previa;  // what the product already has
        QString tipo;                        // as the kind list shows it
        QList<int> dias;
        Registro caja;
    };
    // Makes the step that gives a product a 2x1 on the given days. The inner lambda copies dias
    // because it runs later, inside the loop, when the parameter of this call no longer exists.
    const auto dos_por_uno = [this](const QList<int>& dias) {
        return [this, dias](qint64 id) { db->agregar_promocion_producto(id, "2X1", {.dias_semana = dias}); };
    };
    // The refusal has two wordings. It ends in "esos días" when both promotions name their days,
    // and leaves that out when either of them has no days and so runs all week.
    const QList<Caso> casos{
        {"sábado junto a un viernes", dos_por_uno(VIERNES), "Cambio de precio", {5},
         info("Promoción agregada", "El Cambio de precio corre sábado.")},
        {"viernes y sábado junto a un viernes", dos_por_uno(VIERNES), "Cambio de precio", VIERNES_Y_SABADO,
         error("Error", "Ese producto ya tiene una promoción activa esos días.")},
        {"un lunes junto a uno de todos los días", dos_por_uno({}), "3x2", {0},
         error("Error", "Ese producto ya tiene una promoción activa.")},
        {"todos los días junto a un viernes", dos_por_uno(VIERNES), "3x2", {},
         error("Error", "Ese producto ya tiene una promoción activa.")},
        // Seven ticked boxes are stored as seven days: they share the Friday.
        {"los siete junto a un viernes", dos_por_uno(VIERNES), "3x2", {0, 1, 2, 3, 4, 5, 6},
         error("Error", "Ese producto ya tiene una promoción activa esos días.")},
        {"junto a un descuento por alcance del mismo producto",
         [this](qint64 id) {
             // A percentage by scope is another kind of promotion even when its scope is this very
             // product, so it does not block a 2x1 on the same Friday.
             db->agregar_promocion_dia({.porcentaje = 20, .alcance = "PRODUCTO", .dias_semana = QList<int>{4}, .producto_id = id});
         },
         "2x1", VIERNES, info("Promoción agregada", "El 2x1 corre viernes.")},
        {"junto a una de otro producto", [this](qint64) { db->agregar_promocion_producto(producto("Otro", 10), "2X1"); }, "2x1",
         VIERNES, info("Promoción agregada", "El 2x1 corre viernes.")},
    };
    // One screen serves all the cases and the promotions pile up in the same database, so each
    // case works with a product of its own.
    auto t = pantalla();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre.toStdString());
        // The counter is read before producto() raises it, so the first name is "Croquetas caso
        // 0". The case that also creates "Otro" raises it twice, and the names still do not
        // repeat.
        const QString nombre = QStringLiteral("Croquetas caso %1").arg(codigos_);
        const qint64 id = producto(nombre, 100);
        c.previa(id);
        // Counted after the earlier promotion is in place, so the difference below measures only
        // what the click stored. In the first case it goes from 1 to 2.
        const auto antes = conexion_de(*db).escalar("SELECT COUNT(*) FROM promociones").toLongLong();
        elegir_producto(*t, nombre);
        t->ui.tipo_producto->setCurrentText(c.tipo);
        marcar(t->ui.dias_producto, c.dias);
        // Has to be armed before the click, because the price dialog opens while the click is
        // being handled. The pointer lets it exist only for the kind that asks for a price and
        // still outlive the if.
        std::unique_ptr<AlMostrarse<DialogoCambioDePrecio>> precio;
        if (c.tipo == "Cambio de precio")
            precio = std::make_unique<AlMostrarse<DialogoCambioDePrecio>>([](DialogoCambioDePrecio* d) {
                d->ui.monto->setValue(79.9);
                d->ui.usar->click();
            });
        // From here on message boxes are recorded instead of shown, and questions are answered
        // yes. Each case takes a new record, so exactly one entry is expected in it.
        auto silencio = dialogos_qt::silenciar(true);
        t->ui.agregar_producto->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{c.caja});
        const auto despues = conexion_de(*db).escalar("SELECT COUNT(*) FROM promociones").toLongLong();
        EXPECT_EQ(despues - antes, c.caja.tipo == "info" ? 1 : 0);
        // Search, selection, kind and days stay as they were.
        EXPECT_EQ(t->ui.buscar->text(), nombre);
        EXPECT_TRUE(t->producto_elegido().has_value());
        EXPECT_EQ(t->ui.tipo_producto->currentText(), c.tipo);
        EXPECT_EQ(t->ui.dias_producto->marcados(), c.dias);
    }
    // Just one special price was stored, the Saturday one, since the one for Friday and Saturday
    // was refused. Its days are kept as text, and the amount is compared within half a cent.
    const Fila especial = conexion_de(*db).consultar("SELECT * FROM promociones WHERE tipo = 'PRECIO_ESPECIAL'").value(0);
    EXPECT_NEAR(especial.real("precio_especial"), 79.9, 0.005);
    EXPECT_EQ(especial.texto("dias_semana"), QStringLiteral("5"));
    // Three of the seven cases were accepted: the Saturday price and the two 2x1 at the end.
    // Neither the refusals nor the rows placed directly through db count as additions by ana.
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM auditoria WHERE accion = 'AGREGAR_PROMOCION' AND empleado_usuario = 'ana'").toLongLong(), 3);
}

// Four ways of stopping before anything is stored: adding without a product, adding by product
// scope without one, deleting without a selection and cancelling the price dialog.
TEST_F(Promociones, SinProductoElegidoOConElDialogoCanceladoNoSeGuardaNada) {
    auto t = pantalla();
    // Created after the screen was refreshed; the search further down must find it without another
    // refrescar().
    producto("Arena para gato", 90);
    auto silencio = dialogos_qt::silenciar(true);
    t->ui.agregar_producto->click();
    t->ui.alcance->setCurrentText("Elegir un producto");
    t->ui.agregar_alcance->click();
    t->ui.lista->clearSelection();
    t->ui.eliminar->click();
    elegir_producto(*t, "Arena");
    t->ui.tipo_producto->setCurrentText("Cambio de precio");
    {
        // Lives only for this click, so the callback cannot act on a later dialog.
        AlMostrarse<DialogoCambioDePrecio> precio([](DialogoCambioDePrecio* d) { d->ui.cancelar->click(); });
        t->ui.agregar_producto->click();
    }
    // Three entries for four attempts: cancelling the price dialog is silent and adds no message.
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{info("Aviso", "Busca y selecciona un producto primero."),
                               info("Falta el producto", "Búscalo y selecciónalo arriba, en «Buscar producto»."),
                               info("Aviso", "Selecciona una promoción primero.")}));
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM promociones").toLongLong(), 0);
}

TEST_F(Promociones, LaListaNombraCadaTipoYAlcanceConSusDiasYFechas) {
    // All the rows are in place before pantalla() makes its first refresh, so the list is read
    // from the database in one go.
    const qint64 croquetas = producto("Croquetas", 250);
    const qint64 pipeta = producto("Pipeta", 145.5, 60, "Antiparasitario");
    // What is left out takes its default: without a scope the discount covers all products, and
    // without days it runs every day.
    db->agregar_promocion_dia({.porcentaje = 20, .dias_semana = QList<int>{0, 1, 2}});
    db->agregar_promocion_dia({.porcentaje = 15, .alcance = "CONTROLADOS"});
    db->agregar_promocion_dia({.porcentaje = 10, .alcance = "NO_CONTROLADOS", .dias_semana = QList<int>{6}});
    db->agregar_promocion_dia({.porcentaje = 25, .alcance = "CATEGORIA", .alcance_categoria = "Alimento"});
    db->agregar_promocion_dia({.porcentaje = 30, .alcance = "PRODUCTO", .producto_id = pipeta});
    db->agregar_promocion_dia({.alcance = "CATEGORIA", .alcance_categoria = "Alimento", .dias_semana = VIERNES_Y_SABADO, .tipo = "2X1"});
    db->agregar_promocion_producto(croquetas, "3X2", {.dias_semana = VIERNES});
    db->agregar_promocion_producto(pipeta, "PRECIO_ESPECIAL", {.dias_semana = QList<int>{3}, .precio_especial = 1234.5});
    // A percentage tied to a product is a different kind from the PRODUCTO scope above. It has its
    // own text in the list and takes no part in today's notice.
    const qint64 porcentaje = db->agregar_promocion_producto(croquetas, "PORCENTAJE_PRODUCTO", {.porcentaje = 20, .dias_semana = QList<int>{6}});
    // Older rows carry dates: one that starts later and ends, one whose date is not year-month-day.
    conexion_de(*db).ejecutar("UPDATE promociones SET fecha_inicio = '2024-03-10', fecha_fin = '2024-12-15' WHERE id = ?", {porcentaje});
    const qint64 vieja = db->agregar_promocion_producto(producto("Hueso", 30), "2X1");
    // An end date that cannot be read as year-month-day is shown just as it was stored, while a
    // readable one is turned around: 2024-12-15 becomes 15/12/2024.
    conexion_de(*db).ejecutar("UPDATE promociones SET fecha_inicio = '2024-01-01', fecha_fin = '31/12/2024' WHERE id = ?", {vieja});
    conexion_de(*db).commit();
    auto t = pantalla();
    // The rows are grouped by the stored kind in alphabetical order, not by the visible text, and
    // keep their order of creation within a kind. That is why "20% descuento" comes after
    // "Descuento del día".
    EXPECT_EQ(lista(*t), (QStringList{
                             "2x1 | categoría 'Alimento' (viernes y sábado)",
                             "2x1 | Hueso (vence 31/12/2024)",  // a start already past is not named
                             "3x2 | Croquetas (viernes)",
                             "Descuento del día | Lunes, martes y miércoles — 20% en todos los productos",
                             "Descuento del día | Todos los días — 15% en medicamentos controlados",
                             "Descuento del día | Domingo — 10% en medicamentos no controlados",
                             "Descuento del día | Todos los días — 25% en categoría 'Alimento'",
                             "Descuento del día | Todos los días — 30% en 'Pipeta'",
                             "20% descuento | Croquetas (domingo, empieza 10/03/2024, vence 15/12/2024)",
                             "Cambio de precio ($1,234.50) | Pipeta (jueves)",
                         }));
    // Monday: the percentage ones running today, in list order; the others are listed only.
    EXPECT_EQ(t->ui.aviso_hoy->texto_completo(), QStringLiteral("🔔 Hoy hay descuento activo: 20% en todos los productos, "
                                                      "15% en medicamentos controlados, 25% en categoría 'Alimento', 30% en 'Pipeta'"));
    reloj::fijar(QDateTime(QDate(2024, 3, 9), QTime(9, 0, 0)));  // Saturday
    // Removes the percentages that run every day. Those left are the 20% from Monday to Wednesday
    // and the 10% on Sunday, so none applies on a Saturday. The condition on tipo spares the
    // category 2x1, which does run that day and must still not be announced.
    conexion_de(*db).ejecutar("DELETE FROM promociones WHERE alcance IN ('CONTROLADOS', 'CATEGORIA', 'PRODUCTO') AND tipo = 'PORCENTAJE_DIA'");
    conexion_de(*db).commit();
    t->refrescar();
    EXPECT_EQ(t->ui.aviso_hoy->texto_completo(), QString());  // only the 2x1 of the category runs on Saturdays
}

TEST_F(Promociones, ElAlcanceAgregaSuPorcentajeOSu2x1YLosControlesVuelvenAPorcentaje) {
    const qint64 pipeta = producto("Pipeta", 145.5, 60, "Antiparasitario");
    auto t = pantalla();
    EXPECT_EQ(t->ui.porcentaje->currentText(), QStringLiteral("20%"));
    EXPECT_EQ(t->ui.porcentaje->count(), 8);
    // What the scope controls should look like after a choice. tipo is chosen by the test only for
    // a category; for the other scopes it is what the screen must have set by itself.
    struct Estado {
        QString alcance;
        QString tipo;
        bool tipo_visible, porcentaje_visible, categoria_activa, pista_visible;
    };
    // The order matters, because each row starts from the state the previous one left. "Solo
    // Controlados" comes right after a category 2x1, and "Elegir un producto" after a 3x2, to
    // prove that the kind goes back to "Porcentaje".
    const QList<Estado> estados{
        {"Todos", "Porcentaje", false, true, false, false},
        {"Elegir una categoría", "Porcentaje", true, true, true, false},
        {"Elegir una categoría", "2x1", true, false, true, false},
        {"Solo Controlados", "Porcentaje", false, true, false, false},  // back to "Porcentaje"
        {"Elegir una categoría", "3x2", true, false, true, false},
        {"Elegir un producto", "Porcentaje", false, true, false, true},
        {"No Controlados", "Porcentaje", false, true, false, false},
    };
    for (const Estado& e : estados) {
        SCOPED_TRACE((e.alcance + " / " + e.tipo).toStdString());
        t->ui.alcance->setCurrentText(e.alcance);
        if (e.alcance == "Elegir una categoría") t->ui.tipo_alcance->setCurrentText(e.tipo);
        EXPECT_EQ(t->ui.tipo_alcance->currentText(), e.tipo);
        // isHidden() is used because this screen is never shown. isVisible() would be false for
        // all its controls, whatever the screen had decided about each one.
        EXPECT_EQ(!t->ui.tipo_alcance->isHidden(), e.tipo_visible);
        EXPECT_EQ(!t->ui.porcentaje->isHidden(), e.porcentaje_visible);
        EXPECT_EQ(t->ui.categoria->isEnabled(), e.categoria_activa);
        EXPECT_EQ(!t->ui.pista_producto->isHidden(), e.pista_visible);
    }
    auto silencio = dialogos_qt::silenciar(true);
    t->ui.alcance->setCurrentText("Elegir una categoría");
    t->ui.categoria->setCurrentText("Antiparasitario");
    t->ui.tipo_alcance->setCurrentText("2x1");
    marcar(t->ui.dias_alcance, VIERNES_Y_SABADO);
    t->ui.agregar_alcance->click();
    // Leaving the category scope puts the kind back to a percentage, so this addition is a
    // discount and not another 2x1.
    t->ui.alcance->setCurrentText("Todos");
    // Without this, the Friday and Saturday ticked for the previous addition could carry over, and
    // the expected text says every day.
    marcar(t->ui.dias_alcance, {});
    t->ui.agregar_alcance->click();
    // The product scope has no picker of its own: it takes the product selected in the search at
    // the top.
    elegir_producto(*t, "Pipeta");
    t->ui.alcance->setCurrentText("Elegir un producto");
    t->ui.porcentaje->setCurrentText("50%");
    t->ui.agregar_alcance->click();
    EXPECT_EQ(silencio.registro(), (QList<Registro>{info("Promoción agregada", "2x1 viernes y sábado."),
                                                    info("Promoción agregada", "20% de descuento todos los días."),
                                                    info("Promoción agregada", "50% de descuento todos los días.")}));
    EXPECT_EQ(lista(*t), (QStringList{"2x1 | categoría 'Antiparasitario' (viernes y sábado)",
                                      "Descuento del día | Todos los días — 20% en todos los productos",
                                      "Descuento del día | Todos los días — 50% en 'Pipeta'"}));
    // Only the third addition has this scope, so this checks that the id of the selected product
    // was stored, which the text of the list does not prove.
    const Fila del_producto = conexion_de(*db).consultar("SELECT * FROM promociones WHERE alcance = 'PRODUCTO'").value(0);
    EXPECT_EQ(del_producto.entero("producto_id"), pipeta);
}

TEST_F(Promociones, LaLineaDePrecioDiceLoQuePagaElCliente) {
    producto("Croquetas", 1250);
    auto t = pantalla();
    // The position of each box is its day number, Monday first. marcar() depends on this order.
    QStringList dias;
    for (auto* c : t->ui.dias_producto->casillas) dias << c->text();
    EXPECT_EQ(dias, (QStringList{"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"}));
    EXPECT_EQ(t->ui.precio->text(), QString());
    elegir_producto(*t, "Croquetas");
    const QList<QPair<QString, QString>> casos{
        {"2x1", "Precio de lista: $1,250.00  |  Promoción 2x1: paga 1 de cada 2 unidades"},
        {"3x2", "Precio de lista: $1,250.00  |  Promoción 3x2: paga 2 de cada 3 unidades"},
        {"Cambio de precio", "Precio de lista: $1,250.00  |  El precio nuevo se pide al agregar"},
    };
    // The product is chosen once and only the kind changes, so the line has to be rebuilt on each
    // change of kind.
    for (const auto& [tipo, linea] : casos) {
        t->ui.tipo_producto->setCurrentText(tipo);
        EXPECT_EQ(t->ui.precio->text(), linea);
    }
    t->ui.buscar->setText("Croq");  // a new search clears it
    EXPECT_EQ(t->ui.precio->text(), QString());
    // An empty search lists nothing, rather than the whole catalogue.
    t->ui.buscar->clear();
    EXPECT_EQ(t->ui.resultados->model()->rowCount(), 0);
}

// The dialog warns about a price below cost or above the current one but accepts both. Zero is the
// amount it refuses.
TEST_F(Promociones, ElDialogoDePrecioAvisaSinImpedirYRechazaElCero) {
    struct Caso {
        double nuevo, actual;
        std::optional<double> costo;
        QString aviso;
    };
    // The loss is worked out against the cost and the reduction against the current price. With
    // 40, 100 and 60 the loss is 60 - 40 = 20, and without a known cost the same 40 reads as a
    // reduction of 100 - 40 = 60. The cost warning goes first when both could apply.
    const QList<Caso> casos{
        {40, 100, 60, "⚠ Queda por DEBAJO del costo ($60.00): cada uno que vendas pierde $20.00."},
        {120, 100, 60, "⚠ Es MÁS CARO que el precio de ahora. Se va a cobrar así mientras corra la promoción."},
        {100, 100, 60, "Es el mismo precio de ahora: no cambiaría nada."},
        {79.5, 100, 60, "Baja $20.50 por pieza."},
        {60, 100, 60, "Baja $40.00 por pieza."},  // at cost is not below it
        {40, 100, 0, "Baja $60.00 por pieza."},   // a cost of 0 never warns
        {40, 100, std::nullopt, "Baja $60.00 por pieza."},
        {0, 100, 60, "Baja $100.00 por pieza."},
    };
    for (const Caso& c : casos) {
        // The dialog is never run, so nothing blocks: its fields are set and read directly.
        DialogoCambioDePrecio d(nullptr, "Croquetas", c.actual, c.costo);
        // When the new price equals the current one this changes nothing and the spin box sends no
        // signal, so that notice has to be there from the constructor.
        d.ui.monto->setValue(c.nuevo);
        EXPECT_EQ(d.ui.aviso->text(), c.aviso) << c.nuevo;
    }
    DialogoCambioDePrecio d(nullptr, "Croquetas", 100, 0);
    EXPECT_EQ(d.ui.monto->value(), 100);
    EXPECT_EQ(d.ui.monto->prefix(), QStringLiteral("$ "));
    EXPECT_EQ(d.ui.aviso->text(), QStringLiteral("Es el mismo precio de ahora: no cambiaría nada."));
    // The cost label is looked for by its text among all the labels of the dialog. A cost of 0 is
    // still displayed, even though it never causes a warning.
    bool costo_visto = false;
    for (auto* l : d.findChildren<QLabel*>()) costo_visto |= l->text() == QStringLiteral("Costo: $0.00");
    EXPECT_TRUE(costo_visto);
    auto silencio = dialogos_qt::silenciar(true);
    // Zero brings up the notice and leaves no result, and the same dialog can go on to accept a
    // valid price.
    d.ui.monto->setValue(0);
    d.ui.usar->click();
    EXPECT_EQ(silencio.registro(), QList<Registro>{info("Aviso", "Escribe el precio nuevo.")});
    EXPECT_FALSE(d.resultado);
    d.ui.monto->setValue(150);  // above the list price: accepted
    d.ui.usar->click();
    EXPECT_EQ(d.resultado, std::optional<double>(150));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Answering no keeps the row, and answering yes removes it from the table itself instead of
// marking it as inactive.
TEST_F(Promociones, EliminarPreguntaYBorraLaElegidaParaSiempre) {
    db->agregar_promocion_dia({.porcentaje = 20});
    db->agregar_promocion_dia({.porcentaje = 10, .alcance = "CONTROLADOS"});
    auto t = pantalla();
    t->ui.lista->selectRow(1);
    {
        // Questions are answered no inside this block. It closes before the next silenciar() so
        // that the two answers do not overlap.
        auto silencio = dialogos_qt::silenciar(false);
        t->ui.eliminar->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{{"question", "Confirmar", "¿Eliminar esta promoción?"}}));
    }
    EXPECT_EQ(lista(*t).size(), 2);
    t->ui.lista->selectRow(1);
    auto silencio = dialogos_qt::silenciar(true);
    t->ui.eliminar->click();
    EXPECT_EQ(lista(*t), QStringList{"Descuento del día | Todos los días — 20% en todos los productos"});
    // The notice loses the 15% style of entry for the deleted row without a call to refrescar()
    // from the test.
    EXPECT_EQ(t->ui.aviso_hoy->texto_completo(), QStringLiteral("🔔 Hoy hay descuento activo: 20% en todos los productos"));
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM promociones").toLongLong(), 1);
    // One entry for two clicks: the deletion answered with no is not recorded.
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM auditoria WHERE accion = 'ELIMINAR_PROMOCION' AND empleado_usuario = 'ana'").toLongLong(), 1);
}

// Runs the same screen inside the main window, where the buttons depend on the permissions of the
// employee who is logged in.
class PromocionesEnLaVentana : public EnLaVentana<Promociones> {
protected:
    // Opens a window for this employee and goes to the promotions screen. The cast gives null if
    // that screen is of another type, so the callers check it. The screen belongs to the window,
    // and its pointer must not be used after ventana.reset().
    TabPromociones* abrir(const Fila& empleado) {
        ventana = std::make_unique<VentanaPrincipal>(*db, empleado, false);
        ventana->resize(1366, 768);
        ventana->show();
        ventana->mostrar("promociones");
        return qobject_cast<TabPromociones*>(ventana->pantalla("promociones"));
    }
};

// The administrator adds a 2x1, is refused an overlapping price and adds a Monday discount. The
// database is then reused by two cashiers, one with the permission withdrawn and one left as
// created.
TEST_F(PromocionesEnLaVentana, ElAdministradorArmaSusPromocionesYLaCajeraSinPermisoSoloLasLee) {
    producto("Croquetas cachorro", 389, 200);
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    TabPromociones* t = abrir(admin);
    ASSERT_TRUE(t);
    {
        auto silencio = dialogos_qt::silenciar(true);
        elegir_producto(*t, "cachorro");
        t->ui.tipo_producto->setCurrentText("2x1");
        marcar(t->ui.dias_producto, VIERNES);
        t->ui.agregar_producto->click();
        t->ui.tipo_producto->setCurrentText("Cambio de precio");
        // Friday is already taken by the 2x1 just added, so this price is refused even though
        // Saturday is free.
        marcar(t->ui.dias_producto, VIERNES_Y_SABADO);
        {
            AlMostrarse<DialogoCambioDePrecio> precio([](DialogoCambioDePrecio* d) {
                d->ui.monto->setValue(349);
                d->ui.usar->click();
            });
            t->ui.agregar_producto->click();
        }
        t->ui.alcance->setCurrentText("Todos");
        marcar(t->ui.dias_alcance, {0});
        t->ui.agregar_alcance->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{info("Promoción agregada", "El 2x1 corre viernes."),
                                                        error("Error", "Ese producto ya tiene una promoción activa esos días."),
                                                        info("Promoción agregada", "20% de descuento lunes.")}));
    }
    // The clock stands on a Monday, so the discount added for that day is announced at once.
    EXPECT_EQ(t->ui.aviso_hoy->texto_completo(), QStringLiteral("🔔 Hoy hay descuento activo: 20% en todos los productos"));
    EXPECT_EQ(lista(*t), (QStringList{"2x1 | Croquetas cachorro (viernes)", "Descuento del día | Lunes — 20% en todos los productos"}));
    t->ui.lista->selectRow(0);
    t->ui.eliminar->click();
    EXPECT_EQ(lista(*t), QStringList{"Descuento del día | Lunes — 20% en todos los productos"});
    ventana.reset();

    const qint64 luz = db->crear_empleado("luz", "clave1", "Luz Pérez Díaz", false);
    const qint64 rosa = db->crear_empleado("rosa", "clave1", "Rosa Ruiz Gil", false);
    // Only luz has the permission withdrawn. rosa gets no explicit setting and still has the
    // buttons, so a new cashier may manage promotions by default.
    db->set_permisos_empleado(luz, {{"gestionar_promociones", false}});
    for (const auto& [id, ve] : {std::pair{luz, false}, std::pair{rosa, true}}) {
        TabPromociones* de_cajera = abrir(*db->obtener_empleado(id));
        ASSERT_TRUE(de_cajera);
        // Without the permission the buttons are not created at all and their pointers stay null,
        // so code that touches them has to check first.
        EXPECT_EQ(de_cajera->ui.agregar_producto != nullptr, ve);
        EXPECT_EQ(de_cajera->ui.agregar_alcance != nullptr, ve);
        EXPECT_EQ(de_cajera->ui.eliminar != nullptr, ve);
        EXPECT_EQ(lista(*de_cajera).size(), 1);  // reads the list all the same
        // Searching and reading the price line need no permission, so both cashiers must get a
        // text here.
        elegir_producto(*de_cajera, "cachorro");
        EXPECT_FALSE(de_cajera->ui.precio->text().isEmpty());
        ventana.reset();
    }
}

TEST_F(PromocionesEnLaVentana, CapturasDePromocionesYDelCambioDePrecio) {
    // Writes pictures instead of checking behaviour, so it is skipped unless an output folder is
    // set.
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    const qint64 croquetas = producto("Croquetas adulto 4 kg", 389, 250);
    const qint64 pipeta = producto("Pipeta antipulgas perro mediano", 145.5, 60, "Antiparasitario");
    // The sample rows mix kinds, scopes and days to fill the list. On the fixed Monday the notice
    // joins three of them: 20%, 15% and 10%.
    db->agregar_promocion_dia({.porcentaje = 20, .dias_semana = QList<int>{0, 1, 2}});
    db->agregar_promocion_dia({.porcentaje = 15, .alcance = "CONTROLADOS"});
    db->agregar_promocion_dia({.porcentaje = 10, .alcance = "PRODUCTO", .producto_id = pipeta});
    db->agregar_promocion_dia({.alcance = "CATEGORIA", .alcance_categoria = "Alimento", .dias_semana = VIERNES_Y_SABADO, .tipo = "2X1"});
    db->agregar_promocion_producto(croquetas, "3X2", {.dias_semana = VIERNES});
    db->agregar_promocion_producto(pipeta, "PRECIO_ESPECIAL", {.dias_semana = QList<int>{3}, .precio_especial = 129.9});
    db->agregar_promocion_producto(croquetas, "PORCENTAJE_PRODUCTO", {.porcentaje = 20, .dias_semana = QList<int>{6}});
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    // One pass per theme, with the suffix in the file name so that the dark pictures do not
    // overwrite the light ones.
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, oscuro);
        ventana->resize(1366, 768);
        ventana->show();
        ventana->mostrar("promociones");
        auto* t = qobject_cast<TabPromociones*>(ventana->pantalla("promociones"));
        ASSERT_TRUE(t);
        elegir_producto(*t, "Croquetas");
        t->ui.alcance->setCurrentText("Elegir una categoría");
        // Lets the event loop run for a moment so that pending layout and painting are finished
        // before the window is grabbed.
        QTest::qWait(80);
        ASSERT_TRUE(ventana->grab().save(QDir(capturas::carpeta()).filePath("promociones" + tema + ".png")));
        {
            // The dialog is a local variable whose parent is the window, so it must be gone before
            // ventana.reset(). Otherwise the window would try to delete an object that lives on
            // the stack. The block ensures that order.
            DialogoCambioDePrecio d(ventana.get(), "Croquetas adulto 4 kg", 389, 250);
            // Below the cost of 250, so the picture includes the warning, with a loss of 250 - 229
            // = 21 on each unit.
            d.ui.monto->setValue(229);
            ASSERT_TRUE(capturas::guardar(ventana.get(), &d, "cambio_de_precio" + tema));
        }
        ventana.reset();
    }
}

}  // namespace
