#pragma once
// The message-box facade: every message and yes/no question of the program, the colour picker, the
// file pickers, the silent mode that runs screens unattended, and the guard that keeps an error from
// leaving an event handler.
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace dialogos_qt {

inline const QStringList SENAS_DE_DESTRUIR{
    QStringLiteral("para siempre"),   QStringLiteral("eliminar"),
    QStringLiteral("borrar"),         QStringLiteral("se perdera"),
    QStringLiteral("se perderan"),    QStringLiteral("no se puede deshacer"),
    QStringLiteral("vaciar"),         QStringLiteral("cancelar la orden"),
    QStringLiteral("cancelar orden"), QStringLiteral("se van a perder"),
    QStringLiteral("irreversible"),   QStringLiteral("definitivamente"),
    QStringLiteral("descartar"),
};

void showinfo(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
void showerror(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
void showwarning(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);
bool askyesno(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr, bool si_por_omision = false);
bool askretrycancel(const QString& titulo, const QString& mensaje, QWidget* parent = nullptr);

// Qt's own colour dialog (never the native one); "#rrggbb" in lower case, or nothing.
std::optional<QString> elegir_color(QWidget* padre, const QString& actual, const QString& titulo);

// The file pickers every window uses, so that the silent mode can answer them with no choice.
std::optional<QString> pedir_archivo_para_abrir(QWidget* padre, const QString& titulo,
                                                const QString& carpeta = QString(),
                                                const QString& filtro = QString());
std::optional<QString> pedir_archivo_para_guardar(QWidget* padre, const QString& titulo,
                                                  const QString& sugerido = QString(),
                                                  const QString& filtro = QString());
std::optional<QString> pedir_carpeta(QWidget* padre, const QString& titulo, const QString& carpeta = QString());

bool de_las_que_no_se_vuelve(const QString& titulo, const QString& mensaje);
void pintar_respuestas(QMessageBox* caja, bool destruye = false);

struct Registro {
    QString tipo;
    QString titulo;
    QString mensaje;
    bool operator==(const Registro&) const = default;
};

// A scope in which no box, modal dialog or file picker waits for a person; scopes nest.
class Silencio {
public:
    Silencio(bool respuesta, bool acepta_dialogos);
    ~Silencio();
    Silencio(const Silencio&) = delete;
    Silencio& operator=(const Silencio&) = delete;
    // What the boxes would have shown, in order, while this scope is the innermost.
    const QList<Registro>& registro() const { return *registro_; }

private:
    std::shared_ptr<QList<Registro>> registro_;
    std::shared_ptr<QList<Registro>> registro_previo_;
    bool respuesta_previa_;
    bool acepta_previo_;
};
[[nodiscard]] inline Silencio silenciar(bool respuesta = true, bool acepta_dialogos = false) {
    return Silencio(respuesta, acepta_dialogos);
}
bool en_silencio();

// Shows the error being handled (`falla`): a validation error with its own sentence, anything else as an
// error box naming what failed. Never throws.
void mostrar_falla(std::exception_ptr falla, QWidget* padre = nullptr);
// The sentence mostrar_falla shows for `falla`.
QString texto_de_falla(std::exception_ptr falla);

// Runs `trabajo`; an error it raises is shown with mostrar_falla and does not go further.
template <typename F>
void a_salvo(QWidget* padre, F&& trabajo) noexcept {
    try {
        std::forward<F>(trabajo)();
    } catch (...) {
        mostrar_falla(std::current_exception(), padre);
    }
}

// Wraps a slot so that no error leaves it: connect(b, &QPushButton::clicked, this, protegido(this, [..]{..})).
template <typename F>
auto protegido(QWidget* padre, F trabajo) {
    return [padre, trabajo = std::move(trabajo)](auto&&...) mutable noexcept { a_salvo(padre, trabajo); };
}

// The application object of the program: no error leaves an event handler (the last line of defence
// behind protegido).
class AplicacionProtegida : public QApplication {
public:
    AplicacionProtegida(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

// What notify does around one delivery; separate so it can be exercised without a second application.
bool entregar_a_salvo(QObject* receptor, const std::function<bool()>& entrega) noexcept;

}  // namespace dialogos_qt
