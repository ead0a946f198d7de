#pragma once
// The accounts that may sign in, with the guards that keep administrators from locking themselves out.
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/kit/fichas_qt.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace empleados_qt {
void registrar(pantallas_qt::Registro& registro);
// Refuses, with a message, to delete the signed-in account: the session would lose its employee row.
bool es_la_propia_cuenta(const QString& usuario, const QString& actor, QWidget* padre);
}  // namespace empleados_qt

class TabEmpleados : public PantallaDeFichas {
    Q_OBJECT
public:
    explicit TabEmpleados(const ContextoPantalla& contexto);

    QPushButton* boton_inactivos = nullptr;

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override { editar(); }

private:
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void eliminar();
    void inactivos();
};

class FormularioEmpleado : public FormularioDeFicha {
    Q_OBJECT
public:
    FormularioEmpleado(QWidget* padre, Database& db, const std::optional<Fila>& empleado = std::nullopt,
                       EmpleadoGetter empleado_getter = {});

    std::optional<qint64> empleado_guardado_id() const { return guardado_id_; }

    struct Ui {
        QLineEdit* nombre = nullptr;
        QLineEdit* usuario = nullptr;
        QLineEdit* contrasena = nullptr;
        QLineEdit* confirmar = nullptr;
        QCheckBox* es_admin = nullptr;
        QCheckBox* activo = nullptr;  // only when editing
        QPushButton* guardar = nullptr;
    } ui;

private:
    void confirmar_admin(bool marcado);
    void guardar();

    EmpleadoGetter empleado_getter_;
};

// The deactivated employees, with their permanent deletion.
class DialogoEmpleadosInactivos : public _DialogoLista {
    Q_OBJECT
public:
    DialogoEmpleadosInactivos(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {});
    void refrescar();

    QPushButton* boton_eliminar = nullptr;

private:
    void eliminar_permanente();

    Database& db_;
    EmpleadoGetter empleado_getter_;
};
