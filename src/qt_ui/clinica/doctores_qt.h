/*
 * Declares a list screen for doctors and the two modal dialogs it opens. The doctor form saves its
 * own record, whereas the price dialog only returns an amount for the screen to store. Both tell
 * the screen how they ended through the result of exec().
 */
#pragma once
// The clinic's vets (name, specialty, phone, licence) and the price of a medical consultation.
#include "qt_ui/kit/fichas_qt.h"

#include <QDialog>

#include <optional>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace doctores_qt {
// The decimal text the price is stored as, always with a decimal point: 350 -> "350.0", 99.5 -> "99.5".
QString texto_del_costo(double monto);
void registrar(pantallas_qt::Registro& registro);
}  // namespace doctores_qt

class TabConsultaDoctor : public PantallaDeFichas {
    Q_OBJECT
public:
    // The flag decides whether the price button exists at all.
    TabConsultaDoctor(const ContextoPantalla& contexto, bool puede_editar_costo = true);

    QPushButton* boton_costo = nullptr;  // only with puede_editar_costo

    void _editar_costo();

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    // Double-clicking takes the same path as the edit button, re-reading included.
    void al_doble_clic() override { editar(); }

private:
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void eliminar();

    bool puede_editar_costo_;
};

class FormularioDoctor : public FormularioDeFicha {
    Q_OBJECT
public:
    // Without a doctor the form adds a new one; with one it edits that record.
    FormularioDoctor(QWidget* padre, Database& db, const std::optional<Fila>& doctor = std::nullopt);

    // Filled by guardar() only after the store accepts the data.
    std::optional<qint64> doctor_guardado_id() const { return guardado_id_; }

    struct Ui {
        QLineEdit* nombre = nullptr;
        QLineEdit* especialidad = nullptr;
        QLineEdit* telefono = nullptr;
        QLineEdit* cedula = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void guardar();
};

class DialogoCostoConsulta : public QDialog {
    Q_OBJECT
public:
    // `actual` is the amount shown at first.
    DialogoCostoConsulta(QWidget* padre, double actual);

    double monto() const;

    struct Ui {
        QDoubleSpinBox* monto = nullptr;
        QPushButton* aceptar = nullptr;
    } ui;
};
