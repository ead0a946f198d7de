/*
 * Shows a finished report image and sends it on: to a printer, a PDF file, a mail or WhatsApp.
 * DialogoReporte keeps the image and starts each route from it; printing passes the image itself,
 * while the other three turn it into a PDF through escribir_pdf(). Printing and mailing run in a
 * TrabajoEnSegundoPlano, and their windows refuse to close until the answer arrives; saving and
 * opening WhatsApp run directly in the click. The file chooser, the address opener and the
 * printing call are reached through functions that return a reference to a stored function, so
 * each can be replaced at run time.
 */
#include "qt_ui/documentos/reporte_salida_qt.h"

#include "documents/paginado.h"
#include "documents/pdf_imagen.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "store/database.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/seguridad.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reporte_salida_qt {

namespace {

const QString NEUTRO_TEXTO = QStringLiteral("#333333");
const QString CONFIG_INVALIDA = QStringLiteral(
    "La configuración de correo es inválida. Vuelve a configurarla en Configuración > Mi Sistema > Correo…");

// Writes the PDF into `destino`; false with the reason when it could not be made or written.
bool escribir_pdf(const QImage& imagen, QIODevice* destino, QString* error) {
    // The whole PDF is made in memory first, so when it cannot be made nothing has been written to
    // `destino`.
    QByteArray bytes;
    try {
        bytes = paginado::pdf(imagen, QStringLiteral("Veterinaria"));
    } catch (const ErrorValidacion& e) {
        // A validation message is worded for the user and passed on; any other exception gets a
        // general sentence instead of its own text.
        if (error) *error = e.mensaje();
        return false;
    } catch (const std::exception&) {
        if (error) *error = QStringLiteral("no se pudo crear el PDF.");
        return false;
    }
    // write() returns -1 on error and may also take fewer bytes than asked; comparing with the
    // full size catches both.
    if (destino->write(bytes) != bytes.size()) {
        if (error) *error = destino->errorString();
        return false;
    }
    return true;
}

// The preview draws the image as it is, one image pixel per screen pixel.
QPixmap vista_de(const QImage& imagen) { return QPixmap::fromImage(imagen.convertToFormat(QImage::Format_ARGB32)); }

// The send dialogs' own button row: right-aligned, 12 px below the fields.
void poner_botones(QVBoxLayout* cuerpo, std::initializer_list<QPushButton*> botones) {
    cuerpo->addSpacing(12);
    cuerpo->addLayout(marco_qt::fila_de_botones(botones));
}

// Height 36 and minimum width 130 are the same as in boton_neutro(), so the two kinds line up in
// one row.
QPushButton* boton_accion(const QString& texto, const QString& fondo, std::function<void()> f) {
    auto* b = marco_qt::boton(texto, fondo, std::move(f), {.alto = 36});
    b->setMinimumWidth(130);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* boton_neutro(const QString& texto, std::function<void()> f) {
    auto* b = marco_qt::boton_neutro(texto, std::move(f), {.color_texto = NEUTRO_TEXTO, .alto = 36});
    b->setMinimumWidth(130);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// Gives the PDF as bytes for the mail attachment. There is no dialog at this level, so a failure
// leaves as a std::runtime_error with the reason, whereas guardar_pdf() shows it itself.
QByteArray pdf_de(const QImage& imagen) {
    QByteArray datos;
    // The buffer writes straight into `datos`, which therefore has to be declared first and
    // outlive it.
    QBuffer buffer(&datos);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!escribir_pdf(imagen, &buffer, &error)) throw std::runtime_error(error.toStdString());
    buffer.close();
    return datos;
}

// Returns a reference to the one stored function, so assigning to the result changes the chooser
// for every later save in the process. The default is set on the first call.
ElegirRuta& elegir_ruta_pdf() {
    static ElegirRuta f = [](QWidget* padre, const QString& titulo, const QString& sugerido, const QString& filtro) {
        return dialogos_qt::pedir_archivo_para_guardar(padre, titulo, sugerido, filtro);
    };
    return f;
}

// Replaceable like elegir_ruta_pdf(). The bool matters: on false, guardar_y_abrir() puts the
// address on the clipboard.
AbrirDireccion& abrir_direccion() {
    static AbrirDireccion f = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return f;
}

// Replaceable too, but it runs in the background: enviar_a_imprimir() copies the function before
// launching, so replacing it later does not affect a print already under way.
Imprimir& imprimir() {
    static Imprimir f = [](const QImage& img, const QString& nombre) { return impresora::imprimir_reporte(img, nombre); };
    return f;
}

// Returns the path only when the file is completely written. Cancelling is silent and a failure
// has already been shown here, so on nullopt a caller just stops, with no message of its own.
std::optional<QString> guardar_pdf(const QImage& imagen, QWidget* padre, const QString& nombre_sugerido) {
    const QString carpeta = rutas::REPORTES_DIR();
    // The suggested folder is created before the chooser opens, parents included, so the chooser
    // can start in it; the user may still pick another place.
    QDir().mkpath(carpeta);
    const auto ruta = elegir_ruta_pdf()(padre, QStringLiteral("Guardar reporte"), QDir(carpeta).filePath(nombre_sugerido),
                                        FILTRO_PDF);
    if (!ruta || ruta->isEmpty()) return std::nullopt;
    // Written aside and moved into place, so a failure leaves an earlier file of that name whole.
    QSaveFile archivo(*ruta);
    // Filled only when escribir_pdf() fails; a failure to open or to commit leaves it empty, and
    // the file's own error text is used instead.
    QString detalle;
    bool ok = archivo.open(QIODevice::WriteOnly);
    if (ok) ok = escribir_pdf(imagen, &archivo, &detalle);
    // Only commit() puts the new contents under the chosen name. Each step runs only if the one
    // before it succeeded, so a half-written PDF never gets this far.
    if (ok) ok = archivo.commit();
    if (!ok) {
        // Read before cancelWriting(), which replaces the error text of an open file with its own
        // notice of cancellation.
        if (detalle.isEmpty()) detalle = archivo.errorString();
        archivo.cancelWriting();
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"),
                               QStringLiteral("No se pudo guardar el PDF en:\n%1\n\nVerifica que el archivo no esté "
                                              "abierto en otro programa y que la carpeta sea accesible.\n\nDetalle: %2")
                                   .arg(*ruta, detalle),
                               padre);
        return std::nullopt;
    }
    return *ruta;
}

// Date and time down to the minute, as in "..._1407" for 14:07. Two stamps taken within the same
// minute are equal, so they alone do not keep file names apart.
QString sello_de_tiempo() { return reloj::ahora().toString(QStringLiteral("yyyyMMdd_HHmm")); }

QString nombre_negocio(Database& db) {
    return db.get_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Mi Veterinaria"));
}

std::optional<QString> logo_del_reporte(Database& db) { return sistema_qt::ruta_del_logo(db); }

// `digitos` goes into the path as it is, so it must already be normalised to digits. The message
// is percent-encoded as UTF-8 with only "/" exempted: "Perro & gato/1" becomes
// "Perro%20%26%20gato/1". Without this an "&" in the message would end the text parameter early.
QUrl direccion_whatsapp(const QString& digitos, const QString& mensaje) {
    const QByteArray texto = mensaje.trimmed().toUtf8().toPercentEncoding("/");
    // Built from encoded bytes so that QUrl takes the escapes as they are; StrictMode gives an
    // invalid URL instead of repairing a malformed one.
    return QUrl::fromEncoded((HOST_WHATSAPP + QLatin1Char('/') + digitos).toLatin1() + "?text=" + texto, QUrl::StrictMode);
}

// Blocks until the window is closed, so `db` only has to last for this call; the window keeps its
// own copy of the image.
void mostrar_reporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                     bool mostrar_acciones) {
    DialogoReporte d(padre, db, imagen, nombre_sugerido, mostrar_acciones);
    d.exec();
}

}  // namespace reporte_salida_qt

