/*
 * Gives administrators a searchable table of employee accounts, a form to add or edit one, and a
 * second list for the deactivated ones. Removal has two stages: the main screen deactivates an
 * account, and the inactive list erases it for good. Before an edit or a deactivation the chosen
 * record is fetched from the store again by id. Both the form and the inactive list write to the
 * database themselves, and the screen reloads its table after they close. The signed-in user
 * arrives through a getter, used to warn about or block actions on one's own account and to pass
 * the actor to the store.
 */
#include "qt_ui/trastienda/empleados_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace estilos_qt;
using tablas_qt::campo;

namespace empleados_qt {
// Ties the screen id "empleados" to a factory, so a TabEmpleados is built when the factory runs,
// not at registration.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("empleados"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabEmpleados(c));
    });
}
}  // namespace empleados_qt

namespace {
QString si_no(bool v) { return v ? QStringLiteral("Sí") : QStringLiteral("No"); }
}  // namespace

// The texts are set before armar() is called. armar() runs from this body because virtual calls
// made inside a base constructor would not reach the overrides of this class.
TabEmpleados::TabEmpleados(const ContextoPantalla& contexto) : PantallaDeFichas(contexto) {
    titulo = QStringLiteral("👤  Empleados");
    ayuda_busqueda = QStringLiteral("(usuario o nombre)");
    armar();
}

// Each column pairs the text it draws with a separate sort key. Names sort in lower case, so
// capitals do not affect the order, and the two yes/no columns sort by the stored number, which
// puts 0 (No) before 1 (Sí) in ascending order.
QList<Columna> TabEmpleados::columnas() {
    return {
        {.etiqueta = QStringLiteral("Usuario"), .dibujar = campo(QStringLiteral("usuario")), .ancho = 200,
         .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("usuario")).toLower()); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Nombre completo"), .dibujar = campo(QStringLiteral("nombre_completo")),
         .ancho = 340,
         .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("nombre_completo")).toLower()); }},
        {.etiqueta = QStringLiteral("Administrador"),
         .dibujar = [](const Fila& f) { return QVariant(si_no(f.flag(QStringLiteral("es_admin")))); }, .ancho = 180,
         .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("es_admin"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Activo"),
         .dibujar = [](const Fila& f) { return QVariant(si_no(f.flag(QStringLiteral("activo")))); }, .ancho = 140,
         .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("activo"))); }, .centrada = true},
    };
}

// Keeps a row when the normalised search text appears anywhere in its user name or full name; a
// blank search keeps every row. Deactivated accounts are included, since the inactive dialog
// filters this same store list, so one can be found here and reactivated through the edit form.
Filas TabEmpleados::buscar(const QString& texto) {
    // Filtered here, by the store's rule: case and accents are ignored.
    const QString t = database::_clave_comparacion(texto.trimmed());
    Filas filas;
    for (const Fila& e : db.listar_empleados())
        if (t.isEmpty() || database::_clave_comparacion(e.texto(QStringLiteral("usuario"))).contains(t) ||
            database::_clave_comparacion(e.texto(QStringLiteral("nombre_completo"))).contains(t))
            filas.append(e);
    return filas;
}

