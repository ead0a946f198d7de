#pragma once
// The list windows of one shape that several parts show: what a client bought (clients, sales history)
// and what was bought from a supplier; and their shape, which the deactivated employees' window takes too.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/fila.h"

#include <QDialog>
#include <QMap>
#include <QString>

class Database;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;

namespace historiales_qt {
// Sale types by their labels; any other stored value shows "-".
extern const QMap<QString, QString> TIPO_TEXTO;
}  // namespace historiales_qt

// A summary line over a table, a note for an empty list and a button row ending in "Cerrar".
class _DialogoLista : public QDialog {
    Q_OBJECT
public:
    _DialogoLista(QWidget* padre, const QString& titulo, const QString& emoji, QList<Columna> columnas,
                  int ancho = 880, int alto = 520);

    // Puts the rows in the table; with none, the note shows `vacio`.
    void poner(const Filas& filas, const QString& vacio);

    QLabel* lbl_resumen = nullptr;
    QLabel* nota_vacia = nullptr;
    QHBoxLayout* botonera = nullptr;
    QTableView* tabla = nullptr;
    ModeloTabla* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;
};

class DialogoHistorialCliente : public _DialogoLista {
    Q_OBJECT
public:
    DialogoHistorialCliente(QWidget* padre, Database& db, const Fila& cliente);
};

class DialogoHistorialProveedor : public _DialogoLista {
    Q_OBJECT
public:
    DialogoHistorialProveedor(QWidget* padre, Database& db, const Fila& proveedor);
};
