// The employees screen and form, and the inactive list with its permanent deletion.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/documentos/historiales_qt.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Reads through the model the view itself uses, so the rows come in the order and number shown on
// screen: with a search typed in, the list holds just the matches. Cells are taken as display
// text, which is why flags are compared as "Sí" and "No".
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// The view row of the employee with that user name.
int fila_de(QTableView* tabla, const QString& usuario) {
    // Column 0 holds the user name. A name that is not in the view gives -1, so a test has to
    // clear the search before it looks for a row. The cast narrows the list index to the int that
    // selectRow takes.
    return static_cast<int>(columna_vista(tabla, 0).indexOf(usuario));
}

// Starts each test with a single account, the active administrator "ana". The tests lean on her:
// she is one of the employees in the totals they check, and she stays as active administrator when
// the other accounts are switched off.
class Empleados : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // Comes after the base SetUp because it already uses db. The id is kept for the test that
        // tries to demote and deactivate her.
        admin = db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true);
    }
    ContextoPantalla contexto(const QString& usuario = QStringLiteral("ana")) {
        // The user name is captured by value, since the screen may call the getter long after this
        // function's reference parameter has gone.
        return {.db = *db, .es_admin = true, .empleado_getter = [usuario] { return usuario; }};
    }
    qint64 admin = 0;
};

// One refused save: the four texts typed into the form, then the title and message of the box
// expected. The literals are UTF-8 and go through fromUtf8 so that accents survive.
struct CasoFormulario {
    const char* nombre;
    const char* usuario;
    const char* contrasena;
    const char* confirmar;
    const char* titulo;
    const char* mensaje;
};

// Every case must raise exactly one box, leave the form open and keep the name as typed. "luis" is
// created first so that the last case has a user name to collide with.
TEST_F(Empleados, ElFormularioRechazaYConservaLoEscrito) {
    db->crear_empleado(QStringLiteral("luis"), QStringLiteral("clave1"), QStringLiteral("Luis Pérez Gómez"), false);
    // The titles tell who refused: "Error" or "Error de validación". "Luis Pérez" fails for having
    // two words, and "clave1 " against "clave1" shows that passwords are compared without trimming
    // the trailing space.
    const CasoFormulario casos[] = {
        {"Luis Pérez", "beto", "clave1", "clave1", "Error",
         "Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."},
        {"   ", "beto", "clave1", "clave1", "Error",
         "Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."},
        {"Beto Díaz Mora", "beto", "clave1", "clave2", "Error", "Las contraseñas no coinciden."},
        {"Beto Díaz Mora", "beto", "clave1 ", "clave1", "Error", "Las contraseñas no coinciden."},
        // both empty pass the comparison and reach the store's rule
        {"Beto Díaz Mora", "beto", "", "", "Error de validación", "La contraseña debe tener al menos 4 caracteres."},
        {"Beto Díaz Mora", "", "clave1", "clave1", "Error de validación", "El usuario es obligatorio."},
        {"Beto Díaz Mora", "luis", "clave1", "clave1", "Error", "Ya existe un empleado con ese usuario."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.nombre) + "/" + c.usuario + "/" + c.contrasena);
        // A new form for each case, so no text or result is carried over from the one before.
        FormularioEmpleado f(nullptr, *db);
        f.ui.nombre->setText(QString::fromUtf8(c.nombre));
        f.ui.usuario->setText(QString::fromUtf8(c.usuario));
        f.ui.contrasena->setText(QString::fromUtf8(c.contrasena));
        f.ui.confirmar->setText(QString::fromUtf8(c.confirmar));
        auto silencio = dialogos_qt::silenciar();
        f.ui.guardar->click();
        // An assertion that stops the test, because the next two lines index the first entry.
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(silencio.registro()[0].mensaje, QString::fromUtf8(c.mensaje));
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.ui.nombre->text(), QString::fromUtf8(c.nombre));
    }
    // Still "ana" and "luis": none of the refused saves created an account.
    EXPECT_EQ(db->listar_empleados().size(), 2);
}

