/*
 * Builds the page that pairs phones with this computer and the dialog that asks whose phone it is.
 * The main button runs one chain: switch the server on if needed, ask for the employee, build the
 * pairing text, draw it as a QR code and repaint the status. The steps share the owner being
 * paired and the label's hidden flag, from which, with the server's state, the status and captions
 * are derived. A timer moves newly arrived lines into the log; hiding the page stops it and takes
 * the code away.
 */
#include "qt_ui/movil/tazumi_movil_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "services/servidor_movil.h"
#include "store/database.h"
#include "store/errores.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

using namespace estilos_qt;

namespace tazumi_movil_qt {

// The side is the code's modules plus the margin on both sides, times the scale: a 21-module code
// with margin 2 and scale 6 gives (21 + 4) * 6 = 150 pixels. The image starts white, so only dark
// modules are painted and the quiet zone needs no step of its own.
QImage imagen_qr(const QString& texto, int escala, int margen) {
    const QByteArray bytes = texto.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> codigo(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!codigo) return {};
    const int lado = (codigo->width + 2 * margen) * escala;
    QImage imagen(lado, lado, QImage::Format_RGB32);
    imagen.fill(Qt::white);
    QPainter p(&imagen);
    // Modules lie row by row in `data`, one byte each. Only the lowest bit tells dark from light
    // and the others flag the module's role, so the mask is needed.
    for (int y = 0; y < codigo->width; ++y)
        for (int x = 0; x < codigo->width; ++x)
            if (codigo->data[y * codigo->width + x] & 1)
                p.fillRect((x + margen) * escala, (y + margen) * escala, escala, escala, Qt::black);
    return imagen;
}

// The page is built when the lambda runs, not at registration, so it takes the database, server
// and theme from the context handed to it then.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("tazumi_movil"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabTazumiMovil(c.db, c.servidor, c.oscuro));
    });
}

}  // namespace tazumi_movil_qt

namespace {

const QString TEXTO_CLARO = QStringLiteral("#333333");

void preparar_boton(QPushButton* b, int alto = 34) {
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(alto);
}

void pintar_boton(QPushButton* b, const QString& texto, bool claro) {
    b->setText(texto);
    b->setStyleSheet(claro ? estilo_boton(FONDO_ALT, TEXTO_CLARO) : estilo_boton(PRIMARIO));
}

// Falls back to `usuario` when the full name is empty; the pairing text uses this same name.
QString nombre_de(const Fila& empleado) {
    const QString completo = empleado.texto(QStringLiteral("nombre_completo"));
    return completo.isEmpty() ? empleado.texto(QStringLiteral("usuario")) : completo;
}

}  // namespace

// Lays out one button per employee and closes on the first click. `resultado_` is filled only by
// such a click, so closing the window in another way leaves it empty, just as Cancelar does.
DialogoElegirDueno::DialogoElegirDueno(const Filas& empleados, QWidget* padre) : QDialog(padre) {
    setWindowTitle(QStringLiteral("¿De quién es este teléfono?"));
    iconos_qt::poner_icono_ventana(this, QStringLiteral("📱"));
    setModal(true);
    setStyleSheet(hoja_de(padre));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 18, 24, 18);
    capa->setSpacing(6);
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Lo que se registre desde este teléfono queda a nombre de quien elijas: en la Auditoría se ve "
                       "quién dio de alta cada mascota y quién apartó cada cita, y lo que cobre entra como venta suya."),
        QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    ayuda->setMinimumWidth(380);
    capa->addWidget(ayuda);
    capa->addSpacing(8);
    for (const Fila& empleado : empleados) {
        const bool admin = empleado.flag(QStringLiteral("es_admin"));
        QString texto = nombre_de(empleado);
        if (admin) texto += QStringLiteral("  ·  administrador");
        auto* b = new QPushButton(texto, this);
        preparar_boton(b, 42);
        b->setStyleSheet(admin ? estilo_boton(PRIMARIO) : estilo_boton(FONDO_ALT, QStringLiteral("black")));
        // The employee is captured by value, so the button does not depend on the caller's list
        // living on. The result is stored before accept() ends the exec() the caller is waiting
        // on.
        connect(b, &QPushButton::clicked, this, [this, empleado] {
            resultado_ = empleado;
            accept();
        });
        botones.append(b);
        capa->addWidget(b);
    }
    capa->addSpacing(10);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    preparar_boton(cancelar);
    cancelar->setStyleSheet(estilo_boton(FONDO_ALT, QStringLiteral("black")));
    connect(cancelar, &QPushButton::clicked, this, [this] {
        resultado_.reset();
        reject();
    });
    capa->addWidget(cancelar);
}

