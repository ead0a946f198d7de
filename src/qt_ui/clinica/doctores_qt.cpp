/*
 * Runs the list of doctors and the price of a consultation on one screen. The screen supplies
 * columns, search, footer and buttons to its base class, and re-reads the chosen doctor from the
 * store before editing or deleting. The record form writes its own row and closes as accepted only
 * when the store took it, which is the screen's cue to refresh. The price dialog writes nothing:
 * it hands back a number, and the screen confirms and stores it. The price lives in the store's
 * configuration rather than in a member, so the footer asks for it each time its text is built.
 */
#include "qt_ui/clinica/doctores_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace estilos_qt;
using tablas_qt::campo;
using utilidades::formatear_moneda;

namespace {
// QMargins takes left, top, right, bottom. Both dialogs share these values.
const QMargins MARGENES{28, 20, 28, 24};
constexpr int ALTO_DIALOGO = 36;
}  // namespace

namespace doctores_qt {

// QString::number ignores the user's locale, so the separator is a point. Trailing zeros go one at
// a time until the text ends in ".0" or in another digit: 350 gives "350.00", then "350.0" and
// stops; 99.5 gives "99.50", then "99.5"; 100.25 loses nothing. The ".0" test is what keeps one
// decimal on whole amounts.
QString texto_del_costo(double monto) {
    QString t = QString::number(monto, 'f', 2);
    while (t.endsWith(QLatin1Char('0')) && !t.endsWith(QStringLiteral(".0"))) t.chop(1);
    return t;
}

// The right to change the price comes from the session's es_admin; the constructor's own default
// would grant it.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("consulta_doctor"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabConsultaDoctor(c, c.es_admin));
    });
}

}  // namespace doctores_qt

// ---- TabConsultaDoctor ----

TabConsultaDoctor::TabConsultaDoctor(const ContextoPantalla& contexto, bool puede_editar_costo)
    : PantallaDeFichas(contexto), puede_editar_costo_(puede_editar_costo) {
    // The texts and puede_editar_costo_ are set before armar(), so they are ready for whatever it
    // builds. armar() is called here and not by the base constructor, because virtual calls made
    // during base construction would not reach the overrides of this class.
    titulo = QStringLiteral("🩺  Consulta / Dr.");
    ayuda_busqueda = QStringLiteral("(nombre, especialidad o cédula)");
    armar();
}

QList<Columna> TabConsultaDoctor::columnas() {
    // Builds a sort key in lower case, so "ana" comes before "Beto" despite the capital. The
    // column name is captured by value because the returned function outlives this call.
    auto minusculas = [](const QString& columna) {
        return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
    };
    // Same capture by value as above, but it keeps the text as stored, for display.
    auto texto = [](const QString& columna) { return [columna](const Fila& f) { return QVariant(f.texto(columna)); }; };
    return {
        {.etiqueta = QStringLiteral("ID"), .dibujar = campo(QStringLiteral("id")), .ancho = 60, .centrada = true},
        {.etiqueta = QStringLiteral("Nombre completo"), .dibujar = texto(QStringLiteral("nombre_completo")), .ancho = 280,
         .ordenar = minusculas(QStringLiteral("nombre_completo"))},
        {.etiqueta = QStringLiteral("Especialidad"), .dibujar = texto(QStringLiteral("especialidad")), .ancho = 220,
         .ordenar = minusculas(QStringLiteral("especialidad"))},
        {.etiqueta = QStringLiteral("Teléfono"), .dibujar = texto(QStringLiteral("telefono")), .ancho = 160,
         .centrada = true},
        {.etiqueta = QStringLiteral("Cédula"), .dibujar = texto(QStringLiteral("cedula")), .ancho = 160,
         .centrada = true},
    };
}

// Trimming makes a search of only spaces the same as an empty one.
Filas TabConsultaDoctor::buscar(const QString& texto) { return db.buscar_doctores(texto.trimmed()); }

