/*
 * Declares the list window, the four dialogs around it and the constants that shape its table. The
 * window opens three of the dialogs; the quick pet form is opened from inside the admission form.
 * They hold the same Database by reference, so it must outlive them. Each dialog does its own
 * write and then ends with accept(); what the caller needs afterwards is read through accessors
 * such as cerrado() or mascota_guardada_id(), which stay empty until the write succeeded.
 */
#pragma once
// The animals in hospital now, with what each stay has run up and its log; admission (with a quick pet),
// progress notes and the discharge that can send the stay to the cash register.
#include "qt_ui/kit/tablas_qt.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// At most pointers to these appear here, so the names are enough; code that uses the widgets must
// include their Qt headers.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;

namespace hospital_qt {
// From this many days on, a stay gets the warning colour and counts in the summary's warning.
inline constexpr int DIAS_PARA_MARCAR = 7;
// COLUMNAS and ANCHOS run in parallel, and CENTRADAS holds positions in them: index 5 is "Va en",
// 126 wide and centred. The cells in columnas_internados() follow the same order.
inline const QStringList COLUMNAS{QStringLiteral("Mascota"), QStringLiteral("Dueño"),  QStringLiteral("Área"),
                                  QStringLiteral("Ingresó"), QStringLiteral("Días"),   QStringLiteral("Va en"),
                                  QStringLiteral("Motivo")};
inline constexpr std::array<int, 7> ANCHOS{182, 224, 126, 140, 77, 126, 279};
inline constexpr std::array<int, 4> CENTRADAS{2, 3, 4, 5};
// Nights so far times the daily cost (an empty cost counts 0).
double va_en(const Fila& internamiento);
void registrar(pantallas_qt::Registro& registro);
}  // namespace hospital_qt

// The open stays, earliest admission first.
class ModeloInternados : public ModeloTabla {
    Q_OBJECT
public:
    explicit ModeloInternados(Database& db, QObject* padre = nullptr);
    void recargar();
    // Takes a row of the model, not of the sorted view. The parameter hides the inherited method
    // of the same name, hence the `this->`.
    std::optional<Fila> internamiento(int fila) const { return this->fila(fila); }

private:
    Database& db_;
};

// Serves as a page of the main window or, with embebida false, as a window of its own. on_cobrar
// may be left empty; a discharge meant for the cash register then shows the amount to charge by
// hand.
class VentanaHospitalizacion : public QWidget {
    Q_OBJECT
public:
    using Cobrar = std::function<void(const Fila&)>;
    explicit VentanaHospitalizacion(Database& db, EmpleadoGetter empleado_getter = {}, Cobrar on_cobrar = {},
                                    bool oscuro = false, bool embebida = false, QWidget* padre = nullptr);

    void refrescar();
    // The main window's theme change: the flag and the sheet of this screen.
    void poner_oscuro(bool oscuro);

    bool oscuro;
    struct Ui {
        QPushButton* ingresar = nullptr;
        QPushButton* anotar = nullptr;
        QPushButton* alta = nullptr;
        QPushButton* tema = nullptr;
        QPushButton* cerrar = nullptr;  // only as a window of its own
        QTableView* tabla = nullptr;
        QPlainTextEdit* bitacora = nullptr;
        QLabel* resumen = nullptr;
        QSplitter* division = nullptr;
    } ui;
    // modelo holds the rows as loaded and proxy the order on screen, so an index must be mapped
    // before it passes from one to the other.
    ModeloInternados* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;

    void _ingresar();
    void _anotar();
    void _dar_de_alta();
    void _cambiar_tema();

private:
    std::optional<Fila> elegido_releido();
    std::optional<qint64> id_elegido() const;
    void elegir(std::optional<qint64> id);
    void _refrescar_bitacora();
    void rotular_tema();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    Cobrar on_cobrar_;
};

class FormularioIngreso : public QDialog {
    Q_OBJECT
public:
    FormularioIngreso(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {}, bool oscuro = false);

    struct Ui {
        QComboBox* mascota = nullptr;
        QPushButton* mas = nullptr;
        QLabel* sin_mascotas = nullptr;
        QLineEdit* area = nullptr;
        QDoubleSpinBox* costo = nullptr;
        QDateEdit* fecha = nullptr;
        QComboBox* doctor = nullptr;
        QPlainTextEdit* motivo = nullptr;
        QPushButton* ingresar = nullptr;
    } ui;
    std::optional<qint64> internamiento_id() const { return internamiento_id_; }

    void _alta_rapida();
    void _recargar_mascotas(std::optional<qint64> elegir = std::nullopt);

    void reject() override;  // asks before dropping what was typed

private:
    void ingresar();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    // Empty until internar() has returned the id of the new stay.
    std::optional<qint64> internamiento_id_;
};

// Adds a pet without leaving the admission; the client must already exist, because the owner is
// picked from a list.
class FormularioMascotaRapida : public QDialog {
    Q_OBJECT
public:
    static inline const QStringList ESPECIES{QStringLiteral("Perro"),  QStringLiteral("Gato"),  QStringLiteral("Ave"),
                                             QStringLiteral("Conejo"), QStringLiteral("Roedor"), QStringLiteral("Reptil"),
                                             QStringLiteral("Otro")};
    FormularioMascotaRapida(QWidget* padre, Database& db);

    struct Ui {
        QComboBox* duenio = nullptr;
        QLineEdit* nombre = nullptr;
        QComboBox* especie = nullptr;
        QLineEdit* raza = nullptr;
        QPushButton* guardar = nullptr;
    } ui;
    std::optional<qint64> mascota_guardada_id() const { return guardada_id_; }

private:
    void guardar();

    Database& db_;
    std::optional<qint64> guardada_id_;
};

class DialogoNotaEvolucion : public QDialog {
    Q_OBJECT
public:
    DialogoNotaEvolucion(QWidget* padre, Database& db, const Fila& internamiento, EmpleadoGetter empleado_getter = {},
                         bool oscuro = false);

    struct Ui {
        QPlainTextEdit* nota = nullptr;
        QPushButton* anotar = nullptr;
    } ui;

private:
    void anotar();

    Database& db_;
    qint64 internamiento_id_;
    EmpleadoGetter empleado_getter_;
};

// Closes the stay but does not charge it: after exec() the caller reads cerrado() and cobrar() and
// hands the row on.
class DialogoAlta : public QDialog {
    Q_OBJECT
public:
    DialogoAlta(QWidget* padre, Database& db, const Fila& internamiento, EmpleadoGetter empleado_getter = {},
                bool oscuro = false);

    struct Ui {
        QDateEdit* fecha = nullptr;
        QLabel* cuenta = nullptr;
        QRadioButton* a_casa = nullptr;
        QRadioButton* fallecio = nullptr;
        QCheckBox* llevar_a_caja = nullptr;
        QPushButton* dar_de_alta = nullptr;
    } ui;
    // Set once the stay was closed: the stay as read on opening plus `dias` and `estancia`.
    const std::optional<Fila>& cerrado() const { return cerrado_; }
    // False until a discharge went through, and from then on the state of the checkbox.
    bool cobrar() const { return cobrar_; }

    qint64 _dias() const;
    void _recalcular();

private:
    void dar_de_alta();

    Database& db_;
    // A copy with the values read on opening, so later changes to the caller's row do not reach
    // the dialog.
    Fila internamiento_;
    EmpleadoGetter empleado_getter_;
    std::optional<Fila> cerrado_;
    bool cobrar_ = false;
};
