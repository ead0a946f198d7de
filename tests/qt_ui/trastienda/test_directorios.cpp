// The suppliers and services screens with their forms, and the supplier's purchase history.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/trastienda/proveedores_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"
#include "store/acceso_conexion.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace {

// What a table shows, row by row, in its current (sorted) order.
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    // Reads through the view's own model, so row r is the r-th row as sorted and filtered on
    // screen. data() defaults to the display role, which means callers compare formatted text such
    // as "$950.00" and not raw numbers.
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// The row is a position in the current view order, not a record id, so the same number can point
// at another record after a sort, a search or a deletion.
void elegir(QTableView* tabla, int fila) {
    tabla->selectRow(fila);
}

class Directorios : public BdTemporal {
protected:
    // The name the getter returns is what the deletion test later expects in the audit entry's
    // empleado_usuario.
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
};

TEST_F(Directorios, ProveedorConNombreDeEspaciosSeRechazaYElFormularioSigueAbierto) {
    FormularioProveedor f(nullptr, *db);
    // Three spaces are not an empty string, so this refusal shows that blanks do not count as a
    // name.
    f.ui.campos[0]->setText(QStringLiteral("   "));
    f.ui.campos[1]->setText(QStringLiteral("Luis"));
    // Has to exist before the click: it records the message box's title and text so the test can
    // read them without anyone closing a box.
    auto silencio = dialogos_qt::silenciar();
    f.ui.guardar->click();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Error de validación");
    EXPECT_EQ(silencio.registro()[0].mensaje, "El nombre del proveedor es obligatorio.");
    // A dialog's result becomes Accepted only through accept(), so this shows the refused save did
    // not close the form as a success. The next check shows the contact typed earlier was kept.
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ui.campos[1]->text(), "Luis");
    EXPECT_TRUE(db->buscar_proveedores().isEmpty());
}

TEST_F(Directorios, ProveedoresSeBuscanPorCorreoSeEditanYEliminarSoloDesactiva) {
    const qint64 id = db->agregar_proveedor(QStringLiteral("Distribuidora Norte"),
                                            {.contacto = QStringLiteral("Luis"), .correo = QStringLiteral("ventas@norte.mx")});
    TabProveedores pantalla(contexto());
    pantalla.refrescar();
    EXPECT_EQ(pantalla.pie->text(), "1 proveedor  ·  eliminar solo desactiva: su historial de compras se conserva");
    // Added straight to the store after the screen was loaded, with no second refrescar(). The
    // later count of 2 therefore depends on a change in the search box reloading the list.
    db->agregar_proveedor(QStringLiteral("Farma Sur"));
    pantalla.busqueda->setText(QStringLiteral("@norte"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), QStringList{"Distribuidora Norte"});
    pantalla.busqueda->clear();
    EXPECT_TRUE(pantalla.pie->text().startsWith("2 proveedores  ·  "));

    {  // without a selection the row buttons only say what to select
        // The guard ends with this block, because further down a real confirmation box has to
        // appear and be answered.
        auto silencio = dialogos_qt::silenciar();
        pantalla.boton_eliminar->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].mensaje, "Selecciona un proveedor primero.");
    }

    elegir(pantalla.tabla, 0);  // "Distribuidora Norte" sorts first
    {
        // Armed before the click because the form is created inside the button's handler, and the
        // test can reach it only through this callback.
        AlMostrarse<FormularioProveedor> editar([](FormularioProveedor* f) {
            EXPECT_EQ(f->windowTitle(), "Editar proveedor");
            EXPECT_EQ(f->ui.campos[3]->text(), "ventas@norte.mx");
            // The surrounding spaces are deliberate: the store is expected to hold "5551234567"
            // once the form has saved.
            f->ui.campos[2]->setText(QStringLiteral("  5551234567 "));
            f->ui.guardar->click();
        });
        pantalla.boton_editar->click();
    }
    EXPECT_EQ(db->obtener_proveedor(id)->texto("telefono"), "5551234567");

    // Selects again so the deletion does not depend on the selection surviving the save and any
    // reload of the table.
    elegir(pantalla.tabla, 0);
    // Declared outside the block because the title and text captured from the box are read after
    // the responder is gone.
    CajaVista pregunta;
    {
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes, &pregunta));
        pantalla.boton_eliminar->click();
    }
    EXPECT_EQ(pregunta.titulo, "Confirmar");
    EXPECT_EQ(pregunta.texto, "¿Eliminar 'Distribuidora Norte'?\n\nQueda desactivado: su historial de compras se conserva.");
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), QStringList{"Farma Sur"});
    // The record can still be fetched by id with activo off, while listar_proveedores() leaves it
    // out. Purchases that point to this id keep a supplier to refer to.
    EXPECT_FALSE(db->obtener_proveedor(id)->flag("activo"));
    for (const Fila& p : db->listar_proveedores()) EXPECT_NE(p.entero("id"), id);
    const Filas auditoria = db->listar_auditoria({});
    ASSERT_FALSE(auditoria.isEmpty());
    EXPECT_EQ(auditoria[0].texto("accion"), "ELIMINAR_PROVEEDOR");
    EXPECT_EQ(auditoria[0].texto("empleado_usuario"), "ana");
}

