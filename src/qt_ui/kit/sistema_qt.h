#pragma once
// The business logo: storing the chosen image beside the program, finding it again, fitting and framing
// it for a window; and the module's small text window.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

namespace sistema_qt {

inline const QStringList EXTENSIONES_LOGO{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
constexpr int LADO_LOGO = 132;
constexpr int LADO_LOGO_CHICO = 84;
constexpr int AIRE_LOGO = 8;
constexpr double MAXIMO_AGRANDAR = 2.0;

// Stores a chosen image as `logo<ext>` and returns that file name. A file that is not a readable image
// with one of EXTENSIONES_LOGO is refused with ErrorValidacion; a copy that fails raises
// std::runtime_error. Either way the earlier logo stays.
QString guardar_logo(const QString& ruta_origen, const std::optional<QString>& carpeta = std::nullopt);
std::optional<QString> ruta_del_logo(Database& db, const std::optional<QString>& carpeta = std::nullopt);
std::optional<QImage> logo_del_negocio(Database& db, int alto = LADO_LOGO,
                                       const std::optional<QString>& carpeta = std::nullopt);
// The framed logo as an unparented label of fixed size, or nullptr without a usable logo.
QLabel* etiqueta_de_logo(Database& db, int lado = LADO_LOGO, const std::optional<QString>& carpeta = std::nullopt,
                         bool oscuro = false);
// Lets the user choose a new logo; yes when it was changed.
bool cambiar_logo(QWidget* padre, Database& db, const std::optional<QString>& carpeta = std::nullopt);

}  // namespace sistema_qt

// A plain read-only text window.
class DialogoTexto : public QDialog {
    Q_OBJECT
public:
    DialogoTexto(QWidget* padre, const QString& titulo, const QString& emoji, const QString& texto);
};
