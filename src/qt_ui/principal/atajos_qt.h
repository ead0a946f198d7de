#pragma once
// The F1-F12 shortcut assignment dialog; the main window turns the stored setting into live shortcuts.
#include "qt_ui/kit/pantallas_qt.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class Database;
class QComboBox;
class QPushButton;

namespace atajos_qt {
inline const QString CLAVE = QStringLiteral("atajos_teclado");
constexpr int TECLAS = 12;
// Ordered key -> target pairs as JSON with ", " and ": " between items, "{}" when empty.
QString a_json(const QList<QPair<QString, QString>>& atajos);
// The opener of the shortcuts window over the main window's own screens.
void registrar(pantallas_qt::Registro& registro);
}  // namespace atajos_qt

class DialogoAtajos : public QDialog {
    Q_OBJECT
public:
    // `destinos`: target -> display label, in the order offered.
    DialogoAtajos(QWidget* padre, Database& db, const QList<QPair<QString, QString>>& destinos);

    // Key -> target of the keys that have one, F1 to F12.
    QList<QPair<QString, QString>> atajos() const;
    void quitar_todos();
    void guardar();

    bool guardado() const { return guardado_; }
    QList<QComboBox*> listas;  // index 0 is F1
    QPushButton* boton_guardar = nullptr;
    QPushButton* boton_quitar = nullptr;
    QPushButton* boton_cancelar = nullptr;

private:
    Database& db_;
    bool guardado_ = false;
};
