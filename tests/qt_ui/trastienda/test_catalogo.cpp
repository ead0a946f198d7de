// The product catalogue screen, the product form, a new category and adding stock.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "documents/reporte.h"
#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "store/catalogo_comun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// Reads the texts through the view's own model, so they come in the order shown, after sorting and
// filtering. In the catalogue column 1 is the name, 6 the stock and 7 the minimum.
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// Returns the fill of a row, read from its name cell, as a colour name such as "#rrggbb", or an
// empty string when the row has no tint. The role is asked for at each call, so a change of theme
// shows without a reload.
QString fondo(QTableView* tabla, int fila) {
    const QVariant v = tabla->model()->index(fila, 1).data(Qt::BackgroundRole);
    return v.isValid() ? v.value<QBrush>().color().name() : QString();
}

// What a test says about a product, with defaults that keep it out of the urgent groups: 10 units
// against a minimum of 2 and no expiry. Tests name just the members that matter to them.
struct Producto {
    QString nombre;
    qint64 stock = 10;
    QString minimo = QStringLiteral("2");  // a stock option of the form
    QString vence = {};
    bool controlado = false;
    QString codigo = {};
    QString tipo = {};
};

class Catalogo : public BdTemporal {
protected:
    // Turns the stock option into the two flags that the store keeps and saves a minimum just when
    // alerts are on. Without a code it makes one from the name and a counter, so "Zeta normal" as
    // the first product gets ZET1 and names that begin alike do not collide. Cost is 10 and price
    // 20. Returns the new id.
    qint64 agregar(const Producto& p) {
        const auto [controla, alerta] = catalogo_comun::banderas_de_stock(p.minimo);
        return db->agregar_producto(p.codigo.isEmpty() ? p.nombre.left(3).toUpper() + QString::number(++n_) : p.codigo,
                                    p.nombre, {}, {}, 10, 20, p.stock, alerta ? p.minimo.toLongLong() : 0, p.vence, {},
                                    {},
                                    {.tipo_producto = p.tipo, .es_controlado = p.controlado,
                                     .controla_stock = controla != 0, .alerta_stock = alerta != 0});
    }
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
    // A date counted from the real today, negative for the past, in the ISO form that the store
    // compares.
    static QString en_dias(int d) { return QDate::currentDate().addDays(d).toString(QStringLiteral("yyyy-MM-dd")); }
    // Reads the row afresh from the database. The product must exist, since the optional is
    // dereferenced unchecked.
    Fila producto(qint64 id) { return *db->obtener_producto(id); }
    int n_ = 0;
};

// Nine products placed on either side of the limits for low stock and near expiry. Their order,
// tint and texts are checked, then the same rows under the dark theme, a column sort and a later
// date.
TEST_F(Catalogo, LoUrgenteVaPrimeroYSeTineSegunElTema) {
    agregar({.nombre = "Zeta normal", .stock = 10});
    agregar({.nombre = "Vence y bajo", .stock = 1, .vence = en_dias(10)});
    agregar({.nombre = "Bajo", .stock = 2});
    // Alerts are off here and in the next product. With none left it still counts as low, while
    // with one unit it does not.
    agregar({.nombre = "Alertas en cero", .stock = 0, .minimo = catalogo_comun::TEXTO_OMITIR_ALERTAS});
    agregar({.nombre = "Alertas en uno", .stock = 1, .minimo = catalogo_comun::TEXTO_OMITIR_ALERTAS});
    agregar({.nombre = "Caducado", .stock = 9, .vence = en_dias(-3)});
    // 59 days falls inside the expiry window and the 61 of "Lejano" outside it. Counting no stock
    // does not keep a product from being flagged for its expiry.
    agregar({.nombre = "Sin stock que vence", .minimo = catalogo_comun::TEXTO_OMITIR_STOCK, .vence = en_dias(59)});
    agregar({.nombre = "Sin stock", .minimo = catalogo_comun::TEXTO_OMITIR_STOCK});
    agregar({.nombre = "Lejano", .stock = 9, .vence = en_dias(61)});

    TabInventario p(contexto());
    p.refrescar();
    // Three groups, each by name: low stock, then expired or soon to expire, then the rest. "Vence
    // y bajo" meets both conditions and goes with the low ones.
    EXPECT_EQ(columna_vista(p.tabla, 1),
              (QStringList{"Alertas en cero", "Bajo", "Vence y bajo", "Caducado", "Sin stock que vence",
                           "Alertas en uno", "Lejano", "Sin stock", "Zeta normal"}));
    const QString R = catalogo_qt::FONDO_STOCK_BAJO, A = catalogo_qt::FONDO_VENCE_PRONTO;
    // One entry for each row of the order above, so the two lists must be changed together.
    const QStringList claro{R, R, R, A, A, "", "", "", ""};
    for (int i = 0; i < claro.size(); ++i) EXPECT_EQ(fondo(p.tabla, i), claro[i]) << i;
    // Row 7 is "Sin stock", which shows a dash for its stock and the option's text as its minimum.
    EXPECT_EQ(columna_vista(p.tabla, 6)[7], "—");
    EXPECT_EQ(columna_vista(p.tabla, 7)[7], "Omitir stock");
    EXPECT_EQ(columna_vista(p.tabla, 7)[0], "Omitir alertas");

    p.oscuro = true;  // the window flips the flag; the rows read it when drawn
    EXPECT_EQ(fondo(p.tabla, 0), catalogo_qt::FONDO_STOCK_BAJO_OSCURO);
    EXPECT_EQ(fondo(p.tabla, 3), catalogo_qt::FONDO_VENCE_PRONTO_OSCURO);

    // A column sort moves the tinted rows with their colour.
    p.tabla->sortByColumn(1, Qt::AscendingOrder);
    // Row 1 was the red "Bajo" before the sort and is now "Alertas en uno", which has no tint, so
    // the colour goes with the product and not with the position.
    EXPECT_EQ(columna_vista(p.tabla, 1).first(), "Alertas en cero");
    EXPECT_EQ(columna_vista(p.tabla, 1)[1], "Alertas en uno");
    EXPECT_EQ(fondo(p.tabla, 1), "");

    // Two days on, with nothing else moved in the file, the far expiry comes within its window.
    reloj::fijar(QDateTime(QDate::currentDate().addDays(2), QTime(9, 0)));
    p.refrescar();
    // Looked up by name, because the sort by name is still on and the row number is not the one
    // from before.
    EXPECT_EQ(fondo(p.tabla, static_cast<int>(columna_vista(p.tabla, 1).indexOf("Lejano"))),
              catalogo_qt::FONDO_VENCE_PRONTO_OSCURO);
}

