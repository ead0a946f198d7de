#pragma once
// The promotions screen: product promotions (2x1, 3x2, a changed price), promotions by scope, the list of
// running ones with today's notice, and the special-price dialog that shows what the client will pay.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <optional>

class EtiquetaQueSeEncoge;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace promociones_qt {

inline const QString TEXTO_CAMBIO = QStringLiteral("Cambio de precio");
// Product-box kinds and their codes.
inline const QList<QPair<QString, QString>> TIPOS_PRODUCTO{
    {QStringLiteral("2x1"), QStringLiteral("2X1")},
    {QStringLiteral("3x2"), QStringLiteral("3X2")},
    {TEXTO_CAMBIO, QStringLiteral("PRECIO_ESPECIAL")}};
// Scope-box kinds and their codes.
inline const QList<QPair<QString, QString>> TIPOS_ALCANCE{
    {QStringLiteral("Porcentaje"), QStringLiteral("PORCENTAJE_DIA")},
    {QStringLiteral("2x1"), QStringLiteral("2X1")},
    {QStringLiteral("3x2"), QStringLiteral("3X2")}};
inline const QList<QPair<QString, QString>> MAPA_ALCANCE{
    {QStringLiteral("Todos"), QStringLiteral("TODOS")},
    {QStringLiteral("Solo Controlados"), QStringLiteral("CONTROLADOS")},
    {QStringLiteral("No Controlados"), QStringLiteral("NO_CONTROLADOS")},
    {QStringLiteral("Elegir una categoría"), QStringLiteral("CATEGORIA")},
    {QStringLiteral("Elegir un producto"), QStringLiteral("PRODUCTO")}};

// The "Tipo" and "Detalle" cells of a promotion row; `hoy` decides whether a start date is still ahead.
QString texto_tipo(const Fila& promocion);
QString texto_detalle(const Fila& promocion, const QDate& hoy);
// Today's notice from the promotions running today (only the percentage-by-scope ones count).
QString aviso_de_hoy(const Filas& corren_hoy);
// The special-price dialog's notice for the amount N, the current price A and the cost C.
QString aviso_de_precio(double nuevo, double actual, std::optional<double> costo);

void registrar(pantallas_qt::Registro& registro);

}  // namespace promociones_qt

// A caption, the seven weekday boxes (Monday first) and the hint naming what none means.
class FilaDeDias : public QWidget {
    Q_OBJECT
public:
    FilaDeDias(const QString& etiqueta, const QString& texto_vacio, QWidget* padre = nullptr);
    // The ticked days, 0 = Monday, in order.
    QList<int> marcados() const;
    QList<QCheckBox*> casillas;
};

class DialogoCambioDePrecio : public QDialog {
    Q_OBJECT
public:
    DialogoCambioDePrecio(QWidget* padre, const QString& nombre, double precio_actual, std::optional<double> costo);

    // The price chosen; nothing when cancelled.
    std::optional<double> resultado;

    struct Ui {
        QDoubleSpinBox* monto = nullptr;
        QLabel* aviso = nullptr;
        QPushButton* usar = nullptr;
        QPushButton* cancelar = nullptr;
    } ui;

    void usar();

    void reject() override;  // asks before dropping what was typed

private:
    void pintar_aviso();
    double actual_;
    std::optional<double> costo_;
};

class TabPromociones : public QWidget {
    Q_OBJECT
public:
    TabPromociones(Database& db, EmpleadoGetter empleado_getter = nullptr, bool oscuro = false, bool puede_gestionar = true);

    void refrescar();
    bool oscuro = false;

    void agregar_producto();
    void agregar_alcance();
    void eliminar();
    std::optional<Fila> producto_elegido() const;

    struct Ui {
        EtiquetaQueSeEncoge* aviso_hoy = nullptr;
        QLineEdit* buscar = nullptr;
        QComboBox* tipo_producto = nullptr;
        FilaDeDias* dias_producto = nullptr;
        QPushButton* agregar_producto = nullptr;  // null without puede_gestionar
        QTableView* resultados = nullptr;
        QLabel* precio = nullptr;
        FilaDeDias* dias_alcance = nullptr;
        QComboBox* tipo_alcance = nullptr;
        QComboBox* porcentaje = nullptr;
        QComboBox* alcance = nullptr;
        QComboBox* categoria = nullptr;
        QLabel* pista_producto = nullptr;
        QPushButton* agregar_alcance = nullptr;  // null without puede_gestionar
        QPushButton* eliminar = nullptr;         // null without puede_gestionar
        QTableView* lista = nullptr;
    } ui;
    ModeloTabla* modelo_resultados = nullptr;
    ModeloTabla* modelo_lista = nullptr;

private:
    void al_buscar(const QString& texto);
    void pintar_precio();
    void acomodar_alcance();

    Database& db_;
    EmpleadoGetter empleado_getter_;
    bool puede_gestionar_;
    OrdenPorClave* proxy_resultados_ = nullptr;
    OrdenPorClave* proxy_lista_ = nullptr;
};
