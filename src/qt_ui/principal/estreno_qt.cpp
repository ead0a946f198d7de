/*
 * Takes a new installation through its first run with two modal dialogs, one for the business name
 * and logo and one for the first administrator account. Each dialog keeps its outcome in members,
 * and the functions of estreno_qt read those after exec() returns instead of relying on its result
 * code. The welcome dialog only remembers the path of the chosen image; pedir_nombre_y_logo has it
 * stored through the function it is given. The account is written while its dialog is still open,
 * so that a refusal can be corrected there, and the sample catalogue is loaded only once the
 * account exists.
 */
#include "qt_ui/principal/estreno_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/errores.h"
#include "store/utilidades.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using marco_qt::etiqueta;

const marco_qt::Boton BOTON_DEL_ESTRENO{.alto = 36};
const marco_qt::Boton BOTON_GRIS{.color_texto = QStringLiteral("#333333"), .alto = 36};

}  // namespace

// ---- DialogoBienvenida ----

DialogoBienvenida::DialogoBienvenida(QWidget* padre) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("✨"),
                                                 .titulo = QStringLiteral("Bienvenido a tu Kelmora"),
                                                 .subtitulo = QStringLiteral("Brivanto"),
                                                 .titulo_ventana = QStringLiteral("Bienvenido"),
                                                 .pt_titulo = 16,
                                                 .peso_titulo = 600,
                                                 .peso_subtitulo = 600,
                                                 .relleno = {32, 22, 32, 20},
                                                 .margenes = {48, 28, 48, 32},
                                                 .ancho_minimo = 620,
                                                 .hoja = estilos_qt::hoja()});
    auto* pregunta = etiqueta(QStringLiteral("¿Cómo se llama tu negocio?"));
    estilos_qt::estilo_propio(pregunta, QStringLiteral("color: %1; font-size: 20pt; font-weight: 600;").arg(estilos_qt::PRIMARIO_OSCURO));
    pregunta->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(pregunta);
    auto* explica = etiqueta(QStringLiteral("Es el nombre que va a aparecer en los tickets, en los reportes\n"
                                            "y en la pantalla principal. Lo puedes cambiar después."),
                             QStringLiteral("ayuda"));
    explica->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(explica);
    cuerpo->addSpacing(18);
    nombre = new QLineEdit;
    nombre->setAlignment(Qt::AlignCenter);
    estilos_qt::estilo_propio(nombre, QStringLiteral("font-size: 20pt; padding: 8px;"));
    cuerpo->addWidget(nombre);
    error = etiqueta(QString());
    estilos_qt::estilo_propio(error, QStringLiteral("color: %1; background: transparent;").arg(estilos_qt::PELIGRO));
    error->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(error);
    cuerpo->addSpacing(14);
    previa = etiqueta(QStringLiteral("Sin logo todavía"), QStringLiteral("ayuda"));
    previa->setAlignment(Qt::AlignCenter);
    // The label is as tall as a scaled logo from the start, so choosing or removing an image does
    // not change the height it asks for.
    previa->setMinimumHeight(estreno_qt::ALTO_PREVIA_LOGO);
    cuerpo->addWidget(previa);
    elegir = marco_qt::boton(QStringLiteral("Elegir logo…"), QStringLiteral("#eeeeee"), [this] { _elegir_logo(); },
                             BOTON_GRIS);
    quitar = marco_qt::boton(QStringLiteral("Quitar logo"), QStringLiteral("#eeeeee"), [this] { _quitar_logo(); },
                             BOTON_GRIS);
    // Enabled only while logo_elegido_ holds a path; _poner_logo and _quitar_logo change both
    // together.
    quitar->setEnabled(false);
    auto* fila = marco_qt::fila_de_botones({elegir, quitar});
    fila->addStretch(1);  // centred
    cuerpo->addLayout(fila);
    cuerpo->addSpacing(18);
    comenzar = marco_qt::boton(QStringLiteral("Comenzar"), estilos_qt::EXITO, [this] { _comenzar(); }, BOTON_DEL_ESTRENO);
    comenzar->setEnabled(false);
    comenzar->setDefault(true);
    cuerpo->addWidget(comenzar);
    // Push buttons in a QDialog are auto-default, so a focused one would take Enter for itself.
    // Off here, Enter stays with "Comenzar".
    for (QPushButton* b : {elegir, quitar}) b->setAutoDefault(false);

    connect(nombre, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] {
        // A name of only spaces counts as empty: "   " leaves the button disabled, while " Patitas
        // " enables it and is later kept as "Patitas".
        const bool hay = !nombre->text().trimmed().isEmpty();
        comenzar->setEnabled(hay);
        if (hay) error->clear();
    }));
    // Enter in the field must reach _comenzar also while the button is disabled (to show the error line).
    connect(nombre, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { _comenzar(); }));
    nombre->setFocus();
}