TEST_F(Catalogo, FiltroControladoBotonesSegunLaEleccionYPie) {
    agregar({.nombre = "Ketamina", .stock = 5, .controlado = true});
    agregar({.nombre = "Collar", .minimo = catalogo_comun::TEXTO_OMITIR_STOCK});
    TabInventario p(contexto());
    p.refrescar();
    // With nothing chosen the footer explains what to do and the three buttons that need a product
    // are off.
    EXPECT_EQ(p.pie->text(), "Elige un producto de la lista (doble clic para editarlo).");
    EXPECT_FALSE(p.boton_editar->isEnabled());
    EXPECT_FALSE(p.boton_eliminar->isEnabled());
    EXPECT_FALSE(p.boton_cantidad->isEnabled());

    // Neither product is urgent, so they stand by name and Collar is row 0.
    p.tabla->selectRow(0);  // Collar: counts no stock
    EXPECT_EQ(p.pie->text(), "Collar  |  Stock actual: —");
    EXPECT_TRUE(p.boton_editar->isEnabled());
    EXPECT_FALSE(p.boton_cantidad->isEnabled());
    p.tabla->selectRow(1);
    EXPECT_EQ(p.pie->text(), "Ketamina  |  Stock actual: 5");
    EXPECT_TRUE(p.boton_cantidad->isEnabled());

    // Filtering moves Ketamina from row 1 to row 0, so the choice has to be kept by product and
    // not by row number.
    p.controlado->setCurrentText("Sí");
    EXPECT_EQ(columna_vista(p.tabla, 1), QStringList{"Ketamina"});
    EXPECT_EQ(p.pie->text(), "Ketamina  |  Stock actual: 5");  // still chosen after the reload
    EXPECT_EQ(p.texto_del_filtro(), "Controlado: Sí");
    // The spaces around the search text are dropped both for matching and in the description of
    // the filter.
    p.busqueda->setText("  ket ");
    EXPECT_EQ(p.texto_del_filtro(), "Búsqueda: \"ket\"  |  Controlado: Sí");
    p.controlado->setCurrentText("No");
    // "ket" was still typed after the switch to "No" and matches no uncontrolled product; clearing
    // it lets Collar appear.
    p.busqueda->clear();
    EXPECT_EQ(columna_vista(p.tabla, 1), QStringList{"Collar"});
}

// With the three permissions withheld, the add and delete buttons are not created at all, and the
// edit form opens with its prices locked. Saving from that form must leave the stored price as it
// was.
TEST_F(Catalogo, UnCajeroSinPermisosSoloVeAgregarCantidadYEditarConPreciosBloqueados) {
    const qint64 id = agregar({.nombre = "Croquetas"});
    TabInventario p(contexto(), {.puede_agregar_producto = false, .puede_editar_precios = false,
                                 .puede_eliminar_producto = false});
    p.refrescar();
    // A null pointer means the button was not built, which is more than being hidden or disabled.
    EXPECT_EQ(p.boton_agregar, nullptr);
    EXPECT_EQ(p.boton_eliminar, nullptr);
    QStringList visibles;
    for (auto* b : p.findChildren<QPushButton*>()) visibles << b->text();
    // Sorted because findChildren does not promise the order seen on screen.
    visibles.sort();
    EXPECT_EQ(visibles, (QStringList{"+ Agregar cantidad", "Editar producto completo", "📄 Exportar"}));

    p.tabla->selectRow(0);
    bool visto = false;
    // Must be in place before the edit button is clicked: the form runs inside that click, and
    // this handler is what fills it in and saves it.
    AlMostrarse<FormularioProducto> ver([&](FormularioProducto* f) {
        visto = true;
        EXPECT_FALSE(f->ui.costo->isEnabled());
        EXPECT_FALSE(f->ui.venta->isEnabled());
        EXPECT_EQ(f->ui.venta->value(), 20.0);
        f->ui.nombre->setText("Croquetas adulto");
        f->ui.guardar->click();  // the confirmation is answered yes by the silence below
    });
    auto silencio = dialogos_qt::silenciar(true);
    p.boton_editar->click();
    // The checks inside the handler would pass unnoticed if the form had not opened, so the test
    // makes sure that it ran.
    EXPECT_TRUE(visto);
    EXPECT_EQ(producto(id).texto("nombre"), "Croquetas adulto");
    EXPECT_EQ(producto(id).real("precio_venta"), 20.0);  // kept though the field was locked
    EXPECT_EQ(silencio.registro().first().mensaje, "¿Guardar los cambios del producto 'Croquetas adulto'?");
}