TEST_F(Directorios, HistorialDelProveedorCuentaTodoYMuestraGuiones) {
    const qint64 p = db->agregar_proveedor(QStringLiteral("Farma Sur"));
    // Rows go in through the raw connection so the test can fix the dates and leave notas and
    // empleado_usuario null.
    auto& c = conexion_de(*db);
    const QList<QPair<double, QVariant>> compras{{1200.0, QStringLiteral("Pedido grande")}, {950.0, QVariant()}};
    // i = 0 gives 2024-03-01 with notes and an employee; i = 1 gives 2024-03-02 with both null.
    // The row with nulls is thus the newer one and is expected first, shown as dashes.
    for (int i = 0; i < compras.size(); ++i)
        c.ejecutar(QStringLiteral("INSERT INTO compras (proveedor_id, nombre_proveedor, fecha, total, notas, "
                                  "empleado_usuario) VALUES (?, 'Farma Sur', ?, ?, ?, ?)"),
                   {p, QStringLiteral("2024-03-0%1 10:00:00").arg(i + 1), compras[i].first, compras[i].second,
                    i == 0 ? QVariant(QStringLiteral("ana")) : QVariant()});
    c.commit();
    DialogoHistorialProveedor d(nullptr, *db, *db->obtener_proveedor(p));
    EXPECT_EQ(d.windowTitle(), "Historial de compras — Farma Sur");
    EXPECT_EQ(d.lbl_resumen->text(), "2 compras registradas · $2,150.00 comprados en total");
    // The dialog is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(d.nota_vacia->isHidden());
    EXPECT_EQ(columna_vista(d.tabla, 2), (QStringList{"-", "Pedido grande"}));  // newest first
    EXPECT_EQ(columna_vista(d.tabla, 3), (QStringList{"-", "ana"}));
    d.tabla->sortByColumn(1, Qt::AscendingOrder);
    // Proves the sort uses amounts: as text, "$1,200.00" would come before "$950.00".
    EXPECT_EQ(columna_vista(d.tabla, 1), (QStringList{"$950.00", "$1,200.00"}));

    DialogoHistorialProveedor vacio(nullptr, *db, *db->obtener_proveedor(db->agregar_proveedor(QStringLiteral("Nuevo"))));
    EXPECT_EQ(vacio.lbl_resumen->text(), "0 compras registradas · $0.00 comprados en total");
    EXPECT_EQ(vacio.nota_vacia->text(), "Todavía no hay compras registradas a este proveedor.");
    EXPECT_FALSE(vacio.nota_vacia->isHidden());
}

