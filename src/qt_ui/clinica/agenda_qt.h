#pragma once
// The appointment book: one day of appointments by hour, and its booking and move dialogs.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/fila.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Database;
namespace listas_qt {
class ClientesDeLista;
}
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace agenda_qt {
// Text colour of a whole row by the appointment's state.
extern const QMap<QString, QString> COLORES_ESTADO_CITA;
// The day summary's words by state: (one, several).
extern const QMap<QString, QPair<QString, QString>> ETIQUETAS_ESTADO;
// "%02d:%02d" for every whole hour from `desde` to `hasta` and every `paso` minutes within it.
QStringList horas_del_dia(int desde = 7, int hasta = 21, int paso = 15);
// "Firulais (Perro)", "Firulais", or "—" without a pet.
QString texto_mascota(const Fila& cita);
// The day's counts by state over every appointment of the day, cancelled ones included.
QString resumen_del_dia(const Filas& citas);
void registrar(pantallas_qt::Registro& registro);
}  // namespace agenda_qt

class VentanaAgenda : public QWidget {
    Q_OBJECT
public:
    using AlCobrar = std::function<void(const Fila&)>;
    explicit VentanaAgenda(Database& db, EmpleadoGetter empleado_getter = {}, AlCobrar on_cobrar = {},
                           bool oscuro = false, bool embebida = false, QWidget* padre = nullptr);

    // Re-reads the shown day and the summary, keeping the selection.
    void refrescar();

    Database& db;
    EmpleadoGetter empleado_getter;
    AlCobrar on_cobrar;
    bool oscuro;

    struct Ui {
        QPushButton* anterior = nullptr;
        QPushButton* hoy = nullptr;
        QPushButton* siguiente = nullptr;
        QDateEdit* fecha = nullptr;
        QComboBox* atiende = nullptr;  // "Todos", then the active employees carrying their user names
        QCheckBox* ver_canceladas = nullptr;
        QLabel* dia = nullptr;
        QTableView* tabla = nullptr;
        QLabel* resumen = nullptr;
        QPushButton* nueva = nullptr;
        QPushButton* cobrar = nullptr;
        QPushButton* mover = nullptr;
        QPushButton* no_asistio = nullptr;
        QPushButton* cancelar = nullptr;
        QPushButton* cerrar = nullptr;  // null when embedded
    } ui;
    ModeloTabla* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;

    // The shown date as "%Y-%m-%d".
    QString fecha_mostrada() const;

private:
    QList<Columna> columnas() const;
    std::optional<Fila> elegida_releida();
    void nueva();
    void mover();
    void cambiar_estado(const QString& estado);
    void cobrar();
};

// The booking dialog. The owner is typed text or a client picked by id; the store rules the rest.
class FormularioCita : public QDialog {
    Q_OBJECT
public:
    FormularioCita(QWidget* padre, Database& db, const std::optional<QString>& fecha_sugerida = std::nullopt,
                   EmpleadoGetter empleado_getter = {});

    bool guardado() const { return cita_guardada; }
    std::optional<qint64> cita_id() const { return cita_id_; }
    // The active client the owner text names, if any.
    std::optional<qint64> cliente_id() const;

    bool cita_guardada = false;

    struct Ui {
        QComboBox* dueno = nullptr;  // editable; each client entry carries its index in the owner list
        QComboBox* mascota = nullptr;
        QLineEdit* telefono = nullptr;
        QComboBox* area = nullptr;
        QComboBox* servicio = nullptr;
        QDateEdit* fecha = nullptr;
        QComboBox* hora = nullptr;
        QComboBox* duracion = nullptr;
        QComboBox* empleado = nullptr;
        QPlainTextEdit* notas = nullptr;
        QPushButton* apartar = nullptr;
        QPushButton* cancelar = nullptr;
    } ui;

    void reject() override;  // asks before dropping what was typed

private:
    void llenar_duenos();
    std::optional<int> cliente_de_texto() const;
    void al_cambiar_dueno();
    void al_cambiar_area();
    void al_cambiar_servicio();
    void apartar();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    std::shared_ptr<const listas_qt::ClientesDeLista> clientes_;
    Filas servicios_;
    std::optional<qint64> cita_id_;
};

// Moves a "Programada" appointment: date, hour, duration and attending employee.
class DialogoMoverCita : public QDialog {
    Q_OBJECT
public:
    DialogoMoverCita(QWidget* padre, Database& db, const Fila& cita, EmpleadoGetter empleado_getter = {});

    bool guardado() const { return movida_; }

    struct Ui {
        QLabel* explicacion = nullptr;
        QDateEdit* fecha = nullptr;
        QComboBox* hora = nullptr;
        QComboBox* duracion = nullptr;  // an extra entry keeps a stored duration the ten choices lack
        QComboBox* empleado = nullptr;
        QPushButton* mover = nullptr;
        QPushButton* cancelar = nullptr;
    } ui;

private:
    void mover();

    Database& db_;
    qint64 cita_id_;
    EmpleadoGetter empleado_getter_;
    bool movida_ = false;
};