TEST_F(Catalogo, EliminarBorraLoNuncaUsadoYDesactivaLoReferido) {
    const qint64 usado = agregar({.nombre = "Usado"});
    const qint64 nuevo = agregar({.nombre = "Nuevo"});
    // The movement refers to the product, which is enough for the deletion to deactivate it.
    // "Nuevo" has no such record and its row is deleted.
    db->registrar_movimiento_inventario(usado, "ENTRADA", 1, "compra", std::nullopt);
    TabInventario p(contexto());
    p.refrescar();
    auto silencio = dialogos_qt::silenciar(true);
    for (int i = 0; i < 2; ++i) {
        // Row 0 is "Nuevo" in the first round. Once it is gone "Usado" moves up into its place, so
        // the same index serves for both.
        p.tabla->selectRow(0);
        p.boton_eliminar->click();
    }
    EXPECT_EQ(p.modelo->filas().size(), 0);
    EXPECT_FALSE(db->obtener_producto(nuevo).has_value());
    // Asserted because producto() below dereferences the row without looking.
    ASSERT_TRUE(db->obtener_producto(usado).has_value());
    EXPECT_FALSE(producto(usado).flag("activo"));
    EXPECT_EQ(silencio.registro().first().mensaje, "¿Eliminar 'Nuevo'?");
    EXPECT_EQ(p.pie->text(), "Elige un producto de la lista (doble clic para editarlo).");
}

// ---------------------------------------------------------------- the form

struct ModoEsperado {
    QString opcion;
    bool tocar;  // choose the option at all
    int stock_tecleado;
    qint64 stock, minimo, controla, alerta;
};

TEST_F(Catalogo, LosTresModosDeStockSeGuardan) {
    // With "5" the 7 typed is kept and both flags are on. Leaving out alerts keeps the 4 units
    // with a minimum of 0. Leaving out stock discards the 9 typed and stores 0.
    const QList<ModoEsperado> casos{
        {"", false, 0, 0, 0, 0, 0},  // a new product starts at "Omitir stock"
        {"5", true, 7, 7, 5, 1, 1},
        {catalogo_comun::TEXTO_OMITIR_ALERTAS, true, 4, 4, 0, 1, 0},
        {catalogo_comun::TEXTO_OMITIR_STOCK, true, 9, 0, 0, 0, 0},
    };
    int i = 0;
    for (const auto& c : casos) {
        FormularioProducto f(nullptr, *db);
        // The form starts at the option that counts no stock, so there is no quantity to type yet.
        EXPECT_FALSE(f.ui.stock->isEnabled());
        if (c.tocar) {
            // A numbered minimum is chosen first, which is the mode where a quantity belongs; then
            // the option under test replaces it. The row must follow the option in force when
            // saving, not the quantity typed earlier.
            f.ui.minimo->setCurrentText("3");
            f.ui.stock->setValue(c.stock_tecleado);
            f.ui.minimo->setCurrentText(c.opcion);
        }
        f.ui.codigo->setText(QStringLiteral("M%1").arg(++i));
        f.ui.nombre->setText(QStringLiteral("Modo %1").arg(i));
        // Alternates between Sí and No for odd and even rounds. A choice is needed, because the
        // form does not save while it stands at "Ninguno".
        f.ui.controlado->setCurrentText(i % 2 ? "Sí" : "No");
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        // Asserted since the id is dereferenced on the next line.
        ASSERT_TRUE(f.producto_guardado_id()) << c.opcion.toStdString();
        const Fila p = producto(*f.producto_guardado_id());
        EXPECT_EQ(p.flag("es_controlado"), i % 2 == 1) << i;
        EXPECT_EQ(p.entero("stock"), c.stock) << i;
        EXPECT_EQ(p.entero("stock_minimo"), c.minimo) << i;
        EXPECT_EQ(p.entero("controla_stock"), c.controla) << i;
        EXPECT_EQ(p.entero("alerta_stock"), c.alerta) << i;
        // A save that goes well for a new product asks and announces nothing.
        EXPECT_TRUE(silencio.registro().isEmpty());
    }
}