using namespace reporte_salida_qt;

// ---- output window ----
DialogoReporte::DialogoReporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                               bool mostrar_acciones)
    : DialogoQueCabe(padre), db_(db), imagen_(imagen), nombre_sugerido_(nombre_sugerido) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("📊"),
                                                .titulo = QStringLiteral("Vista previa del reporte"),
                                                .margenes = {0, 0, 0, 0},
                                                .espaciado = 0});
    // The image plus 60 px for margins and a scroll bar, up to 1300: an 800 px image opens at 860,
    // a 1500 px one at 1300 and scrolls sideways.
    resize(std::min(imagen.width() + 60, 1300), 700);
    trabajo_ = new TrabajoEnSegundoPlano(this);

    desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("vista_reporte"));
    desplazable->setStyleSheet(QStringLiteral("QScrollArea#vista_reporte, QScrollArea#vista_reporte > QWidget > QWidget "
                                              "{ background: #dddddd; }"));
    desplazable->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* lienzo = new QLabel;
    lienzo->setPixmap(vista_de(imagen_));
    lienzo->setMargin(10);
    // The 10 px margin on each side adds 20 to both measures, so an 800 x 1000 image gets an 820 x
    // 1020 label and is not cut. The fixed size needs setWidgetResizable(false) below, which keeps
    // the area from stretching it.
    lienzo->setFixedSize(imagen_.width() + 20, imagen_.height() + 20);
    lienzo->setStyleSheet(QStringLiteral("background: #dddddd;"));
    desplazable->setWidget(lienzo);
    desplazable->setWidgetResizable(false);
    cuerpo->addWidget(desplazable, 1);

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(16, 10, 16, 12);
    fila->setSpacing(8);
    // Together with the stretch after "Cerrar", this centres the buttons.
    fila->addStretch(1);
    // Without actions these four buttons are never created and only "Cerrar" remains, which is why
    // ocupar() tests each pointer.
    if (mostrar_acciones) {
        boton_imprimir = boton_accion(QStringLiteral("🖨 Imprimir"), estilos_qt::PRIMARIO, [this] { imprimir_reporte(); });
        boton_pdf = boton_accion(QStringLiteral("Exportar PDF"), estilos_qt::EXITO, [this] { exportar_pdf(); });
        boton_correo = boton_accion(QStringLiteral("✉ Enviar por correo"), estilos_qt::PRIMARIO_OSCURO,
                                    [this] { enviar_por_correo(); });
        boton_whatsapp = boton_accion(QStringLiteral("💬 WhatsApp"), VERDE_WHATSAPP, [this] { enviar_por_whatsapp(); });
        for (QPushButton* b : {boton_imprimir, boton_pdf, boton_correo, boton_whatsapp}) fila->addWidget(b);
    }
    boton_cerrar = boton_neutro(QStringLiteral("Cerrar"), [this] { reject(); });
    fila->addWidget(boton_cerrar);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
}