// The counts cover the rows passed in, while the price is read from the store. One row gives "1
// doctor"; zero or several add the ending, as in "0 doctores" or "3 doctores".
QString TabConsultaDoctor::texto_pie(const Filas& filas) {
    const auto n = filas.size();
    QString pie = QStringLiteral("Costo de consulta: %1  ·  %2 doctor%3")
                      .arg(formatear_moneda(db.costo_consulta()))
                      .arg(n)
                      .arg(n == 1 ? QString() : QStringLiteral("es"));
    // A licence made only of spaces counts as missing. The warning is added only when at least one
    // row lacks it.
    const auto sin_cedula = std::count_if(filas.begin(), filas.end(), [](const Fila& f) {
        return f.texto(QStringLiteral("cedula")).trimmed().isEmpty();
    });
    if (sin_cedula > 0)
        pie += QStringLiteral("  ·  ⚠ %1 sin cédula (hace falta para el libro de controlados)").arg(sin_cedula);
    return pie;
}

// Without the right to edit the price, boton_costo is never created and stays null, so code using
// it must check first. The other three buttons are always added, after the price button when there
// is one.
void TabConsultaDoctor::poner_botones(QHBoxLayout* b) {
    if (puede_editar_costo_) {
        boton_costo = boton(QStringLiteral("Editar costo de consulta"), AZUL_SUAVE, [this] { _editar_costo(); },
                            PRIMARIO_OSCURO, QStringLiteral("#bbdefb"));
        b->addWidget(boton_costo);
    }
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar doctor"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    boton_eliminar = boton_de_eliminar([this] { eliminar(); });
    for (QPushButton* x : {boton_agregar, boton_editar, boton_eliminar}) b->addWidget(x);
}

// editar() and eliminar() both start here, so they act on the record as the store has it now and
// not on the copy in the table. An empty result means there is nothing to act on, and both simply
// return.
std::optional<Fila> TabConsultaDoctor::elegido_releido() {
    return releer_elegida(QStringLiteral("Selecciona un doctor primero."),
                          [this](qint64 id) { return db.obtener_doctor(id); });
}

// exec() blocks until the form closes. The list is reloaded only on Accepted, since a cancelled
// form has written nothing.
void TabConsultaDoctor::agregar() {
    FormularioDoctor f(this, db);
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabConsultaDoctor::editar() {
    const auto doctor = elegido_releido();
    if (!doctor) return;
    FormularioDoctor f(this, db, doctor);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// The question names the doctor from the freshly read row, and the deletion uses the id of that
// same row, so what is confirmed is what is removed.
void TabConsultaDoctor::eliminar() {
    const auto doctor = elegido_releido();
    if (!doctor) return;
    if (!dialogos_qt::askyesno(
            QStringLiteral("Confirmar"),
            QStringLiteral("¿Eliminar al Dr. '%1'?").arg(doctor->texto(QStringLiteral("nombre_completo"))), this))
        return;
    db.eliminar_doctor(doctor->entero(QStringLiteral("id")));
    refrescar();
}

// Passes up to three gates before writing: a warning if a price is already set, the dialog itself,
// and a confirmation of the new amount. Leaving at any of them keeps the stored price.
void TabConsultaDoctor::_editar_costo() {
    const double actual = db.costo_consulta();
    // A price of zero or less counts as not set yet, so the warning is skipped.
    if (actual > 0 &&
        !dialogos_qt::askyesno(QStringLiteral("Tarifa ya establecida"),
                               QStringLiteral("Ya está establecida una tarifa de consulta de %1. ¿Estás seguro de que "
                                              "quieres cambiarla?")
                                   .arg(formatear_moneda(actual)),
                               this))
        return;
    // A negative stored value opens the dialog at 0; 350 opens it at 350.
    DialogoCostoConsulta dialogo(this, std::max(0.0, actual));
    if (dialogo.exec() != QDialog::Accepted) return;
    const double nuevo = dialogo.monto();
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar costo"),
                               QStringLiteral("¿Confirmas que la consulta cuesta %1?").arg(formatear_moneda(nuevo)), this))
        return;
    // Stored as text, so 350 is saved as "350.0". The refresh follows the write because the footer
    // reads the price back from the store.
    db.set_config(QStringLiteral("costo_consulta"), doctores_qt::texto_del_costo(nuevo));
    refrescar();
}

// ---- FormularioDoctor ----