// Runs the form through inputs it must refuse. For each it checks the one message shown, that the
// form was not accepted and keeps what was typed, and at the end that neither a product nor a
// category was left behind.
TEST_F(Catalogo, LasNegativasDejanElFormularioAbiertoYNadaGuardado) {
    const qint64 viejo = agregar({.nombre = "Viejo", .codigo = "V-1"});
    db->registrar_movimiento_inventario(viejo, "ENTRADA", 1, "x");
    db->eliminar_producto(viejo);  // referred to: deactivated, its code still taken
    ASSERT_FALSE(producto(viejo).flag("activo"));
    db->registrar_movimiento_inventario(agregar({.nombre = "Activo", .codigo = "A-1"}), "ENTRADA", 1, "x");
    struct Caso {
        QString codigo, nombre, controlado, titulo, mensaje;
    };
    // A code of blanks counts as missing. Codes are compared with those of inactive products as
    // well, and the message names the product that holds the code: 'Activo' for A-1 and the
    // retired 'Viejo' for V-1.
    const QList<Caso> casos{
        {"  ", "Algo", "No", "Falta un dato", "El código / SKU es obligatorio."},
        {"N-1", "Algo", "Ninguno", "Falta un dato",
         "Elige si el producto es medicamento controlado o no (\"No\" o \"Sí\") antes de guardar."},
        {"A-1", "Algo", "No", "Código duplicado", "El código 'A-1' ya pertenece al producto 'Activo'."},
        {"V-1", "Algo", "Sí", "Código duplicado", "El código 'V-1' ya pertenece al producto 'Viejo'."},
        {"N-2", "   ", "No", "Error de validación", "El nombre del producto es obligatorio."},
    };
    // Inactive products are counted too, so a row saved in either state would show up in the
    // comparison at the end.
    const auto antes = db->buscar_productos({}, {.solo_activos = false}).size();
    for (const auto& c : casos) {
        FormularioProducto f(nullptr, *db);
        f.ui.codigo->setText(c.codigo);
        f.ui.nombre->setText(c.nombre);
        f.ui.controlado->setCurrentText(c.controlado);
        f.ui.categoria->setEditText("Categoría inventada");  // must not be created by a refused product
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        // Exactly one message: the refusal comes before the question about the invented category,
        // which would otherwise be recorded here as well.
        ASSERT_EQ(silencio.registro().size(), 1) << c.mensaje.toStdString();
        EXPECT_EQ(silencio.registro()[0].titulo, c.titulo);
        EXPECT_EQ(silencio.registro()[0].mensaje, c.mensaje);
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.ui.nombre->text(), c.nombre);
    }
    EXPECT_EQ(db->buscar_productos({}, {.solo_activos = false}).size(), antes);
    EXPECT_TRUE(db->listar_categorias_propias().isEmpty());
}

// Follows the category from the form to the store: an equivalent spelling is matched to the one on
// file, an unknown one needs a yes, and the small dialog applies the same comparison along with
// its limit on length. The blocks build on one another, as "Higiene" is added by the second and
// found to exist by the third.
TEST_F(Catalogo, CategoriaEquivalenteNuevaRechazadaYAceptada) {
    db->agregar_categoria_propia("Antibiótico");
    {
        FormularioProducto f(nullptr, *db);
        f.ui.codigo->setText("C-1");
        f.ui.nombre->setText("Amoxicilina");
        f.ui.controlado->setCurrentText("No");
        // Differs from the stored category in capitals and accent, so the product is saved under
        // the stored spelling and no second category appears.
        f.ui.categoria->setEditText("ANTIBIOTICO");
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        EXPECT_TRUE(silencio.registro().isEmpty());  // asks nothing
        EXPECT_EQ(producto(*f.producto_guardado_id()).texto("categoria"), "Antibiótico");
    }
    {
        FormularioProducto f(nullptr, *db);
        f.ui.codigo->setText("C-2");
        f.ui.nombre->setText("Shampoo");
        f.ui.controlado->setCurrentText("No");
        f.ui.categoria->setEditText("Higiene");
        {
            // Its own block, so that this answer of no is withdrawn before the yes below takes
            // effect.
            auto no = dialogos_qt::silenciar(false);
            f.ui.guardar->click();
            ASSERT_EQ(no.registro().size(), 1);
            EXPECT_EQ(no.registro()[0].mensaje, "«Higiene» no está en la lista.\n\n¿La agrego para los próximos productos?");
            // Declining the category stops the whole save: there is no product id and the list of
            // categories is unchanged.
            EXPECT_FALSE(f.producto_guardado_id());
            EXPECT_EQ(db->listar_categorias_propias(), QStringList{"Antibiótico"});
        }
        auto si = dialogos_qt::silenciar(true);
        // The same form is saved again without being refilled, since the refusal left its fields
        // as they were.
        f.ui.guardar->click();
        EXPECT_EQ(producto(*f.producto_guardado_id()).texto("categoria"), "Higiene");
        EXPECT_EQ(db->listar_categorias_propias(), (QStringList{"Antibiótico", "Higiene"}));
    }
    struct Caso {
        QString nombre;
        QString error;  // empty: accepted
    };
    // The length is measured after trimming: the last name has 2 + 30 + 1 = 33 characters as typed
    // but 30 without the spaces, and is accepted. One of 31 without spaces is not.
    const QList<Caso> casos{
        {"higiene", "La categoría «Higiene» ya existe."},
        {QString(31, 'x'), "El nombre de la categoría es demasiado largo (máximo 30 caracteres)."},
        {"   ", "Escribe el nombre de la categoría."},
        {"  " + QString(30, 'y') + " ", ""},
    };
    for (const auto& c : casos) {
        DialogoNuevaCategoria d(nullptr, *db);
        d.nombre->setText(c.nombre);
        auto silencio = dialogos_qt::silenciar(true);
        d.boton_agregar->click();
        if (c.error.isEmpty()) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.resultado(), QString(30, 'y'));
        } else {
            ASSERT_EQ(silencio.registro().size(), 1);
            EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo crear");
            EXPECT_EQ(silencio.registro()[0].mensaje, c.error);
            EXPECT_TRUE(d.resultado().isEmpty());
        }
    }
}