// "luis" exists and " Luis " is typed. The save succeeds with "Luis" stored, so the outer spaces
// are dropped, the capital is kept and the two names do not collide. The four letters of "abcd"
// are the shortest password the store's rule allows.
TEST_F(Empleados, UnUsuarioQueSoloCambiaMayusculasEsOtraCuenta) {
    db->crear_empleado(QStringLiteral("luis"), QStringLiteral("clave1"), QStringLiteral("Luis Pérez Gómez"), false);
    FormularioEmpleado f(nullptr, *db);
    f.ui.nombre->setText(QStringLiteral("Luisa  Pérez   Gómez"));
    f.ui.usuario->setText(QStringLiteral(" Luis "));
    f.ui.contrasena->setText(QStringLiteral("abcd"));
    f.ui.confirmar->setText(QStringLiteral("abcd"));
    f.ui.guardar->click();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    // Both dereferences depend on the assertion above: the saved id is read once the form has been
    // accepted. The row is copied into a local, so it outlives the temporary that held it.
    const Fila nuevo = *db->obtener_empleado(*f.empleado_guardado_id());
    EXPECT_EQ(nuevo.texto("usuario"), "Luis");
    // Neither check box was touched, so these are the defaults of a new account: active and not an
    // administrator.
    EXPECT_TRUE(nuevo.flag("activo"));
    EXPECT_FALSE(nuevo.flag("es_admin"));
}

TEST_F(Empleados, DarPermisoDeAdministradorSeConfirmaYEditarSinContrasenaLaConserva) {
    const qint64 luis =
        db->crear_empleado(QStringLiteral("luis"), QStringLiteral("vieja1"), QStringLiteral("Luis Pérez Gómez"), false);
    {
        // Passing an existing employee puts the form in edit mode; the getter names who is signed
        // in, here someone other than the employee being edited.
        FormularioEmpleado f(nullptr, *db, db->obtener_empleado(luis), [] { return QStringLiteral("ana"); });
        {
            auto no = dialogos_qt::silenciar(false);
            // Setting the check box runs the question at once, so the answer has to be in place
            // before this line. One entry also means that putting the tick back after a No does
            // not ask a second time.
            f.ui.es_admin->setChecked(true);
            ASSERT_EQ(no.registro().size(), 1);
            EXPECT_EQ(no.registro()[0].titulo, "Confirmar permisos de administrador");
        }
        EXPECT_FALSE(f.ui.es_admin->isChecked());
        auto si = dialogos_qt::silenciar(true);
        f.ui.es_admin->setChecked(true);
        EXPECT_TRUE(f.ui.es_admin->isChecked());
        f.ui.confirmar->setText(QStringLiteral("x"));  // confirmation filled, new password empty
        f.ui.guardar->click();
        // Looks at the last entry, because the first one is the permission question answered Yes a
        // few lines earlier.
        EXPECT_EQ(si.registro().back().mensaje, "Las contraseñas no coinciden.");
        f.ui.confirmar->clear();
        // With both password fields blank the save goes through, and the login further down with
        // "vieja1" shows that the old password was left alone.
        f.ui.guardar->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(db->obtener_empleado(luis)->flag("es_admin"));
    EXPECT_TRUE(db->autenticar(QStringLiteral("luis"), QStringLiteral("vieja1")));

    // opening the form on an administrator asks nothing
    auto silencio = dialogos_qt::silenciar();
    // Created after the silencer, so a box raised while the form loads its tick would be recorded
    // and break the check for an empty record.
    FormularioEmpleado otra(nullptr, *db, db->obtener_empleado(luis));
    EXPECT_TRUE(otra.ui.es_admin->isChecked());
    EXPECT_TRUE(silencio.registro().isEmpty());
    otra.ui.contrasena->setText(QStringLiteral("nueva1"));
    otra.ui.confirmar->setText(QStringLiteral("nueva1"));
    otra.ui.guardar->click();
    EXPECT_TRUE(db->autenticar(QStringLiteral("luis"), QStringLiteral("nueva1")));
}

// "ana" is the sole administrator here. The first pass removes her permission, the second
// deactivates her, and both saves must end in the same refusal.
TEST_F(Empleados, ElUltimoAdministradorNoSeQuitaNiSeDesactiva) {
    for (int caso = 0; caso < 2; ++caso) {
        FormularioEmpleado f(nullptr, *db, db->obtener_empleado(admin), [] { return QStringLiteral("ana"); });
        // Unticked before the silencer exists, so the single entry counted below comes from the
        // save.
        if (caso == 0) f.ui.es_admin->setChecked(false);
        else f.ui.activo->setChecked(false);
        auto silencio = dialogos_qt::silenciar();
        f.ui.guardar->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].mensaje, "Debe existir al menos un administrador activo.");
    }
    // Read again from the store, to show that the refusal left the saved row untouched and not
    // just the form open.
    EXPECT_TRUE(db->obtener_empleado(admin)->flag("es_admin"));
    EXPECT_TRUE(db->obtener_empleado(admin)->flag("activo"));
}

