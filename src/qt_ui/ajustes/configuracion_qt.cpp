/*
 * Fills the menu tables that the header declares and implements the business data, cashier
 * permissions and system colour dialogs. registrar() ties menu ids to openers, so an id in the
 * tables has to be spelled the same as the one registered for it. A dialog's constructor reads the
 * stored values into its widgets, its guardar() writes them back through db_, sets guardado_ and
 * accepts, while Cancel rejects and leaves the settings as they were. Lists such as CAMPOS_NEGOCIO
 * and the permission captions are walked in the same order when building, loading and saving, so
 * widgets and keys are paired by index.
 */
#include "qt_ui/ajustes/configuracion_qt.h"

#include "qt_ui/ajustes/apariencia_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "services/cfdi.h"
#include "store/database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace estilos_qt;

namespace configuracion_qt {

// Members are given by position: id, caption, follow-up, separator. An entry that stops after the
// caption gets Despues::nada and no separator. «Depurar Sistema…» spells out Despues::nada only
// because the separator flag comes after it. The id is what finds the opener, so changing it here
// means changing it in the matching registrar() too.
const QList<Submenu> CONFIGURACION{
    {QStringLiteral("Mi Sistema"),
     {{QStringLiteral("info_negocio"), QStringLiteral("Información de la veterinaria…"), Despues::tras_configurar},
      {QStringLiteral("logo"), QStringLiteral("Cambiar logo…"), Despues::refrescar_todo},
      {QStringLiteral("correo"), QStringLiteral("Correo…")},
      {QStringLiteral("facturacion"), QStringLiteral("Facturación (CFDI)…")},
      {QStringLiteral("terminal"), QStringLiteral("Terminal de cobro…")},
      {QStringLiteral("cobros_terminal"), QStringLiteral("Cobros con terminal…")}}},
    {QStringLiteral("Implementación"),
     {{QStringLiteral("ticket"), QStringLiteral("Ticket…"), Despues::tras_configurar},
      {QStringLiteral("impresoras"), QStringLiteral("Impresoras…")},
      {QStringLiteral("atajos"), QStringLiteral("Atajos de teclado…"), Despues::aplicar_atajos},
      {QStringLiteral("permisos_cajero"), QStringLiteral("Permisos de Cajero…"), Despues::tras_configurar}}},
    {QStringLiteral("Visualización"),
     {{QStringLiteral("color_sistema"), QStringLiteral("Color del sistema…"), Despues::repintar},
      {QStringLiteral("apariencia"), QStringLiteral("Apariencia (tablas, letra, Caja)…"), Despues::repintar}}},
    {QStringLiteral("BD"),
     {{QStringLiteral("exportar_bd"), QStringLiteral("Exportar BD…")},
      {QStringLiteral("importar_bd"), QStringLiteral("Importar BD…"), Despues::cerrar_programa},
      {QStringLiteral("eliminar_bd_ejemplo"), QStringLiteral("Eliminar BD-Ejemplo…"), Despues::refrescar_todo, true},
      {QStringLiteral("depurar"), QStringLiteral("Depurar Sistema…"), Despues::nada, true},
      {QStringLiteral("borrar_historial"), QStringLiteral("Empezar de cero (borrar historial)…"),
       Despues::refrescar_todo}}},
};

// A flat list, since these entries have no submenu. The last one is set apart by a separator.
const QList<EntradaMenu> VER{
    {QStringLiteral("nosotros"), QStringLiteral("Nosotros")},
    {QStringLiteral("lineamientos"), QStringLiteral("Lineamientos")},
    {QStringLiteral("consejos"), QStringLiteral("Consejos")},
    {QStringLiteral("compatibilidad"), QStringLiteral("Compatibilidad con el sistema")},
    {QStringLiteral("contacto"), QStringLiteral("Contacto")},
    {QStringLiteral("version"), QStringLiteral("Versión"), Despues::nada, true},
};

// The order fixes both the place in the grid and the index in ui.campos. The name has to stay
// first, because guardar() tests campos.first() as the mandatory field. The nine entries use grid
// rows 0 to 9 and a tenth would still fit beside the ninth; an eleventh would land on row 10,
// where the dialog puts the tax regime.
const QList<CampoNegocio> CAMPOS_NEGOCIO{
    {QStringLiteral("nombre_farmacia"), QStringLiteral("Nombre *")},
    {QStringLiteral("razon_social_farmacia"), QStringLiteral("Razón social")},
    {QStringLiteral("sucursal_farmacia"), QStringLiteral("Sucursal")},
    {QStringLiteral("direccion_farmacia"), QStringLiteral("Dirección")},
    {QStringLiteral("localidad_farmacia"), QStringLiteral("Localidad")},
    {QStringLiteral("telefono_farmacia"), QStringLiteral("Teléfono"), 10},
    {QStringLiteral("rfc_farmacia"), QStringLiteral("RFC")},
    {QStringLiteral("codigo_postal_farmacia"), QStringLiteral("Código postal del establecimiento (para facturar CFDI)"), 5},
    {QStringLiteral("correo_farmacia"), QStringLiteral("Correo electrónico (solo Gmail, opcional)")},
};

namespace {

// The buttons of the three settings windows: at least 36 px high.
QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar) {
    return marco_qt::boton(texto, fondo, std::move(al_pulsar), {.alto = 36});
}
// The lambda keeps the bare dialog pointer, so the button must not outlive the dialog it is made
// for. Rejecting leaves guardado_ false.
QPushButton* boton_cancelar(QDialog* d) {
    return marco_qt::boton_neutro(QStringLiteral("Cancelar"), [d] { d->reject(); }, {.alto = 36});
}

}  // namespace

