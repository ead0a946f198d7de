#pragma once
// A pet's medical record: consultations, the vaccination and deworming card, the weight line, and the
// two forms that add to it (records are only ever added; a correction is a new consultation).
#include "qt_ui/kit/pantalla_qt.h"
#include "store/fila.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>
#include <tuple>
#include <utility>

class Database;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class ModeloTabla;
class OrdenPorClave;
struct Columna;

namespace expediente_qt {

inline constexpr int LARGO_RECORTE = 44;
extern const QStringList COLORES_PESTANAS;
// (key, caption, height in pixels) of the consultation's five texts.
extern const QList<std::tuple<QString, QString, int>> CAMPOS_CONSULTA;
// (label, days); no days: no booster.
extern const QList<QPair<QString, std::optional<int>>> ATAJOS_REFUERZO;

// One line of exactly `largo` characters at most, ending in "…" when cut.
QString recortar(const QString& texto, int largo = LARGO_RECORTE);
bool refuerzo_vencido(const Fila& aplicacion);
QString texto_de_la_curva(const Filas& curva);
QString hoja_de_pestanas(const QStringList& colores = COLORES_PESTANAS);
QList<Columna> COLUMNAS_CONSULTAS();
QList<Columna> COLUMNAS_CARNET();
// "carnet_<name>.pdf" with only letters, digits, "_" and "-" of the name: a name from the phone never
// becomes a path.
QString nombre_del_carnet(const QString& nombre_mascota);

// The frame: header in the primary colour over a body; the body's layout and the subtitle label (null
// when none was asked for).
std::pair<QVBoxLayout*, QLabel*> _cabecera(QDialog* dialogo, const QString& texto, const QString& emoji,
                                           const std::optional<QString>& subtitulo = std::nullopt,
                                           int ancho_minimo = 0);
void _aviso_de_alergias(QVBoxLayout* v, const Fila& mascota);
QLabel* _etiqueta(const QString& texto, bool ayuda = false);
QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto = QStringLiteral("white"), bool chico = false);
QComboBox* _armar_doctores(Database& db, QWidget* padre);

// Opens the pet's medical record over `padre` (the call list and the pets screen open it). Tests replace it.
using AbridorExpediente = std::function<void(QWidget* padre, Database& db, const Fila& mascota)>;
AbridorExpediente& abrir_expediente();

}  // namespace expediente_qt

class DialogoHistoriaClinica : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoHistoriaClinica(QWidget* padre, Database& db, const Fila& mascota);
    void refrescar();

    QPushButton* boton_consulta = nullptr;
    QPushButton* boton_vacuna = nullptr;
    QPushButton* boton_carnet = nullptr;
    QTabWidget* pestanas = nullptr;
    QTableView* tabla_consultas = nullptr;
    OrdenPorClave* proxy_consultas = nullptr;
    ModeloTabla* modelo_consultas = nullptr;
    QTableView* tabla_carnet = nullptr;
    ModeloTabla* modelo_carnet = nullptr;
    QLabel* resumen = nullptr;
    QLabel* curva = nullptr;

private:
    QString _resumen(int consultas);
    void nueva_consulta();
    void nueva_aplicacion();
    void ver_consulta();
    void imprimir_carnet();

    Database& db_;
    qint64 mascota_id_;
};

class DialogoVerConsulta : public QDialog {
    Q_OBJECT
public:
    DialogoVerConsulta(QWidget* padre, const Fila& consulta);

    QList<QLabel*> datos;       // vet, weight, temperature
    QList<QLabel*> secciones;   // the captions of the sections shown
};

class DialogoConsulta : public QDialog {
    Q_OBJECT
public:
    DialogoConsulta(QWidget* padre, Database& db, const Fila& mascota);
    bool guardado() const { return guardado_; }
    QString proxima_revision() const;

    struct Ui {
        QLabel* alergias = nullptr;  // null without allergies
        QComboBox* doctor = nullptr;
        QLineEdit* peso = nullptr;
        QLineEdit* temperatura = nullptr;
        QList<QPlainTextEdit*> textos;  // in the order of CAMPOS_CONSULTA
        QCheckBox* con_revision = nullptr;
        QDateEdit* fecha_revision = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

    void reject() override;  // asks before dropping what was typed

private:
    void guardar();

    Database& db_;
    qint64 mascota_id_;
    bool guardado_ = false;
};

class DialogoAplicacion : public QDialog {
    Q_OBJECT
public:
    DialogoAplicacion(QWidget* padre, Database& db, const Fila& mascota);
    bool guardado() const { return guardado_; }
    QString tipo() const;
    QString fecha_refuerzo() const;
    void poner_refuerzo(std::optional<int> dias);

    struct Ui {
        QLabel* alergias = nullptr;
        QList<QRadioButton*> tipos;  // in the order of TIPOS_APLICACION
        QLineEdit* nombre = nullptr;
        QLineEdit* lote = nullptr;
        QDateEdit* fecha_aplicacion = nullptr;
        QCheckBox* lleva_refuerzo = nullptr;
        QDateEdit* fecha_refuerzo = nullptr;
        QList<QPushButton*> atajos;  // in the order of ATAJOS_REFUERZO
        QComboBox* doctor = nullptr;
        QPlainTextEdit* notas = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

    void reject() override;  // asks before dropping what was typed

private:
    void guardar();

    Database& db_;
    qint64 mascota_id_;
    bool guardado_ = false;
};
