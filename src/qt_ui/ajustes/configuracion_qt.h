#pragma once
// The entries of the main window's menu bar, and the three small settings windows among them: business
// data, cashier permissions and the system colour. Every entry opens the window registered under its id
// (pantallas_qt::Registro::abridor); an entry whose window is not built yet shows a notice. The bar
// itself is the window's (barra_menu_qt).
#include "qt_ui/kit/pantallas_qt.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class Database;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace configuracion_qt {

// What the window does when an entry's window reports that it saved or changed something.
enum class Despues { nada, tras_configurar, repintar, refrescar_todo, aplicar_atajos, cerrar_programa };

struct EntradaMenu {
    QString id = {};       // the opener's id in the registry
    QString texto = {};
    Despues despues = Despues::nada;
    bool separador_antes = false;
};
struct Submenu {
    QString titulo;
    QList<EntradaMenu> entradas;
};

// The administrators' "&Configuración" submenus and the "&Ver" entries, in menu order.
extern const QList<Submenu> CONFIGURACION;
extern const QList<EntradaMenu> VER;
inline const QString AVISO_NO_DISPONIBLE = QStringLiteral("Esta ventana todavía no está disponible en esta versión.");

// The openers of this module's windows and of the logo.
void registrar(pantallas_qt::Registro& registro);

// (setting key, caption, maximum length or 0), in the dialog's order.
struct CampoNegocio {
    QString clave;
    QString etiqueta;
    int maximo = 0;
};
extern const QList<CampoNegocio> CAMPOS_NEGOCIO;

}  // namespace configuracion_qt

class DialogoInfoNegocio : public QDialog {
    Q_OBJECT
public:
    DialogoInfoNegocio(QWidget* padre, Database& db);
    bool guardado() const { return guardado_; }

    struct Ui {
        QList<QLineEdit*> campos;  // in the order of CAMPOS_NEGOCIO
        QComboBox* regimen = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void guardar();
    Database& db_;
    bool guardado_ = false;
};

class DialogoPermisosCajero : public QDialog {
    Q_OBJECT
public:
    DialogoPermisosCajero(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {});
    bool guardado() const { return guardado_; }

    struct Ui {
        QComboBox* empleado = nullptr;      // absent when there is nobody to give permissions to
        QList<QCheckBox*> permisos;         // in the order of PERMISOS_CAJERO_DEFAULT
        QPushButton* guardar = nullptr;
    } ui;

private:
    void cargar();
    void guardar();
    Database& db_;
    EmpleadoGetter empleado_getter_;
    bool guardado_ = false;
};

class DialogoColorSistema : public QDialog {
    Q_OBJECT
public:
    DialogoColorSistema(QWidget* padre, Database& db);
    bool guardado() const { return guardado_; }
    QString color() const { return color_; }

    struct Ui {
        QLabel* muestra = nullptr;
        QPushButton* elegir = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void pintar_muestra();
    void elegir();
    void guardar();
    Database& db_;
    QString color_;
    bool guardado_ = false;
};