// Counts the rows it is given, so after a search the figures describe the matches and not the
// whole staff. Three rows with two active give "3 empleados  ·  2 con la cuenta activa"; a single
// row drops the plural "s" because %2 is replaced by an empty string.
QString TabEmpleados::texto_pie(const Filas& filas) {
    qsizetype activos = 0;
    for (const Fila& f : filas) activos += f.flag(QStringLiteral("activo")) ? 1 : 0;
    return QStringLiteral("%1 empleado%2  ·  %3 con la cuenta activa")
        .arg(filas.size())
        .arg(filas.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(activos);
}

void TabEmpleados::poner_botones(QHBoxLayout* b) {
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar empleado"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    boton_eliminar = boton_de_eliminar([this] { eliminar(); });
    boton_inactivos = boton(QStringLiteral("🗑 Inactivos"), FONDO_ALT, [this] { inactivos(); }, QStringLiteral("#333333"));
    // The order of this list is the order of the buttons in the row.
    for (QPushButton* p : {boton_agregar, boton_editar, boton_eliminar, boton_inactivos}) b->addWidget(p);
}

// Supplies the warning for an empty selection and the lookup by id. Callers must stop on an empty
// result and otherwise work from the record just fetched, not from what the table was showing.
std::optional<Fila> TabEmpleados::elegido_releido() {
    return releer_elegida(QStringLiteral("Selecciona un empleado primero."),
                          [this](qint64 id) { return db.obtener_empleado(id); });
}

// Passing no record puts the form in creation mode. The table reloads only if the form was
// accepted, which happens after a successful save.
void TabEmpleados::agregar() {
    FormularioEmpleado f(this, db, std::nullopt, empleado_getter);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// Asks for confirmation first when the record is the user's own and has administrator rights,
// because the form can remove those rights or deactivate the account. Any other record opens
// straight away.
void TabEmpleados::editar() {
    const auto empleado = elegido_releido();
    if (!empleado) return;
    // User names compare exactly, as at sign-in.
    if (empleado->texto(QStringLiteral("usuario")) == empleado_getter() && empleado->flag(QStringLiteral("es_admin")) &&
        !dialogos_qt::askyesno(QStringLiteral("Editando tu propia cuenta"),
                               QStringLiteral("Estás editando tu propia cuenta de administrador. Si te quitas el "
                                              "permiso de administrador o desactivas la cuenta, podrías perder acceso "
                                              "a esta sección. ¿Continuar?"),
                               this))
        return;
    FormularioEmpleado f(this, db, empleado, empleado_getter);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// Shared by both removal paths. Returns true when the action must stop, having already shown the
// reason, so callers just return. The comparison is exact, and an empty actor matches nobody.
bool empleados_qt::es_la_propia_cuenta(const QString& usuario, const QString& actor, QWidget* padre) {
    if (actor.isEmpty() || usuario != actor) return false;
    dialogos_qt::showerror(QStringLiteral("No permitido"),
                           QStringLiteral("No puedes eliminar tu propia cuenta mientras tienes la sesión iniciada. "
                                          "Pide a otro administrador que lo haga, o cambia de usuario primero."),
                           padre);
    return true;
}

// The checks run from cheapest to final: a selection, not one's own account, then the user's
// consent. Nothing is written before all three pass.
void TabEmpleados::eliminar() {
    const auto empleado = elegido_releido();
    if (!empleado) return;
    if (empleados_qt::es_la_propia_cuenta(empleado->texto(QStringLiteral("usuario")), empleado_getter(), this)) return;
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a name that contained "%2" would have that text replaced by the user name.
    const QString pregunta =
        QStringLiteral("¿Eliminar a '%1' (%2)?\n\nSu cuenta queda desactivada (no podrá iniciar sesión), pero su "
                       "historial de ventas y auditoría se conserva. Se puede reactivar después desde «Editar» → "
                       "«Cuenta activa».")
            .arg(empleado->texto(QStringLiteral("nombre_completo")), empleado->texto(QStringLiteral("usuario")));
    if (!dialogos_qt::askyesno(QStringLiteral("Eliminar empleado"), pregunta, this)) return;
    try {
        db.eliminar_empleado(empleado->entero(QStringLiteral("id")), usuario_de(empleado_getter));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        // After a rejected removal the table is left as it was, with its selection.
        return;
    }
    refrescar();
}

void TabEmpleados::inactivos() {
    DialogoEmpleadosInactivos d(this, db, empleado_getter);
    d.exec();
    // Reloads whatever the dialog returned, because deletions are made while it is open and its
    // result does not report them.
    refrescar();
}

// Whether a record is passed decides the mode: with one, the fields are filled in, the user name
// is locked and an active-account box appears; without one, the form starts blank.
FormularioEmpleado::FormularioEmpleado(QWidget* padre, Database& db, const std::optional<Fila>& empleado,
                                       EmpleadoGetter empleado_getter)
    : FormularioDeFicha(padre, db, empleado), empleado_getter_(std::move(empleado_getter)) {
    const QString titulo = empleado ? QStringLiteral("Editar empleado") : QStringLiteral("Agregar empleado");
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("👤"), .titulo = titulo, .ancho_minimo = 520});

    // Adds a label and its field to the body and returns the field, so the order of the calls is
    // the order on screen. The local name campo hides the table helper of the same name inside
    // this lambda.
    auto linea = [&](const QString& etiqueta, bool oculta) {
        auto* rotulo = marco_qt::etiqueta(etiqueta, QStringLiteral("etiqueta"));
        rotulo->setWordWrap(true);
        cuerpo->addWidget(rotulo);
        auto* campo = new QLineEdit(this);
        if (oculta) campo->setEchoMode(QLineEdit::Password);
        cuerpo->addWidget(campo);
        return campo;
    };
    ui.nombre = linea(QStringLiteral("Nombre completo"), false);
    ui.usuario = linea(QStringLiteral("Usuario"), false);
    limites_qt::limitar(ui.nombre, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.usuario, utilidades::LARGO_USUARIO);
    ui.contrasena = linea(empleado ? QStringLiteral("Nueva contraseña (dejar en blanco para no cambiar)")
                                   : QStringLiteral("Contraseña"),
                          true);
    ui.confirmar = linea(QStringLiteral("Confirmar contraseña"), true);
    ui.es_admin = new QCheckBox(QStringLiteral("Tiene permisos de administrador"), this);
    cuerpo->addWidget(ui.es_admin);
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("Si NO es administrador: ve a Configuración → Permisos de Cajero "
                                                    "para darle los permisos específicos que necesite."),
                                     QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    if (empleado) {
        ui.nombre->setText(empleado->texto(QStringLiteral("nombre_completo")));
        ui.usuario->setText(empleado->texto(QStringLiteral("usuario")));
        // The user name is fixed once the account exists; the edit call in guardar() does not send
        // it.
        ui.usuario->setReadOnly(true);
        ui.es_admin->setChecked(empleado->flag(QStringLiteral("es_admin")));
        // This box is created only when editing, which is why guardar() checks the pointer before
        // reading it.
        ui.activo = new QCheckBox(QStringLiteral("Cuenta activa (puede iniciar sesión)"), this);
        ui.activo->setChecked(empleado->flag(QStringLiteral("activo")));
        cuerpo->addWidget(ui.activo);
    }
    // Wired after the stored value is set, so opening an administrator asks nothing.
    connect(ui.es_admin, &QCheckBox::toggled, this,
            dialogos_qt::protegido(this, [this] { confirmar_admin(ui.es_admin->isChecked()); }));

    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    ui.nombre->setFocus();
}

// Runs on each toggle of the administrator box. Unticking needs no consent; ticking asks, and a
// refusal takes the tick back.
void FormularioEmpleado::confirmar_admin(bool marcado) {
    if (!marcado) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar permisos de administrador"),
                               QStringLiteral("¿Confirmas que quieres darle permisos de administrador a este usuario?\n"
                                              "Podrá ver reportes, gestionar empleados, precios y configuración del "
                                              "sistema."),
                               this)) {
        // Unticking would emit toggled again and re-enter this method. The blocker silences the
        // box until the end of this scope.
        const QSignalBlocker quieto(ui.es_admin);
        ui.es_admin->setChecked(false);
    }
}