// The PDF is made again on each call; nothing is cached.
QByteArray DialogoReporte::bytes_pdf() const { return pdf_de(imagen_); }

// In a QDialog, Escape and the title bar's close button also end up in reject(), so this one check
// covers every way of dismissing the window.
void DialogoReporte::reject() {
    // A print under way comes back to this window; it closes once the answer is in.
    if (trabajo_->ocupado()) return;
    DialogoQueCabe::reject();
}

// Called with true just before a print is launched and with false as soon as its answer arrives.
// The two calls must stay paired, or the window is left with its buttons off.
void DialogoReporte::ocupar(bool ocupado) {
    for (QPushButton* b : {boton_imprimir, boton_pdf, boton_correo, boton_whatsapp, boton_cerrar})
        if (b) b->setEnabled(!ocupado);
    if (boton_imprimir) boton_imprimir->setText(ocupado ? QStringLiteral("Imprimiendo...") : QStringLiteral("🖨 Imprimir"));
}

// An empty name stands for the system's default printer, as imprimir_reporte() uses it when none
// is configured.
void DialogoReporte::enviar_a_imprimir(const QString& nombre_impresora) {
    ocupar(true);
    // The first function below runs in the background and gets its own copies, so it touches
    // neither the dialog nor its members. Copying a QImage is cheap, since the pixels are shared
    // until one side changes them.
    const QImage imagen = imagen_;
    const Imprimir f = imprimir();
    trabajo_->lanzar<impresora::ResultadoImpresion>(
        [f, imagen, nombre_impresora] { return f(imagen, nombre_impresora); },
        [this](impresora::ResultadoImpresion r) {
            // The buttons come back before the message, for success and failure alike, so the user
            // can print again or take another route.
            ocupar(false);
            if (r.exito)
                dialogos_qt::showinfo(QStringLiteral("Impresión"), r.mensaje, this);
            else
                dialogos_qt::showerror(QStringLiteral("Error al imprimir"), r.mensaje, this);
        });
}