// The lambdas capture nothing: parent window, database and employee getter come from the context
// handed over when the entry is opened, so registering needs none of them.
void registrar(pantallas_qt::Registro& registro) {
    registro.abridor(QStringLiteral("info_negocio"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoInfoNegocio>(c.ventana, c.db);
    });
    // This dialog also takes the employee getter, which it needs when saving to name the user who
    // makes the change.
    registro.abridor(QStringLiteral("permisos_cajero"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoPermisosCajero>(c.ventana, c.db, c.empleado_getter);
    });
    registro.abridor(QStringLiteral("color_sistema"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoColorSistema>(c.ventana, c.db);
    });
    registro.abridor(QStringLiteral("apariencia"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoApariencia>(c.ventana, c.db);
    });
    // The logo has no dialog class in this module; whatever cambiar_logo returns becomes the
    // opener's result.
    registro.abridor(QStringLiteral("logo"), [](const pantallas_qt::ContextoMenu& c) {
        return sistema_qt::cambiar_logo(c.ventana, c.db);
    });
}

}  // namespace configuracion_qt

using configuracion_qt::CAMPOS_NEGOCIO;

// Builds the form from CAMPOS_NEGOCIO in two equal columns, with the tax regime added by hand
// because it is a choice and not free text.
DialogoInfoNegocio::DialogoInfoNegocio(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🏥"),
                                               .titulo = QStringLiteral("Información de la veterinaria"),
                                               .margenes = {28, 20, 28, 24},
                                               // the postal-code caption on one line in its half
                                               .ancho_minimo = 1040});
    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(16);
    rejilla->setVerticalSpacing(4);
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnStretch(1, 1);
    // Two fields share a pair of rows, caption above and field below. For n = 5, 2 * (5 / 2) = 4
    // and 5 % 2 = 1, so the caption goes to row 4, column 1 and its field to row 5.
    for (int n = 0; n < CAMPOS_NEGOCIO.size(); ++n) {
        const auto& c = CAMPOS_NEGOCIO[n];
        rejilla->addWidget(marco_qt::etiqueta(c.etiqueta, QStringLiteral("etiqueta")), 2 * (n / 2), n % 2);
        auto* campo = new QLineEdit(this);
        // A maximum of 0 means no limit. The limit is set before the text, so a longer stored
        // value is shown cut to it.
        if (c.maximo > 0) campo->setMaxLength(c.maximo);
        campo->setText(db_.get_config(c.clave));
        rejilla->addWidget(campo, 2 * (n / 2) + 1, n % 2);
        ui.campos.append(campo);
    }
    rejilla->addWidget(marco_qt::etiqueta(QStringLiteral("Régimen Fiscal (para facturar CFDI)"), QStringLiteral("etiqueta")),
                       10, 0);
    ui.regimen = new QComboBox(this);
    // The longest regime name would otherwise widen its column past the other one.
    ui.regimen->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.regimen->setMinimumContentsLength(12);
    // The blank entry must be index 0: it stands for "no regime" and is the fallback below.
    ui.regimen->addItem(QString(), QString());
    for (const auto& r : cfdi::REGIMENES_FISCALES) ui.regimen->addItem(cfdi::texto_entrada(r), r.first);
    // findData gives -1 for a code that is not in the list and 0 for an empty one; both end on the
    // blank entry, and a known code selects its own.
    const int actual = ui.regimen->findData(db_.get_config(QStringLiteral("regimen_fiscal_farmacia")));
    ui.regimen->setCurrentIndex(actual > 0 ? actual : 0);
    rejilla->addWidget(ui.regimen, 11, 0);
    cuerpo->addLayout(rejilla);
    cuerpo->addSpacing(22);
    ui.guardar = configuracion_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, configuracion_qt::boton_cancelar(this)}));
    ui.campos.first()->setFocus();
}