TEST_F(Empleados, LaPantallaBuscaSinMirarAcentosNiMayusculasYCuidaLaPropiaCuenta) {
    db->crear_empleado(QStringLiteral("mjose"), QStringLiteral("clave1"), QStringLiteral("María José Paz"), false);
    TabEmpleados pantalla(contexto());
    pantalla.refrescar();
    // The footer counts the rows in view, not the whole store: 2 here, and 1 once the search
    // narrows the list, where the wording also turns singular.
    EXPECT_EQ(pantalla.pie->text(), "2 empleados  ·  2 con la cuenta activa");
    pantalla.busqueda->setText(QStringLiteral("maría"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 0), QStringList{"mjose"});
    EXPECT_EQ(pantalla.pie->text(), "1 empleado  ·  1 con la cuenta activa");
    // Covers missing accents, capitals, words from the middle of the name and the user name,
    // "MJOSE". All must find the same single row.
    for (const QString texto : {"maria", "MARÍA JOSÉ", "jose paz", "MJOSE"}) {
        pantalla.busqueda->setText(texto);
        EXPECT_EQ(columna_vista(pantalla.tabla, 0), QStringList{"mjose"}) << texto.toStdString();
    }
    // One letter away from "maria", so the search ignores accents but is not approximate. It is
    // cleared afterwards because "ana" must be in view to be selected.
    pantalla.busqueda->setText(QStringLiteral("marta"));
    EXPECT_EQ(pantalla.modelo->rowCount(), 0);
    pantalla.busqueda->clear();

    // deleting one's own account: refused with no question
    pantalla.tabla->selectRow(fila_de(pantalla.tabla, "ana"));
    {
        auto silencio = dialogos_qt::silenciar();
        pantalla.boton_eliminar->click();
        // One entry, and it is the refusal: had the screen asked first, the question would take
        // its place.
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "No permitido");
    }
    // editing one's own administrator account warns first; No stops there
    {
        // The row selected above is still selected, as the refusal changed nothing. Answering No
        // keeps the edit form from opening, which would otherwise wait for input.
        auto no = dialogos_qt::silenciar(false);
        pantalla.boton_editar->click();
        ASSERT_EQ(no.registro().size(), 1);
        EXPECT_EQ(no.registro()[0].titulo, "Editando tu propia cuenta");
    }
}

TEST_F(Empleados, EliminarDesactivaYElAuditoDiceQueCambio) {
    const qint64 luis =
        db->crear_empleado(QStringLiteral("luis"), QStringLiteral("clave1"), QStringLiteral("Luis Pérez Gómez"), false);
    {
        FormularioEmpleado f(nullptr, *db, db->obtener_empleado(luis), [] { return QStringLiteral("ana"); });
        // In place before the tick, so the permission question gets its Yes and the save carries
        // both changes.
        auto si = dialogos_qt::silenciar(true);
        f.ui.es_admin->setChecked(true);
        f.ui.contrasena->setText(QStringLiteral("otra12"));
        f.ui.confirmar->setText(QStringLiteral("otra12"));
        f.ui.guardar->click();
    }
    // Entry 0 is the newest one. Both changes appear in a single entry, in brackets after the user
    // name.
    EXPECT_EQ(db->listar_auditoria()[0].texto("detalle"), "Editó a 'luis' (ahora es admin, contraseña cambiada)");

    TabEmpleados pantalla(contexto());
    pantalla.refrescar();
    pantalla.tabla->selectRow(fila_de(pantalla.tabla, "luis"));
    CajaVista pregunta;
    {
        // Has to be set up before the click, which does not return until the box is closed. It
        // answers Yes and leaves what the box showed in pregunta.
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes, &pregunta));
        pantalla.boton_eliminar->click();
    }
    EXPECT_EQ(pregunta.titulo, "Eliminar empleado");
    EXPECT_TRUE(pregunta.texto.startsWith("¿Eliminar a 'Luis Pérez Gómez' (luis)?\n\n"));
    // Deleting from this screen only switches the account off: the row can still be read, and the
    // table still lists it with "No" in the active column.
    EXPECT_FALSE(db->obtener_empleado(luis)->flag("activo"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 3).at(fila_de(pantalla.tabla, "luis")), "No");
    EXPECT_EQ(pantalla.pie->text(), "2 empleados  ·  1 con la cuenta activa");
}