// Three cases: no printer configured asks about the system's default, exactly one prints without
// asking, and several open the chooser. The list is read at each click, so a printer configured in
// the meantime counts.
void DialogoReporte::imprimir_reporte() {
    const Filas impresoras = db_.listar_impresoras();
    if (impresoras.isEmpty()) {
        // Named as the system calls it, so the user knows which one would print.
        const std::optional<QString> del_sistema = impresora::predeterminada_del_sistema();
        const QString pregunta =
            del_sistema ? QStringLiteral("¿Intentar imprimir con la impresora predeterminada del sistema, «%1»?").arg(*del_sistema)
                        : QStringLiteral("¿Intentar imprimir con la impresora predeterminada del sistema?");
        if (dialogos_qt::askyesno(QStringLiteral("Sin impresoras configuradas"),
                                  QStringLiteral("No has configurado ninguna impresora todavía.\n") + pregunta, this,
                                  false))
            enviar_a_imprimir(QString());
        // Reached whether the answer was yes or no; the cases below need at least one printer.
        return;
    }
    if (impresoras.size() == 1) {
        // Printing goes by the system's name for the printer; the alias is only for people to
        // read.
        enviar_a_imprimir(impresoras.first().texto(QStringLiteral("nombre_sistema")));
        return;
    }
    DialogoElegirImpresora elegir(this, impresoras);
    // Both tests are needed: the chooser can be accepted without a choice when its list has no
    // current entry.
    if (elegir.exec() == QDialog::Accepted && elegir.elegida()) enviar_a_imprimir(*elegir.elegida());
}

// Confirms only a successful save, because guardar_pdf() has already reported a failure and a
// cancel needs no message.
void DialogoReporte::exportar_pdf() {
    if (const auto ruta = guardar_pdf(imagen_, this, nombre_sugerido_))
        dialogos_qt::showinfo(QStringLiteral("Guardado"), QStringLiteral("Reporte exportado en:\n%1").arg(*ruta), this);
}

// The settings are checked before the PDF is made, so nobody fills in a message that could not be
// sent. Blank settings get a warning on where to add the account; settings that cannot be parsed
// get an error.
void DialogoReporte::enviar_por_correo() {
    const QString guardado = db_.get_config(QStringLiteral("config_correo"));
    if (guardado.trimmed().isEmpty()) {
        dialogos_qt::showwarning(QStringLiteral("Correo no configurado"),
                                 QStringLiteral("Todavía no has configurado una cuenta de correo.\nVe a Configuración > "
                                                "Mi Sistema > Correo… para agregarla."),
                                 this);
        return;
    }
    // Only tests that the settings parse; the result is dropped, and config_de_correo() reads them
    // again at the moment of sending.
    if (!correo::config_desde_json(guardado)) {
        dialogos_qt::showerror(QStringLiteral("Error"), CONFIG_INVALIDA, this);
        return;
    }
    // The PDF is made once here and handed over as bytes, so a second attempt from the dialog
    // sends the same attachment.
    DialogoEnviarCorreo d(this, db_, bytes_pdf(), nombre_sugerido_);
    d.exec();
}

// Takes the image rather than PDF bytes, because this route saves a file and guardar_pdf() makes
// the PDF itself.
void DialogoReporte::enviar_por_whatsapp() {
    DialogoEnviarWhatsapp d(this, db_, imagen_, nombre_sugerido_);
    d.exec();
}

