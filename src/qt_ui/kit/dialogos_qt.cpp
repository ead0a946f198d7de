/*
 * Shows message boxes and questions through one function, mostrar, which either runs a real box
 * or, inside a Silencio scope, records it and returns the scope's answer. The scope works through
 * one state shared by the whole program: the file pickers and the event filter that closes modal
 * dialogs read it too, and each scope puts back what it found. Errors take a second path: the
 * application's notify catches what an event handler throws, and texto_de_falla turns it into the
 * sentence of an error box.
 */
#include "qt_ui/kit/dialogos_qt.h"

#include "qt_ui/kit/estilos_qt.h"
#include "store/database.h"
#include "store/errores.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace dialogos_qt {

namespace {

struct EstadoSilencio {
    std::shared_ptr<QList<Registro>> registro;  // null while the silent mode is off
    // The answer questions get: true gives Yes or Retry, false gives No or Cancel.
    bool respuesta = true;
    // Whether modal dialogs are closed as Accepted or as Rejected.
    bool acepta = false;
};
EstadoSilencio estado;

// Closes every modal dialog as soon as it shows, while the silent mode is on.
class CerradorDeDialogos : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show && estado.registro) {
            auto* dialogo = qobject_cast<QDialog*>(objeto);
            if (dialogo && dialogo->isWindow() && dialogo->isModal()) {
                const int resultado = estado.acepta ? QDialog::Accepted : QDialog::Rejected;
                QPointer<QDialog> vivo(dialogo);
                // At Show time exec() has not started its own loop yet, so the closing waits for
                // the next turn of the event loop. The result is fixed now, even if the scope ends
                // before the timer fires.
                QTimer::singleShot(0, dialogo, [vivo, resultado] {
                    if (vivo && vivo->isVisible()) vivo->done(resultado);
                });
            }
        }
        // The event is only watched: the dialog still receives its Show.
        return false;
    }
};
CerradorDeDialogos* cerrador = nullptr;

QMessageBox::StandardButton mostrar(const QString& tipo, const QString& titulo, const QString& mensaje,
                                    QWidget* parent, QMessageBox::StandardButtons botones,
                                    QMessageBox::StandardButton por_omision, bool responde) {
    if (estado.registro) {
        estado.registro->append({tipo, titulo, mensaje});
        if (!responde) return QMessageBox::NoButton;
        // The buttons tell which kind of question it is. With respuesta false, a Retry/Cancel box
        // yields Cancel and a Yes/No box yields No, so both ask functions return false.
        return estado.respuesta ? (botones & QMessageBox::Retry ? QMessageBox::Retry : QMessageBox::Yes)
                                : (botones & QMessageBox::Retry ? QMessageBox::Cancel : QMessageBox::No);
    }
    QMessageBox caja(parent);
    caja.setWindowTitle(titulo);
    // Messages often carry names typed by people or received from the phone: never rich text.
    caja.setTextFormat(Qt::PlainText);
    caja.setText(mensaje);
    if (tipo == QStringLiteral("warning"))
        caja.setIcon(QMessageBox::Warning);
    else if (tipo == QStringLiteral("error"))
        caja.setIcon(QMessageBox::Critical);
    else if (tipo == QStringLiteral("question"))
        caja.setIcon(QMessageBox::Question);
    else
        caja.setIcon(QMessageBox::Information);
    caja.setStandardButtons(botones);
    caja.setDefaultButton(por_omision);
    // The buttons exist only after setStandardButtons, so their captions are replaced here;
    // button() gives null for those this box does not have.
    const std::pair<QMessageBox::StandardButton, const char*> rotulos[] = {
        {QMessageBox::Yes, "Sí"},         {QMessageBox::No, "No"},
        {QMessageBox::Ok, "Aceptar"},     {QMessageBox::Cancel, "Cancelar"},
        {QMessageBox::Retry, "Reintentar"},
    };
    for (const auto& [boton, rotulo] : rotulos)
        if (QAbstractButton* b = caja.button(boton)) b->setText(QString::fromUtf8(rotulo));
    caja.setStyleSheet(estilos_qt::hoja_de(parent));
    pintar_respuestas(&caja, de_las_que_no_se_vuelve(titulo, mensaje));
    caja.exec();
    auto* pulsado = caja.clickedButton();
    // With no button pressed the result is NoButton, which askyesno and askretrycancel read as a
    // refusal.
    return pulsado ? caja.standardButton(pulsado) : QMessageBox::NoButton;
}

}  // namespace