TEST_F(Directorios, HistorialDelClienteCuentaLasCientoCincuentaYMuestraLasCienMasNuevas) {
    const qint64 cliente = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5512345678"), {}, {});
    auto& c = conexion_de(*db);
    // One sale per minute from midnight, so i = 149 falls at 02:29:00 and is the newest. It alone
    // has a null payment method and the type OTRO. The total is 150 × 10.00 = 1,500.00.
    for (int i = 0; i < 150; ++i)
        c.ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, "
                                  "tipo_venta) VALUES (?, ?, 0, ?, 'Rosa Díaz', ?, ?)"),
                   {QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 60).toString("yyyy-MM-dd HH:mm:ss"),
                    10.0, i == 149 ? QVariant() : QVariant(QStringLiteral("Efectivo")), cliente,
                    i == 149 ? QStringLiteral("OTRO") : QStringLiteral("SIN_RECETA")});
    c.commit();
    DialogoHistorialCliente d(nullptr, *db, *db->obtener_cliente(cliente));
    EXPECT_EQ(d.lbl_resumen->text(), "150 compras registradas · $1,500.00 gastados en total");
    // The table stops at 100 rows while the summary above counts all 150, so the summary cannot be
    // worked out from the rows shown.
    ASSERT_EQ(d.modelo->rowCount(), 100);
    EXPECT_EQ(columna_vista(d.tabla, 0).first(), "2024-01-01 02:29:00");  // the newest
    EXPECT_EQ(columna_vista(d.tabla, 2).first(), "-");
    // This type is not null in the database: OTRO is also shown as a dash, while the next row's
    // SIN_RECETA gets a readable label.
    EXPECT_EQ(columna_vista(d.tabla, 3).first(), "-");
    EXPECT_EQ(columna_vista(d.tabla, 3).at(1), "Sin receta");

    DialogoHistorialCliente vacio(nullptr, *db,
                                  *db->obtener_cliente(db->agregar_cliente(QStringLiteral("Sin Compras"), QStringLiteral("5587654321"), {}, {})));
    EXPECT_EQ(vacio.lbl_resumen->text(), "0 compras registradas · $0.00 gastados en total");
    EXPECT_TRUE(vacio.nota_vacia->text().startsWith("Este cliente no tiene compras asociadas todavía.\n(Solo se"));
    EXPECT_FALSE(vacio.nota_vacia->isHidden());
}

TEST_F(Directorios, ServicioConPrecioCeroSeRechaza) {
    FormularioServicio f(nullptr, *db);
    // Only the name is filled in; the price stays at the form's starting value, which is refused
    // as not greater than zero.
    f.ui.nombre->setText(QStringLiteral("Baño"));
    auto silencio = dialogos_qt::silenciar();
    f.ui.guardar->click();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Error de validación");
    EXPECT_EQ(silencio.registro()[0].mensaje, "El precio del servicio debe ser mayor a cero.");
    EXPECT_TRUE(db->listar_servicios().isEmpty());
}

TEST_F(Directorios, ServiciosGuardanCategoriaEscritaONulaYSeListanComoNumeros) {
    FormularioServicio nuevo(nullptr, *db);
    nuevo.ui.nombre->setText(QStringLiteral(" Chequeo "));
    nuevo.ui.costo->setValue(350.0);
    nuevo.ui.categoria->setCurrentText(QStringLiteral("Geriatría"));
    nuevo.ui.comision->setValue(12.5);
    nuevo.ui.costo_estimado->setValue(40.0);
    nuevo.ui.guardar->click();
    // Stops the test here if nothing was saved, since the next line dereferences the id.
    ASSERT_TRUE(nuevo.servicio_guardado_id());
    Fila s = *db->obtener_servicio(*nuevo.servicio_guardado_id());
    EXPECT_EQ(s.texto("nombre"), "Chequeo");
    EXPECT_EQ(s.texto("categoria"), "Geriatría");

    // Passing the stored row opens the form for editing with its values loaded, and saving updates
    // that same id.
    FormularioServicio editar(nullptr, *db, s);
    EXPECT_EQ(editar.ui.comision->value(), 12.5);
    editar.ui.categoria->setCurrentText(QString());
    editar.ui.duracion->setValue(30);
    editar.ui.guardar->click();
    s = *db->obtener_servicio(s.entero("id"));
    // An emptied category is stored as null, not as an empty string.
    EXPECT_TRUE(s.es_nulo("categoria"));
    EXPECT_EQ(s.entero("duracion_minutos"), 30);

    db->agregar_servicio(QStringLiteral("Vacuna"), 200.0, {.comision_porcentaje = 5.0});
    db->agregar_servicio(QStringLiteral("Corte"), 150.0, {.comision_porcentaje = 10.0});
    TabServicios pantalla(contexto(), true);
    pantalla.refrescar();
    EXPECT_EQ(pantalla.pie->text(), "3 servicios");
    pantalla.tabla->sortByColumn(5, Qt::AscendingOrder);
    // Numeric order again: as text, "10%" and "12.5%" would come before "5%". The next two checks
    // read other columns in this same order, so Chequeo, the only service with a duration and an
    // estimated cost, comes last.
    EXPECT_EQ(columna_vista(pantalla.tabla, 5), (QStringList{"5%", "10%", "12.5%"}));
    EXPECT_EQ(columna_vista(pantalla.tabla, 6), (QStringList{"—", "—", "30 min"}));
    EXPECT_EQ(columna_vista(pantalla.tabla, 4), (QStringList{"$0.00", "$0.00", "$40.00"}));
    ASSERT_NE(pantalla.boton_eliminar, nullptr);

    // With false the delete button is not created at all, so code using boton_eliminar must allow
    // for a null pointer.
    TabServicios sin_eliminar(contexto(), false);
    sin_eliminar.refrescar();
    EXPECT_EQ(sin_eliminar.boton_eliminar, nullptr);
    // Without this, the loop below would pass on a screen where no buttons were found.
    EXPECT_TRUE(sin_eliminar.findChildren<QPushButton*>().size() > 0);
    for (QPushButton* b : sin_eliminar.findChildren<QPushButton*>()) EXPECT_NE(b->text(), "Eliminar");
}