// Opens products whose stored values do not match what the form's fields offer, changes just the
// description, and checks that saving leaves those values in place.
TEST_F(Catalogo, ElFormularioNoReescribeLoQueNoPuedeMostrar) {
    const qint64 proveedor = db->agregar_proveedor("Farma Sur");
    // The date is not in ISO form, the supplier is also kept as an old text, and the product key
    // is one the save must carry over untouched.
    const qint64 id = db->agregar_producto("U-1", "Raro", {}, {}, 5, 9, 3, 12, "31/12/2027", "legado", {},
                                           {.tipo_producto = "Uso veterinario", .proveedor_id = proveedor,
                                            .clave_prod_serv = "51101500"});
    const qint64 cero = db->agregar_producto("U-2", "Cero", {}, {}, 5, 9, 3, 0, {}, {}, {});
    // The supplier is retired while the product still points to it. The form has to list it,
    // marked as inactive, or the link would be lost on saving.
    db->eliminar_proveedor(proveedor);
    struct Caso {
        qint64 id;
        QString minimo_mostrado;
    };
    // Both minimums must appear and be saved as they are; the 0 has alerts on and must not turn
    // into one of the options that leave out alerts.
    for (const Caso& c : {Caso{id, "12"}, Caso{cero, "0"}}) {
        FormularioProducto f(nullptr, *db, producto(c.id));
        EXPECT_EQ(f.ui.minimo->currentText(), c.minimo_mostrado);
        EXPECT_EQ(f.ui.controlado->currentText(), "No");
        f.ui.descripcion->setText("revisado");
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        ASSERT_EQ(f.result(), QDialog::Accepted);
        const Fila p = producto(c.id);
        EXPECT_EQ(p.entero("stock_minimo"), c.minimo_mostrado.toLongLong());
        EXPECT_EQ(p.entero("alerta_stock"), 1);
        EXPECT_EQ(p.texto("descripcion"), "revisado");
    }
    FormularioProducto f(nullptr, *db, producto(id));
    EXPECT_EQ(f.ui.tipo->currentText(), "Uso veterinario");
    EXPECT_EQ(f.ui.proveedor->currentText(), "Farma Sur (inactivo)");
    // The stored date cannot be read as a date, so the box is off, yet the text itself is still in
    // the row after the save above.
    EXPECT_FALSE(f.ui.tiene_vencimiento->isChecked());
    const Fila p = producto(id);
    EXPECT_EQ(p.texto("tipo_producto"), "Uso veterinario");
    EXPECT_EQ(p.entero("proveedor_id"), proveedor);
    EXPECT_EQ(p.texto("fecha_vencimiento"), "31/12/2027");
    EXPECT_EQ(p.texto("proveedor"), "legado");
    EXPECT_EQ(p.texto("clave_prod_serv"), "51101500");

    // Touching the date box does change it.
    f.ui.tiene_vencimiento->setChecked(true);
    // From here the user has set a date, so the old text is replaced and the new one is written in
    // ISO form.
    f.ui.vencimiento->setDate(QDate(2028, 1, 2));
    auto silencio = dialogos_qt::silenciar(true);
    f.ui.guardar->click();
    EXPECT_EQ(producto(id).texto("fecha_vencimiento"), "2028-01-02");
}

// Two connections work on the same product: one has the form open while the other moves the stock.
// Saving must either keep the movement or stop and show the new figure, depending on whether the
// stock field was touched.
TEST_F(Catalogo, ElStockMovidoPorOtraConexionNuncaSePisa) {
    const qint64 id = agregar({.nombre = "Vacuna", .stock = 10});
    auto otra = otra_conexion();
    {
        // Untouched field: the stock stored at saving time is kept.
        FormularioProducto f(nullptr, *db, producto(id), true, false, [] { return QStringLiteral("ana"); });
        // Moves the stock from 10 to 15 after the form has read 10. The save that follows changes
        // just the lot, so 15 must survive.
        otra->registrar_movimiento_inventario(id, "ENTRADA", 5, "teléfono");
        f.ui.lote->setText("L7");
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(producto(id).entero("stock"), 15);
        EXPECT_EQ(producto(id).texto("lote"), "L7");
    }
    {
        // Typed field over a moved stock: refused, the field shows the new figure, a second save writes it.
        FormularioProducto f(nullptr, *db, producto(id));
        // The form read 15 and this leaves 13, so the 40 typed below was decided on an outdated
        // figure.
        otra->registrar_movimiento_inventario(id, "SALIDA", 2, "venta");
        f.ui.stock->setValue(40);
        auto silencio = dialogos_qt::silenciar(true);
        f.ui.guardar->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].mensaje,
                  "El stock de 'Vacuna' cambió mientras lo editabas: ahora hay 13. Revisa la cantidad y guarda otra vez.");
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.ui.stock->value(), 13);
        EXPECT_EQ(producto(id).entero("stock"), 13);
        // The refusal put 13 in the field, so the 40 has to be typed again. This time the form
        // knows the current stock and the save goes through.
        f.ui.stock->setValue(40);
        f.ui.guardar->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(producto(id).entero("stock"), 40);
    }
}

