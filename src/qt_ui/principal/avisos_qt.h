#pragma once
// What the top bar's counters open: the bell window, the call list of due boosters and check-ups,
// the three notes, and the choice of what to do with an open cash shift on a user switch.
#include "qt_ui/kit/pantalla_qt.h"
#include "store/fila.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;
class ModeloTabla;
class OrdenPorClave;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
struct Columna;

namespace avisos_qt {

constexpr int DIAS_ADELANTE = 15;
constexpr int MAXIMO_EN_TARJETA = 6;
inline const QStringList FILTROS = {QStringLiteral("Todo"), QStringLiteral("Solo vacunas"),
                                    QStringLiteral("Solo revisiones"), QStringLiteral("Solo lo vencido")};
constexpr int MAXIMO_NOTAS = 3;
inline const QString VERDE_SUAVE = QStringLiteral("#eafaf0");
inline const QString ROJO_SUAVE = QStringLiteral("#fdecea");

// One due booster or check-up, every key present: clase, fecha, tipo, mascota_id, mascota, especie,
// duenio, telefono, detalle, vencido.
using PendientePorLlamar = Fila;

QList<Columna> COLUMNAS_PENDIENTES();

// `hoy` replaces today for the overdue mark only; the store is always asked with the real date.
QList<PendientePorLlamar> reunir_pendientes(Database& db, const std::optional<QString>& hoy = std::nullopt);
QList<PendientePorLlamar> filtrar_pendientes(const QList<PendientePorLlamar>& filas, const QString& filtro);
QString resumen_de_pendientes(const QList<PendientePorLlamar>& filas);
QString resumir(const QStringList& renglones, const QString& vacio, int maximo = MAXIMO_EN_TARJETA);

}  // namespace avisos_qt

class DialogoPendientes : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoPendientes(QWidget* padre, Database& db);
    void refrescar();

    QComboBox* filtro = nullptr;
    QTableView* tabla = nullptr;
    QLabel* resumen = nullptr;
    QPushButton* boton_expediente = nullptr;
    QPushButton* boton_actualizar = nullptr;
    ModeloTabla* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;

private:
    void ver_expediente();

    Database& db_;
};

class DialogoAlertas : public QDialog {
    Q_OBJECT
public:
    // `horas_en_espera`: the moments at which the cash register's held sales were put on hold, oldest first.
    DialogoAlertas(QWidget* padre, Database& db, const QList<QDateTime>& horas_en_espera = {});

    struct Tarjeta {
        QString titulo;
        int cantidad = 0;
        QString texto;
        QLabel* encabezado = nullptr;
        QLabel* cuerpo = nullptr;
        QWidget* caja = nullptr;
    };
    QList<Tarjeta> tarjetas;

protected:
    void showEvent(QShowEvent* evento) override;
};

class DialogoNotas : public QDialog {
    Q_OBJECT
public:
    DialogoNotas(QWidget* padre, Database& db);

    bool guardado() const { return guardado_; }
    QMap<int, QLineEdit*> campos;  // free slots by number (1 to 3)
    QPushButton* boton_guardar = nullptr;
    QPushButton* boton_eliminar = nullptr;
    // Cards of the written notes by slot number, as last rebuilt.
    QMap<int, QLabel*> tarjetas;

    // Chooses which written note to delete; replaceable in tests.
    std::function<std::optional<int>(QWidget*, const QStringList&, const QList<int>&)> elegir_nota;

private:
    void reconstruir();
    void guardar();
    void eliminar();

    Database& db_;
    QVBoxLayout* ranuras_ = nullptr;
    bool guardado_ = false;
};

class DialogoEliminarNota : public QDialog {
    Q_OBJECT
public:
    DialogoEliminarNota(QWidget* padre, const QStringList& notas, const QList<int>& indices);
    std::optional<int> elegida() const { return elegida_; }
    QList<QPushButton*> botones;

private:
    std::optional<int> elegida_;
};

class DialogoTurnoAbierto : public QDialog {
    Q_OBJECT
public:
    struct Opcion {
        QString texto;
        std::optional<QString> valor;
        QString fondo;
        QString color_texto;
    };
    static const QList<Opcion>& OPCIONES();

    explicit DialogoTurnoAbierto(QWidget* padre = nullptr);
    std::optional<QString> eleccion() const { return eleccion_; }
    QList<QPushButton*> botones;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    std::optional<QString> eleccion_;
    QGridLayout* rejilla_ = nullptr;
};