void DialogoBienvenida::_comenzar() {
    if (resultado_) return;  // Enter reaches both the field and the default button
    const QString t = nombre->text().trimmed();
    if (t.isEmpty()) {
        error->setText(QStringLiteral("Escribe el nombre de tu negocio para continuar."));
        return;
    }
    // Set before accept(), since this value, not the dialog's result code, tells
    // pedir_nombre_y_logo that a name was given. Closing the dialog in another way leaves it
    // empty.
    resultado_ = t;
    accept();
}

// The image is read in full before anything changes, so a file that cannot be read leaves the
// earlier preview and choice as they were. Only the path is kept; no copy is made here.
bool DialogoBienvenida::_poner_logo(const QString& ruta) {
    const QImage imagen = QImageReader(ruta).read();
    if (imagen.isNull()) {
        dialogos_qt::showerror(QStringLiteral("No se pudo leer la imagen"),
                               QStringLiteral("Ese archivo no se pudo abrir como imagen. Intenta con un PNG o un JPG."),
                               this);
        return false;
    }
    previa->setText(QString());
    // The width follows the height: an image of 400 x 200 is shown at 260 x 130, and one only 65
    // high is enlarged to twice its size.
    previa->setPixmap(QPixmap::fromImage(
        imagen.scaledToHeight(estreno_qt::ALTO_PREVIA_LOGO, Qt::SmoothTransformation)));
    quitar->setEnabled(true);
    logo_elegido_ = ruta;
    return true;
}

void DialogoBienvenida::_elegir_logo() {
    const auto ruta = dialogos_qt::pedir_archivo_para_abrir(
        this, QStringLiteral("Elegir el logo de tu negocio"), QString(),
        QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;Todos los archivos (*)"));
    // A cancelled file dialog gives no path, and the logo chosen before stays.
    if (ruta) _poner_logo(*ruta);
}

void DialogoBienvenida::_quitar_logo() {
    previa->clear();
    previa->setText(QStringLiteral("Sin logo todavía"));
    quitar->setEnabled(false);
    // With no path left, pedir_nombre_y_logo does not call guardar_logo at all.
    logo_elegido_.reset();
}

// ---- DialogoPrimerAdmin ----

DialogoPrimerAdmin::DialogoPrimerAdmin(Database& db, QWidget* padre) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("👤"),
               .titulo = QStringLiteral("Crear cuenta de administrador"),
               .titulo_ventana = QStringLiteral("Bienvenido - Crear cuenta de administrador"),
               .margenes = {28, 20, 28, 24},
               .ancho_minimo = 520,
               .hoja = estilos_qt::hoja()});
    auto* explica = etiqueta(QStringLiteral("Antes de comenzar, crea la cuenta del\nadministrador principal del sistema."),
                           QStringLiteral("ayuda"));
    explica->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(explica);
    cuerpo->addSpacing(14);
    auto* rejilla = new QGridLayout;
    nombre = new QLineEdit;
    usuario = new QLineEdit;
    password = new QLineEdit;
    confirmar = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    confirmar->setEchoMode(QLineEdit::Password);
    // Room for a full name of three or four words (at about 190 px a three-word name was hidden).
    for (QLineEdit* campo : {nombre, usuario, password, confirmar}) campo->setMinimumWidth(estreno_qt::ANCHO_CAMPO);
    // The order of this list is the order of the rows. The labels are narrow literals with
    // accented letters, hence the fromUtf8 below.
    const std::pair<const char*, QLineEdit*> filas[] = {
        {"Nombre completo:", nombre},
        {"Usuario:", usuario},
        {"Contraseña (mín. 4 caracteres):", password},
        {"Confirmar contraseña:", confirmar},
    };
    int i = 0;
    for (const auto& [texto, campo] : filas) {
        rejilla->addWidget(etiqueta(QString::fromUtf8(texto), QStringLiteral("etiqueta")), i, 0);
        rejilla->addWidget(campo, i, 1);
        ++i;
    }
    // Extra width goes to the fields; the label column keeps to its text.
    rejilla->setColumnStretch(1, 1);
    cuerpo->addLayout(rejilla);
    cuerpo->addSpacing(18);
    crear = marco_qt::boton(QStringLiteral("Crear administrador"), estilos_qt::EXITO, [this] { _crear(); },
                            BOTON_DEL_ESTRENO);
    // Enter in an earlier field must not submit a half-filled form, and Enter in the confirmation
    // field must not arrive twice, once from returnPressed and once through the button.
    crear->setAutoDefault(false);
    cuerpo->addWidget(crear);
    connect(confirmar, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { _crear(); }));
    nombre->setFocus();
}