TEST_F(Empleados, LosInactivosSeEliminanParaSiempreMenosLaCuentaPropia) {
    const qint64 luis =
        db->crear_empleado(QStringLiteral("luis"), QStringLiteral("clave1"), QStringLiteral("Luis Pérez Gómez"), false);
    // Beto is an administrator so that the list shows both values in its column 2: "Sí" for him
    // and "No" for luis.
    const qint64 beto =
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave1"), QStringLiteral("Beto Díaz Mora"), true);
    db->eliminar_empleado(luis, QStringLiteral("ana"));
    db->eliminar_empleado(beto, QStringLiteral("ana"));

    // "beto" deactivated his own account and is still signed in
    DialogoEmpleadosInactivos d(nullptr, *db, [] { return QStringLiteral("beto"); });
    // Luis was created and deactivated first, yet beto comes first: the list is sorted. The row
    // numbers selected below, 0 for beto and 1 for luis, rely on this.
    EXPECT_EQ(columna_vista(d.tabla, 0), (QStringList{"beto", "luis"}));
    EXPECT_EQ(columna_vista(d.tabla, 2), (QStringList{"Sí", "No"}));
    EXPECT_TRUE(d.lbl_resumen->text().startsWith("Eliminar aquí es permanente"));
    {
        auto silencio = dialogos_qt::silenciar();
        d.boton_eliminar->click();
        EXPECT_EQ(silencio.registro().at(0).mensaje, "Selecciona un empleado primero.");
        d.tabla->selectRow(0);
        d.boton_eliminar->click();
        // The record keeps growing over both clicks: entry 0 is the click without a selection,
        // entry 1 the refusal to delete the account that is signed in.
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[1].titulo, "No permitido");
    }
    EXPECT_TRUE(db->obtener_empleado(beto));

    d.tabla->selectRow(1);
    CajaVista pregunta;
    {
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes, &pregunta));
        d.boton_eliminar->click();
    }
    EXPECT_EQ(pregunta.titulo, "Eliminar permanentemente");
    EXPECT_TRUE(pregunta.texto.startsWith("¿Eliminar PARA SIEMPRE a 'Luis Pérez Gómez' (luis)?"));
    // Unlike the employees screen, this deletion removes the row itself, so looking it up gives
    // nothing.
    EXPECT_FALSE(db->obtener_empleado(luis));
    EXPECT_EQ(db->listar_auditoria()[0].texto("detalle"), "Eliminó permanentemente a 'Luis Pérez Gómez' (luis)");
    EXPECT_EQ(columna_vista(d.tabla, 0), QStringList{"beto"});

    // reactivated meanwhile: the store refuses and the list stays
    DialogoEmpleadosInactivos otro(nullptr, *db, [] { return QStringLiteral("ana"); });
    // Runs after the dialog has loaded its list, so the row it shows is out of date. The dialog is
    // signed in as "ana", so the own-account check does not stop the click before it reaches the
    // store.
    db->editar_empleado(beto, QStringLiteral("Beto Díaz Mora"), true, true);
    otro.tabla->selectRow(0);
    auto si = dialogos_qt::silenciar(true);
    otro.boton_eliminar->click();
    ASSERT_EQ(si.registro().size(), 2);  // the question, then the refusal
    EXPECT_EQ(si.registro()[1].titulo, "Error");
    EXPECT_TRUE(si.registro()[1].mensaje.startsWith("Solo se pueden eliminar permanentemente"));
    EXPECT_EQ(otro.modelo->rowCount(), 1);
}

TEST_F(Empleados, SinInactivosLaListaLoDice) {
    DialogoEmpleadosInactivos d(nullptr, *db);
    EXPECT_EQ(d.modelo->rowCount(), 0);
    EXPECT_EQ(d.nota_vacia->text(), "No hay empleados dados de baja.");
    // Uses isHidden because the dialog is never shown: isVisible would be false for all its
    // widgets, whether or not the note had been turned on.
    EXPECT_FALSE(d.nota_vacia->isHidden());
}

}  // namespace
