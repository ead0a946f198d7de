#pragma once
// Keeping the database from the menu bar: a copy exported, a file imported in place of the open one,
// the sample data removed, the routine clean-up and the start from zero. Each is an operation that can
// leave a business without its data, so each keeps its safeguard (see the .cpp).
#include "qt_ui/kit/pantallas_qt.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class Database;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mantenimiento_qt {

inline const QString PALABRA_CONFIRMACION = QStringLiteral("BORRAR");
// The tables a file must hold to be imported.
extern const QStringList TABLAS_ESPERADAS;
// The history tables with their labels, in display order.
extern const QList<QPair<QString, QString>> ETIQUETAS_HISTORIAL;

// A folder the clean-up empties: the name it shows and where it is (beside the program).
struct CarpetaDepurable {
    QString nombre;
    QString ruta;
};
QList<CarpetaDepurable> carpetas_depurables();

// The file `db` has open; rutas::DB_PATH() when it has none of its own (in memory) or cannot say.
QString ruta_de(Database& db);

// The file pickers, replaceable by tests: (parent, title, suggested path or folder, filter) -> path.
using ElegirArchivo =
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)>;
ElegirArchivo& elegir_para_guardar();
ElegirArchivo& elegir_para_abrir();

// Yes when a copy was written. A copy onto the open file itself is refused.
bool exportar_bd(QWidget* padre, Database& db);

// What else runs on the database file, stopped around an import.
struct LoQueCorre {
    std::function<void()> apagar = {};    // the phone server: before anything is copied
    std::function<void()> encender = {};  // back on after a failure that leaves the store open
    std::function<void()> detener = {};   // the rest (timers, update checker): just before the store closes
};
// Yes when the database file was replaced (the store is then closed: the caller must close its window).
bool importar_bd(QWidget* padre, Database& db, const LoQueCorre& corre = {});

// Yes when sample data was removed.
bool eliminar_bd_ejemplo(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {});

// The count label of the start from zero: one "%-26s %6d" line per table with rows, the rule and the
// total; the "already at zero" sentence when every count is 0.
QString texto_de_conteo(const QList<QPair<QString, qint64>>& conteo);
// "· ... de medicamentos controlados NO se ..." for `filas` rows (singular for exactly one).
QString aviso_de_controlados(qint64 filas);

// The openers of the "BD" submenu.
void registrar(pantallas_qt::Registro& registro);

}  // namespace mantenimiento_qt

class TrabajoEnSegundoPlano;

class DialogoDepurar : public QDialog {
    Q_OBJECT
public:
    DialogoDepurar(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {});
    ~DialogoDepurar() override;
    // Re-reads the file size, the folders and the audit count.
    void actualizar();
    // Yes while the compaction runs off the GUI thread: the buttons are off and the dialog stays open.
    bool ocupado() const;
    void reject() override;

    struct Ui {
        QLabel* tamano = nullptr;
        QLabel* carpetas = nullptr;
        QLabel* auditoria = nullptr;
        QPushButton* optimizar = nullptr;
        QPushButton* vaciar = nullptr;
        QPushButton* eliminar_auditoria = nullptr;
        QPushButton* cerrar = nullptr;
    } ui;

private:
    void optimizar();
    void vaciar_carpetas();
    void eliminar_auditoria();
    void trabajando(bool si);
    Database& db_;
    EmpleadoGetter empleado_getter_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
    bool cursor_puesto_ = false;
};

class DialogoBorrarHistorial : public QDialog {
    Q_OBJECT
public:
    DialogoBorrarHistorial(QWidget* padre, Database& db, EmpleadoGetter empleado_getter = {});
    ~DialogoBorrarHistorial() override;
    // Yes while the erase runs off the GUI thread: nothing can be pressed and the dialog stays open.
    bool ocupado() const;
    void reject() override;
    // Yes once history was erased.
    bool borrado() const { return borrado_; }
    qint64 total() const { return total_; }
    // Where the backup before the erase was written; empty until then.
    QString respaldo() const { return respaldo_; }
    // Counts, warnings, then the button.
    void actualizar();
    // The erase button: the word typed, something to erase and no open cash shift (asked afresh).
    void evaluar();

    struct Ui {
        QLabel* conteo = nullptr;
        QCheckBox* restaurar_stock = nullptr;
        QGroupBox* grupo_avisos = nullptr;
        QLabel* avisos = nullptr;
        QLineEdit* confirmacion = nullptr;
        QPushButton* borrar = nullptr;
        QPushButton* cancelar = nullptr;
    } ui;

private:
    void borrar();
    void tras_borrar(const std::exception_ptr& error);
    void trabajando(bool si);
    Database& db_;
    EmpleadoGetter empleado_getter_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
    bool cursor_puesto_ = false;
    qint64 total_ = 0;
    bool borrado_ = false;
    QString respaldo_;
};