// Checks the cheap conditions first, then lets the store decide. Each refusal shows its box and
// returns with the fields as typed, so the user corrects one thing and tries again; only a
// crear_empleado that returns normally closes the dialog.
void DialogoPrimerAdmin::_crear() {
    if (creado_) return;
    const QString completo = nombre->text().trimmed();
    if (!utilidades::_nombre_tiene_al_menos_3_palabras(completo)) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."),
                               this);
        return;
    }
    // The passwords are compared exactly as typed, without the trimming the name and user get:
    // "abcd" and "abcd " do not match.
    if (password->text() != confirmar->text()) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Las contraseñas no coinciden."), this);
        return;
    }
    try {
        db_.crear_empleado(usuario->text().trimmed(), password->text(), completo, true);
    } catch (const ErrorValidacion& e) {
        // Caught ahead of the general handler so that the validation text is shown as it is,
        // without the "No se pudo crear" prefix.
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    } catch (const std::exception& e) {
        // The store's own error carries its text as a QString; for other exceptions there is only
        // what(), read as UTF-8.
        const auto* bd = dynamic_cast<const ErrorBaseDatos*>(&e);
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("No se pudo crear: %1").arg(bd ? bd->mensaje() : QString::fromUtf8(e.what())),
                               this);
        return;
    }
    // Set before the dialog closes: crear_primer_admin reads it, and reject() uses it to close
    // without a question.
    creado_ = true;
    accept();
}

// A yes is remembered in salir_, so a further reject() closes without asking again. A no changes
// nothing and the dialog stays open.
bool DialogoPrimerAdmin::preguntar_salir() {
    if (!dialogos_qt::askyesno(QStringLiteral("Salir"),
                               QStringLiteral("Sin una cuenta de administrador no se puede usar el programa. "
                                              "¿Salir del programa?"),
                               this))
        return false;
    salir_ = true;
    return true;
}

// The conditions are tried from left to right, so the question appears only while there is no
// account and leaving has not been confirmed. When it is answered with no, QDialog::reject is not
// reached and the window stays.
void DialogoPrimerAdmin::reject() {
    // Escape and the title bar's close (through QDialog::closeEvent) both land here.
    if (creado_ || salir_ || preguntar_salir()) QDialog::reject();
}

// ---- the two steps ----

namespace estreno_qt {

// There is no separate first-run flag: the answer comes from the employees in the store at the
// moment of the call.
bool hace_falta_estrenar(Database& db) { return !db.hay_empleados(); }

std::pair<QString, std::optional<QString>> pedir_nombre_y_logo(QWidget* padre,
                                                               std::function<QString(const QString&)> guardar_logo) {
    DialogoBienvenida dialogo(padre);
    dialogo.exec();
    // Without an accepted name the result is the default name and no logo, even when an image had
    // already been chosen in the dialog.
    if (!dialogo.resultado()) return {NOMBRE_POR_DEFECTO, std::nullopt};
    std::optional<QString> guardado;
    // Two conditions must hold: an image was chosen and the caller passed a function to store it.
    // An empty std::function would throw when called.
    if (dialogo.logo_elegido() && guardar_logo) {
        try {
            // What is returned to the caller is the name guardar_logo gives back, not the path the
            // user picked. When it throws, the error is shown and the business name is still
            // returned, with no logo.
            guardado = guardar_logo(*dialogo.logo_elegido());
        } catch (const std::exception& e) {
            const auto* bd = dynamic_cast<const ErrorBaseDatos*>(&e);
            dialogos_qt::showerror(
                QStringLiteral("No se pudo guardar el logo"),
                QStringLiteral("El nombre del negocio sí se guardó, pero la imagen no:\n%1\n\n"
                               "Lo puedes intentar después en Configuración > Mi Sistema > Cambiar logo.")
                    .arg(bd ? bd->mensaje() : QString::fromUtf8(e.what())),
                padre);
            guardado.reset();
        }
    }
    return {*dialogo.resultado(), guardado};
}

// The result says only whether the account was created. A sample catalogue that fails to load is
// reported and still gives true, because the administrator can already sign in.
bool crear_primer_admin(Database& db, QWidget* padre) {
    DialogoPrimerAdmin dialogo(db, padre);
    dialogo.exec();
    if (!dialogo.creado()) return false;
    try {
        db.cargar_bd_ejemplo();
    } catch (...) {
        // The load rolls back whole and the account stands: the program opens without the sample.
        dialogos_qt::showerror(QStringLiteral("Catálogo de ejemplo"),
                               QStringLiteral("La cuenta se creó, pero el catálogo de ejemplo no se pudo cargar; el "
                                              "sistema abre sin él.\n\n%1")
                                   .arg(dialogos_qt::texto_de_falla(std::current_exception())),
                               padre);
    }
    return true;
}

}  // namespace estreno_qt
