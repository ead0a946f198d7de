#pragma once
// The appearance window of the settings menu; the options it offers are the kit's (opciones_apariencia_qt).
#include "qt_ui/kit/opciones_apariencia_qt.h"

#include <QDialog>
#include <QMap>
#include <QString>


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