// Leaves the timer stopped: refrescar() or a successful _encender() starts it. The closing
// _pintar() needs the label, the status and both buttons, so it must stay after they are made.
TabTazumiMovil::TabTazumiMovil(Database& db, ServidorDeLaVentana* servidor, bool oscuro_, QWidget* padre)
    : QWidget(padre), oscuro(oscuro_), db_(db), servidor_(servidor) {
    vigilancia.setParent(this);
    vigilancia.setInterval(tazumi_movil_qt::MS_ENTRE_VIGILANCIAS);
    connect(&vigilancia, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { _vigilar(); }));

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("📱  Tazumi"), QStringLiteral("encabezado"), this));
    auto* cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(20, 16, 20, 18);
    cuerpo->setSpacing(16);
    raiz->addLayout(cuerpo, 1);

    auto* izquierda = new QVBoxLayout;
    auto* vinculados = new QGroupBox(QStringLiteral("Teléfonos vinculados"), this);
    auto* cv = new QVBoxLayout(vinculados);
    qr = new QLabel(vinculados);
    qr->setAlignment(Qt::AlignCenter);
    // Hidden explicitly, or showing the page would show it too. From here on isHidden() serves the
    // rest of the class as the "no code in view" flag.
    qr->hide();
    cv->addWidget(qr, 0, Qt::AlignHCenter);
    estado = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"), vinculados);
    estado->setWordWrap(true);
    cv->addWidget(estado);
    boton_principal = new QPushButton(vinculados);
    preparar_boton(boton_principal);
    connect(boton_principal, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { _alternar_codigo(); }));
    cv->addWidget(boton_principal);
    boton_desvincular = new QPushButton(QStringLiteral("Desvincular todos los teléfonos…"), vinculados);
    preparar_boton(boton_desvincular);
    boton_desvincular->setStyleSheet(estilo_boton(FONDO_ALT, TEXTO_CLARO));
    connect(boton_desvincular, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { _desvincular_todos(); }));
    cv->addWidget(boton_desvincular);
    izquierda->addWidget(vinculados);

    auto* app = new QGroupBox(QStringLiteral("La app «Tazumi»"), this);
    auto* ca = new QVBoxLayout(app);
    for (const QString& t :
         {QStringLiteral("En el teléfono del consultorio: se registran mascotas y clientes, y se apartan, mueven y "
                         "cancelan citas. También sin WiFi: lo que se captura se guarda en el teléfono y entra a esta "
                         "computadora en cuanto vuelve a la red."),
          QStringLiteral("Si una cita apartada sin WiFi cae en una hora que mientras tanto se ocupó aquí, se guarda "
                         "igual y se avisa: queda anotado en sus notas con cuál choca, y aparece en lo que llegó."),
          QStringLiteral("Para el servicio a domicilio, también cobra: servicios, medicamentos del inventario y el "
                         "traslado, con un comprobante —ticket y receta en uno— que se manda al cliente por WhatsApp. "
                         "La venta entra al turno de caja abierto cuando el teléfono vuelve al WiFi, a nombre de quien "
                         "cobró; sin turno abierto, espera en el teléfono. La receta queda en el expediente de la "
                         "mascota.")}) {
        auto* l = marco_qt::etiqueta(t, QStringLiteral("ayuda"), app);
        l->setWordWrap(true);
        ca->addWidget(l);
    }
    izquierda->addWidget(app);
    izquierda->addStretch(1);
    auto* columna_izquierda = new QWidget(this);
    columna_izquierda->setLayout(izquierda);
    izquierda->setContentsMargins(0, 0, 0, 0);
    // With the code in view the column outgrows a 768-pixel screen: it scrolls rather than being cut.
    auto* marco_izquierdo = pantalla_qt::area_con_barras(columna_izquierda, false);
    // Ignored drops the width hint, here and on the right column, so the equal stretch of 1 splits
    // the width evenly however long the texts are.
    marco_izquierdo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cuerpo->addWidget(marco_izquierdo, 1);

    auto* llego = new QGroupBox(QStringLiteral("Lo que llegó de los teléfonos"), this);
    auto* cl = new QVBoxLayout(llego);
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("Cada alta, corrección, cita y cobro que llega de la app, con el "
                                                    "nombre del teléfono. Queda también en la Auditoría."),
                                     QStringLiteral("ayuda"), llego);
    ayuda->setWordWrap(true);
    cl->addWidget(ayuda);
    bitacora = new QPlainTextEdit(llego);
    bitacora->setReadOnly(true);
    bitacora->setMinimumHeight(220);
    cl->addWidget(bitacora, 1);
    llego->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cuerpo->addWidget(llego, 1);

    setStyleSheet(hoja(oscuro));
    _pintar();
}