FormularioDoctor::FormularioDoctor(QWidget* padre, Database& db, const std::optional<Fila>& doctor)
    // This form closes without asking, as it always has.
    : FormularioDeFicha(padre, db, doctor, false) {
    const QString titulo = doctor ? QStringLiteral("Editar doctor") : QStringLiteral("Agregar doctor");
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🩺"), .titulo = titulo, .margenes = MARGENES, .ancho_minimo = 520});
    // Adds a caption and its line edit. The pointer is taken by reference so that the new widget
    // lands in the ui member, and the stored value is loaded only when a doctor was given. The
    // order of the calls below is the order on the form and, by Qt's default, the tab order.
    auto campo_con = [&](const QString& caption, QLineEdit*& campo, const QString& columna) {
        cuerpo->addWidget(marco_qt::etiqueta(caption, QStringLiteral("etiqueta")));
        campo = new QLineEdit(this);
        if (doctor) campo->setText(doctor->texto(columna));
        cuerpo->addWidget(campo);
        cuerpo->addSpacing(6);
    };
    campo_con(QStringLiteral("Nombre completo *"), ui.nombre, QStringLiteral("nombre_completo"));
    campo_con(QStringLiteral("Especialidad"), ui.especialidad, QStringLiteral("especialidad"));
    campo_con(QStringLiteral("Teléfono * (10 dígitos)"), ui.telefono, QStringLiteral("telefono"));
    // Limits the length only; the field itself still accepts letters or fewer characters.
    ui.telefono->setMaxLength(10);
    campo_con(QStringLiteral("Cédula *"), ui.cedula, QStringLiteral("cedula"));
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("La cédula va al libro de medicamentos controlados cada vez que se surte una receta: sin ella, el "
                       "libro queda incompleto para una auditoría."),
        QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); }, {.alto = ALTO_DIALOGO});
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); }, {.alto = ALTO_DIALOGO})}));
    ui.nombre->setFocus();
}

// Checks the name here and leaves the remaining rules to the store, which reports a refusal by
// throwing ErrorValidacion. Either failure shows a message and returns without accept(), so the
// form stays open with what was typed.
void FormularioDoctor::guardar() {
    const QString nombre = ui.nombre->text().trimmed();
    if (!utilidades::_nombre_tiene_al_menos_3_palabras(nombre)) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"),
                               QStringLiteral("Escribe el nombre completo del doctor: nombre y los dos apellidos "
                                              "(mínimo 3 palabras)."),
                               this);
        return;
    }
    const QString especialidad = ui.especialidad->text().trimmed();
    const QString telefono = ui.telefono->text().trimmed();
    const QString cedula = ui.cedula->text().trimmed();
    try {
        // An id means an existing doctor is updated; without one a new row is added and its id
        // comes from the store. guardado_id_ is set in both cases before accept(), so the caller
        // can read it once exec() returns.
        if (id_) {
            db_.editar_doctor(*id_, nombre, especialidad, telefono, cedula);
            guardado_id_ = id_;
        } else {
            guardado_id_ = db_.agregar_doctor(nombre, especialidad, telefono, cedula);
        }
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- DialogoCostoConsulta ----

DialogoCostoConsulta::DialogoCostoConsulta(QWidget* padre, double actual) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🩺"), .titulo = QStringLiteral("Costo de consulta"),
                                                .margenes = MARGENES, .ancho_minimo = 420});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Cuánto cuesta la consulta médica?"), QStringLiteral("etiqueta")));
    ui.monto = campos_qt::campo_decimal(this, {.prefijo = QStringLiteral("$ ")});
    // Preloads the current price, so accepting without typing returns that same amount.
    ui.monto->setValue(actual);
    cuerpo->addWidget(ui.monto);
    ui.aceptar = marco_qt::boton(QStringLiteral("Aceptar"), EXITO, [this] { accept(); }, {.alto = ALTO_DIALOGO});
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.aceptar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); }, {.alto = ALTO_DIALOGO})}));
    ui.monto->setFocus();
    // With the amount selected, the first key typed replaces it instead of adding to it.
    ui.monto->selectAll();
}

// Reads the widget directly, so call it while the dialog object still exists, as _editar_costo()
// does after exec().
double DialogoCostoConsulta::monto() const { return ui.monto->value(); }