// The window adds to the stock through an inventory movement instead of writing a total, so a
// change made elsewhere in the meantime is not lost.
TEST_F(Catalogo, AgregarCantidadPasaPorUnMovimientoYMuestraElStockReleido) {
    const qint64 id = agregar({.nombre = "Jeringa", .stock = 3});
    VentanaAgregarStock v(nullptr, *db, producto(id), [] { return QStringLiteral("ana"); });
    // The window was built with 3 in stock and this makes it 4. The question still speaks of 3 and
    // 8, while the final message gives the figure read again after saving, 4 + 5 = 9.
    otra_conexion()->registrar_movimiento_inventario(id, "ENTRADA", 1, "teléfono");
    v.cantidad->setValue(5);
    {
        auto no = dialogos_qt::silenciar(false);
        v.boton_guardar->click();
        EXPECT_EQ(no.registro()[0].mensaje, "¿Agregar 5 unidades a 'Jeringa'?\nStock actual: 3 → Nuevo stock: 8");
        // Declining leaves the 4 units that the other connection produced.
        EXPECT_EQ(producto(id).entero("stock"), 4);
    }
    auto si = dialogos_qt::silenciar(true);
    v.boton_guardar->click();
    EXPECT_EQ(v.result(), QDialog::Accepted);
    // Two messages are expected with a yes: the question and then the success notice.
    ASSERT_EQ(si.registro().size(), 2);
    EXPECT_EQ(si.registro()[1].titulo, "Éxito");
    EXPECT_EQ(si.registro()[1].mensaje, "Se agregaron 5 unidades. Nuevo stock: 9");
    EXPECT_EQ(producto(id).entero("stock"), 9);
    const Filas movs = db->listar_movimientos_inventario();
    ASSERT_FALSE(movs.isEmpty());
    // The other connection's entry is in the list as well, so the movement is found by its reason
    // and not by its position.
    bool hallado = false;
    for (const Fila& m : movs)
        if (m.texto("motivo") == "Agregar stock desde inventario") {
            hallado = true;
            EXPECT_EQ(m.texto("tipo"), "ENTRADA");
            EXPECT_EQ(m.entero("cantidad"), 5);
        }
    EXPECT_TRUE(hallado);
}

// Clicks the export button under three arrangements of the same screen and compares what the
// report draws with the table: names in order, tints in order and the line that describes the
// filter.
TEST_F(Catalogo, ExportarLlevaLasFilasComoLasMuestraLaTablaConSusTintesYElFiltro) {
    agregar({.nombre = "Zeta normal", .stock = 10});
    agregar({.nombre = "Bajo", .stock = 2});
    agregar({.nombre = "Caducado", .stock = 9, .vence = en_dias(-3)});
    agregar({.nombre = "Controlado bajo", .stock = 1, .controlado = true});
    TabInventario p(contexto());
    p.refrescar();
    struct Caso {
        QString nota;
        std::function<void()> preparar;
        QStringList nombres;  // in the order drawn
        QStringList tintes;   // the row fills drawn, in order
        QString filtro;
    };
    const QString R = catalogo_qt::FONDO_STOCK_BAJO, A = catalogo_qt::FONDO_VENCE_PRONTO;
    // The cases run in sequence on one screen and keep what came before. The third still has the
    // descending sort of the second, so its names run from Zeta to Bajo, and "Controlado bajo" is
    // filtered out.
    const QList<Caso> casos{
        {"urgency order", [] {}, {"Bajo", "Controlado bajo", "Caducado", "Zeta normal"}, {R, R, A}, "Controlado: Todos"},
        {"a column sort is what is exported",
         [&] { p.tabla->sortByColumn(1, Qt::DescendingOrder); },
         {"Zeta normal", "Controlado bajo", "Caducado", "Bajo"},
         {R, A, R},
         "Controlado: Todos"},
        {"controlled filter and search",
         [&] {
             p.controlado->setCurrentText("No");
             p.busqueda->setText("a");
         },
         {"Zeta normal", "Caducado", "Bajo"},
         {A, R},
         "Búsqueda: \"a\"  |  Controlado: No"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nota.toStdString());
        c.preparar();
        // Records the strokes drawn by the report. It is made before the click and anew for each
        // case, so that strokes of an earlier report do not mix in.
        reporte::Grabadora g;
        QString nombre;
        {
            AlMostrarse<DialogoReporte> r([&](DialogoReporte* d) {
                // Takes the suggested file name and closes the dialog, which lets the click on the
                // export button return.
                nombre = d->nombre_sugerido();
                d->close();
            });
            p.boton_exportar->click();
        }
        EXPECT_TRUE(nombre.startsWith("inventario_") && nombre.endsWith(".pdf")) << nombre.toStdString();
        EXPECT_TRUE(g.texto(c.filtro));
        QStringList nombres, tintes;
        // Used to pick the product names out of the drawn texts, leaving titles, headings and the
        // other cells aside.
        const QStringList todos{"Zeta normal", "Bajo", "Caducado", "Controlado bajo"};
        for (const reporte::Trazo& t : g.trazos) {
            if (t.tipo == reporte::Trazo::Tipo::texto && todos.contains(t.texto)) nombres << t.texto;
            // Other rectangles are ignored by comparing with the two tints, so an untinted row
            // adds nothing to the list.
            if (t.tipo == reporte::Trazo::Tipo::rectangulo && (t.color == R || t.color == A)) tintes << t.color;
        }
        EXPECT_EQ(nombres, c.nombres);
        EXPECT_EQ(tintes, c.tintes);
    }
}