void TabTazumiMovil::refrescar() {
    setStyleSheet(hoja(oscuro));
    _pintar();
    if (!servidor_ || !servidor_->encendido()) return;
    // One locked call: a line arriving meanwhile is in the history and not left pending.
    bitacora->setPlainText(servidor_->tomar_historial().join(QLatin1Char('\n')));
    vigilancia.start();
}

// Reads `dueno_`, so the owner must be set before the call. A database error is left to the
// caller; _mostrar_qr() turns it into a message.
QString TabTazumiMovil::texto_del_codigo() {
    const QString negocio = db_.get_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Mi Veterinaria"));
    const QString clave = servidor_movil::clave_de_vinculacion(db_);
    const int puerto = servidor_ ? servidor_->puerto() : servidor_movil::PUERTO;
    return servidor_movil::texto_de_vinculacion(negocio, clave, std::nullopt, puerto,
                                                dueno_ ? nombre_de(*dueno_) : QString(),
                                                dueno_ ? dueno_->texto(QStringLiteral("usuario")) : QString());
}

// Chooses one of three states: off, code in view, or listening. It reads them from the server and
// from qr->isHidden(), so callers change those first and repaint afterwards.
void TabTazumiMovil::_pintar() {
    const bool encendido = servidor_ && servidor_->encendido();
    boton_desvincular->setEnabled(encendido);
    if (!encendido) {
        qr->hide();
        QString texto = QStringLiteral(
            "La computadora no está escuchando a los teléfonos. Lo normal es que se encienda sola al abrir el "
            "sistema; si no lo hizo, el puerto está ocupado —quizá el sistema está abierto dos veces—.");
        // Why the last switching on failed, when one did.
        if (const QString motivo = servidor_ ? servidor_->motivo_apagado() : QString(); !motivo.isEmpty())
            texto += QStringLiteral("\n\nDetalle: %1").arg(motivo);
        estado->setText(texto);
        pintar_boton(boton_principal, QStringLiteral("Encender y mostrar el código…"), false);
    } else if (!qr->isHidden()) {
        estado->setText(QStringLiteral("Abre Tazumi en el teléfono de %1 y escanea este código, una sola vez. Después, "
                                       "cada vez que esté en el WiFi del consultorio, lo que capture entra aquí solo.")
                            .arg(dueno_ ? nombre_de(*dueno_) : QStringLiteral("quien lo vaya a usar")));
        pintar_boton(boton_principal, QStringLiteral("Ocultar el código"), true);
    } else {
        estado->setText(QStringLiteral("Escuchando en %1. Los teléfonos ya vinculados entregan lo que capturaron en "
                                       "cuanto están en este WiFi.")
                            .arg(servidor_->direccion()));
        pintar_boton(boton_principal, QStringLiteral("Vincular un teléfono…"), false);
    }
}

// A toggle: with a code in view it only hides it. Otherwise a missing server, a failed start or no
// employee chosen ends the chain with the code still hidden. Switching on comes before the
// question, so nobody picks an employee for a server that then fails to start.
void TabTazumiMovil::_alternar_codigo() {
    if (!qr->isHidden()) {
        _ocultar_qr();
        return;
    }
    if (!servidor_) return;
    if (!servidor_->encendido() && !_encender()) return;
    const std::optional<Fila> quien = _preguntar_de_quien();
    if (!quien) return;  // a cancelled choice never leaves a live code that nobody asked for
    // Set before _mostrar_qr() because the pairing text takes the name and user from it, and
    // dropped again if no code came out. The repaint comes last so the status can name the owner.
    dueno_ = quien;
    if (!_mostrar_qr()) dueno_.reset();
    _pintar();
}

