#pragma once
// The appearance options (table header colours, zebra, font family) and their lookups; the theme
// reads them when it loads the saved appearance.
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace apariencia_qt {

struct OpcionEncabezado {
    QString clave, nombre, fondo, texto;
};
struct OpcionZebra {
    QString clave, nombre, color;
};
struct OpcionFuente {
    QString clave, nombre, familia;
};

// "azul" follows the primary colour in force, so its background here is only a placeholder.
extern const QList<OpcionEncabezado> COLORES_ENCABEZADO;
extern const QList<OpcionZebra> ESTILOS_ZEBRA;
extern const QList<OpcionFuente> FUENTES;
inline const QString COLOR_CAJA_DE_FABRICA = QStringLiteral("#ffb74d");

// (background, text) of a header option; unknown keys give the factory pair.
std::pair<QString, QString> color_encabezado(const QString& clave);
QString color_zebra(const QString& clave);
QString familia_de(const QString& clave);

}  // namespace apariencia_qt

class Database;
class QComboBox;
class QLabel;
class QPushButton;

// Table headers, zebra, font family and the cash-register colour, stored as settings.
class DialogoApariencia : public QDialog {
    Q_OBJECT
public:
    DialogoApariencia(QWidget* padre, Database& db);
    bool guardado() const { return guardado_; }
    // Setting key -> value of the four choices on screen.
    QMap<QString, QString> elecciones() const;

    struct Ui {
        QComboBox* encabezado = nullptr;
        QComboBox* zebra = nullptr;
        QComboBox* fuente = nullptr;
        QLabel* muestra = nullptr;
        QPushButton* elegir = nullptr;
        QPushButton* restaurar = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

private:
    void pintar_muestra();
    void elegir();
    void restaurar();
    void guardar();
    Database& db_;
    QString color_caja_;
    bool guardado_ = false;
};