// ---- printer chooser ----
DialogoElegirImpresora::DialogoElegirImpresora(QWidget* padre, const Filas& impresoras) : QDialog(padre) {
    // The choice is read through elegida() after exec(); it stays empty if the user cancels.
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🖨"), .titulo = QStringLiteral("Elegir impresora"), .ancho_minimo = 420});
    auto* pregunta = marco_qt::etiqueta(QStringLiteral("¿Con qué impresora quieres imprimir?"), QStringLiteral("etiqueta"));
    pregunta->setWordWrap(true);
    cuerpo->addWidget(pregunta);
    lista = new QComboBox;
    int elegir = -1;
    for (int i = 0; i < impresoras.size(); ++i) {
        const Fila& f = impresoras[i];
        // The entry shows "alias (system name)" and carries the system name alone as its data,
        // which is what the choice returns.
        lista->addItem(QStringLiteral("%1 (%2)").arg(f.texto(QStringLiteral("alias")), f.texto(QStringLiteral("nombre_sistema"))),
                       f.texto(QStringLiteral("nombre_sistema")));
        // The first printer marked as default wins: with marks at 2 and 4, `elegir` stays 2.
        if (elegir < 0 && f.flag(QStringLiteral("predeterminada"))) elegir = i;
    }
    // With no mark, -1 becomes 0 and the first printer is preselected.
    lista->setCurrentIndex(std::max(0, elegir));
    cuerpo->addWidget(lista);
    cuerpo->addSpacing(14);
    boton_imprimir = boton_accion(QStringLiteral("Imprimir"), estilos_qt::PRIMARIO, [this] {
        // An empty combo has index -1; the choice is then left unset instead of becoming an empty
        // name, which would mean the system's default printer.
        if (lista->currentIndex() >= 0) elegida_ = lista->currentData().toString();
        accept();
    });
    boton_cancelar = boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_imprimir, boton_cancelar}));
}

// ---- mail ----
DialogoEnviarCorreo::DialogoEnviarCorreo(QWidget* padre, Database& db, const QByteArray& datos_pdf,
                                         const QString& nombre_sugerido)
    : DialogoQueCabe(padre), db_(db), datos_pdf_(datos_pdf), nombre_sugerido_(nombre_sugerido) {
    // `datos_pdf` is the finished attachment; the dialog only collects the address, subject and
    // message around it.
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("✉"), .titulo = QStringLiteral("Enviar por correo"), .ancho_minimo = 480});
    iconos_qt::poner_icono_ventana(this, QStringLiteral("📧"));
    trabajo_ = new TrabajoEnSegundoPlano(this);

    auto etiqueta = [&](const QString& t) {
        auto* l = marco_qt::etiqueta(t, QStringLiteral("etiqueta"));
        l->setWordWrap(true);
        cuerpo->addWidget(l);
    };
    etiqueta(QStringLiteral("Para (correo del destinatario) *"));
    // Starts with the last address a report was successfully sent to, as stored by enviar().
    destinatario = new QLineEdit(db_.get_config(QStringLiteral("ultimo_correo_destinatario")));
    cuerpo->addWidget(destinatario);
    const QString propio = db_.get_config(QStringLiteral("correo_farmacia")).trimmed();
    // The shortcut exists only when the business has an address of its own. `propio` is captured
    // by value, so the button keeps working after the constructor ends.
    if (!propio.isEmpty()) {
        boton_usar_correo_farmacia = marco_qt::boton_neutro(
            QStringLiteral("📩 Usar el correo de la veterinaria (%1)").arg(propio),
            [this, propio] { destinatario->setText(propio); }, {.color_texto = QStringLiteral("#555555")});
        boton_usar_correo_farmacia->setCursor(Qt::PointingHandCursor);
        cuerpo->addWidget(boton_usar_correo_farmacia);
    }
    etiqueta(QStringLiteral("Asunto"));
    // The subject comes from the file name: "Ventas_Mayo.pdf" loses its ending and its underscores
    // and gives "Veterinaria — Ventas Mayo".
    QString base = QFileInfo(nombre_sugerido_).completeBaseName();
    if (nombre_sugerido_.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) base = nombre_sugerido_.chopped(4);
    asunto = new QLineEdit(QStringLiteral("Veterinaria — ") + base.replace(QLatin1Char('_'), QLatin1Char(' ')));
    cuerpo->addWidget(asunto);
    etiqueta(QStringLiteral("Mensaje"));
    mensaje = new QPlainTextEdit(QStringLiteral("Te comparto el reporte adjunto en PDF."));
    mensaje->setFixedHeight(110);
    cuerpo->addWidget(mensaje);
    boton_enviar = boton_accion(QStringLiteral("Enviar"), estilos_qt::EXITO, [this] { enviar(); });
    boton_cancelar = boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    poner_botones(cuerpo, {boton_enviar, boton_cancelar});
}