bool TabTazumiMovil::_mostrar_qr() {
    QString texto;
    try {
        texto = texto_del_codigo();
    } catch (const ErrorBaseDatos& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo crear la clave de vinculación"), e.mensaje(), this);
        return false;
    }
    const QImage imagen = tazumi_movil_qt::imagen_qr(texto);
    if (imagen.isNull()) return false;
    qr->setPixmap(QPixmap::fromImage(imagen));
    qr->show();
    return true;
}

// An empty staff list gives the same answer as a cancelled dialog, so the caller has one case to
// handle. The choice is copied out before the local dialog is destroyed.
std::optional<Fila> TabTazumiMovil::_preguntar_de_quien() {
    const Filas empleados = db_.listar_empleados_activos();
    if (empleados.isEmpty()) return std::nullopt;
    DialogoElegirDueno dialogo(empleados, this);
    dialogo.exec();
    return dialogo.resultado();
}

// Expects a server object; _alternar_codigo() checks for one first. On success it starts the
// timer, which refrescar() skips while the server is off. On failure the status is repainted
// before the modal message, so it is already current behind it.
bool TabTazumiMovil::_encender() {
    try {
        servidor_->encender();
    } catch (const ErrorOperacional& e) {
        _pintar();  // the status takes in why
        dialogos_qt::showerror(QStringLiteral("No se pudo encender"),
                               QStringLiteral("No se pudo abrir la conexión con los teléfonos. Lo más probable es que "
                                              "el sistema ya esté abierto en otra ventana.\n\nDetalle: %1")
                                   .arg(e.mensaje()),
                               this);
        return false;
    }
    _pintar();
    vigilancia.start();
    return true;
}

// Hiding comes before _pintar(), which would otherwise still see a code in view. Forgetting the
// owner keeps the next pairing text from carrying the previous name.
void TabTazumiMovil::_ocultar_qr() {
    qr->hide();
    qr->clear();
    dueno_.reset();
    _pintar();
}

void TabTazumiMovil::_desvincular_todos() {
    if (!dialogos_qt::askyesno(
            QStringLiteral("Desvincular todos los teléfonos"),
            QStringLiteral("Se estrena la clave de la veterinaria. TODOS los teléfonos que ya estaban vinculados dejan "
                           "de poder entregar lo que capturen hasta que vuelvan a escanear el código. Lo que tengan "
                           "pendiente se queda guardado en cada teléfono.\n\n¿Continuar?"),
            this, false))
        return;
    // The key changes first; a code on screen carries the old one, so it is taken down right
    // after. If renewing throws, nothing below runs and the page does not announce a new key.
    servidor_movil::renovar_clave_de_vinculacion(db_);
    _ocultar_qr();
    if (servidor_) servidor_->anotar(QStringLiteral("Se desvincularon todos los teléfonos: clave nueva."));
    // Collects waiting lines at once instead of leaving them up to 1000 ms for the next tick.
    _vigilar();
    dialogos_qt::showinfo(QStringLiteral("Listo"), QStringLiteral("Clave nueva. Vuelve a vincular cada teléfono con su código."),
                          this);
}

// Stops its own timer when the server is off, and does not start it again: that takes refrescar()
// or _encender().
void TabTazumiMovil::_vigilar() {
    if (!servidor_ || !servidor_->encendido()) {
        vigilancia.stop();
        return;
    }
    for (const QString& linea : servidor_->recoger_bitacora()) bitacora->appendPlainText(linea);
}

// Leaving the page ends the pairing in progress, so coming back starts with no code in view.
// isHidden() tells only whether the label itself was hidden, so it still reports a code after the
// page around it has gone.
void TabTazumiMovil::hideEvent(QHideEvent* evento) {
    QWidget::hideEvent(evento);
    vigilancia.stop();
    if (!qr->isHidden()) _ocultar_qr();
}