TEST_F(Directorios, EliminarServicioLoQuitaDeLaListaYDeLosActivos) {
    const qint64 id = db->agregar_servicio(QStringLiteral("Vacuna"), 200.0);
    TabServicios pantalla(contexto(), true);
    pantalla.refrescar();
    elegir(pantalla.tabla, 0);
    CajaVista pregunta;
    {
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes, &pregunta));
        pantalla.boton_eliminar->click();
    }
    EXPECT_EQ(pregunta.texto, "¿Eliminar 'Vacuna'?");
    // The table empties without the test calling refrescar(), so the deletion has to reload the
    // list itself.
    EXPECT_EQ(pantalla.modelo->rowCount(), 0);
    EXPECT_TRUE(db->listar_servicios().isEmpty());
    EXPECT_FALSE(db->obtener_servicio(id)->flag("activo"));
}

}  // namespace

TEST_F(Directorios, ElProveedorRechazaCorreosYTelefonosQueNoSirvenYSusCamposSeDetienen) {
    // "123456" has six digits, one below the minimum of 7. The last case has 12 digits once "+",
    // spaces, parentheses and the hyphen are set aside, so it is within 7 to 15 and is saved.
    const struct {
        const char* telefono;
        const char* correo;
        const char* refusal;  // nullptr: saved
    } casos[] = {
        {"12ab", "", "El teléfono «12ab» no es válido: lleva de 7 a 15 dígitos y, si acaso, espacios, «+», «-» o paréntesis."},
        {"123456", "", "El teléfono «123456» no es válido: lleva de 7 a 15 dígitos y, si acaso, espacios, «+», «-» o paréntesis."},
        {"", "carlos@@correo", "El correo «carlos@@correo» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin espacios."},
        {"", "no-es-correo", "El correo «no-es-correo» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin espacios."},
        {"+52 (33) 1234-5678", "ventas@farma.com.mx", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.telefono + std::string(" / ") + c.correo);
        // A new form for each case, so neither the result nor the field text carries over from the
        // one before.
        FormularioProveedor f(nullptr, *db);
        f.ui.campos[0]->setText(QStringLiteral("Farma del Bajío"));
        f.ui.campos[2]->setText(QString::fromUtf8(c.telefono));
        f.ui.campos[3]->setText(QString::fromUtf8(c.correo));
        f.ui.campos[5]->setText(QStringLiteral("Entrega los martes"));
        auto silencio = dialogos_qt::silenciar();
        f.ui.guardar->click();
        if (c.refusal) {
            ASSERT_EQ(silencio.registro().size(), 1);
            EXPECT_EQ(silencio.registro()[0].titulo, "Error de validación");
            EXPECT_EQ(silencio.registro()[0].mensaje, QString::fromUtf8(c.refusal));
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(f.ui.campos[5]->text(), "Entrega los martes");
        } else {
            EXPECT_TRUE(silencio.registro().isEmpty());
            EXPECT_EQ(f.result(), QDialog::Accepted);
        }
    }
    // Five cases ran with the same name, and only the accepted one left a row.
    EXPECT_EQ(db->buscar_proveedores().size(), 1);
    // A pasted name longer than the store keeps stops at the field.
    FormularioProveedor largo(nullptr, *db);
    largo.ui.campos[0]->insert(QString(150, QLatin1Char('n')));
    // Compares with the store's own constant, so the test fails if the field's limit and
    // LARGO_NOMBRE drift apart. The pasted text must stay at least that long for the cut to be
    // exercised.
    EXPECT_EQ(largo.ui.campos[0]->text().size(), utilidades::LARGO_NOMBRE);
}