void DialogoEnviarCorreo::reject() {
    // The message may already be on its way: the dialog stays until the answer says how it went.
    if (trabajo_->ocupado()) return;
    DialogoQueCabe::reject();
}

// Returns settings ready for sending, or nullopt after showing the reason, so enviar() just stops.
// They are read again here rather than taken from the check made when the dialog was opened.
std::optional<correo::ConfigCorreo> DialogoEnviarCorreo::config_de_correo() {
    auto config = correo::config_desde_json(db_.get_config(QStringLiteral("config_correo")));
    if (!config) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("La configuración de correo es inválida. Vuelve a configurarla en "
                                              "Configuración > Mi Sistema > Correo…"),
                               this);
        return std::nullopt;
    }
    // An empty password is passed on as it is; only a stored one has to be read through
    // leer_secreto().
    if (!config->contrasena.isEmpty()) {
        const auto contrasena = seguridad::leer_secreto(config->contrasena);
        if (!contrasena) {
            // Sending the stored text in its place would only fail at the server: nothing is sent.
            dialogos_qt::showerror(QStringLiteral("Error"),
                                   QStringLiteral("%1 en Configuración > Mi Sistema > Correo…")
                                       .arg(seguridad::secreto_ilegible_al_inicio()),
                                   this);
            return std::nullopt;
        }
        // The readable password goes only into this copy of the settings; the database keeps the
        // stored form.
        config->contrasena = *contrasena;
    }
    return config;
}

// Checks first, then copies what it needs, then launches. The address comes before the settings,
// so a typing mistake is reported without reading the stored password.
void DialogoEnviarCorreo::enviar() {
    if (trabajo_->ocupado()) return;
    const QString para = destinatario->text().trimmed();
    if (!correo::es_direccion_valida(para)) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Ingresa un correo de destinatario válido."), this);
        return;
    }
    const auto config = config_de_correo();
    if (!config) return;
    // A blank subject gets a general one; a blank message is sent blank.
    QString tema = asunto->text().trimmed();
    if (tema.isEmpty()) tema = QStringLiteral("Reporte de la veterinaria");
    const QString texto = mensaje->toPlainText().trimmed();
    // Off until the answer arrives; "Cancelar" too, since reject() would ignore it meanwhile.
    boton_enviar->setEnabled(false);
    boton_cancelar->setEnabled(false);
    boton_enviar->setText(QStringLiteral("Enviando..."));
    const QByteArray pdf = datos_pdf_;
    const QString nombre = nombre_sugerido_;
    // The first function captures everything by value and reads no widget, because widgets may be
    // used only from the GUI thread. The second needs `this` to restore the buttons and report.
    trabajo_->lanzar<correo::Resultado>(
        [c = *config, para, tema, texto, pdf, nombre] { return correo::enviar_correo(c, para, tema, texto, pdf, nombre); },
        [this, para](correo::Resultado r) {
            boton_enviar->setEnabled(true);
            boton_cancelar->setEnabled(true);
            boton_enviar->setText(QStringLiteral("Enviar"));
            // A failure leaves the dialog open with its text intact, so the user can correct
            // something and send again.
            if (!r.exito) {
                dialogos_qt::showerror(QStringLiteral("Error al enviar"), r.mensaje, this);
                return;
            }
            // The address is remembered only after a successful send, so a mistyped one that
            // failed is not offered next time. It is a convenience: the mail is already out, and
            // nothing below depends on this write.
            dialogos_qt::a_salvo(this, [&] { db_.set_config(QStringLiteral("ultimo_correo_destinatario"), para); });
            enviado_ = true;
            // Shown before accept(), while this dialog is still open to be the message's parent.
            dialogos_qt::showinfo(QStringLiteral("Enviado"), r.mensaje, this);
            accept();
        });
}

