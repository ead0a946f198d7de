#pragma once
// The first run of a new installation: business name and logo, then the first administrator account
// that cannot be skipped, then the sample catalogue.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class Database;
class QLabel;
class QLineEdit;
class QPushButton;

namespace estreno_qt {

inline const QString NOMBRE_POR_DEFECTO = QStringLiteral("Mi Veterinaria");
constexpr int ALTO_PREVIA_LOGO = 130;
constexpr int ANCHO_CAMPO = 360;

bool hace_falta_estrenar(Database& db);
// (business name, stored logo file name or nothing). `guardar_logo` copies the chosen file (the logo
// store's function); without it no logo is stored.
std::pair<QString, std::optional<QString>> pedir_nombre_y_logo(
    QWidget* padre = nullptr, std::function<QString(const QString&)> guardar_logo = nullptr);
// Yes when the administrator was created (the sample catalogue is then loaded).
bool crear_primer_admin(Database& db, QWidget* padre = nullptr);

}  // namespace estreno_qt

class DialogoBienvenida : public QDialog {
    Q_OBJECT
public:
    explicit DialogoBienvenida(QWidget* padre = nullptr);

    // The trimmed business name once "Comenzar" was accepted.
    const std::optional<QString>& resultado() const { return resultado_; }
    // The chosen image's path (not copied yet).
    const std::optional<QString>& logo_elegido() const { return logo_elegido_; }

    QLineEdit* nombre = nullptr;
    QLabel* error = nullptr;
    QLabel* previa = nullptr;
    QPushButton* elegir = nullptr;
    QPushButton* quitar = nullptr;
    QPushButton* comenzar = nullptr;

    void _comenzar();
    // Loads and shows `ruta` (the file dialog's choice); false, with an error box, when it is no image.
    bool _poner_logo(const QString& ruta);
    void _elegir_logo();
    void _quitar_logo();

private:
    std::optional<QString> resultado_;
    std::optional<QString> logo_elegido_;
};

class DialogoPrimerAdmin : public QDialog {
    Q_OBJECT
public:
    explicit DialogoPrimerAdmin(Database& db, QWidget* padre = nullptr);

    bool creado() const { return creado_; }
    bool salir() const { return salir_; }

    QLineEdit* nombre = nullptr;
    QLineEdit* usuario = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirmar = nullptr;
    QPushButton* crear = nullptr;

    void _crear();
    void reject() override;

private:
    // Asks whether to leave; yes sets salir.
    bool preguntar_salir();
    Database& db_;
    bool creado_ = false;
    bool salir_ = false;
};