void showinfo(const QString& titulo, const QString& mensaje, QWidget* parent) {
    mostrar(QStringLiteral("info"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, false);
}

void showerror(const QString& titulo, const QString& mensaje, QWidget* parent) {
    mostrar(QStringLiteral("error"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, false);
}

void showwarning(const QString& titulo, const QString& mensaje, QWidget* parent) {
    mostrar(QStringLiteral("warning"), titulo, mensaje, parent, QMessageBox::Ok, QMessageBox::Ok, false);
}

bool askyesno(const QString& titulo, const QString& mensaje, QWidget* parent, bool si_por_omision) {
    return mostrar(QStringLiteral("question"), titulo, mensaje, parent, QMessageBox::Yes | QMessageBox::No,
                   si_por_omision ? QMessageBox::Yes : QMessageBox::No, true) == QMessageBox::Yes;
}

bool askretrycancel(const QString& titulo, const QString& mensaje, QWidget* parent) {
    return mostrar(QStringLiteral("warning"), titulo, mensaje, parent, QMessageBox::Retry | QMessageBox::Cancel,
                   QMessageBox::Cancel, true) == QMessageBox::Retry;
}

// The silent mode needs no check here: exec() shows a modal QDialog, which the event filter
// closes. The result is then nothing or, when the scope accepts dialogs, the colour the picker
// started with.
std::optional<QString> elegir_color(QWidget* padre, const QString& actual, const QString& titulo) {
    QColorDialog dialogo(QColor(actual), padre);
    dialogo.setOption(QColorDialog::DontUseNativeDialog, true);
    dialogo.setWindowTitle(titulo);
    if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
    const QColor elegido = dialogo.currentColor();
    if (!elegido.isValid()) return std::nullopt;
    return elegido.name(QColor::HexRgb).toLower();
}

std::optional<QString> pedir_archivo_para_abrir(QWidget* padre, const QString& titulo, const QString& carpeta,
                                                const QString& filtro) {
    // The static pickers may open the platform's own window instead of a Qt one, so the silent
    // mode answers before anything opens. The two pickers below do the same.
    if (estado.registro) return std::nullopt;
    const QString ruta = QFileDialog::getOpenFileName(padre, titulo, carpeta, filtro);
    if (ruta.isEmpty()) return std::nullopt;
    return ruta;
}

std::optional<QString> pedir_archivo_para_guardar(QWidget* padre, const QString& titulo, const QString& sugerido,
                                                  const QString& filtro) {
    if (estado.registro) return std::nullopt;
    const QString ruta = QFileDialog::getSaveFileName(padre, titulo, sugerido, filtro);
    if (ruta.isEmpty()) return std::nullopt;
    return ruta;
}

std::optional<QString> pedir_carpeta(QWidget* padre, const QString& titulo, const QString& carpeta) {
    if (estado.registro) return std::nullopt;
    const QString ruta = QFileDialog::getExistingDirectory(padre, titulo, carpeta);
    if (ruta.isEmpty()) return std::nullopt;
    return ruta;
}

// Looks for the signs anywhere in title plus message, so "eliminar" also matches "eliminarlo",
// while "cancelar" alone matches nothing. The signs are written in lower case without accents; the
// match relies on the key bringing the text to that same form.
bool de_las_que_no_se_vuelve(const QString& titulo, const QString& mensaje) {
    const QString texto = database::_clave_comparacion(titulo + QLatin1Char(' ') + mensaje);
    for (const QString& sena : SENAS_DE_DESTRUIR)
        if (texto.contains(sena)) return true;
    return false;
}

// Swaps the two colours when Yes destroys something, so that the success colour falls on the
// answer that keeps the data. Boxes without Yes or No are left as they are.
void pintar_respuestas(QMessageBox* caja, bool destruye) {
    if (!caja) return;
    QAbstractButton* si = caja->button(QMessageBox::Yes);
    QAbstractButton* no = caja->button(QMessageBox::No);
    const QString color_si = destruye ? estilos_qt::PELIGRO : estilos_qt::EXITO;
    const QString color_no = destruye ? estilos_qt::EXITO : estilos_qt::PELIGRO;
    if (si) si->setStyleSheet(estilos_qt::estilo_boton(color_si));
    if (no) no->setStyleSheet(estilos_qt::estilo_boton(color_no));
}

// Saves the outer scope's state before replacing it. With silenciar(false) inside silenciar(true),
// boxes go to the inner list and are answered No until the inner scope ends; then the outer list
// and Yes are back.
Silencio::Silencio(bool respuesta, bool acepta_dialogos)
    : registro_(std::make_shared<QList<Registro>>()),
      registro_previo_(estado.registro),
      respuesta_previa_(estado.respuesta),
      acepta_previo_(estado.acepta) {
    estado.registro = registro_;
    estado.respuesta = respuesta;
    estado.acepta = acepta_dialogos;
    // Installed by the first scope that finds an application and kept from then on; outside a
    // scope it does nothing, because registro is null.
    if (!cerrador && QCoreApplication::instance()) {
        cerrador = new CerradorDeDialogos;
        cerrador->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(cerrador);
    }
}

// Scopes must end in the reverse order of their creation, as local variables do; otherwise an
// older state would overwrite a newer one.
Silencio::~Silencio() {
    estado.registro = registro_previo_;
    estado.respuesta = respuesta_previa_;
    estado.acepta = acepta_previo_;
}

bool en_silencio() { return static_cast<bool>(estado.registro); }

// Rethrowing is how the type behind the pointer is recovered, so `falla` must not be null:
// rethrowing a null exception_ptr is undefined.
QString texto_de_falla(std::exception_ptr falla) {
    try {
        std::rethrow_exception(falla);
    } catch (const ErrorValidacion& e) {
        return e.mensaje();
    } catch (const ErrorBaseDatos& e) {
        return QStringLiteral("Falló la base de datos:\n%1").arg(e.mensaje());
    } catch (const std::exception& e) {
        return QStringLiteral("Falló la operación:\n%1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Falló la operación por un error desconocido.");
    }
}

// The noexcept wrappers call this from their catch blocks, where an exception escaping would end
// the program.
void mostrar_falla(std::exception_ptr falla, QWidget* padre) {
    try {
        showerror(QStringLiteral("Error"), texto_de_falla(falla), padre);
    } catch (...) {
        // Showing the box itself failed; there is nowhere left to report it.
    }
}

// A delivery that throws counts as not handled. The box is placed over the receiver's window, or
// over the active window when the receiver is no widget, and has no parent if there is neither.
bool entregar_a_salvo(QObject* receptor, const std::function<bool()>& entrega) noexcept {
    try {
        return entrega();
    } catch (...) {
        QWidget* padre = nullptr;
        if (auto* w = qobject_cast<QWidget*>(receptor)) padre = w->window();
        if (!padre) padre = QApplication::activeWindow();
        mostrar_falla(std::current_exception(), padre);
        return false;
    }
}

AplicacionProtegida::AplicacionProtegida(int& argc, char** argv) : QApplication(argc, argv) {}

// Events sent from inside a handler pass through here as well, so an error stops at the innermost
// delivery and the outer handler carries on.
bool AplicacionProtegida::notify(QObject* receptor, QEvent* evento) {
    return entregar_a_salvo(receptor, [&] { return QApplication::notify(receptor, evento); });
}

}  // namespace dialogos_qt