// ---- messenger ----
DialogoEnviarWhatsapp::DialogoEnviarWhatsapp(QWidget* padre, Database& db, const QImage& imagen,
                                             const QString& nombre_sugerido)
    : DialogoQueCabe(padre), db_(db), imagen_(imagen), nombre_sugerido_(nombre_sugerido) {
    // Explains the manual step before asking for anything: the link can carry text but no file, so
    // the user has to attach the saved PDF.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("💬"),
                                                .titulo = QStringLiteral("Enviar por WhatsApp"),
                                                .color = VERDE_WHATSAPP,
                                                .pt_titulo = 14,
                                                .peso_titulo = 600,
                                                .ancho_minimo = 470});
    iconos_qt::poner_icono_ventana(this, QStringLiteral("📱"));
    auto etiqueta = [&](const QString& t, const QString& rol) {
        auto* l = marco_qt::etiqueta(t, rol);
        l->setWordWrap(true);
        cuerpo->addWidget(l);
    };
    etiqueta(QStringLiteral("WhatsApp no deja adjuntar archivos automáticamente desde otros programas: primero se guarda "
                            "el PDF en tu computadora, luego se abre WhatsApp con el mensaje ya escrito, y solo falta que "
                            "adjuntes ese archivo manualmente en el chat y le des enviar."),
             QStringLiteral("ayuda"));
    cuerpo->addSpacing(10);
    etiqueta(QStringLiteral("Número (con código de país) *"), QStringLiteral("etiqueta"));
    // The last number as the user typed it, not the normalised digits, so it comes back in a
    // familiar form.
    numero = new QLineEdit(db_.get_config(QStringLiteral("ultimo_whatsapp_numero")));
    cuerpo->addWidget(numero);
    etiqueta(QStringLiteral("Ejemplo: 521XXXXXXXXXX (México, con lada y código de país)"), QStringLiteral("ayuda"));
    etiqueta(QStringLiteral("Mensaje"), QStringLiteral("etiqueta"));
    mensaje = new QPlainTextEdit(QStringLiteral("Te comparto el reporte \"%1\" — adjunto el PDF a continuación.")
                                     .arg(nombre_sugerido_));
    mensaje->setFixedHeight(95);
    cuerpo->addWidget(mensaje);
    boton_guardar_y_abrir =
        boton_accion(QStringLiteral("Guardar PDF y abrir WhatsApp"), estilos_qt::EXITO, [this] { guardar_y_abrir(); });
    boton_cancelar = boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    poner_botones(cuerpo, {boton_guardar_y_abrir, boton_cancelar});
}

// The order matters: the number is checked before any file is saved, and the file is saved before
// WhatsApp opens, because the user needs it there to attach.
void DialogoEnviarWhatsapp::guardar_y_abrir() {
    // The normalised digits serve for the length check and the link; the field itself is left as
    // typed.
    const QString digitos = correo::normalizar_numero_whatsapp(numero->text());
    if (digitos.size() < correo::MINIMO_DIGITOS_WHATSAPP) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("Ingresa un número válido, con código de país (mínimo 10 dígitos)."), this);
        return;
    }
    const auto ruta = guardar_pdf(imagen_, this, nombre_sugerido_);
    // Cancelled or failed: the dialog stays open and neither the stored number nor the browser is
    // touched.
    if (!ruta) return;
    // Stored once the PDF is saved, before the browser is tried, so it is kept even if opening
    // fails.
    db_.set_config(QStringLiteral("ultimo_whatsapp_numero"), numero->text().trimmed());
    const QUrl url = direccion_whatsapp(digitos, mensaje->toPlainText());
    if (!abrir_direccion()(url)) {
        // The user can still paste the address into a browser by hand.
        if (QClipboard* portapapeles = QGuiApplication::clipboard())
            portapapeles->setText(url.toString(QUrl::FullyEncoded));
        dialogos_qt::showwarning(QStringLiteral("Enviar por WhatsApp"),
                                 QStringLiteral("No se pudo abrir el navegador. El PDF quedó en: %1").arg(*ruta), this);
        // The dialog stays open for another attempt, which goes through the file chooser again.
        return;
    }
    // Means that the system accepted the address, not that a message was sent; that last step is
    // the user's, in WhatsApp.
    abierto_ = true;
    dialogos_qt::showinfo(QStringLiteral("Listo"),
                          QStringLiteral("El PDF se guardó en:\n%1\n\nSe abrió WhatsApp con el mensaje listo — solo falta "
                                         "que adjuntes ese archivo en el chat y le des enviar.")
                              .arg(*ruta),
                          this);
    accept();
}