// Validates, writes, and accepts last. Every failure returns before accept(), so the form stays
// open with what was typed and the user can correct it.
void FormularioEmpleado::guardar() {
    const QString nombre = ui.nombre->text().trimmed();
    // "Ana López" is turned away with two words, while "Ana López Ruiz" passes.
    if (!utilidades::_nombre_tiene_al_menos_3_palabras(nombre)) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."),
                               this);
        return;
    }
    // Compared as typed: a password may begin or end with a space.
    if (ui.contrasena->text() != ui.confirmar->text()) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."), this);
        return;
    }
    try {
        // An id means an existing account is being updated; without one, a new account is created
        // and the store's new id is kept in guardado_id_.
        if (id_) {
            // A blank password becomes nullopt, meaning no change, so an edit that touches just
            // the name keeps the current password. It is not trimmed: a single space counts as a
            // new password.
            const QString nueva = ui.contrasena->text();
            db_.editar_empleado(*id_, nombre, ui.es_admin->isChecked(), ui.activo && ui.activo->isChecked(),
                                {.nueva_password = nueva.isEmpty() ? std::nullopt : std::optional<QString>(nueva),
                                 .empleado_usuario = usuario_de(empleado_getter_)});
            guardado_id_ = id_;
        } else {
            guardado_id_ = db_.crear_empleado(ui.usuario->text().trimmed(), ui.contrasena->text(), nombre,
                                              ui.es_admin->isChecked());
        }
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    } catch (const ErrorIntegridad& e) {
        // A repeated user name is told apart from other integrity failures by the word UNIQUE in
        // the message, so this depends on the wording the store passes on. Handlers are tried in
        // order, so the general storage error must stay below the specific ones.
        if (e.mensaje().contains(QStringLiteral("UNIQUE"))) {
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Ya existe un empleado con ese usuario."), this);
        } else {
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo guardar: %1").arg(e.mensaje()), this);
        }
        return;
    } catch (const ErrorBaseDatos& e) {
        // Any other storage failure is the form's to report, so what was typed stays.
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo guardar: %1").arg(e.mensaje()), this);
        return;
    }
    accept();
}

