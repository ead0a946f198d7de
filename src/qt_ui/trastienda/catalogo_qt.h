#pragma once
// The product catalogue: the list with what needs attention first, the product form, a new category
// and adding stock.
#include "qt_ui/kit/tablas_qt.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>
#include <tuple>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace catalogo_qt {
inline constexpr int DIAS_POR_VENCER = 60;
inline const QString FONDO_STOCK_BAJO = QStringLiteral("#ffe0e0");
inline const QString FONDO_STOCK_BAJO_OSCURO = QStringLiteral("#4a2020");
inline const QString FONDO_VENCE_PRONTO = QStringLiteral("#fff3cd");
inline const QString FONDO_VENCE_PRONTO_OSCURO = QStringLiteral("#4a3f1c");

// Low on this screen: counted and at or below its minimum, whatever the alert setting says.
bool stock_bajo(const Fila& producto);
void registrar(pantallas_qt::Registro& registro);
}  // namespace catalogo_qt

struct PermisosCatalogo {
    bool puede_agregar_producto = true;
    bool puede_editar_precios = true;
    bool puede_eliminar_producto = true;
};

class TabInventario : public PantallaTabla {
    Q_OBJECT
public:
    explicit TabInventario(const ContextoPantalla& contexto, PermisosCatalogo permisos = {},
                           std::function<void()> on_cambio = {});

    void refrescar() override;
    // What the window runs after a sale (its id) or a return (nothing): after a sale only the sold
    // products are read again and their rows changed where they stand; anything else reads everything.
    void tras_vender(std::optional<qint64> venta_id);
    // "Búsqueda: "…"  |  Controlado: Todos", printed on the exported inventory.
    QString texto_del_filtro() const;
    const QSet<qint64>& por_vencer() const { return por_vencer_; }

    QComboBox* controlado = nullptr;
    QPushButton* boton_exportar = nullptr;
    QPushButton* boton_agregar = nullptr;  // null when not allowed
    QPushButton* boton_cantidad = nullptr;
    QPushButton* boton_editar = nullptr;
    QPushButton* boton_eliminar = nullptr;  // null when not allowed

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    QString texto_pie(const Filas& filas) override;
    void al_doble_clic() override;

private:
    // Reads every active product once, in urgency order; typing and the filter only pick from them.
    void leer();
    // Reads these products again; false when more than their stock changed (a full read is then due).
    bool releer_productos(const QSet<qint64>& ids);
    void filtrar();
    std::optional<Fila> elegido_releido();
    void al_cambiar_eleccion();
    void agregar();
    void editar();
    void agregar_cantidad();
    void eliminar();
    void exportar();
    void tras_cambio();

    PermisosCatalogo permisos_;
    std::function<void()> on_cambio_;
    QSet<qint64> por_vencer_;
    Filas todos_;
    Filas leidas_, vencen_;  // the store's listings todos_ and por_vencer_ were worked out from
    QStringList buscables_;  // per row of todos_: name, code and category as the store's search folds them
    // Per row of todos_, what orders it: urgency group, lower-cased name, then the store's listing order
    // (name folded as COLLATE NOCASE, id).
    struct ClaveDeOrden {
        int grupo = 2;
        QString nombre;
        QByteArray nocase;
        qint64 id = 0;
        bool operator<(const ClaveDeOrden& o) const {
            return std::tie(grupo, nombre, nocase, id) < std::tie(o.grupo, o.nombre, o.nocase, o.id);
        }
        bool operator==(const ClaveDeOrden& o) const = default;
    };
    ClaveDeOrden clave_de_orden(const Fila& producto) const;
    QList<ClaveDeOrden> claves_;
};

class FormularioProducto : public QDialog {
    Q_OBJECT
public:
    FormularioProducto(QWidget* padre, Database& db, const std::optional<Fila>& producto = std::nullopt,
                       bool puede_editar_precios = true, bool confirmar_antes_guardar = false,
                       EmpleadoGetter empleado_getter = {});

    std::optional<qint64> producto_guardado_id() const { return guardado_id_; }

    struct Ui {
        QLineEdit* codigo = nullptr;
        QLineEdit* nombre = nullptr;
        QLineEdit* descripcion = nullptr;
        QComboBox* categoria = nullptr;
        QComboBox* tipo = nullptr;
        QLineEdit* lote = nullptr;
        QDoubleSpinBox* costo = nullptr;
        QDoubleSpinBox* venta = nullptr;
        QSpinBox* stock = nullptr;
        QComboBox* minimo = nullptr;
        QComboBox* proveedor = nullptr;  // item data: supplier id, or none
        QComboBox* controlado = nullptr;
        QCheckBox* tiene_vencimiento = nullptr;
        QDateEdit* vencimiento = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

    void reject() override;  // asks before dropping what was typed

private:
    void llenar_categorias();
    void al_elegir_categoria(int indice);
    void al_cambiar_minimo();
    // The category to store, or nothing when saving must stop.
    std::optional<QString> resolver_categoria();
    void guardar();

    Database& db_;
    std::optional<Fila> producto_;
    bool confirmar_;
    EmpleadoGetter empleado_getter_;
    QString categoria_recordada_;
    qint64 stock_mostrado_ = 0;
    bool fecha_tocada_ = false;
    std::optional<qint64> guardado_id_;
};

class DialogoNuevaCategoria : public QDialog {
    Q_OBJECT
public:
    DialogoNuevaCategoria(QWidget* padre, Database& db);
    QString resultado() const { return resultado_; }

    QLineEdit* nombre = nullptr;
    QPushButton* boton_agregar = nullptr;

private:
    void agregar();
    Database& db_;
    QString resultado_;
};

class VentanaAgregarStock : public QDialog {
    Q_OBJECT
public:
    VentanaAgregarStock(QWidget* padre, Database& db, const Fila& producto, EmpleadoGetter empleado_getter = {});

    QSpinBox* cantidad = nullptr;
    QPushButton* boton_guardar = nullptr;

private:
    void guardar();
    Database& db_;
    Fila producto_;
    EmpleadoGetter empleado_getter_;
};