// Only the name is mandatory, and a name made of spaces counts as missing. On that error nothing
// has been written yet and the dialog stays open.
void DialogoInfoNegocio::guardar() {
    if (ui.campos.first()->text().trimmed().isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Falta un dato"), QStringLiteral("El nombre de la veterinaria es obligatorio."),
                               this);
        return;
    }
    // Indexing both lists with n works because the constructor appended exactly one field per
    // entry.
    for (int n = 0; n < CAMPOS_NEGOCIO.size(); ++n) db_.set_config(CAMPOS_NEGOCIO[n].clave, ui.campos[n]->text().trimmed());
    // The item's data is stored, that is the regime code and not the caption; the blank entry
    // stores an empty text.
    db_.set_config(QStringLiteral("regimen_fiscal_farmacia"), ui.regimen->currentData().toString());
    guardado_ = true;
    accept();
}

// Has two shapes: with cashiers it offers a selector and the permission boxes, without them only a
// notice and a close button.
DialogoPermisosCajero::DialogoPermisosCajero(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🔑"),
                                               .titulo = QStringLiteral("Permisos de Cajero"),
                                               .margenes = {28, 20, 28, 24},
                                               // two columns of the longest captions; 620 cut them
                                               .ancho_minimo = 860});
    auto* pista = marco_qt::etiqueta(
        QStringLiteral("Se otorgan por empleado, de forma independiente. Empleados, Auditoría y Configuración del sistema "
                       "siempre son exclusivos del administrador — no se pueden delegar."),
        QStringLiteral("ayuda"));
    pista->setWordWrap(true);
    cuerpo->addWidget(pista);
    cuerpo->addSpacing(12);

    // Administrators are left out, so the selector lists just the active employees whose
    // permissions can be granted one by one.
    Filas cajeros;
    for (const Fila& e : db_.listar_empleados_activos())
        if (!e.flag(QStringLiteral("es_admin"))) cajeros.append(e);
    // This early return leaves ui.empleado and ui.guardar null and ui.permisos empty. cargar()
    // dereferences the selector, so it must not be called in this state.
    if (cajeros.isEmpty()) {
        cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("No hay empleados (no administradores) registrados todavía."),
                                             QStringLiteral("ayuda")));
        cuerpo->addStretch(1);
        cuerpo->addLayout(marco_qt::fila_de_botones(
            {marco_qt::boton_neutro(QStringLiteral("Cerrar"), [this] { reject(); }, {.alto = 36})}));
        return;
    }
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Empleado:"), QStringLiteral("etiqueta")));
    ui.empleado = new QComboBox(this);
    // The employee id travels as item data; cargar() and guardar() read it from there, so two
    // employees with the same name are not mixed up.
    for (const Fila& e : cajeros) ui.empleado->addItem(e.texto(QStringLiteral("nombre_completo")), e.entero(QStringLiteral("id")));
    cuerpo->addWidget(ui.empleado);
    cuerpo->addSpacing(12);
    auto* grupo = new QGroupBox(QStringLiteral("Permisos"), this);
    auto* rejilla = new QGridLayout(grupo);
    const auto& etiquetas = database::PERMISOS_CAJERO_ETIQUETAS;
    // The position in PERMISOS_CAJERO_ETIQUETAS becomes the index in ui.permisos. Box n = 3 goes
    // to row 1, column 1.
    for (int n = 0; n < etiquetas.size(); ++n) {
        auto* caja = new QCheckBox(etiquetas[n].second, grupo);
        rejilla->addWidget(caja, n / 2, n % 2);
        ui.permisos.append(caja);
    }
    cuerpo->addWidget(grupo);
    cuerpo->addSpacing(18);
    ui.guardar = configuracion_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, configuracion_qt::boton_cancelar(this)}));
    // Connected after the selector is filled: adding the first item moves the index from -1 to 0
    // and would have called cargar() before the boxes existed. The first load is therefore the
    // explicit call below.
    connect(ui.empleado, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { cargar(); }));
    cargar();
}