// ---- DialogoEmpleadosInactivos ----

DialogoEmpleadosInactivos::DialogoEmpleadosInactivos(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : _DialogoLista(padre, QStringLiteral("Empleados inactivos"), QStringLiteral("🗑"),
                    {{.etiqueta = QStringLiteral("Usuario"), .dibujar = campo(QStringLiteral("usuario")), .ancho = 180,
                      .centrada = true},
                     {.etiqueta = QStringLiteral("Nombre completo"), .dibujar = campo(QStringLiteral("nombre_completo")),
                      .ancho = 280},
                     {.etiqueta = QStringLiteral("Administrador"),
                      .dibujar = [](const Fila& f) {
                          return f.flag(QStringLiteral("es_admin")) ? QStringLiteral("Sí") : QStringLiteral("No");
                      },
                      .ancho = 160, .centrada = true}},
                    700, 460),
      db_(db),
      empleado_getter_(std::move(empleado_getter)) {
    lbl_resumen->setText(QStringLiteral(
        "Eliminar aquí es permanente y no se puede deshacer: el empleado desaparece de esta lista y del selector de "
        "Permisos de Cajero. Su usuario sigue apareciendo, como texto, en ventas, auditoría y turnos de caja ya "
        "registrados."));
    boton_eliminar = marco_qt::boton(QStringLiteral("Eliminar permanentemente"), PELIGRO,
                                     [this] { eliminar_permanente(); });
    boton_eliminar->setCursor(Qt::PointingHandCursor);
    // Position 0 places the delete button ahead of those already in the row.
    botonera->insertWidget(0, boton_eliminar);
    refrescar();
}

// Takes the full employee list and keeps the deactivated ones. The text handed over with the rows
// is for when there are none.
void DialogoEmpleadosInactivos::refrescar() {
    Filas inactivos;
    for (const Fila& e : db_.listar_empleados())
        if (!e.flag(QStringLiteral("activo"))) inactivos.append(e);
    poner(inactivos, QStringLiteral("No hay empleados dados de baja."));
}

// Erases the chosen account after the same own-account check and a stronger question than
// eliminar() asks. It works from the row as listed.
void DialogoEmpleadosInactivos::eliminar_permanente() {
    // The proxy goes along with the model because, once the table is sorted, a row's position in
    // the view differs from its position in the model.
    const auto elegido = tablas_qt::fila_elegida(tabla, proxy, modelo);
    if (!elegido) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un empleado primero."), this);
        return;
    }
    // The getter may be empty, and calling an empty std::function throws. In that case the actor
    // is an empty string, which the own-account check treats as no match.
    const QString actor = empleado_getter_ ? empleado_getter_() : QString();
    if (empleados_qt::es_la_propia_cuenta(elegido->texto(QStringLiteral("usuario")), actor, this)) return;
    const QString pregunta =
        QStringLiteral("¿Eliminar PARA SIEMPRE a '%1' (%2)?\n\nEsta acción no se puede deshacer. Su usuario seguirá "
                       "viéndose, como texto, en ventas, auditoría y turnos de caja ya registrados, pero el empleado "
                       "como tal desaparece del sistema.")
            .arg(elegido->texto(QStringLiteral("nombre_completo")), elegido->texto(QStringLiteral("usuario")));
    if (!dialogos_qt::askyesno(QStringLiteral("Eliminar permanentemente"), pregunta, this)) return;
    try {
        db_.eliminar_empleado_permanente(elegido->entero(QStringLiteral("id")), usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    // Reloading drops the erased account from this list; the main table catches up when the dialog
    // closes.
    refrescar();
}
