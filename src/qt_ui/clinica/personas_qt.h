/*
 * Declares the list tabs for clients and pets, and the dialogs that add or edit one record of
 * each. The tabs plug into their base classes through overrides that supply the columns, the
 * search, the footer text, the buttons and the double-click action. Each form takes an optional
 * Fila, empty when there is no existing record, and afterwards exposes the saved id as an optional
 * that the caller reads.
 */
#pragma once
// Clients and pets: the two list screens of the desk and their forms.
#include "qt_ui/kit/fichas_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <optional>

// Forward declarations are enough because the widgets appear here only as pointers; a source file
// that uses their members must include the Qt headers itself.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace personas_qt {
// The discounts the client form offers, in order.
extern const QStringList OPCIONES_DESCUENTO_CLIENTE;
// The birth-date field's minimum: "no date recorded", never stored.
inline const QDate SIN_FECHA{1900, 1, 1};
void registrar(pantallas_qt::Registro& registro);
}  // namespace personas_qt

class TabClientes : public PantallaDeFichas {
    Q_OBJECT
public:
    explicit TabClientes(const ContextoPantalla& contexto, bool puede_eliminar = true);

    QPushButton* boton_historial = nullptr;

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;

private:
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void historial();
    void eliminar();

    bool puede_eliminar_;
};

class FormularioCliente : public FormularioDeFicha {
    Q_OBJECT
public:
    FormularioCliente(QWidget* padre, Database& db, const std::optional<Fila>& cliente = std::nullopt);

    // guardado_id_ is inherited from FormularioDeFicha, so no field for it appears in this class.
    std::optional<qint64> cliente_guardado_id() const { return guardado_id_; }

    struct Ui {
        QLineEdit* nombre = nullptr;
        QLineEdit* telefono = nullptr;
        QLineEdit* correo = nullptr;
        QLineEdit* direccion = nullptr;
        QLineEdit* rfc = nullptr;
        QLineEdit* codigo_postal = nullptr;
        QComboBox* regimen = nullptr;
        QComboBox* uso_cfdi = nullptr;
        QComboBox* descuento = nullptr;  // each entry carries its number
        QCheckBox* tiene_tarjeta = nullptr;
        QLabel* etiqueta_tarjeta = nullptr;
        QLineEdit* numero_tarjeta = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void guardar();
};

class TabMascotas : public PantallaTabla {
    Q_OBJECT
public:
    explicit TabMascotas(const ContextoPantalla& contexto, bool puede_eliminar = true);

    QPushButton* boton_agregar = nullptr;
    QPushButton* boton_editar = nullptr;
    QPushButton* boton_historia = nullptr;
    QPushButton* boton_baja = nullptr;  // null without the right to delete

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    QString texto_pie(const Filas& filas) override;
    void poner_botones(QHBoxLayout* barra) override;
    void al_doble_clic() override;

private:
    std::optional<Fila> elegido_releido();
    void agregar();
    void editar();
    void historia();
    void dar_de_baja();

    bool puede_eliminar_;
};

// Derives straight from QDialog, so unlike FormularioCliente it declares its own database
// reference, original row and saved id.
class FormularioMascota : public QDialog {
    Q_OBJECT
public:
    FormularioMascota(QWidget* padre, Database& db, const std::optional<Fila>& mascota = std::nullopt);

    std::optional<qint64> mascota_guardada_id() const { return guardado_id_; }

    struct Ui {
        QComboBox* duenio = nullptr;  // each entry carries the client's id
        QPushButton* nuevo_duenio = nullptr;
        QLineEdit* nombre = nullptr;
        QComboBox* especie = nullptr;
        QLineEdit* raza = nullptr;
        QComboBox* sexo = nullptr;
        QDateEdit* nacimiento = nullptr;
        QDoubleSpinBox* peso = nullptr;
        QLineEdit* color_senas = nullptr;
        QLineEdit* microchip = nullptr;
        QCheckBox* esterilizado = nullptr;
        QPlainTextEdit* alergias = nullptr;
        QPlainTextEdit* notas = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

    // QDialog also routes the Escape key through reject(), so the question covers that way out as
    // well as a cancel button.
    void reject() override;  // asks before dropping what was typed

private:
    void llenar_duenios(std::optional<qint64> elegir);
    void nuevo_duenio();
    void guardar();

    // Held by reference: the Database must outlive the dialog.
    Database& db_;
    std::optional<qint64> id_;
    std::optional<Fila> original_;
    // Starts empty, and mascota_guardada_id() hands it out as it stands, so a caller has to test
    // it before using the id.
    std::optional<qint64> guardado_id_;
};