// One product was sold and the other was not, and both are on a shopping list. The sale keeps its
// product in the store as inactive, while being on a list does not prevent the other from being
// deleted.
TEST_F(Catalogo, EliminarUnProductoVendidoLoDesactivaYLaVentaQuedaEntera) {
    const qint64 vendido = agregar({.nombre = "Vendido", .stock = 5});
    const qint64 nunca = agregar({.nombre = "Nunca vendido", .stock = 5});
    const qint64 venta = db->registrar_venta({Renglon{.producto_id = vendido, .nombre = "Vendido", .cantidad = 2,
                                                      .precio_unitario = 20}},
                                             "Efectivo", "Cliente Mostrador", 40.0);
    const qint64 lista = db->guardar_lista_compra(
        "Pedido", {{.producto_id = vendido, .nombre_producto = "Vendido", .cantidad = 1},
                   {.producto_id = nunca, .nombre_producto = "Nunca vendido", .cantidad = 1}});
    TabInventario p(contexto());
    p.refrescar();
    struct Caso {
        qint64 id;
        bool queda;  // deactivated rather than deleted
    };
    auto silencio = dialogos_qt::silenciar(true);
    for (const Caso& c : {Caso{vendido, true}, Caso{nunca, false}}) {
        const QString nombre = producto(c.id).texto("nombre");
        // The row is looked up by name each time, since the list gets shorter after each deletion.
        p.tabla->selectRow(columna_vista(p.tabla, 1).indexOf(nombre));
        p.boton_eliminar->click();
        EXPECT_FALSE(columna_vista(p.tabla, 1).contains(nombre));
        EXPECT_EQ(db->obtener_producto(c.id).has_value(), c.queda) << nombre.toStdString();
        if (c.queda) {
            EXPECT_FALSE(producto(c.id).flag("activo"));
        }
    }
    const VentaConDetalle v = db->obtener_venta(venta);
    ASSERT_EQ(v.detalle.size(), 1);
    EXPECT_EQ(v.detalle[0].entero("producto_id"), vendido);
    EXPECT_EQ(v.detalle[0].entero("cantidad"), 2);
    // 5 - 2 = 3: deactivating the product does not give back the units sold.
    EXPECT_EQ(producto(vendido).entero("stock"), 3);
    // Both list lines keep their names and lose the link to the product.
    const auto [cab, det] = db->obtener_lista_compra(lista);
    ASSERT_EQ(det.size(), 2);
    for (const Fila& d : det) EXPECT_TRUE(d.es_nulo("producto_id")) << d.texto("nombre_producto").toStdString();
    EXPECT_EQ(silencio.registro().value(0).mensaje, "¿Eliminar 'Vendido'?");
}

// The filter on the screen has to agree with the store's search, so each text is run through both
// and the names found are compared.
TEST_F(Catalogo, ElFiltroAlTeclearEncuentraLoMismoQueLaBusquedaDeLaTienda) {
    agregar({.nombre = "Ketamina", .codigo = "KT-100"});
    // The underscore here and the percent sign in the next code are wildcards in an SQL LIKE.
    // Searches such as "ar_" and "r%" must treat them as ordinary characters.
    agregar({.nombre = "Árnica gel", .codigo = "AR_1"});
    agregar({.nombre = "árbol de té", .codigo = "AR%2"});
    agregar({.nombre = "Collar 50%", .codigo = "C-9"});
    agregar({.nombre = "ANALGÉSICO Ñandú", .codigo = "AN-1"});
    agregar({.nombre = "Analgesico rios", .codigo = "AN-2"});
    db->agregar_producto("X-1", "Vitamina", {}, "Suplementos", 1, 2, 3, 1, {}, {}, {});
    db->eliminar_producto(agregar({.nombre = "Ketorolaco retirado"}));
    TabInventario p(contexto());
    p.refrescar();
    // Covers capitals, accents on either side, surrounding spaces, part of a code, a category, a
    // text with no match and the empty search.
    for (const QString texto : {"ket", "KET", "  kt-1 ", "Á", "á", "a", "ar_", "r%", "50%", "suple", "zz", "",
                               "ANALGÉSICO", "analgesico", "Analgésico", "ñandú", "NANDU", "RÍOS"}) {
        p.busqueda->setText(texto);
        QStringList tienda;
        for (const Fila& f : db->buscar_productos(texto)) tienda << f.texto("nombre");
        QStringList vista = columna_vista(p.tabla, 1);
        // Both lists are sorted because the screen and the store order their rows differently;
        // what is compared is which products were found.
        tienda.sort();
        vista.sort();
        EXPECT_EQ(vista, tienda) << texto.toStdString();
    }
    p.busqueda->setText("analgesico");
    EXPECT_EQ(columna_vista(p.tabla, 1), (QStringList{"Analgesico rios", "ANALGÉSICO Ñandú"}));  // by the name lower-cased
}