// Replaces the ticks with the stored permissions of the selected employee, so changing employee
// drops ticks that were not saved. A permission without a stored value shows as not granted.
void DialogoPermisosCajero::cargar() {
    const PermisosCajero p = db_.get_permisos_empleado(ui.empleado->currentData().toLongLong());
    const auto& etiquetas = database::PERMISOS_CAJERO_ETIQUETAS;
    for (int n = 0; n < etiquetas.size(); ++n) ui.permisos[n]->setChecked(p.value(etiquetas[n].first, false));
}

// Saves one employee per run, the one selected, and then closes the dialog.
void DialogoPermisosCajero::guardar() {
    // Without a selector there is nobody to save for, so it ends like a cancel.
    if (!ui.empleado) {
        reject();
        return;
    }
    QVariantMap permisos;
    const auto& etiquetas = database::PERMISOS_CAJERO_ETIQUETAS;
    // Unticked permissions go in as false instead of being left out, so the map names every
    // permission on screen.
    for (int n = 0; n < etiquetas.size(); ++n) permisos.insert(etiquetas[n].first, ui.permisos[n]->isChecked());
    try {
        // A validation error shows its message and keeps the dialog open with the ticks as they
        // are; guardado_ stays false.
        db_.set_permisos_empleado(ui.empleado->currentData().toLongLong(), permisos, usuario_de(empleado_getter_));
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    guardado_ = true;
    accept();
}

// Works on color_, a copy of the stored colour; the setting itself does not change until
// guardar().
DialogoColorSistema::DialogoColorSistema(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🎨"),
                                               .titulo = QStringLiteral("Color del sistema"),
                                               .margenes = {28, 20, 28, 24},
                                               .ancho_minimo = 460});
    const QString guardado = db_.get_config(QStringLiteral("color_sistema"));
    // With no stored colour the dialog starts from PRIMARIO, so the sample and the picker have a
    // value to begin with.
    color_ = guardado.isEmpty() ? PRIMARIO : guardado;
    auto* pista = marco_qt::etiqueta(
        QStringLiteral("Es el color de los encabezados y los botones principales. Se aplica en cuanto lo guardas."),
        QStringLiteral("ayuda"));
    pista->setWordWrap(true);
    cuerpo->addWidget(pista);
    cuerpo->addSpacing(12);
    ui.muestra = marco_qt::etiqueta(QString());
    ui.muestra->setMinimumHeight(60);
    cuerpo->addWidget(ui.muestra);
    cuerpo->addSpacing(12);
    ui.elegir = configuracion_qt::boton(QStringLiteral("Elegir color…"), PRIMARIO, [this] { elegir(); });
    cuerpo->addWidget(ui.elegir, 0, Qt::AlignLeft);
    cuerpo->addSpacing(18);
    ui.guardar = configuracion_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, configuracion_qt::boton_cancelar(this)}));
    pintar_muestra();
}

// Shows color_ both as text and as background. It has to be called after each change of color_,
// since nothing else refreshes the sample.
void DialogoColorSistema::pintar_muestra() {
    ui.muestra->setText(QStringLiteral("  ") + color_);
    ui.muestra->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: %2pt; "
                                             "border-radius: 6px; padding: 12px;")
                                  .arg(color_)
                                  .arg(PT_MEDIANA));
}

void DialogoColorSistema::elegir() {
    // An empty result means no colour was chosen; color_ and the sample then stay as they were.
    if (const auto elegido = dialogos_qt::elegir_color(this, color_, QStringLiteral("Color del sistema"))) {
        color_ = *elegido;
        pintar_muestra();
    }
}

// Stores the colour and then applies the same value, so the running program and the setting agree
// without a restart.
void DialogoColorSistema::guardar() {
    db_.set_config(QStringLiteral("color_sistema"), color_);
    aplicar_color(color_);
    guardado_ = true;
    accept();
}
