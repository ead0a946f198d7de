#pragma once
// The sales history: every ticket with what it brought in, cost and left as profit; from it a sale is
// found, its ticket reprinted, its invoice stamped, and the list exported.
#include "qt_ui/kit/tablas_qt.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

namespace historial_ventas_qt {

inline const QStringList FILTROS_TIPO{QStringLiteral("Todos"), QStringLiteral("Con receta"), QStringLiteral("Sin receta")};

// Whether a sale passes the type filter and the text (already trimmed and folded by
// database::_clave_comparacion, the store's search rule).
bool pasa_el_filtro(const Fila& venta, const QString& tipo, const QString& texto);

// What the filters test of every sale read, worked out once per read and kept in one buffer: a
// keystroke then scans contiguous text and never formats a number or folds a name. It finds
// exactly what pasa_el_filtro finds.
class IndiceDeVentas {
public:
    void armar(const Filas& ventas);
    qsizetype size() const { return entradas_.size(); }
    // The positions, in order, of the sales that pass; only those of `candidatas` are tested when
    // given. `suma` and `utilidad` add up their total and profit in that order.
    QList<qsizetype> filtrar(const QString& tipo, const QString& texto, const QList<qsizetype>* candidatas,
                             double& suma, double& utilidad) const;

private:
    struct Entrada {
        qsizetype inicio = 0;  // in texto_: number, NUL, client, NUL, employee
        qsizetype numero = 0, cliente = 0, empleado = 0;
        bool con_receta = false;
        double total = 0.0;
        double ganancia = 0.0;
    };
    bool pasa(const Entrada& e, const QString& tipo, const QString& texto, bool texto_con_nul) const;

    QString texto_;
    QList<Entrada> entradas_;
};

// Where an export goes: the report image of the listed rows in the window that previews, prints and
// mails it. Replaceable by tests, which read the rows and the filter line handed over.
using ExportarHistorial = std::function<void(QWidget* padre, Database& db, const QString& filtro, const Filas& ventas)>;
ExportarHistorial& exportar_historial();

void registrar(pantallas_qt::Registro& registro);

}  // namespace historial_ventas_qt

class TabHistorial : public PantallaTabla {
    Q_OBJECT
public:
    explicit TabHistorial(const ContextoPantalla& contexto);

    // Re-reads the store with the current date filter (the window calls it on every showing).
    void refrescar() override;
    // "Todo el historial  |  Tipo: Todos", with the search when there is one.
    QString texto_del_filtro() const;
    // The listed rows in the order the table shows them.
    Filas filas_en_pantalla() const;
    // How many times the store was read, for the tests of the in-memory filters.
    int lecturas() const { return lecturas_; }

    void reimprimir();
    void facturar();
    void exportar();
    void ver_todo();

    QComboBox* tipo = nullptr;
    QCheckBox* filtrar_fecha = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* boton_ver_todo = nullptr;
    QPushButton* boton_ticket = nullptr;
    QPushButton* boton_factura = nullptr;
    QPushButton* boton_exportar = nullptr;

protected:
    QList<Columna> columnas() override;
    Filas buscar(const QString& texto) override;
    void poner_botones(QHBoxLayout* barra) override;
    QString texto_pie(const Filas& filas) override;
    void al_doble_clic() override;

private:
    // Filters the rows in hand again (search text, type), without reading the store.
    void filtrar();
    void al_cambiar_fecha();
    std::optional<Fila> venta_elegida_releida();

    std::function<QString()> nombre_farmacia_getter_;
    Filas leidas_;
    historial_ventas_qt::IndiceDeVentas indice_;  // of leidas_
    // The last filter's hits (positions in leidas_, in order): a text that contains the last one, with
    // the same type, can only keep some of them, so only those are tested.
    QList<qsizetype> aciertos_;
    bool hay_aciertos_ = false;
    QString texto_aciertos_;
    QString tipo_aciertos_;
    // The rows buscar() returned last and their sums, so the footer does not read 150k rows again.
    Filas devueltas_;
    double suma_ = 0.0;
    double utilidad_ = 0.0;
    bool releer_ = true;
    int lecturas_ = 0;
};