// After a sale only the sold products are read again; each check compares the whole table (order,
// stock, tint) with a screen that read everything, sorted the same way.
TEST_F(Catalogo, TrasUnaVentaLasFilasVendidasQuedanComoTrasLeerTodo) {
    const qint64 amox = agregar({.nombre = "Amoxicilina", .stock = 5});
    const qint64 cefa = agregar({.nombre = "Cefalexina", .stock = 3});
    const qint64 zeta = agregar({.nombre = "Zeta collar", .stock = 10, .vence = en_dias(20)});
    agregar({.nombre = "Bajo", .stock = 1});
    // Same name once lower-cased: the store's order (binary after folding ASCII, then id) decides.
    agregar({.nombre = "ácido b", .stock = 1});
    const qint64 acido = agregar({.nombre = "Ácido B", .stock = 3});
    agregar({.nombre = "ACIDO B", .stock = 9});
    // Records a sale of n units under the product's current name and returns the sale id, which is
    // what tras_vender() needs to know which rows to read again.
    auto vender = [this](qint64 id, qint64 n) {
        return db->registrar_venta({Renglon{.producto_id = id, .nombre = producto(id).texto("nombre"), .cantidad = static_cast<int>(n),
                                            .precio_unitario = 20}},
                                   "Efectivo", "Cliente Mostrador", std::nullopt, {});
    };
    // Puts name, stock and tint of each row into one string, so a single comparison covers the
    // order as well as the contents.
    auto vista = [](TabInventario& t) {
        QStringList r;
        const QStringList nombres = columna_vista(t.tabla, 1), stock = columna_vista(t.tabla, 6);
        for (int i = 0; i < nombres.size(); ++i) r << nombres[i] + " " + stock[i] + " " + fondo(t.tabla, i);
        return r;
    };
    // Builds a second screen that reads the whole table, gives it the same search text and sort as
    // t, and expects both to look the same. It changes nothing in t, so it can follow each step.
    auto como_leido = [&](TabInventario& t) {
        TabInventario fresca(contexto());
        fresca.refrescar();
        fresca.busqueda->setText(t.busqueda->text());
        const QHeaderView* cabecera = t.tabla->horizontalHeader();
        fresca.tabla->sortByColumn(cabecera->sortIndicatorSection(), cabecera->sortIndicatorOrder());
        EXPECT_EQ(vista(t), vista(fresca));
    };
    TabInventario p(contexto());
    p.refrescar();
    // Checked once before any sale, so that a later difference can be put down to the sale.
    como_leido(p);
    for (int i = 0; i < p.tabla->model()->rowCount(); ++i)
        if (p.tabla->model()->index(i, 1).data().toString() == "Amoxicilina") p.tabla->selectRow(i);

    p.tras_vender(vender(amox, 1));  // 5 -> 4: the row changes where it stands
    como_leido(p);
    EXPECT_EQ(p.pie->text(), "Amoxicilina  |  Stock actual: 4");
    p.tras_vender(vender(cefa, 1));  // 3 -> 2: reaches its minimum and moves up among the low ones
    como_leido(p);
    // Cefalexina moved up the list, yet the product chosen is still Amoxicilina.
    EXPECT_EQ(p.fila_elegida()->entero("id"), amox);
    p.tras_vender(vender(acido, 1));  // 3 -> 2: joins "ácido b" among the low ones
    como_leido(p);
    const QStringList nombres = columna_vista(p.tabla, 1);
    EXPECT_LT(nombres.indexOf("Ácido B"), nombres.indexOf("ácido b"));  // "Á" sorts before "á", whatever the ids
    EXPECT_EQ(p.fila_elegida()->entero("id"), amox);

    p.tabla->sortByColumn(6, Qt::AscendingOrder);  // by stock
    p.tras_vender(vender(zeta, 8));                 // 10 -> 2: low now, and moved in the sort by stock
    como_leido(p);
    EXPECT_EQ(p.pie->text(), "Amoxicilina  |  Stock actual: 4");
    p.tras_vender(vender(cefa, 1));  // 2 -> 1: in place, and the sort by stock moves it
    como_leido(p);
    p.busqueda->setText("amo");
    p.tras_vender(vender(amox, 3));  // 4 -> 1 with the search on
    como_leido(p);
    EXPECT_EQ(columna_vista(p.tabla, 1), QStringList{"Amoxicilina"});
    EXPECT_EQ(p.pie->text(), "Amoxicilina  |  Stock actual: 1");
    p.busqueda->clear();
    // Column -1 takes the column sort off, which brings back the urgency order.
    p.tabla->sortByColumn(-1, Qt::AscendingOrder);

    // Another connection renamed a sold product: more than its stock moved, so everything is read.
    auto otra = otra_conexion();
    const Fila z = producto(zeta);
    // Changes the name and passes the stock that was just read, so this edit moves no units. The
    // sale that follows is the sole change in stock.
    otra->editar_producto(zeta, z.texto("codigo"), "Beta collar", {}, {}, 10, 20, z.entero("stock"), 2, z.texto("fecha_vencimiento"), {}, {});
    p.tras_vender(vender(zeta, 1));
    como_leido(p);
    EXPECT_TRUE(columna_vista(p.tabla, 1).contains("Beta collar"));
    // A return names no sale: everything is read (the stock another connection moved shows too).
    otra->registrar_movimiento_inventario(cefa, "ENTRADA", 7, "teléfono");
    p.tras_vender(std::nullopt);
    como_leido(p);
    EXPECT_TRUE(columna_vista(p.tabla, 6)[columna_vista(p.tabla, 1).indexOf("Cefalexina")] == "8");
    // A sold product deleted meanwhile leaves the list.
    const qint64 venta = vender(amox, 1);
    // Comes between the sale and the screen's notice of it, so the sale names a product that is no
    // longer active when its row is read again.
    otra->eliminar_producto(amox);
    p.tras_vender(venta);
    como_leido(p);
    EXPECT_FALSE(columna_vista(p.tabla, 1).contains("Amoxicilina"));
}

// The window's after-sale hook reaches the catalogue with the sale's id.
TEST_F(Catalogo, LaPaginaDelCatalogoRecibeLaVentaDeLaVentana) {
    const qint64 id = agregar({.nombre = "Vacuna", .stock = 10});
    // Created without a parent, so the test deletes it at the end, after the last use of pagina.
    auto* t = new TabInventario(contexto());
    t->refrescar();
    const PaginaConstruida pagina = pantallas_qt::pagina_de(t);
    // An empty std::function would throw when called, so the test stops here if the page came
    // without the hook.
    ASSERT_TRUE(pagina.tras_vender);
    const qint64 venta = db->registrar_venta({Renglon{.producto_id = id, .nombre = "Vacuna", .cantidad = 4, .precio_unitario = 20}},
                                             "Efectivo", "Cliente Mostrador", std::nullopt, {});
    pagina.tras_vender(venta);
    // 10 - 4 = 6, seen without calling refrescar() again: the hook alone brought the row up to
    // date.
    EXPECT_EQ(columna_vista(t->tabla, 6), QStringList{"6"});
    delete t;
}

}  // namespace
